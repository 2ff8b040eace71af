#include "engine/StringArchive.h"
#include "TestUtil.h"

#include <gtest/gtest.h>

#include <climits>
#include <unistd.h>

using namespace StringArchive;
using testutil::Hex;

namespace {

QString Units(qsizetype n) { return QString(n, QChar(u'x')); }

QByteArray StringBytes(const QString& s)
{
    // The bytes of one string: the array form minus its two count bytes.
    return StoreStringArray(QStringList{s}).mid(2);
}

struct Example {
    const char* name;
    QStringList array;
    const char* hex;
};

void PrintTo(const Example& e, std::ostream* os) { *os << e.name; }

class ArchiveExamples : public ::testing::TestWithParam<Example> {};

TEST_P(ArchiveExamples, WritesAndReadsByteForByte)
{
    const Example& e = GetParam();
    const QByteArray bytes = Hex(e.hex);
    EXPECT_EQ(StoreStringArray(e.array).toHex(), bytes.toHex());
    QStringList back;
    Reader reader(bytes);
    ASSERT_TRUE(reader.ReadStringArray(back));
    EXPECT_EQ(back, e.array);
}

INSTANTIATE_TEST_SUITE_P(Bytes, ArchiveExamples,
                         ::testing::Values(Example{"empty array", {}, "0000"},
                                           Example{"one empty string", {""}, "0100fffeff00"},
                                           Example{"abc", {"abc"}, "0100fffeff03610062006300"},
                                           Example{"two", {"a", "b"}, "0200fffeff016100fffeff016200"}));

struct LengthForm {
    qsizetype units;
    const char* prefix;
};

void PrintTo(const LengthForm& f, std::ostream* os) { *os << f.units << " units"; }

class ArchiveLengths : public ::testing::TestWithParam<LengthForm> {};

TEST_P(ArchiveLengths, UseTheShortestForm)
{
    const LengthForm& f = GetParam();
    const QByteArray bytes = StringBytes(Units(f.units));
    const QByteArray prefix = Hex(f.prefix);
    EXPECT_EQ(bytes.left(prefix.size()).toHex(), prefix.toHex());
    EXPECT_EQ(bytes.size(), prefix.size() + 2 * f.units);
    QString back;
    Reader reader(bytes);
    ASSERT_TRUE(reader.ReadString(back));
    EXPECT_EQ(back.size(), f.units);
}

INSTANTIATE_TEST_SUITE_P(Forms, ArchiveLengths,
                         ::testing::Values(LengthForm{254, "fffefffe"}, LengthForm{255, "fffeffffff00"},
                                           LengthForm{300, "fffeffff2c01"}, LengthForm{65533, "fffeffff fdff"},
                                           LengthForm{65534, "fffeffffffff feff0000"}));

TEST(StringArchive, CountForms)
{
    QStringList many(65534);
    EXPECT_EQ(StoreStringArray(many).left(2).toHex(), QByteArray("feff"));
    many.append(QString());
    const QByteArray bytes = StoreStringArray(many);
    EXPECT_EQ(bytes.left(6).toHex(), QByteArray("ffffffff0000"));
    QStringList back;
    Reader reader(bytes);
    ASSERT_TRUE(reader.ReadStringArray(back));
    EXPECT_EQ(back.size(), 65535);
}

TEST(StringArchive, RuleFileWithOneLineOf22Characters)
{
    const QString line = u"FileName uppercase all"_qs;
    ASSERT_EQ(line.size(), 22);
    EXPECT_EQ(StoreStringArray({line}).left(6).toHex(), QByteArray("0100fffeff16"));
}

TEST(StringArchive, ReadsLenientForms)
{
    struct Case {
        const char* hex;
        QStringList expected;
    } cases[] = {
        // 8-bit strings in Windows-1252: "ab", and 0x80 0xE9 as the euro sign and e acute.
        {"0200 026162 0280e9", {"ab", u"\u20ac\u00e9"_qs}},
        // UTF-16 with a 16-bit length of 0xFFFE is not produced by writers but must be read... kept short here:
        // a UTF-16 string whose length is given in the 16-bit form although it fits in one byte.
        {"0100 fffeffff0200 61006200", {"ab"}},
        // the 32-bit form and the 64-bit form for a short text
        {"0100 fffeffffffff 02000000 61006200", {"ab"}},
        {"0100 fffeffffffff ffffffff 0200000000000000 61006200", {"ab"}},
        // an 8-bit string with a 16-bit length
        {"0100 ff0300 616263", {"abc"}},
        // a 6-byte count of 1
        {"ffff01000000 fffeff0178 00", {"x"}},
        // as many elements as bytes remain after the count: each an empty 8-bit string
        {"0300 00 00 00", {"", "", ""}},
    };
    for (const Case& c : cases) {
        QStringList back;
        Reader reader(Hex(c.hex));
        ASSERT_TRUE(reader.ReadStringArray(back)) << c.hex;
        EXPECT_EQ(back, c.expected) << c.hex;
    }
}

TEST(StringArchive, DamagedAndTruncatedInput)
{
    struct Case {
        const char* hex;
        LoadError error;
    } cases[] = {
        {"", LoadError::EndOfFile},
        {"01", LoadError::EndOfFile},
        {"0100", LoadError::EndOfFile},
        {"0100fffe", LoadError::EndOfFile},
        {"0100fffeff03 6100", LoadError::EndOfFile},
        // a string one byte longer than what is left, 8-bit and UTF-16
        {"0100 03 6162", LoadError::EndOfFile},
        {"0100fffeff02 610062", LoadError::EndOfFile},
        {"0200fffeff0161", LoadError::EndOfFile},
        {"ffffffffffff", LoadError::EndOfFile},
        // the largest 64-bit length taken, the next one refused as damaged
        {"0100 fffeffffffff ffffffff ffffff7f00000000", LoadError::EndOfFile},
        {"0100 fffeffffffff ffffffff 0000008000000000", LoadError::Generic},
        {"0100 fffeffffffff ffffffff ffffffffffffffff", LoadError::Generic},
        {"0100 ffffffffffffff", LoadError::EndOfFile},
    };
    for (const Case& c : cases) {
        QStringList back{"untouched"};
        Reader reader(Hex(c.hex));
        EXPECT_FALSE(reader.ReadStringArray(back)) << c.hex;
        EXPECT_EQ(reader.error(), c.error) << c.hex;
        EXPECT_EQ(back, QStringList{"untouched"}) << c.hex;
    }
}

TEST(StringArchive, TrailingBytesAreIgnored)
{
    QByteArray bytes = StoreStringArray({"a"});
    bytes += "garbage";
    QStringList back;
    Reader reader(bytes);
    ASSERT_TRUE(reader.ReadStringArray(back));
    EXPECT_EQ(back, QStringList{"a"});
}

TEST(StringArchive, TextSurvivesUnchanged)
{
    QString odd = u"\u0393\u03b5\u03b9\u03ac \u4e2d\u6587 \U0001F600 "_qs;
    odd += QChar(0);
    odd += QChar(0xD800);  // a lone surrogate
    const QStringList array{odd, "FileName prefix \"x\"", QString(300, u'\u00e9')};
    QStringList back;
    Reader reader(StoreStringArray(array));
    ASSERT_TRUE(reader.ReadStringArray(back));
    EXPECT_EQ(back, array);
}

TEST(StringArchive, FilesRoundTripAndFailClearly)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("rules.cvr");
    const QStringList rules{"FileName uppercase all", "FileExtension lowercase all"};
    ASSERT_TRUE(StoreStringArrayFile(path, rules));
    QStringList back;
    EXPECT_EQ(LoadStringArrayFile(path, back), LoadError::None);
    EXPECT_EQ(back, rules);

    EXPECT_EQ(LoadStringArrayFile(dir.filePath("missing.cvr"), back), LoadError::CannotOpen);
    ASSERT_TRUE(testutil::WriteFile(dir.filePath("empty.cvr"), QByteArray()));
    EXPECT_EQ(LoadStringArrayFile(dir.filePath("empty.cvr"), back), LoadError::EndOfFile);
    EXPECT_EQ(back, rules);
    // A file of 2 GiB (sparse) is damaged, not one that cannot be opened; it is not read.
    const QString big = dir.filePath("big.cvr");
    ASSERT_TRUE(testutil::WriteFile(big, QByteArray("\x01\x00", 2)));
    ASSERT_EQ(::truncate(QFile::encodeName(big).constData(), off_t{INT_MAX} + 1), 0);
    EXPECT_EQ(LoadStringArrayFile(big, back), LoadError::Generic);
    EXPECT_EQ(back, rules);
}

}  // namespace
