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
const ReaderModuleEntry kOtherBuild{kReaderModuleBuild, ReaderModuleLayout() ^ 1, &kReaders};
#else
const ReaderModuleEntry kOtherBuild{"0.0.0 another compiler", ReaderModuleLayout(), &kReaders};
#endif

}  // namespace

extern "C" __attribute__((visibility("default"))) const ReaderModuleEntry* corvale_reader_module()
{
    return &kOtherBuild;
}
