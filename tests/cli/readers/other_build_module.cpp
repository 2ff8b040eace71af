// A reader module made by another build: cvcmd must refuse it rather than call into it.
#include "ReaderModule.h"

namespace {

bool WrongText(const QString&, const QString&, const SourceContext&, QString& text)
{
    text = QStringLiteral("wrong");
    return true;
}

const ReaderModule kOtherBuild{"0.0.0 another compiler", ReaderFamily::Exif, WrongText, nullptr, nullptr};

}  // namespace

extern "C" __attribute__((visibility("default"))) const ReaderModule* corvale_reader_module() { return &kOtherBuild; }
