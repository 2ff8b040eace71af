// The entry point of a reader module, the one symbol it exports; CORVALE_READER_TABLE names the
// family's readers.
#include "ReaderModuleBuild.h"
#include "ReaderTables.h"

extern "C" __attribute__((visibility("default"))) const ReaderModuleEntry* corvale_reader_module()
{
    static constexpr uint64_t kLayout = ReaderModuleLayout();
    static const ReaderModuleEntry kEntry{kReaderModuleBuild, kLayout, &CORVALE_READER_TABLE()};
    return &kEntry;
}
