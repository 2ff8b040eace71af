#include "ReaderModule.h"

#include "engine/NPublic.h"
#include "engine/RuleGrammar.h"

#include <dlfcn.h>

#include <cstring>
#include <mutex>
#include <string>

namespace {

// The module file of each family, in the program folder.
constexpr const char16_t* kModuleFiles[kReaderFamilies] = {u"corvale-digest.so", u"corvale-exif.so",
                                                           u"corvale-media.so"};

// The one symbol a module exports.
constexpr const char* kModuleEntry = "corvale_reader_module";

// Set while static objects are made (LinkedReaders.cpp), so constant-initialized.
constinit const ReaderModule* g_registered[kReaderFamilies] = {};

struct Family {
    std::once_flag loaded;
    const ReaderModule* module = nullptr;
    std::string error;  // why the module could not be loaded
};

Family g_families[kReaderFamilies];

Family& FamilyOf(ReaderFamily family) { return g_families[static_cast<int>(family)]; }

// Loads the family's module into the slot, or sets why it could not.
void Load(Family& slot, ReaderFamily family)
{
    const QString path = NPublic::GetProgramFolder() + QString::fromUtf16(kModuleFiles[static_cast<int>(family)]);
    const std::string file = NPublic::NativePath(path);
    void* handle = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = ::dlerror();
        slot.error = why ? why : file + ": cannot be loaded";
        return;
    }
    using Entry = const ReaderModule* (*)();
    const auto entry = reinterpret_cast<Entry>(::dlsym(handle, kModuleEntry));
    const ReaderModule* module = entry ? entry() : nullptr;
    if (!module) {
        slot.error = file + ": not a reader module";
    } else if (!module->build || std::strcmp(module->build, kReaderModuleBuild) != 0) {
        slot.error = file + ": built for another version (" + (module->build ? module->build : "?") + ")";
    } else {
        slot.module = module;
        return;
    }
    ::dlclose(handle);
}

}  // namespace

bool ReaderFamilyOfWord(const QString& word, ReaderFamily& family)
{
    using RuleGrammar::Source;
    using RuleGrammar::Word;
    if (word == Word(Source::FileCrc32) || word == Word(Source::FileMd5) || word == Word(Source::FileSha1) ||
        word == Word(Source::FileSha256))
        family = ReaderFamily::Digest;
    else if (word == Word(Source::ExifData))
        family = ReaderFamily::Exif;
    else if (word == Word(Source::Mp3TagV1) || word == Word(Source::Mp3TagV2) || word == Word(Source::Image) ||
             word == Word(Source::ShellDetails) || word == Word(Source::OfficeWordDoc))
        family = ReaderFamily::Media;
    else
        return false;
    return true;
}

const ReaderModule& Readers(ReaderFamily family)
{
    if (const ReaderModule* linked = g_registered[static_cast<int>(family)]) return *linked;
    Family& slot = FamilyOf(family);
    std::call_once(slot.loaded, [&] {
        Load(slot, family);
        if (!slot.module) NPublic::WriteErrorLog(u"Reader module not loaded: %s", QString::fromLocal8Bit(slot.error));
    });
    if (!slot.module) throw ReaderModuleError(slot.error);
    return *slot.module;
}

void RegisterReaders(ReaderFamily family, const ReaderModule& module)
{
    g_registered[static_cast<int>(family)] = &module;
}
