#include "CommandLine.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

namespace {

// A run of many files takes its names in small pieces, tens of megabytes of them for a large
// folder. The heap grows in large steps, and its free top is backed by huge pages where the system
// grants them on request: a page fault per 4 KiB, not the work, would otherwise dominate.
void PrepareHeap()
{
    constexpr size_t kPad = 64 << 20;
    constexpr uintptr_t kHugePage = 2 << 20;
    mallopt(M_TOP_PAD, kPad);
    // The next growth of the heap brings the pad with it: blocks (each below the size that malloc
    // maps apart) are taken until the heap grows, then given back.
    void* blocks[16];
    int taken = 0;
    for (const void* before = ::sbrk(0); taken < 16 && ::sbrk(0) == before; ++taken)
        blocks[taken] = std::malloc(64 << 10);
    while (taken > 0) std::free(blocks[--taken]);
    const uintptr_t end = reinterpret_cast<uintptr_t>(::sbrk(0));
    const uintptr_t start = (end - mallinfo2().keepcost + kHugePage - 1) & ~(kHugePage - 1);
    if (start < end) ::madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
}

}  // namespace

int main(int argc, char** argv)
{
    PrepareHeap();
    return RunCommandLine(argc, argv);
}
