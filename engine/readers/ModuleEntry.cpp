// The entry point of a reader module, the one symbol it exports, and its seal, which the program
// checks in the file before it loads the module; CORVALE_READER_TABLE names the family's readers,
// CORVALE_READER_FAMILY the family.
#include "ReaderModuleBuild.h"
#include "ReaderTables.h"

namespace {

constexpr uint64_t kLayout = ReaderModuleLayout();

CORVALE_READER_MODULE_SEAL constinit const support::ModuleSeal kSeal =
    support::MakeModuleSeal(static_cast<uint32_t>(ReaderFamily::CORVALE_READER_FAMILY), kLayout, kReaderModuleBuild);

}  // namespace

extern "C" __attribute__((visibility("default"))) const ReaderModuleEntry* corvale_reader_module()
{
    static const ReaderModuleEntry kEntry{kReaderModuleBuild, kLayout, &CORVALE_READER_TABLE()};
    return &kEntry;
}
