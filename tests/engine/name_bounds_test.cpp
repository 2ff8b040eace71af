// Bounds of the working name: texts too long for any name fail the call cheaply, every other result
// stays as it was; control characters and NUL in new names.
#include "Digest.h"
#include "engine/RenameEngine.h"
#include "engine/RenameRules.h"
#include "TestUtil.h"
#include "TextSources.h"

#include <QStringList>
#include <gtest/gtest.h>

#include <cerrno>

namespace {

// Runs the rules on one path and returns the complete new path, or an empty string when the call
// fails. The engine is a function-local static, so all calls made through this helper share it;
// state left by one call would show in the next. The row feeds counters: row 3 gives the digit 3
// at the default start.
QString Apply(const QStringList& rules, const QString& path, int row = 0)
{
    static RenameEngine engine;
    return ApplyRenameRules(rules, &engine, path, row);
}

QString Repeated(char16_t c, qsizetype count) { return QString(count, QChar(c)); }

struct OversizeCase {
    const char* name;
    QStringList rules;
};

// GoogleTest finds this overload by argument type and prints the name for a failing case; without
// it the struct would be dumped as raw bytes.
void PrintTo(const OversizeCase& c, std::ostream* os) { *os << c.name; }

class OversizeTest : public ::testing::TestWithParam<OversizeCase> {};

// Each of these would allocate gigabytes or grow without end; the call gives its failure result instead.
TEST_P(OversizeTest, FailsWithTheEmptyResult) { EXPECT_EQ(Apply(GetParam().rules, u"/d/b.txt"_qs, 3), QString()); }

// 200 letters b between quotes. Replacing each b of the name b gives 200 letters, and the same
// rule once more gives 200 * 200 = 40000, above the bound of 32767.
const QString kLongQuote = u"\""_qs + Repeated(u'b', 200) + u'"';

INSTANTIATE_TEST_SUITE_P(
    Names, OversizeTest,
    ::testing::Values(
        OversizeCase{"counter of two billion digits", {"FileName prefix digit Length:2000000000"}},
        OversizeCase{"largest counter width", {"FileName suffix digit Length:2147483647:1+1"}},
        OversizeCase{"random counter of two billion digits", {"FileName prefix digit Length:2000000000[RAND]"}},
        OversizeCase{"counter one above the bound", {"FileName prefix digit Length:32768"}},
        OversizeCase{"counter inserted at a position", {"FileName insert digit Length:100000 position:1"}},
        OversizeCase{"counter in the extension", {"FileExtension suffix digit Length:1000000"}},
        OversizeCase{"two billion random characters", {"FileName prefix randomcharacters Length:2000000000"}},
        OversizeCase{"random characters one above the bound", {"FileName prefix randomcharacters Length:32768"}},
        // The name stays within the bound only as long as each rule keeps it there.
        OversizeCase{"counters that add up beyond the bound",
                     {"FileName prefix digit Length:20000", "FileName suffix digit Length:20000"}},
        OversizeCase{"a counter that fits but the extension does not", {"FileName prefix digit Length:32767"}},
        OversizeCase{
            "replacements that multiply the name",
            {u"FileName replace \"b\" with "_qs + kLongQuote, u"FileName replace \"b\" with "_qs + kLongQuote}},
        // Each encryption doubles the name; the cipher is not stopped early, the rule after it is.
        OversizeCase{"encryptions that double the name", QStringList(16, u"Encrypt AllTogether RC4 \"k\""_qs)},
        // A rule that fails ends the call: later rules that would shorten the name do not help.
        OversizeCase{"later rules do not rescue it",
                     {"FileName prefix digit Length:2000000000", "FileName remove all"}}));

struct KeptCase {
    const char* name;
    QStringList rules;
    QString expected;  // the new name in the file's folder
};

void PrintTo(const KeptCase& c, std::ostream* os) { *os << c.name; }

class KeptTest : public ::testing::TestWithParam<KeptCase> {};

// Row 3 makes the counters end in 3. The folder is added here, so the tables hold just the part
// after /d/.
TEST_P(KeptTest, GivesTheSameNameAsWithoutBounds)
{
    EXPECT_EQ(Apply(GetParam().rules, u"/d/b.txt"_qs, 3), u"/d/"_qs + GetParam().expected);
}

// Hashes the UTF-8 bytes of the text. The expected digest is computed rather than written out, so
// these cases pin which text reaches the hash.
QString Md5Name(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    return GetBufferMd5(bytes.constData(), static_cast<size_t>(bytes.size()));
}

// Worked sizes: 32762 digits, b and .txt make exactly 32767, the longest name that passes. A
// suffix of 30000 digits makes b, 29999 zeros and 3, which is 30001 characters; removing 29998
// from the left leaves 003. In the last case aaaab becomes xyzxyzb, one replacement for each pair.
INSTANTIATE_TEST_SUITE_P(
    Names, KeptTest,
    ::testing::Values(
        KeptCase{
            "counter as long as a file name", {"FileName prefix digit Length:255"}, Repeated(u'0', 254) + u"3b.txt"_qs},
        // A text longer than any file name still leads to a usable one when a later rule shortens it.
        KeptCase{"long counter, then its MD5",
                 {"FileName prefix digit Length:5000", "Encrypt FileName MD5"},
                 Md5Name(Repeated(u'0', 4999) + u"3b"_qs) + u".txt"_qs},
        KeptCase{"long counter, then all but the end removed",
                 {"FileName suffix digit Length:30000", "FileName remove left Length:29998"},
                 u"003.txt"_qs},
        KeptCase{"the longest working name, then removed",
                 {"FileName prefix digit Length:32762", "FileName remove all"},
                 u".txt"_qs},
        KeptCase{"long quoted prefix, then replaced away",
                 {u"FileName prefix "_qs + u'"' + Repeated(u'x', 20000) + u'"', u"FileName replace \"x\" with \"\""_qs},
                 u"b.txt"_qs},
        KeptCase{"growing replacement within the bound",
                 {u"FileName prefix \"aaaa\""_qs, u"FileName replace \"aa\" with \"xyz\""_qs},
                 u"xyzxyzb.txt"_qs}));

TEST(Bounds, RandomCharactersAsLongAsAFileName)
{
    // The characters are random, so just the length and the tail can be compared: 3 for /d/, 255
    // random ones and 5 for b.txt.
    const QString result = Apply({"FileName prefix randomcharacters Length:255"}, u"/d/b.txt"_qs);
    EXPECT_EQ(result.size(), 3 + 255 + 5);
    EXPECT_TRUE(result.endsWith(u"b.txt"_qs));
}

TEST(Bounds, LongNameThroughTwoCiphers)
{
    // The name is 20001 characters long before the first cipher. Base64 turns each 3 bytes into 4
    // characters, giving 26668, still within the bound, so the MD5 rule gets the whole text.
    const QString part = Repeated(u'0', 19999) + u"3b"_qs;
    const QString base64 = QString::fromLatin1(part.toUtf8().toBase64());
    EXPECT_EQ(Apply({"FileName prefix digit Length:20000", "Encrypt FileName Base64", "Encrypt FileName MD5"},
                    u"/d/b.txt"_qs, 3),
              u"/d/"_qs + Md5Name(base64) + u".txt"_qs);
}

TEST(Bounds, ARowThatFailsLeavesTheNextCallAlone)
{
    // Both calls go through the one static engine, so anything the failed call left behind would
    // reach the second. That one starts at 1 with step 1: row 4 gives 1 + 4 * 1 = 5, padded to
    // 005.
    EXPECT_EQ(Apply({"FileName prefix digit Length:2000000000"}, u"/d/b.txt"_qs), QString());
    EXPECT_EQ(Apply({"FileName prefix digit Length:3:1+1"}, u"/d/b.txt"_qs, 4), u"/d/005b.txt"_qs);
}

TEST(Bounds, OversizedSourceTextThrowsBeforeTheNameGrows)
{
    // Asked directly, the source throws for 40000 characters; through the rules such a length
    // comes back as an empty path. The bound itself is inclusive, since 32767 digits are still
    // delivered.
    EXPECT_THROW(GetSourceText(u"digit"_qs, u"40000"_qs, SourceContext{}), std::length_error);
    EXPECT_THROW(GetSourceText(u"randomcharacters"_qs, u"40000"_qs, SourceContext{}), std::length_error);
    EXPECT_EQ(GetSourceText(u"digit"_qs, u"32767"_qs, SourceContext{}).size(), kMaxWorkingNameLength);
}

// ---- control characters and NUL --------------------------------------------------------------

struct PathCase {
    const char* name;
    QString path;
    // 0 for an acceptable path, otherwise an errno value.
    int error;
};

void PrintTo(const PathCase& c, std::ostream* os) { *os << c.name; }

class NewPathErrorTest : public ::testing::TestWithParam<PathCase> {};

TEST_P(NewPathErrorTest, RefusesControlCharactersInTheNameAndNulAnywhere)
{
    EXPECT_EQ(NewPathError(GetParam().path), GetParam().error);
}

// The edges of the refused range are U+0001, U+001F and U+007F; the blank (U+0020) and the tilde
// (U+007E) lie just outside it and pass. Apart from NUL, a control character counts only after the
// last slash.
INSTANTIATE_TEST_SUITE_P(
    Paths, NewPathErrorTest,
    ::testing::Values(PathCase{"plain name", u"/a/b.txt"_qs, 0}, PathCase{"no folder", u"b.txt"_qs, 0},
                      PathCase{"blank and punctuation", u"/a/b c~!.txt"_qs, 0},
                      PathCase{"U+0001", u"/a/b\x01.txt"_qs, EINVAL}, PathCase{"tab", u"/a/\tb.txt"_qs, EINVAL},
                      PathCase{"line feed", u"/a/b.txt\n"_qs, EINVAL}, PathCase{"U+001F", u"/a/b\x1f"_qs, EINVAL},
                      PathCase{"U+007F", u"/a/b\x7f.txt"_qs, EINVAL},
                      PathCase{"NUL in the name", u"/a/b"_qs + QChar(0) + u".txt"_qs, EINVAL},
                      PathCase{"NUL in a folder", u"/a"_qs + QChar(0) + u"/b.txt"_qs, EINVAL},
                      PathCase{"NUL alone", QString(QChar(0)), EINVAL},
                      PathCase{"control character in a folder only", u"/a\x01/b.txt"_qs, 0},
                      PathCase{"U+0080 is no control character here", u"/a/b\u0080.txt"_qs, 0},
                      PathCase{"U+00A0", u"/a/b\u00a0.txt"_qs, 0},
                      PathCase{"byte that is not UTF-8", u"/a/b"_qs + QChar(0xDCFF) + u".txt"_qs, 0},
                      PathCase{"letters beyond ASCII", u"/a/\u00e9t\u00e9.txt"_qs, 0}));

// The interpreter gives such names as they are (a preview shows them); only the move refuses them.
TEST(ControlCharacters, ReachTheNewNameUncutAndAreRefusedThere)
{
    // A \x escape swallows all hex digits that follow, so the next character in a literal must not
    // be one; n, the dot and the backslash end it. The last case carries its NUL in the
    // destination folder, which replaces /d/.
    const struct {
        QStringList rules;
        QString expected;
    } cases[] = {
        {{u"FileName prefix \"\x01\""_qs}, u"/d/\x01n.txt"_qs},
        {{u"FileName replace \"n\" with \"\x7f\""_qs}, u"/d/\x7f.txt"_qs},
        {{u"FileName suffix \"a"_qs + QChar(0) + u"b\""_qs}, u"/d/na"_qs + QChar(0) + u"b.txt"_qs},
        {{u"DestinationDir /tmp/x"_qs + QChar(0) + u"/y/"_qs}, u"/tmp/x"_qs + QChar(0) + u"/y/n.txt"_qs},
    };
    for (const auto& c : cases) {
        const QString result = Apply(c.rules, u"/d/n.txt"_qs);
        EXPECT_EQ(result, c.expected) << c.rules[0].toStdString();
        // The same string that came out unchanged has to be refused, which ties both halves of the
        // behaviour together.
        EXPECT_EQ(NewPathError(result), EINVAL) << c.rules[0].toStdString();
    }
}

}  // namespace
