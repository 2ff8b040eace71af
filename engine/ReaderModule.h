// Readers whose libraries are loaded at first use. The EXIF reader (Exiv2), the digests (OpenSSL,
// libdeflate) and the media readers (Qt's picture support, giflib, id3lib, libzip) are each built into
// a module in the program folder as well as into a static library. A program that links the
// libraries (the desktop, the tests) registers them at start-up (LinkedReaders.cpp); any other
// (cvcmd) loads a module the first time a rule needs one, so a run that reads nothing starts without
// those libraries. A module is taken only when it is a whole shared object of this machine, of the
// family asked for, of this build and of this layout, with the bytes its build sealed: all read from
// its seal in the file (support/ModuleSeal.h) before it is loaded, so none of its code runs unless
// it passes; its ReaderModuleEntry says the same again.
//
// What a module may touch. A module holds its own copy of the engine, platform and support code its
// readers use, with its own copy of every global of that code, hidden from the program; the two
// share only Qt, the C++ runtime and the system's libraries. So a module:
// - is reached through its ReaderModuleEntry alone, and reaches the program only through what a
//   call gives it: the source word, its parameter, the SourceContext and, through ctx.engine, the
//   program's engine context (its ID3 frame names and EXIF tag table, read, never changed); and for
//   the media family the picture's paths;
// - reads the file the context names and the files of the program folder, writes a picture's new
//   file and adds lines to the error log (its copy finds the same log);
// - never relies on state the program sets at run time in code it holds a copy of: the readers
//   registered and modules loaded (Readers, RegisterReaders), support's test hooks and its
//   cancellation of moves reach the program's copy only; it applies no rules (ApplyRenameRules,
//   GetSourceText) and loads no module;
// - lets out no exception but the C++ runtime's (std::bad_alloc, std::length_error, ...): a type
//   of its own copy of the code is not the program's, and no catch of the program would know it.
// Every type that crosses is compiled on both sides from the same headers; ReaderModuleLayout()
// sums up their layout, so that a module made with other headers is refused before it is loaded.
#pragma once

#include "TextSources.h"
#include "engine/ExifEditor.h"
#include "engine/RenameEngine.h"
#include "engine/RuleGrammar.h"

#include <QString>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string_view>

enum class ReaderFamily { Digest, Exif, Media };
inline constexpr int kReaderFamilies = 3;

using SourceTextFunction = bool (*)(const QString& word, const QString& param, const SourceContext& ctx, QString& text);
using PictureFunction = int (*)(QString& newPath, QString sourcePath, bool perform);

struct ReaderModule {
    ReaderFamily family;             // the family it answers for: a module under another family's name is refused
    SourceTextFunction sourceText;   // the family's source words (TextSources.h)
    PictureFunction convertPicture;  // media only: PictureConverter.h
    PictureFunction adjustPicture;   // media only
};

// What a module's one exported function returns. `build` and `layout` are read before anything else
// and so stay its first two members, whatever else changes.
struct ReaderModuleEntry {
    const char* build;  // kReaderModuleBuild (ReaderModuleBuild.h) of the build that made it
    uint64_t layout;    // ReaderModuleLayout() of the headers it was made with
    const ReaderModule* readers;
};

namespace reader_layout {

// FNV-1a over the numbers and texts that describe the types crossing.
constexpr uint64_t Mix(uint64_t hash, uint64_t value)
{
    for (int i = 0; i < 8; ++i) hash = (hash ^ ((value >> (8 * i)) & 0xFF)) * 0x100000001B3ull;
    return hash;
}
constexpr uint64_t Mix(uint64_t hash, std::u16string_view text)
{
    for (const char16_t c : text) hash = Mix(hash, c);
    return Mix(hash, text.size());
}
constexpr uint64_t Mix(uint64_t hash, std::string_view text)
{
    for (const char c : text) hash = Mix(hash, static_cast<unsigned char>(c));
    return Mix(hash, text.size());
}

// The compiler's spelling of a type, function types with their parameters included.
template <typename T>
constexpr std::string_view Spelling()
{
    return __PRETTY_FUNCTION__;
}

template <typename T>
constexpr uint64_t MixType(uint64_t hash)
{
    return Mix(Mix(Mix(hash, Spelling<T>()), sizeof(T)), alignof(T));
}

}  // namespace reader_layout

// The layout of what crosses between a program and a module: the entry, the readers' table, the
// functions' types, the context of a source with the engine context it points to, and the words of
// the sources a module answers.
constexpr uint64_t ReaderModuleLayout()
{
    using namespace reader_layout;
    uint64_t h = 0xCBF29CE484222325ull;
    // The members of the classes with virtual functions (ExifEditor, and RenameEngine holding one)
    // lie where offsetof says on both compilers: none has a virtual base.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
    h = MixType<ReaderModuleEntry>(h);
    h = Mix(Mix(Mix(h, offsetof(ReaderModuleEntry, build)), offsetof(ReaderModuleEntry, layout)),
            offsetof(ReaderModuleEntry, readers));
    h = MixType<ReaderModule>(h);
    h = Mix(Mix(Mix(Mix(h, offsetof(ReaderModule, family)), offsetof(ReaderModule, sourceText)),
                offsetof(ReaderModule, convertPicture)),
            offsetof(ReaderModule, adjustPicture));
    h = Mix(h, kReaderFamilies);
    h = MixType<SourceTextFunction>(h);
    h = MixType<PictureFunction>(h);
    h = MixType<QString>(h);
    h = MixType<SourceContext>(h);
    h = Mix(Mix(Mix(Mix(h, offsetof(SourceContext, originalPath)), offsetof(SourceContext, folder)),
                offsetof(SourceContext, row)),
            offsetof(SourceContext, engine));
    h = MixType<RenameEngine>(h);
    h = Mix(Mix(Mix(Mix(h, offsetof(RenameEngine, m_basicId3Frames)), offsetof(RenameEngine, m_extendedId3Frames)),
                offsetof(RenameEngine, m_exif)),
            offsetof(RenameEngine, m_random));
    h = MixType<Id3FrameMap>(h);
    h = MixType<ID3_FrameID>(h);
    h = MixType<ExifEditor>(h);
    h = Mix(Mix(h, offsetof(ExifEditor, m_tagTable)), offsetof(ExifEditor, m_stop));
    h = MixType<ExifEditor::TagTable>(h);
    h = MixType<ExifEditor::ExifIDInfo>(h);
    h = Mix(Mix(Mix(Mix(Mix(h, offsetof(ExifEditor::ExifIDInfo, id)), offsetof(ExifEditor::ExifIDInfo, type)),
                    offsetof(ExifEditor::ExifIDInfo, flag)),
                offsetof(ExifEditor::ExifIDInfo, text)),
            offsetof(ExifEditor::ExifIDInfo, displayName));
#pragma GCC diagnostic pop
    for (const RuleGrammar::SourceRow& sourceRow : RuleGrammar::kSources)
        h = Mix(Mix(h, std::u16string_view(sourceRow.word.utf16(), static_cast<std::size_t>(sourceRow.word.size()))),
                static_cast<uint64_t>(sourceRow.origin));
    return h;
}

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
