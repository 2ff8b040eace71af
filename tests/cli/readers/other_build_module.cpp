// A reader module as another build would make it: cvcmd must refuse it rather than call into it.
// Built twice: with another build's identity, and with this build's identity but another layout
// (CORVALE_OTHER_LAYOUT).
#include "ReaderModule.h"
#include "ReaderModuleBuild.h"

namespace {

bool WrongText(const QString&, const QString&, const SourceContext&, QString& text)
{
    text = QStringLiteral("wrong");
    return true;
}

const ReaderModule kReaders{ReaderFamily::Exif, WrongText, nullptr, nullptr};

#ifdef CORVALE_OTHER_LAYOUT
constexpr const char* kBuild = kReaderModuleBuild;
constexpr uint64_t kLayout = ReaderModuleLayout() ^ 1;
#else
constexpr const char* kBuild = "0.0.0 another compiler";
constexpr uint64_t kLayout = ReaderModuleLayout();
#endif

const ReaderModuleEntry kOtherBuild{kBuild, kLayout, &kReaders};

CORVALE_READER_MODULE_SEAL constinit const support::ModuleSeal kSeal =
    support::MakeModuleSeal(static_cast<uint32_t>(ReaderFamily::Exif), kLayout, kBuild);

}  // namespace

extern "C" __attribute__((visibility("default"))) const ReaderModuleEntry* corvale_reader_module()
{
    return &kOtherBuild;
}
