// The words of a rule line, "<target> <operation> <parameters>", as the renaming engine reads them
// and the rule builder writes them. Where the builder offers words in a drop-down list, the enums
// below are in the list's order, so that an enum value is the item's index.
#pragma once

#include <QString>
#include <QStringView>

#include <array>
#include <cstddef>
#include <optional>

namespace RuleGrammar {

template <typename Enum, std::size_t N>
constexpr QStringView WordOf(const std::array<QStringView, N>& words, Enum value)
{
    return words[static_cast<std::size_t>(value)];
}

// The index of an enum value in its list.
template <typename Enum>
constexpr int Index(Enum value)
{
    return static_cast<int>(value);
}

// ---------------------------------------------------------------------------------------------
// Targets: the first word of a line.

enum class Target { FileName, FileExtension, DestinationDir, PictureConvert, PictureEdit, Encrypt, Decrypt, FormatFX };

inline constexpr std::array<QStringView, 8> kTargetWords = {u"FileName",       u"FileExtension", u"DestinationDir",
                                                            u"PictureConvert", u"PictureEdit",   u"Encrypt",
                                                            u"Decrypt",        u"FormatFX"};

// Short forms a line may use instead of the builder's word. The names and the cipher targets are
// read with letter case ignored, so "FILENAME", "ENCRYPT" and "DECRYPT" need no word of their own.
inline constexpr QStringView kDestDirShort = u"DESTDIR";
inline constexpr QStringView kPictureConvertShort = u"PICCONVERT";
inline constexpr QStringView kPictureEditShort = u"PICADJUST";
inline constexpr QStringView kFormatFXShort = u"FXFORMAT";
inline constexpr QStringView kFileExtensionShort = u"FILEEXT";

constexpr QStringView Word(Target target) { return WordOf(kTargetWords, target); }

// Whether two words are equal without regard to case. Words of different lengths never are, and
// words spelled alike always are: both are looked at before the comparison that folds case.
inline bool SameWordAnyCase(QStringView word, QStringView text)
{
    return word.size() == text.size() && (word == text || word.compare(text, Qt::CaseInsensitive) == 0);
}

// The target a line's first word names; nothing for a word the engine skips.
inline std::optional<Target> TargetOfWord(QStringView word)
{
    const auto exact = [word](Target target, QStringView shortForm) {
        return word == Word(target) || word == shortForm;
    };
    const auto anyCase = [word](QStringView text) { return SameWordAnyCase(word, text); };
    if (exact(Target::DestinationDir, kDestDirShort)) return Target::DestinationDir;
    if (exact(Target::PictureConvert, kPictureConvertShort)) return Target::PictureConvert;
    if (exact(Target::PictureEdit, kPictureEditShort)) return Target::PictureEdit;
    if (anyCase(Word(Target::Encrypt))) return Target::Encrypt;
    if (anyCase(Word(Target::Decrypt))) return Target::Decrypt;
    if (anyCase(Word(Target::FileName))) return Target::FileName;
    if (anyCase(kFormatFXShort) || anyCase(Word(Target::FormatFX))) return Target::FormatFX;
    if (exact(Target::FileExtension, kFileExtensionShort)) return Target::FileExtension;
    return std::nullopt;
}

// ---------------------------------------------------------------------------------------------
// Operations on a name or an extension: the second word of a FileName or FileExtension line,
// read with letter case ignored.

enum class Operation { Prefix, Suffix, Remove, Replace, UpperCase, LowerCase, Insert };

inline constexpr std::array<QStringView, 7> kOperationWords = {u"prefix",    u"suffix",    u"remove", u"replace",
                                                               u"uppercase", u"lowercase", u"insert"};

constexpr QStringView Word(Operation operation) { return WordOf(kOperationWords, operation); }

inline std::optional<Operation> OperationOfWord(QStringView word)
{
    for (std::size_t i = 0; i < kOperationWords.size(); ++i)
        if (SameWordAnyCase(word, kOperationWords[i])) return static_cast<Operation>(i);
    return std::nullopt;
}

// The label before the position of an insert, and the shorter form also read.
inline constexpr QStringView kInsertPositionLabel = u"Insert position:";
inline constexpr QStringView kPositionLabel = u" position:";

// Which part of the name remove works on.
enum class RemovePart { All, Left, Right, Date, Brackets, FromBracket, ToBracket };

inline constexpr std::array<QStringView, 7> kRemovePartWords = {u"all", u"left", u"right", u"date",
                                                                u"(*)", u"(*",   u"*)"};

constexpr QStringView Word(RemovePart part) { return WordOf(kRemovePartWords, part); }

// Which part of the name uppercase and lowercase work on.
enum class CasePart { All, Left, Right, FirstLetterOfEachWord };

inline constexpr std::array<QStringView, 4> kCasePartWords = {u"all", u"left", u"right",
                                                              u"the_first_letter_of_each_word"};

constexpr QStringView Word(CasePart part) { return WordOf(kCasePartWords, part); }

// In a left or right count, "letter" starts counting at the first letter.
inline constexpr QStringView kFromFirstLetter = u"letter";

// Date patterns: of the date sources, and of the dates remove looks for.
enum class DateFormat {
    LongLocal,
    ShortLocal,
    MmDdYy,
    MmDdYyyy,
    DdMmYy,
    DdMmYyyy,
    YyyyMmDd,
    YyMmDd,
    MmDdYyDots,
    MmDdYyyyDots,
    DdMmYyDots,
    DdMmYyyyDots,
    YyyyMmDdDots,
    YyMmDdDots
};

inline constexpr std::array<QStringView, 14> kDateFormatWords = {
    u"long_local_date", u"short_local_date", u"mm-dd-yy",   u"mm-dd-yyyy", u"dd-mm-yy",   u"dd-mm-yyyy", u"yyyy-mm-dd",
    u"yy-mm-dd",        u"mm.dd.yy",         u"mm.dd.yyyy", u"dd.mm.yy",   u"dd.mm.yyyy", u"yyyy.mm.dd", u"yy.mm.dd"};

constexpr QStringView Word(DateFormat format) { return WordOf(kDateFormatWords, format); }

// Time patterns of the time sources: hours of the day or of the half day ("I", with AM or PM),
// minutes and seconds.
enum class TimeFormat { HourMinute, HourMinuteSecond, HalfDayHourMinute, HalfDayHourMinuteSecond };

inline constexpr std::array<QStringView, 4> kTimeFormatWords = {u"H.M", u"H.M.S", u"I.M", u"I.M.S"};

constexpr QStringView Word(TimeFormat format) { return WordOf(kTimeFormatWords, format); }

// ---------------------------------------------------------------------------------------------
// Sources: the text prefix, suffix and insert add, compared exactly.

enum class Source {
    Digit,
    Date,
    ExifData,
    ShellDetails,
    FileCreateDate,
    FileModifyDate,
    FileLastAccessDate,
    CurrentTime,
    FileCreateTime,
    FileModifyTime,
    FileLastAccessTime,
    Image,
    Mp3TagV1,
    Mp3TagV2,
    FileCrc32,
    FileMd5,
    FileSha1,
    FileSha256,
    RandomCharacters,
    FolderName,
    OfficeWordDoc
};

// Where a source's text comes from. Rules whose sources all read names alone give the same names
// whenever they are applied, so a run works those names out ahead of its moves, on a thread of its
// own; every other origin reads the file, and rules that use one are applied to each file just
// before it is renamed. Digest, Exif and Media also name the family of readers that answers the
// source; the engine answers the others itself.
enum class SourceOrigin {
    Names,      // the path, the row, the clock and the run's generator
    FileTimes,  // the file's times
    Digest,     // the file's contents
    Exif,       // the picture's EXIF items
    Media,      // the file's tags, picture properties, shell details or document words
};

constexpr bool ReadsFile(SourceOrigin origin) { return origin != SourceOrigin::Names; }

struct SourceRow {
    Source source;
    QStringView word;
    SourceOrigin origin;
};

// The sources, in the order of Source: the one table that defines them.
inline constexpr auto kSources = std::to_array<SourceRow>({
    {Source::Digit, u"digit", SourceOrigin::Names},
    {Source::Date, u"date", SourceOrigin::Names},
    {Source::ExifData, u"exif_data", SourceOrigin::Exif},
    {Source::ShellDetails, u"shell_details", SourceOrigin::Media},
    {Source::FileCreateDate, u"file_create_date", SourceOrigin::FileTimes},
    {Source::FileModifyDate, u"file_modify_date", SourceOrigin::FileTimes},
    {Source::FileLastAccessDate, u"file_last_access_date", SourceOrigin::FileTimes},
    {Source::CurrentTime, u"current_time", SourceOrigin::Names},
    {Source::FileCreateTime, u"file_create_time", SourceOrigin::FileTimes},
    {Source::FileModifyTime, u"file_modify_time", SourceOrigin::FileTimes},
    {Source::FileLastAccessTime, u"file_last_access_time", SourceOrigin::FileTimes},
    {Source::Image, u"image", SourceOrigin::Media},
    {Source::Mp3TagV1, u"mp3tagv1", SourceOrigin::Media},
    {Source::Mp3TagV2, u"mp3tagv2", SourceOrigin::Media},
    {Source::FileCrc32, u"file_crc32_code", SourceOrigin::Digest},
    {Source::FileMd5, u"file_md5_hash", SourceOrigin::Digest},
    {Source::FileSha1, u"file_sha1_hash", SourceOrigin::Digest},
    {Source::FileSha256, u"file_sha256_hash", SourceOrigin::Digest},
    {Source::RandomCharacters, u"randomcharacters", SourceOrigin::Names},
    {Source::FolderName, u"foldername", SourceOrigin::Names},
    {Source::OfficeWordDoc, u"office_word_doc", SourceOrigin::Media},
});

constexpr bool SourcesInOrder()
{
    for (std::size_t i = 0; i < kSources.size(); ++i)
        if (Index(kSources[i].source) != static_cast<int>(i)) return false;
    return Index(Source::OfficeWordDoc) + 1 == static_cast<int>(kSources.size());
}
static_assert(SourcesInOrder(), "kSources holds every Source once, in the order of the enum");

// The words of the sources, in the builder's order.
inline constexpr std::array<QStringView, kSources.size()> kSourceWords = [] {
    std::array<QStringView, kSources.size()> words{};
    for (std::size_t i = 0; i < kSources.size(); ++i) words[i] = kSources[i].word;
    return words;
}();

constexpr QStringView Word(Source source) { return WordOf(kSourceWords, source); }
constexpr SourceOrigin Origin(Source source) { return kSources[static_cast<std::size_t>(source)].origin; }

// The source a word names, compared exactly; nothing for a word that names none.
inline const SourceRow* FindSource(QStringView word)
{
    for (const SourceRow& sourceRow : kSources)
        if (word == sourceRow.word) return &sourceRow;
    return nullptr;
}

// A counter's marker for one random value instead of a count.
inline constexpr QStringView kRandomCounter = u"[RAND]";

// The properties of an MP3 file's header, beside its tag frames.
enum class Mp3HeaderProperty { Genre, BitRate, Frequency };

inline constexpr std::array<QStringView, 3> kMp3HeaderPropertyWords = {u"Genre", u"BitRate", u"Frequency"};

constexpr QStringView Word(Mp3HeaderProperty property) { return WordOf(kMp3HeaderPropertyWords, property); }

// The properties of a picture.
enum class ImageProperty { Resolution, Colors, Format };

inline constexpr std::array<QStringView, 3> kImagePropertyWords = {u"resolution", u"colors", u"format"};

constexpr QStringView Word(ImageProperty property) { return WordOf(kImagePropertyWords, property); }

// How an EXIF rational is written.
enum class RationalFormat { Decimal, FractionBy, FractionBang };

inline constexpr std::array<QStringView, 3> kRationalFormatWords = {u"decimal", u"fraction XbyY", u"fraction X!Y"};

constexpr QStringView Word(RationalFormat format) { return WordOf(kRationalFormatWords, format); }

// The words of a document: "the first word", "the first N words", "the last word", "the last N words".
inline constexpr QStringView kFirstWord = u"the first word";
inline constexpr QStringView kFirstWordsPrefix = u"the first ";
inline constexpr QStringView kLastWord = u"the last word";
inline constexpr QStringView kLastWordsPrefix = u"the last ";
inline constexpr QStringView kWordsSuffix = u" words";

// The builder writes a document source's parameter after this keyword.
inline constexpr QStringView kContentKeyword = u"content:";

// ---------------------------------------------------------------------------------------------
// The second word of the other targets, as the builder lists them.

enum class PictureFormat { Jpg, Bmp, Gif, Png, Tiff };

inline constexpr std::array<QStringView, 5> kPictureFormatWords = {u"JPG", u"BMP", u"GIF", u"PNG", u"TIFF"};

constexpr QStringView Word(PictureFormat format) { return WordOf(kPictureFormatWords, format); }

// The JPEG quality setting of a conversion; the quality follows its last word, in any letter case.
inline constexpr QStringView kJpegQualitySetting = u"JPG picture quality";

enum class PictureEdit { Size, Rotate, Flip };

inline constexpr std::array<QStringView, 3> kPictureEditWords = {u"Size", u"Rotate", u"Flip"};

constexpr QStringView Word(PictureEdit edit) { return WordOf(kPictureEditWords, edit); }

// The sizes offered: a percentage of the picture's own size, or "width*height" in pixels.
inline constexpr std::array<QStringView, 16> kPictureSizeWords = {
    u"90%", u"80%",       u"70%",      u"60%",     u"50%",     u"40%",     u"30%",     u"20%",
    u"10%", u"1600*1200", u"1024*768", u"800*600", u"640*480", u"400*300", u"320*240", u"1920*1080"};

// A rotation is "<angle> degree", clockwise; these angles are offered.
inline constexpr QStringView kDegreeSuffix = u" degree";
inline constexpr std::array<int, 3> kRotationAngles = {90, 180, 270};

enum class Flip { Horizontal, Vertical };

inline constexpr std::array<QStringView, 2> kFlipWords = {u"Horizontal", u"Vertical"};

constexpr QStringView Word(Flip flip) { return WordOf(kFlipWords, flip); }

// A timecode: "FormatFX <format> <frame rate> Start:<start>".
enum class TimecodeFormat { Plain, Dots, Dashes, FieldsUnderscores, FieldsDots };

inline constexpr std::array<QStringView, 5> kTimecodeFormatWords = {u"_HHMMSSFF_", u".HHMMSSFF.", u"-HHMMSSFF-",
                                                                    u"_HH-MM-SS-FF_", u".HH-MM-SS-FF."};

constexpr QStringView Word(TimecodeFormat format) { return WordOf(kTimecodeFormatWords, format); }

enum class FrameRate { Ntsc, Pal, Film };

inline constexpr std::array<QStringView, 3> kFrameRateWords = {u"NTSC(30F)", u"PAL(25F)", u"Film(24F)"};

constexpr QStringView Word(FrameRate rate) { return WordOf(kFrameRateWords, rate); }

// The keyword before the start, read after a blank with letter case ignored, and the start that
// counts from the number at the end of the name.
inline constexpr QStringView kTimecodeStartKeyword = u"Start:";
inline constexpr QStringView kTimecodeStartFromName = u"HH-MM-SS-FF";

enum class CipherPart { FileName, FileExtension, AllTogether };

inline constexpr std::array<QStringView, 3> kCipherPartWords = {u"FileName", u"FileExtension", u"AllTogether"};

constexpr QStringView Word(CipherPart part) { return WordOf(kCipherPartWords, part); }

// Ciphers; decrypting offers the first two only.
enum class CipherMethod { Rc4, Base64, Md5 };

inline constexpr std::array<QStringView, 3> kCipherMethodWords = {u"RC4", u"Base64", u"MD5"};

constexpr QStringView Word(CipherMethod method) { return WordOf(kCipherMethodWords, method); }

}  // namespace RuleGrammar
