/*
 * Checks an EXIF reader from the loading of its tab-separated tag table up to the renaming rules
 * that insert tag values into file names. Table tests write small files into a temporary folder
 * and load them, formatting tests hand in-memory Exiv2 items straight to the reader, and picture
 * tests go from a tag name through the table to a number and then to the item in a fixture file.
 * Most groups are parameterised: a struct holds one input with its expected results, and one test
 * body runs over the list. The rule tests share a single engine, whose table is loaded on first
 * use.
 */
#include "engine/ExifEditor.h"
#include "engine/NPublicFolders.h"
#include "engine/NPublicLog.h"
#include "engine/RenameEngine.h"
#include "engine/RenameRules.h"
#include "TestUtil.h"

#include <QFile>
#include <QTemporaryDir>
#include <exiv2/exiv2.hpp>
#include <gtest/gtest.h>

#include <ostream>

namespace {

// The macro must expand to a string literal, because it is joined to the next literal at compile
// time. The trailing slash lets tests append a file name directly.
const QString kPictures = QStringLiteral(CORVALE_TEST_DATA "/exif/");
const QString kShippedTable = QStringLiteral(CORVALE_BIN_DIR "/PropertyTag.txt");

using PropData = ExifEditor::PropData;
using ExifIDInfo = ExifEditor::ExifIDInfo;

// An editor whose tag table is loaded from the given file content.
class TableFile {
public:
    // Writes the bytes unchanged, so a test controls line ends and byte-order marks exactly. The
    // load result is stored, not asserted, because several tests expect the load to fail.
    explicit TableFile(const QByteArray& content)
    {
        path = dir.filePath("PropertyTag.txt");
        testutil::WriteFile(path, content);
        loaded = editor.LoadTagTable(path);
    }
    // Looks up by key, which is the name cut before its bracket, not the full name. It uses EXPECT
    // because GoogleTest's ASSERT macros need a function returning void; after a miss the test
    // goes on with whatever the info then holds.
    ExifIDInfo Info(const QString& key) const
    {
        ExifIDInfo info;
        EXPECT_TRUE(editor.m_tagTable.Lookup(key, info)) << key.toStdString();
        return info;
    }

    // Owns the folder and deletes it with its contents on destruction, so the table file lives as
    // long as this object. Tests also use it to build paths that do not exist.
    QTemporaryDir dir;
    QString path;
    ExifEditor editor;
    bool loaded = false;
};

// Returns the editor even when the load fails; the failure is recorded and the caller's own checks
// then run against that editor.
ExifEditor ShippedEditor()
{
    ExifEditor editor;
    EXPECT_TRUE(editor.LoadTagTable(kShippedTable));
    return editor;
}

// ---- Tag file ---------------------------------------------------------------------------------

struct FieldCase {
    // Shown by PrintTo when a case is listed or fails; it plays no part in the check.
    const char* name;
    const char* line;  // one line, CR LF added
    // The key under which the entry must be found. It can differ from displayName: "ExposureTime
    // (s)" is stored under "ExposureTime ", with the blank before the bracket kept.
    const char* key;
    uint32_t id;
    uint16_t type;
    bool flag;
    const char* text;
    const char* displayName;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// struct. Without it a failing case would be printed as raw bytes.
void PrintTo(const FieldCase& c, std::ostream* os) { *os << c.name; }

class TagFileFields : public ::testing::TestWithParam<FieldCase> {};

TEST_P(TagFileFields, GiveTheEntry)
{
    const FieldCase& c = GetParam();
    // The loader ignores a line that is not ended by CR LF, so the ending is added here for all
    // cases.
    TableFile t(QByteArray(c.line) + "\r\n");
    // Stops the case when the line was skipped or split in two, before the field checks could add
    // misleading failures.
    ASSERT_EQ(t.editor.m_tagTable.GetCount(), 1);
    const ExifIDInfo info = t.Info(QString::fromUtf8(c.key));
    EXPECT_EQ(info.id, c.id);
    EXPECT_EQ(info.type, c.type);
    EXPECT_EQ(info.flag, c.flag);
    EXPECT_EQ(info.text, QString::fromUtf8(c.text));
    EXPECT_EQ(info.displayName, QString::fromUtf8(c.displayName));
}

// Type 7 is expected wherever the type name is missing, unknown or in the wrong case. An empty
// type field also discards what follows it: in "Make, 0x10F, empty, 1, Text" the flag stays false
// and the text empty. Numbers are accepted as decimal or hex, so 271, 0x10F and 0X10f give the
// same identifier. The text field is the last one and takes the remainder of the line, which is
// why "a TAB b" survives whole.
INSTANTIATE_TEST_SUITE_P(
    Lines, TagFileFields,
    ::testing::Values(
        FieldCase{"prefixes dropped", "PropertyTagEquipMake\t0x10F\tPropertyTagTypeASCII\t1\tMaker", "EquipMake", 271,
                  2, true, "Maker", "EquipMake"},
        FieldCase{"decimal identifier", "Make\t271\tPropertyTagTypeASCII\t0\tx", "Make", 271, 2, false, "x", "Make"},
        FieldCase{"upper-case hex prefix", "Make\t0X10f\tPropertyTagTypeShort", "Make", 271, 3, false, "", "Make"},
        FieldCase{"empty type field empties the rest", "Make\t0x10F\t\t1\tText", "Make", 271, 7, false, "", "Make"},
        FieldCase{"type names are case-sensitive", "Make\t1\tpropertytagtypeshort\t1\tt", "Make", 1, 7, true, "t",
                  "Make"},
        FieldCase{"flag only when exactly 1", "Make\t1\tPropertyTagTypeLong\t11\tt", "Make", 1, 4, false, "t", "Make"},
        FieldCase{"text loses the prefix too", "Make\t1\tPropertyTagTypeByte\t1\tPropertyTagMaker", "Make", 1, 1, true,
                  "Maker", "Make"},
        FieldCase{"last field keeps its TABs", "Make\t1\tPropertyTagTypeSLONG\t1\ta\tb", "Make", 1, 9, true, "a\tb",
                  "Make"},
        FieldCase{"two fields only", "Make\t0x10F", "Make", 271, 7, false, "", "Make"},
        FieldCase{"unit cut from the key", "ExposureTime (s)\t0x829A\tPropertyTagTypeRational\t1\tt", "ExposureTime ",
                  0x829A, 5, true, "t", "ExposureTime (s)"},
        FieldCase{"leading bracket keeps the name", "(s)Time\t2\tPropertyTagTypeSRational", "(s)Time", 2, 10, false, "",
                  "(s)Time"},
        FieldCase{"GPS identifier 0", "GPSVersionID\t0x0\tPropertyTagTypeByte", "GPSVersionID", 0, 1, false, "",
                  "GPSVersionID"},
        FieldCase{"unknown type name", "Make\t1\tPropertyTagTypeFloat", "Make", 1, 7, false, "", "Make"}));

// Describes a whole file, where FieldCase describes a single line; only the resulting keys are
// compared.
struct LoadCase {
    const char* name;
    QByteArray content;
    QStringList keys;  // the table's keys in order
};

void PrintTo(const LoadCase& c, std::ostream* os) { *os << c.name; }

class TagFileLines : public ::testing::TestWithParam<LoadCase> {};

TEST_P(TagFileLines, LoadTheseKeys)
{
    const LoadCase& c = GetParam();
    TableFile t(c.content);
    // Compares the order as well as the set of keys, so a replaced entry must keep its first
    // position.
    EXPECT_EQ(t.editor.m_tagTable.Keys(), c.keys);
    // A load counts as successful exactly when at least one entry came out of it. A file that
    // exists but yields no entry is reported like a failed load.
    EXPECT_EQ(t.loaded, !c.keys.isEmpty());
}

// A bad line is skipped and loading goes on, whereas an empty line stops it: after "A", an empty
// line and "B", only "A" is known. In the repeated-key case "A (x)" and "A (y)" both shorten to "A
// ", so the third line overwrites the first slot and the order stays "A ", "B". The byte-order
// mark literal is split before "A" because a C++ hex escape takes as many hex digits as follow,
// and "A" is one.
INSTANTIATE_TEST_SUITE_P(
    Files, TagFileLines,
    ::testing::Values(LoadCase{"empty identifier skipped", "A\t\tPropertyTagTypeASCII\r\nB\t2\r\n", {"B"}},
                      LoadCase{"empty name skipped", "\t1\tPropertyTagTypeASCII\r\nB\t2\r\n", {"B"}},
                      LoadCase{"name without fields skipped", "Comment line\r\nB\t2\r\n", {"B"}},
                      LoadCase{"identifier not a number skipped", "A\tx1\r\nB\t0x\r\nC\t3\r\n", {"C"}},
                      LoadCase{"bare prefix is an empty name", "PropertyTag\t1\r\nB\t2\r\n", {"B"}},
                      LoadCase{"empty line ends the table", "A\t1\r\n\r\nB\t2\r\n", {"A"}},
                      LoadCase{"empty first line: nothing", "\r\nA\t1\r\n", {}},
                      LoadCase{"last line without CR LF not read", "A\t1\r\nB\t2", {"A"}},
                      LoadCase{"LF alone ends no line", "A\t1\nB\t2\n", {}},
                      LoadCase{"byte-order mark stays in the name",
                               "\xEF\xBB\xBF"
                               "A\t1\r\nB\t2\r\n",
                               {u"\uFEFFA"_qs, "B"}},
                      LoadCase{"same key: later line wins in place", "A (x)\t1\r\nB\t2\r\nA (y)\t3\r\n", {"A ", "B"}},
                      LoadCase{"empty file", "", {}}));

TEST(TagFile, LaterLineWithTheSameKeyReplacesTheEntry)
{
    // Both names shorten to "Exposure ", so the second line replaces number, type, flag, text and
    // display name together; nothing of the first entry may remain.
    TableFile t("Exposure (a)\t1\tPropertyTagTypeShort\t1\tone\r\nExposure (b)\t2\tPropertyTagTypeLong\t0\ttwo\r\n");
    const ExifIDInfo info = t.Info("Exposure ");
    EXPECT_EQ(info.id, 2u);
    EXPECT_EQ(info.type, 4);
    EXPECT_EQ(info.displayName, "Exposure (b)");
    EXPECT_EQ(info.text, "two");
}

TEST(TagFile, MissingFileEmptiesAnEarlierTable)
{
    TableFile t("A\t1\r\n");
    ASSERT_TRUE(t.loaded);
    // A failed load must not leave the old entries in place, or later lookups would answer from a
    // table that is no longer the requested one.
    EXPECT_FALSE(t.editor.LoadTagTable(t.dir.filePath("absent.txt")));
    EXPECT_TRUE(t.editor.m_tagTable.IsEmpty());
    EXPECT_FALSE(t.editor.LoadTagTable(t.dir.path()));  // a folder
    EXPECT_TRUE(t.editor.m_tagTable.IsEmpty());
}

TEST(TagFile, TypeNames)
{
    // 7 is both the code of the Undefined type and the fallback for names that do not match, so a
    // caller cannot tell the two apart by the result. Matching is exact: "SLONG" gives 9 but
    // "Slong" gives 7.
    const std::pair<const char*, uint16_t> cases[] = {
        {"PropertyTagTypeByte", 1},
        {"PropertyTagTypeASCII", 2},
        {"PropertyTagTypeShort", 3},
        {"PropertyTagTypeLong", 4},
        {"PropertyTagTypeRational", 5},
        {"PropertyTagTypeUndefined", 7},
        {"PropertyTagTypeSLONG", 9},
        {"PropertyTagTypeSRational", 10},
        {"propertytagtypeshort", 7},
        {"PropertyTagTypeSlong", 7},
        {"", 7},
        {"Short", 7},
    };
    for (const auto& [name, type] : cases) EXPECT_EQ(ExifEditor::TypeFromName(name), type) << name;
}

// ---- Lookups ----------------------------------------------------------------------------------

TEST(TagLookup, KeysOfNames)
{
    // The key ends before the first opening bracket, so "A(b)(c)" becomes "A". A bracket at
    // position 0 does not cut, since that would leave an empty key.
    EXPECT_EQ(ExifEditor::GetTagKey("ExposureTime (s)"), "ExposureTime ");
    EXPECT_EQ(ExifEditor::GetTagKey("(s)Time"), "(s)Time");
    EXPECT_EQ(ExifEditor::GetTagKey("A(b)(c)"), "A");
    EXPECT_EQ(ExifEditor::GetTagKey(""), "");
}

TEST(TagLookup, NamesFindTheirTag)
{
    TableFile t("ExposureTime (s)\t0x829A\tPropertyTagTypeRational\r\nMake\t0x10F\tPropertyTagTypeASCII\r\n");
    // A name is shortened to its key before the lookup, so the unit in brackets does not matter
    // and "(x)" finds the "(s)" entry. The blank before the bracket does matter: "ExposureTime"
    // without it finds nothing and gives an empty string. Case matters as well.
    EXPECT_EQ(t.editor.FindTagKey("ExposureTime (s)"), "ExposureTime ");
    EXPECT_EQ(t.editor.FindTagKey("ExposureTime (x)"), "ExposureTime ");
    EXPECT_EQ(t.editor.FindTagKey("ExposureTime "), "ExposureTime ");
    EXPECT_EQ(t.editor.FindTagKey("ExposureTime"), "");
    EXPECT_EQ(t.editor.FindTagKey("make"), "");
    EXPECT_EQ(t.editor.GetTagType("ExposureTime (x)"), 5);
    EXPECT_EQ(t.editor.GetTagType("Make"), 2);
    // An unknown name gives the same type 7 as an undefined one; use FindTagKey to learn whether
    // the name exists.
    EXPECT_EQ(t.editor.GetTagType("Nothing"), 7);
    EXPECT_EQ(t.editor.GetTagNameById(0x829A), "ExposureTime ");
    // A number outside the table gets a made-up name with upper-case hex digits and no padding, so
    // 0 becomes "ID: 0x0". ReadAllTags uses the same form as a key for unknown items.
    EXPECT_EQ(t.editor.GetTagNameById(0x9286), "ID: 0x9286");
    EXPECT_EQ(t.editor.GetTagNameById(0xABCDEF), "ID: 0xABCDEF");
    EXPECT_EQ(t.editor.GetTagNameById(0), "ID: 0x0");
    // The list shows full display names with their units, while the lookups above return the
    // shortened keys.
    EXPECT_EQ(t.editor.GetTagNames(), QStringList({"ExposureTime (s)", "Make"}));
}

TEST(TagLookup, FirstEntryWithAnIdentifierNamesIt)
{
    // Two keys may share a number. The search by number then returns the earlier line, here
    // "Second", unlike a repeated key, where the later line wins.
    TableFile t("Second\t5\r\nFirst\t5\r\n");
    EXPECT_EQ(t.editor.GetTagNameById(5), "Second");
}

// ---- Value formatting -------------------------------------------------------------------------

struct FormatCase {
    const char* name;
    Exiv2::TypeId type;
    const char* input;  // as Exiv2 reads a value from text
    const char* expected;
    // Size of the stored value in bytes, including the terminating NUL of ASCII text.
    uint32_t length;
    // Number of elements for the short, long and rational types that get a text. It is 0 for
    // bytes, ASCII, undefined data and the types without text, so 0 does not mean that the value
    // is empty.
    int count;
};

void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.name; }

class ValueFormat : public ::testing::TestWithParam<FormatCase> {};

// Items are built by Exiv2 itself, so the formatting is checked against the library's encoding.
TEST_P(ValueFormat, OfEachType)
{
    const FormatCase& c = GetParam();
    Exiv2::ExifData data;
    Exiv2::Value::AutoPtr v = Exiv2::Value::create(c.type);
    // Exiv2 returns 0 when it could parse the text. A nonzero result means that the case's input
    // is malformed for its type, so there would be nothing to format.
    ASSERT_EQ(v->read(c.input), 0);
    // Exiv2 stores a clone of the value, so v keeps ownership of its own copy and frees it at the
    // end of the test.
    data.add(Exiv2::ExifKey(0x9999, "Photo"), v.get());

    ExifEditor editor;
    PropData value;
    // The number is passed directly, without a name lookup, which is why the test loads no tag
    // table.
    ASSERT_TRUE(editor.ReadEXIFInfo(value, data, 0x9999));
    EXPECT_EQ(value.value, QString::fromUtf8(c.expected));
    EXPECT_EQ(value.type, static_cast<uint16_t>(c.type));
    EXPECT_EQ(value.length, c.length);
    EXPECT_EQ(value.count, c.count);
}

// Unsigned numbers are shown as signed ones of the same width: 65534 as a short is 65534 - 65536 =
// -2, and 4294967295 as a long is -1. A rational whose denominator is 1 shows just its numerator,
// so 72/1 becomes "72"; others keep both numbers unreduced, zero denominators included. The
// Windows-1252 case has six characters in six bytes plus the NUL, hence length 7. Types without a
// text form still succeed and report their type and length.
INSTANTIATE_TEST_SUITE_P(
    Types, ValueFormat,
    ::testing::Values(FormatCase{"byte", Exiv2::unsignedByte, "2 32", "02 20", 2, 0},
                      FormatCase{"byte high", Exiv2::unsignedByte, "255 10 0", "FF 0A 00", 3, 0},
                      FormatCase{"ascii", Exiv2::asciiString, "ABC", "ABC", 4, 0},
                      FormatCase{"ascii Windows-1252", Exiv2::asciiString, "Jos\xE9 \x80", "Jos\u00e9 \u20ac", 7, 0},
                      FormatCase{"short signed", Exiv2::unsignedShort, "1 65534", "1, -2", 4, 2},
                      FormatCase{"long", Exiv2::unsignedLong, "7 4294967295", "7, -1", 8, 2},
                      FormatCase{"rational whole", Exiv2::unsignedRational, "72/1", "72", 8, 1},
                      FormatCase{"rational list", Exiv2::unsignedRational, "1/200 3/1", "1/200, 3", 16, 2},
                      FormatCase{"rational zero denominator", Exiv2::unsignedRational, "1/0 0/0", "1/0, 0/0", 16, 2},
                      FormatCase{"rational read as signed", Exiv2::unsignedRational, "4294967295/2", "-1/2", 8, 1},
                      FormatCase{"undefined", Exiv2::undefined, "48 50 51 48", "30 32 33 30", 4, 0},
                      FormatCase{"slong", Exiv2::signedLong, "-5 6", "-5, 6", 8, 2},
                      FormatCase{"srational", Exiv2::signedRational, "-1/3 4/1", "-1/3, 4", 16, 2},
                      FormatCase{"signed byte: no text", Exiv2::signedByte, "-1 2", "", 2, 0},
                      FormatCase{"signed short: no text", Exiv2::signedShort, "-1", "", 2, 0},
                      FormatCase{"float: no text", Exiv2::tiffFloat, "1.5", "", 4, 0},
                      FormatCase{"double: no text", Exiv2::tiffDouble, "1.5", "", 8, 0}));

TEST(ValueFormat, OnlyItemsOfTheMainPicture)
{
    // Interoperability and thumbnail entries reuse tag numbers of the GPS IFD and IFD0.
    Exiv2::ExifData data;
    // Number 0x0001 is also GPSLatitudeRef and 0x0112 is also Orientation of the main picture. A
    // search by number alone would return these entries, so the group has to be checked too.
    data["Exif.Iop.InteroperabilityIndex"] = "R98";
    data["Exif.Thumbnail.Orientation"] = uint16_t(3);
    ExifEditor editor;
    PropData value;
    EXPECT_FALSE(editor.ReadEXIFInfo(value, data, 0x0001));
    EXPECT_FALSE(editor.ReadEXIFInfo(value, data, 0x0112));

    // The foreign entries stay in the data, so the reader has to pass over them and still find the
    // right ones behind them.
    data["Exif.GPSInfo.GPSLatitudeRef"] = "S";
    data["Exif.Image.Orientation"] = uint16_t(8);
    EXPECT_TRUE(editor.ReadEXIFInfo(value, data, 0x0001));
    EXPECT_EQ(value.value, "S");
    EXPECT_TRUE(editor.ReadEXIFInfo(value, data, 0x0112));
    EXPECT_EQ(value.value, "8");
}

// A value whose bytes cannot be copied out.
class FailingValue : public Exiv2::DataValue {
public:
    FailingValue() : Exiv2::DataValue(Exiv2::undefined) {}
    // The reader needs this call to get the raw bytes, so the exception arises inside its own
    // processing and not while the test prepares the data.
    long copy(Exiv2::byte*, Exiv2::ByteOrder) const override { throw Exiv2::Error(Exiv2::kerCorruptedMetadata); }

private:
    // Exiv2 clones a value when it is added. Without this override the stored clone would be a
    // plain DataValue, which copies its bytes normally, and the failure would not happen.
    FailingValue* clone_() const override { return new FailingValue(*this); }
};

TEST(ValueFormat, FailureIsLoggedAndReported)
{
    // Starts from an absent log, so the line checked below must come from this test.
    QFile::remove(NPublic::GetErrorLogPath());
    Exiv2::ExifData data;
    FailingValue failing;
    // Gives the value three bytes, so it is not an empty item that the reader might handle without
    // copying.
    failing.read("1 2 3");
    data.add(Exiv2::ExifKey(0x9999, "Photo"), &failing);

    ExifEditor editor;
    PropData value;
    // The exception must not leave the reader; the caller sees false and an empty text.
    EXPECT_FALSE(editor.ReadEXIFInfo(value, data, 0x9999));
    EXPECT_TRUE(value.value.isEmpty());
    const QByteArray log = testutil::ReadFile(NPublic::GetErrorLogPath());
    // Compares just the end of the log, because what stands before the closing bracket is not
    // fixed by this test.
    EXPECT_TRUE(log.endsWith("] Error caught in ExifEditor::ReadEXIFInfo.\r\n")) << log.toStdString();
    QFile::remove(NPublic::GetErrorLogPath());
}

// ---- Reading pictures -------------------------------------------------------------------------

struct ReadCase {
    const char* file;
    // The name as a user would give it, unit included; the editor shortens it to the key.
    const char* name;
    const char* value;
    uint16_t type;
    int count;
};

void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.file << " " << c.name; }

class PictureTags : public ::testing::TestWithParam<ReadCase> {};

// The pictures carry EXIF written by exiftool, big-endian in one and little-endian in the other.
TEST_P(PictureTags, ReadThroughTheShippedTable)
{
    const ReadCase& c = GetParam();
    const ExifEditor editor = ShippedEditor();
    PropData value;
    // Takes the whole path from file and name to value: the name gives a table entry, the entry's
    // number selects the item. A wrong number in the shipped table therefore fails here too.
    ASSERT_TRUE(editor.GetTagValue(kPictures + c.file, QString::fromUtf8(c.name), value));
    EXPECT_EQ(value.value, QString::fromUtf8(c.value));
    EXPECT_EQ(value.type, c.type);
    EXPECT_EQ(value.count, c.count);
}

// Fractions appear as stored and are not reduced, so FNumber stays "28/10", while GPSLatitude
// mixes whole numbers with "59/2" because elements with denominator 1 lose it. ColorSpace is "-1"
// since its stored 65535 is read as a signed short. The second picture adds zero denominators,
// which must come through as "1/0", "0/0" and "-1/0" without any division.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, PictureTags,
    ::testing::Values(
        ReadCase{"canon_mm.jpg", "Make", "Canon", 2, 0},
        ReadCase{"canon_mm.jpg", "Model", "Canon EOS 5D Mark III", 2, 0},
        ReadCase{"canon_mm.jpg", "DateTime", "2010:05:17 14:05:09", 2, 0},
        ReadCase{"canon_mm.jpg", "DateTimeOriginal", "2010:05:17 14:05:09", 2, 0},
        ReadCase{"canon_mm.jpg", "DateTimeDigitized", "2010:05:17 14:05:10", 2, 0},
        ReadCase{"canon_mm.jpg", "ExposureTime (s)", "1/250", 5, 1}, ReadCase{"canon_mm.jpg", "FNumber", "28/10", 5, 1},
        ReadCase{"canon_mm.jpg", "ISOSpeedRatings", "200", 3, 1},
        ReadCase{"canon_mm.jpg", "FocalLength (mm)", "50", 5, 1}, ReadCase{"canon_mm.jpg", "Orientation", "6", 3, 1},
        ReadCase{"canon_mm.jpg", "XResolution", "72", 5, 1},
        ReadCase{"canon_mm.jpg", "WhitePoint", "28/10, 56/10", 5, 2},
        ReadCase{"canon_mm.jpg", "ExposureBiasValue (EV)", "-1/3", 10, 1},
        ReadCase{"canon_mm.jpg", "ColorSpace", "-1", 3, 1},
        ReadCase{"canon_mm.jpg", "ExifVersion", "30 32 33 32", 7, 0},
        ReadCase{"canon_mm.jpg", "GPSVersionID", "02 02 00 00", 1, 0},
        ReadCase{"canon_mm.jpg", "GPSLatitudeRef", "N", 2, 0},
        ReadCase{"canon_mm.jpg", "GPSLatitude", "48, 51, 59/2", 5, 3},
        ReadCase{"canon_mm.jpg", "GPSLongitude", "2, 17, 201/5", 5, 3},
        ReadCase{"nikon_ii.jpg", "Make", "NIKON CORPORATION", 2, 0},
        ReadCase{"nikon_ii.jpg", "Artist", "Jos\u00e9 M\u00fcller", 2, 0},
        ReadCase{"nikon_ii.jpg", "DateTimeOriginal", "2021:12:31 23:59:58", 2, 0},
        ReadCase{"nikon_ii.jpg", "ExposureTime (s)", "1/8000", 5, 1}, ReadCase{"nikon_ii.jpg", "FNumber", "1/0", 5, 1},
        ReadCase{"nikon_ii.jpg", "DigitalZoomRatio", "0/0", 5, 1},
        ReadCase{"nikon_ii.jpg", "ExposureBiasValue (EV)", "-1/0", 10, 1},
        ReadCase{"nikon_ii.jpg", "ISOSpeedRatings", "6400", 3, 1}, ReadCase{"nikon_ii.jpg", "Orientation", "1", 3, 1},
        ReadCase{"nikon_ii.jpg", "ColorSpace", "-1", 3, 1},
        ReadCase{"nikon_ii.jpg", "UserComment", "41 53 43 49 49 00 00 00 68 65 6C 6C 6F", 7, 0}));

TEST(PictureTags, AsciiLengthCountsTheNul)
{
    PropData value;
    ASSERT_TRUE(ShippedEditor().GetTagValue(kPictures + "canon_mm.jpg", "Make", value));
    // "Canon" has five characters, and the stored NUL makes six bytes.
    EXPECT_EQ(value.length, 6u);
    EXPECT_FALSE(value.flag);  // only ReadAllTags copies the definition's flag and text
    EXPECT_TRUE(value.text.isEmpty());
}

TEST(PictureTags, NothingToRead)
{
    QTemporaryDir dir;
    const QString text = dir.filePath("notes.jpg");
    testutil::WriteFile(text, "not a picture\n");
    const QString truncated = dir.filePath("cut.jpg");
    // The first 120 bytes keep the JPEG start, so the file is recognised as a picture and reading
    // fails later, within the EXIF data.
    testutil::WriteFile(truncated, testutil::ReadFile(kPictures + "canon_mm.jpg").left(120));
    const QString empty = dir.filePath("empty.jpg");
    testutil::WriteFile(empty, "");
    // Removed up front so that the last check can prove that none of these cases writes to the
    // log.
    QFile::remove(NPublic::GetErrorLogPath());

    const ExifEditor editor = ShippedEditor();
    const std::pair<QString, const char*> cases[] = {
        {kPictures + "canon_mm.jpg", "GPSAltitude (m)"},  // the picture lacks the item
        {kPictures + "canon_mm.jpg", "NoSuchTag"},        // outside the table
        {kPictures + "canon_mm.jpg", "ExposureTime"},     // the key has a trailing blank
        {kPictures + "plain.jpg", "Make"},                // a picture without EXIF
        {text, "Make"},                                   // not a picture
        {truncated, "Make"},                              // cut inside its EXIF
        {empty, "Make"},
        {dir.filePath("absent.jpg"), "Make"},
        {dir.path(), "Make"},                          // a folder
        {u"http://example.invalid/a.jpg"_qs, "Make"},  // never fetched
    };
    // Each case starts with a fresh value, so text left by an earlier case cannot hide or cause a
    // failure.
    for (const auto& [path, name] : cases) {
        PropData value;
        EXPECT_FALSE(editor.GetTagValue(path, name, value)) << path.toStdString() << " " << name;
        EXPECT_TRUE(value.value.isEmpty());
    }
    // Missing items and unreadable files are ordinary outcomes, reported by the return value
    // alone. The log is used for exceptions such as the one in FailureIsLoggedAndReported.
    EXPECT_FALSE(QFile::exists(NPublic::GetErrorLogPath()));
}

// Comment segments put before the EXIF segment move it past the reader's 16 KiB blocks: large
// segments are read around the block, small reads come from it, across its edges.
TEST(PictureTags, ReadBehindLargeSegments)
{
    const QByteArray original = testutil::ReadFile(kPictures + "canon_mm.jpg");
    ASSERT_TRUE(original.startsWith("\xFF\xD8"));
    // Builds a JPEG comment segment: the marker FF FE, a two-byte big-endian size, then the data.
    // The size counts its own two bytes, so 40000 data bytes give 40002, stored as 9C 42. The data
    // can therefore be at most 65533 bytes long.
    const auto comment = [](int length, char fill) {
        QByteArray segment("\xFF\xFE");
        segment.append(static_cast<char>((length + 2) >> 8)).append(static_cast<char>((length + 2) & 0xFF));
        return segment.append(QByteArray(length, fill));
    };
    // A comment adds four bytes of header, and two bytes of picture start come first. With 16384 -
    // 6 data bytes the following segment starts at 2 + 4 + 16378 = 16384, exactly on a block edge;
    // with 16384 - 4 it starts two bytes behind it, and with 16384 + 3 nine bytes behind. The last
    // two layouts put several segments in front, so that whole blocks are passed over.
    const QList<QList<int>> layouts = {{16384 - 6}, {16384 - 4}, {16384 + 3}, {40000, 20000}, {100, 65000, 7}};
    QTemporaryDir dir;
    const ExifEditor editor = ShippedEditor();
    for (const QList<int>& lengths : layouts) {
        // The two-byte start marker must remain first in the file, so the comments go between it
        // and the rest.
        QByteArray bytes = original.left(2);
        for (int length : lengths) bytes.append(comment(length, 'c'));
        bytes.append(original.mid(2));
        const QString path = dir.filePath("moved.jpg");
        ASSERT_TRUE(testutil::WriteFile(path, bytes));
        // Text from two places and a list of GPS rationals are read, so that values stored at
        // different offsets are reached after the move.
        for (const auto& [name, expected] :
             {std::pair{"Model", "Canon EOS 5D Mark III"}, std::pair{"DateTimeOriginal", "2010:05:17 14:05:09"},
              std::pair{"GPSLongitude", "2, 17, 201/5"}}) {
            PropData value;
            ASSERT_TRUE(editor.GetTagValue(path, name, value)) << lengths.first() << " " << name;
            EXPECT_EQ(value.value, QString::fromUtf8(expected)) << lengths.first();
        }
    }
}

TEST(PictureTags, EmptyTableFindsNothing)
{
    ExifEditor editor;
    // The failed load guarantees an empty table, whatever a newly built editor may already hold.
    editor.LoadTagTable(u"/nonexistent/PropertyTag.txt"_qs);
    PropData value;
    // The picture does contain this item, but without a table entry the name has no number to
    // search for.
    EXPECT_FALSE(editor.GetTagValue(kPictures + "canon_mm.jpg", "Make", value));
    EXPECT_EQ(editor.GetTagType("Make"), 7);
    EXPECT_TRUE(editor.GetTagNames().isEmpty());
}

TEST(PictureTags, UnicodePath)
{
    QTemporaryDir dir;
    // Non-ASCII characters from more than one script, so the path cannot pass through a single
    // 8-bit code page unharmed.
    const QString path = dir.filePath(u"f\u00f6t\u00f6 \u65e5\u672c.jpg"_qs);
    ASSERT_TRUE(QFile::copy(kPictures + "canon_mm.jpg", path));
    PropData value;
    ASSERT_TRUE(ShippedEditor().GetTagValue(path, "Model", value));
    EXPECT_EQ(value.value, "Canon EOS 5D Mark III");
}

TEST(ReadAllTags, ListsEveryItemInPictureOrder)
{
    ExifEditor editor = ShippedEditor();
    // Taken before reading, because ReadAllTags can add entries to the table; that is also why the
    // editor is not const here.
    const qsizetype tableSize = editor.m_tagTable.GetCount();
    ExifEditor::PropDataMap values;
    editor.ReadAllTags(kPictures + "canon_mm.jpg", values);

    const QStringList keys = values.Keys();
    ASSERT_GE(keys.size(), 5);
    // The order is that of the items in the picture, not that of the table or the alphabet.
    EXPECT_EQ(keys.mid(0, 5), QStringList({"Make", "Model", "Orientation", "XResolution", "YResolution"}));
    EXPECT_EQ(keys.size(), 27);
    EXPECT_EQ(editor.m_tagTable.GetCount(), tableSize);  // every item is named by the shipped table

    PropData v;
    // The map uses the table's keys, so the trailing blank is required and "ExposureTime (s)"
    // would not be the stored key.
    ASSERT_TRUE(values.Lookup("ExposureTime ", v));
    EXPECT_EQ(v.value, "1/250");
    ASSERT_TRUE(values.Lookup("Make", v));
    EXPECT_EQ(v.value, "Canon");
    // Flag and text come from the table entry, not from the picture; GetTagValue leaves both
    // unset.
    EXPECT_TRUE(v.flag);
    EXPECT_EQ(v.text, "Maker of the camera");
    ASSERT_TRUE(values.Lookup("GPSLatitude", v));
    EXPECT_EQ(v.value, "48, 51, 59/2");
    ASSERT_TRUE(values.Lookup("GPSVersionID", v));
    EXPECT_EQ(v.value, "02 02 00 00");
}

TEST(ReadAllTags, UnknownIdentifiersJoinTheTable)
{
    // With one known tag, the picture's other items have no name and must get one made from their
    // number.
    TableFile t("Make\t0x10F\tPropertyTagTypeASCII\t1\tMaker\r\n");
    ExifEditor::PropDataMap values;
    t.editor.ReadAllTags(kPictures + "nikon_ii.jpg", values);

    PropData v;
    ASSERT_TRUE(values.Lookup("ID: 0x9286", v));
    EXPECT_EQ(v.value, "41 53 43 49 49 00 00 00 68 65 6C 6C 6F");
    EXPECT_FALSE(v.flag);
    ASSERT_TRUE(values.Lookup("Make", v));
    EXPECT_TRUE(v.flag);
    EXPECT_EQ(v.text, "Maker");

    // Reading has changed the editor's table: the made-up name is now an entry with its number and
    // type, but with flag false and no display name.
    const ExifIDInfo added = t.Info("ID: 0x9286");
    EXPECT_EQ(added.id, 0x9286u);
    EXPECT_EQ(added.type, 7);
    EXPECT_FALSE(added.flag);
    EXPECT_TRUE(added.displayName.isEmpty());

    // From now on the name reads the value; the tag list still shows only the file's names.
    PropData byName;
    // Works only after ReadAllTags, since the name "ID: 0x9286" is resolved through the entry that
    // it added.
    ASSERT_TRUE(t.editor.GetTagValue(kPictures + "nikon_ii.jpg", "ID: 0x9286", byName));
    EXPECT_EQ(byName.value, "41 53 43 49 49 00 00 00 68 65 6C 6C 6F");
    EXPECT_EQ(t.editor.GetTagNames(), QStringList({"Make"}));
}

TEST(ReadAllTags, NothingForFilesWithoutItems)
{
    QTemporaryDir dir;
    const QString text = dir.filePath("a.jpg");
    testutil::WriteFile(text, "text");
    ExifEditor editor = ShippedEditor();
    ExifEditor::PropDataMap values;
    // Put in to show that the map is cleared even when the file yields nothing. It is gone after
    // the first path, and the later paths must leave the map empty.
    values.SetAt("stale", PropData());
    for (const QString& path : {kPictures + "plain.jpg", text, dir.filePath("absent.jpg")}) {
        editor.ReadAllTags(path, values);
        EXPECT_TRUE(values.IsEmpty()) << path.toStdString();
    }
}

TEST(ReadAllTags, LeavesThePictureUntouched)
{
    const QByteArray before = testutil::ReadFile(kPictures + "nikon_ii.jpg");
    ExifEditor editor = ShippedEditor();
    ExifEditor::PropDataMap values;
    editor.ReadAllTags(kPictures + "nikon_ii.jpg", values);
    // Proves that the picture was really read; an early failure would leave the file unchanged as
    // well.
    EXPECT_FALSE(values.IsEmpty());
    EXPECT_EQ(testutil::ReadFile(kPictures + "nikon_ii.jpg"), before);
}

// ---- The shipped tag table --------------------------------------------------------------------

TEST(ShippedTable, EveryLineIsATag)
{
    const QByteArray bytes = testutil::ReadFile(kShippedTable);
    ASSERT_FALSE(bytes.isEmpty());
    // The loader keeps a byte-order mark as part of the first name, which would make that tag
    // impossible to find by its plain name.
    EXPECT_FALSE(bytes.startsWith("\xEF\xBB\xBF"));
    // A last line without its CR LF would be dropped by the loader.
    EXPECT_TRUE(bytes.endsWith("\r\n"));
    // An empty line would end the table there and lose the tags behind it.
    EXPECT_FALSE(bytes.contains("\r\n\r\n"));
    const qsizetype lines = bytes.count("\r\n");
    // Equal counts mean that no LF stands alone; a lone LF does not end a line, so two rows would
    // run together.
    EXPECT_EQ(bytes.count('\n'), lines);
    const ExifEditor editor = ShippedEditor();
    EXPECT_EQ(editor.m_tagTable.GetCount(), lines);  // no line is skipped and no key is repeated
    // An entry without a display name would be absent from this list, so the equal count shows
    // that each row has one.
    EXPECT_EQ(editor.GetTagNames().size(), lines);
}

TEST(ShippedTable, PhotographersNames)
{
    const ExifEditor editor = ShippedEditor();
    const std::tuple<const char*, uint32_t, uint16_t> cases[] = {
        {"Make", 0x010F, 2},
        {"Model", 0x0110, 2},
        {"DateTime", 0x0132, 2},
        {"DateTimeOriginal", 0x9003, 2},
        {"DateTimeDigitized", 0x9004, 2},
        {"ExposureTime (s)", 0x829A, 5},
        {"FNumber", 0x829D, 5},
        {"ISOSpeedRatings", 0x8827, 3},
        {"FocalLength (mm)", 0x920A, 5},
        {"Orientation", 0x0112, 3},
        {"XResolution", 0x011A, 5},
        {"GPSLatitude", 0x0002, 5},
        {"GPSVersionID", 0x0000, 1},
        {"UserComment", 0x9286, 7},
        {"ExposureBiasValue (EV)", 0x9204, 10},
    };
    const QStringList names = editor.GetTagNames();
    for (const auto& [name, id, type] : cases) {
        ExifIDInfo info;
        // The table is searched by key, so the name is converted first. For a name that is not
        // found the key is empty, and the lookup then stops the test with the name in the message.
        ASSERT_TRUE(editor.m_tagTable.Lookup(editor.FindTagKey(name), info)) << name;
        EXPECT_EQ(info.id, id) << name;
        EXPECT_EQ(info.type, type) << name;
        EXPECT_TRUE(names.contains(name)) << name;
    }
}

// Every row names a tag that Exiv2 knows under that number, with Exiv2's type for it (a comment is
// stored as undefined bytes).
TEST(ShippedTable, AgreesWithExiv2)
{
    const ExifEditor editor = ShippedEditor();
    for (const auto& [key, info] : editor.m_tagTable.Items()) {
        // Exiv2 takes 16-bit tag numbers, while the table stores 32 bits.
        const auto tag = static_cast<uint16_t>(info.id);
        std::string exivName;
        Exiv2::TypeId exivType = Exiv2::invalidTypeId;
        // The groups are tried in this order until one knows the number. For 0x010F, GPSInfo is
        // passed over, Photo answers with a hex string and Image gives "Make".
        for (const char* group : {"GPSInfo", "Photo", "Image"}) {
            // GPS tag numbers are small, so larger ones are not asked of that group; numbers below
            // 0x100 are tried there first and go on to the others if unknown.
            if (std::string(group) == "GPSInfo" && info.id >= 0x100) continue;
            const Exiv2::ExifKey exivKey(tag, group);
            exivName = exivKey.tagName();
            exivType = exivKey.defaultTypeId();
            // Exiv2 names an unknown tag by its hex number, so a name that does not start with
            // "0x" means that the group knows it.
            if (exivName.rfind("0x", 0) != 0) break;
        }
        if (exivType == Exiv2::comment) exivType = Exiv2::undefined;
        // If no group knew the number, the name from the last attempt is still here and starts
        // with "0x".
        EXPECT_NE(exivName.rfind("0x", 0), 0u) << key.toStdString();
        EXPECT_EQ(info.type, static_cast<uint16_t>(exivType)) << key.toStdString() << " " << exivName;
    }
}

// ---- "exif_data" through the rule interpreter -------------------------------------------------

RenameEngine& Engine()
{
    // Built and loaded on the first call and kept until the program ends, so the cases do not read
    // the table again. Entries added to its table by one test would be seen by the following ones.
    static RenameEngine engine;
    static const bool loaded = engine.m_exif.LoadTagTable(kShippedTable);
    // Runs on each call, so a failed load is reported in every test that uses the engine and not
    // just in the first.
    EXPECT_TRUE(loaded);
    return engine;
}

struct SourceCase {
    const char* file;
    const char* param;     // after "Property:"
    // Empty when the rule finds no value; the expected path is then the original one.
    const char* inserted;  // what the prefix adds to the name
};

void PrintTo(const SourceCase& c, std::ostream* os) { *os << c.file << " " << c.param; }

class ExifSource : public ::testing::TestWithParam<SourceCase> {};

TEST_P(ExifSource, PrefixesTheName)
{
    const SourceCase& c = GetParam();
    const QString rule = u"FileName prefix exif_data Property:"_qs + QString::fromUtf8(c.param);
    const QString path = kPictures + c.file;
    // The folder part must come back unchanged, with the inserted text directly before the file
    // name.
    EXPECT_EQ(ApplyRenameRules({rule}, &Engine(), path, 0), kPictures + QString::fromUtf8(c.inserted) + c.file)
        << rule.toStdString();
}

// Without a known format the text is made fit for a file name: ":" becomes "." and "/" becomes
// "_", so 1/250 gives "1_250". Format names are case-sensitive, and "Decimal" or an empty format
// falls back to this form. "decimal" prints a fraction with six places, 1 / 250 = 0.004000, and
// leaves values without a slash as they are, such as "200". Zero denominators follow
// floating-point division: 1/0 gives "inf", -1/0 "-inf" and 0/0 "nan".
INSTANTIATE_TEST_SUITE_P(
    Renderings, ExifSource,
    ::testing::Values(SourceCase{"canon_mm.jpg", "DateTimeOriginal", "2010.05.17 14.05.09"},
                      SourceCase{"canon_mm.jpg", "ExposureTime (s):decimal", "0.004000"},
                      SourceCase{"canon_mm.jpg", "ExposureTime (s):fraction XbyY", "1by250"},
                      SourceCase{"canon_mm.jpg", "ExposureTime (s):fraction X!Y", "1!250"},
                      SourceCase{"canon_mm.jpg", "ExposureTime (x):fraction X!Y", "1!250"},
                      SourceCase{"canon_mm.jpg", "ExposureTime (s)", "1_250"},
                      SourceCase{"canon_mm.jpg", "ExposureTime (s):Decimal", "1_250"},
                      SourceCase{"canon_mm.jpg", "ExposureTime (s):", "1_250"},
                      SourceCase{"canon_mm.jpg", "WhitePoint:decimal", "2.800000"},
                      SourceCase{"canon_mm.jpg", "WhitePoint:fraction XbyY", "28by10, 56by10"},
                      SourceCase{"canon_mm.jpg", "WhitePoint:fraction X!Y", "28!10, 56!10"},
                      SourceCase{"canon_mm.jpg", "FNumber:decimal", "2.800000"},
                      SourceCase{"canon_mm.jpg", "ExposureBiasValue (EV):decimal", "-0.333333"},
                      SourceCase{"canon_mm.jpg", "GPSLatitude:decimal", "24.000000"},  // 48 over the 2 of 59/2
                      SourceCase{"canon_mm.jpg", "GPSLatitude:fraction XbyY", "48, 51, 59by2"},
                      SourceCase{"canon_mm.jpg", "ISOSpeedRatings:decimal", "200"},
                      SourceCase{"canon_mm.jpg", "FocalLength (mm):decimal", "50"},
                      SourceCase{"canon_mm.jpg", "DateTimeOriginal:decimal", "2010.05.17 14.05.09"},
                      SourceCase{"canon_mm.jpg", ":decimal", ""}, SourceCase{"canon_mm.jpg", "NoSuchTag", ""},
                      SourceCase{"canon_mm.jpg", "GPSAltitude (m):decimal", ""},
                      SourceCase{"nikon_ii.jpg", "FNumber:decimal", "inf"},
                      SourceCase{"nikon_ii.jpg", "ExposureBiasValue (EV):decimal", "-inf"},
                      SourceCase{"nikon_ii.jpg", "DigitalZoomRatio:decimal", "nan"},
                      SourceCase{"nikon_ii.jpg", "FNumber:fraction XbyY", "1by0"},
                      SourceCase{"nikon_ii.jpg", "Artist", "Jos\u00e9 M\u00fcller"},
                      SourceCase{"plain.jpg", "DateTimeOriginal", ""}));

TEST(ExifSource, NonPictureKeepsItsName)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("notes.txt");
    testutil::WriteFile(path, "text");
    // A file without EXIF makes the source yield an empty text, so the rule still succeeds and the
    // name stays complete.
    EXPECT_EQ(ApplyRenameRules({"FileName prefix exif_data Property:DateTimeOriginal"}, &Engine(), path, 0), path);
}

TEST(ExifSource, ReadsTheOriginalFileWhateverEarlierRulesDid)
{
    const QString path = kPictures + "canon_mm.jpg";
    // The name goes from canon_mm.jpg to x_mm.jpg, then to x_mm.jpg_, and the third rule adds 200
    // before the extension. No file called x_mm.jpg_ is read here: the value has to come from the
    // path passed in, not from the name built so far.
    const QStringList rules = {"FileName replace \"canon\" \"x\"", "FileExtension suffix \"_\"",
                               "FileName suffix exif_data Property:ISOSpeedRatings"};
    EXPECT_EQ(ApplyRenameRules(rules, &Engine(), path, 0), kPictures + "x_mm200.jpg_");
}

TEST(ExifSource, ContextWithoutTagFileInsertsNothing)
{
    // A tag file in the program folder could fill the new engine's table, and the test would then
    // not be checking an empty one.
    if (QFile::exists(NPublic::GetProgramFolder() + u"PropertyTag.txt"_qs))
        GTEST_SKIP() << "the test program's folder holds a tag file";
    // A separate engine, because the shared one already has the shipped table loaded.
    RenameEngine bare;
    EXPECT_TRUE(bare.m_exif.m_tagTable.IsEmpty());
    const QString path = kPictures + "canon_mm.jpg";
    // The picture has a Make item, so the unchanged path is due to the empty table and not to the
    // file.
    EXPECT_EQ(ApplyRenameRules({"FileName prefix exif_data Property:Make"}, &bare, path, 0), path);
}

}  // namespace
