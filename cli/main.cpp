#include "CommandLine.h"

#include <malloc.h>

int main(int argc, char** argv)
{
    // A run of many files takes its names in small pieces: the heap grows in large steps, not a
    // page at a time.
    mallopt(M_TOP_PAD, 16 << 20);
    return RunCommandLine(argc, argv);
}
