// The entry point of a reader module, the one symbol it exports; CORVALE_READER_TABLE names the
// family's readers.
#include "ReaderTables.h"

extern "C" __attribute__((visibility("default"))) const ReaderModule* corvale_reader_module()
{
    return &CORVALE_READER_TABLE();
}
