// Readers whose libraries are loaded at first use. The EXIF reader (Exiv2), the digests (OpenSSL,
// libdeflate) and the media readers (Qt's picture support, giflib, id3lib, libzip) are each built into
// a module in the program folder as well as into a static library. A program that links the
// libraries (the desktop, the tests) registers them at start-up (LinkedReaders.cpp); any other
// (cvcmd) loads a module the first time a rule needs one, so a run that reads nothing starts without
// those libraries. A module is taken only when it is a whole shared object of this machine, of the
// family asked for and of this build.
#pragma once

#include "TextSources.h"
#include "engine/RuleGrammar.h"

#include <QString>
#include <stdexcept>

enum class ReaderFamily { Digest, Exif, Media };
inline constexpr int kReaderFamilies = 3;

using SourceTextFunction = bool (*)(const QString& word, const QString& param, const SourceContext& ctx, QString& text);
using PictureFunction = int (*)(QString& newPath, QString sourcePath, bool perform);

struct ReaderModule {
    const char* build;    // kReaderModuleBuild of the build that made it: a module of another build is refused
    ReaderFamily family;  // the family it answers for: a module under another family's name is refused
    SourceTextFunction sourceText;   // the family's source words (TextSources.h)
    PictureFunction convertPicture;  // media only: PictureConverter.h
    PictureFunction adjustPicture;   // media only
};

// The project version and the compiler: a module from another build is not taken.
inline constexpr const char* kReaderModuleBuild = CORVALE_VERSION " " __VERSION__;

// The family that answers the sources of an origin (RuleGrammar::kSources), or false for an origin
// the engine answers itself.
constexpr bool ReaderFamilyOf(RuleGrammar::SourceOrigin origin, ReaderFamily& family)
{
    switch (origin) {
    case RuleGrammar::SourceOrigin::Names:
    case RuleGrammar::SourceOrigin::FileTimes: return false;
    case RuleGrammar::SourceOrigin::Digest: family = ReaderFamily::Digest; return true;
    case RuleGrammar::SourceOrigin::Exif: family = ReaderFamily::Exif; return true;
    case RuleGrammar::SourceOrigin::Media: family = ReaderFamily::Media; return true;
    }
    return false;
}

// Thrown when a family's module cannot be loaded; the file fails with ELIBACC.
class ReaderModuleError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The family's readers: the registered ones, else its module, loaded on the first call.
const ReaderModule& Readers(ReaderFamily family);

// Used in place of loading the family's module.
void RegisterReaders(ReaderFamily family, const ReaderModule& module);
