/*
 * Checks that names survive the trip from bytes to UTF-16 and back, even where they are not valid
 * UTF-8. A byte that cannot be decoded becomes a lone low surrogate, which the way back turns into
 * that same byte. The other tests cover wide text outside this scheme, the escaping of control
 * characters and the check for usable paths. They share no state.
 */
#include "support/Paths.h"

#include <gtest/gtest.h>

using support::BytesToWide;
using support::WideToBytes;

TEST(SupportPaths, BytesRoundTripThroughTheWideForm)
{
    const std::string cases[] = {
        "",
        "plain.txt",
        "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80.jpg",  // UTF-8 up to four bytes
        "report\xFF.TXT",
        "report\xEF\xBF\xBD.TXT",    // U+FFFD written out
        "\xC3",                      // cut sequence
        "\xC0\xAF",                  // overlong "/"
        "\xED\xA0\x80\xED\xB2\x80",  // surrogates written as UTF-8
        "\xF4\x90\x80\x80",          // beyond U+10FFFF
        "a\x80\xBF\xFE\xFFz",
        std::string("nul\0inside", 10),
    };
    for (const std::string& bytes : cases) EXPECT_EQ(WideToBytes(BytesToWide(bytes)), bytes) << bytes;
    // In ascending order no lead byte is followed by a continuation byte, so each byte from 0x80
    // up is invalid on its own.
    std::string every;
    for (int b = 1; b < 256; ++b) every += static_cast<char>(b);
    EXPECT_EQ(WideToBytes(BytesToWide(every)), every);
}

TEST(SupportPaths, NamesThatDifferInBytesStayApart)
{
    const std::u16string broken = BytesToWide("report\xFF.TXT");
    const std::u16string replacement = BytesToWide("report\xEF\xBF\xBD.TXT");
    EXPECT_NE(broken, replacement);
    // The stray byte is added to 0xDC00: 0xDC00 + 0xFF = 0xDCFF.
    EXPECT_EQ(broken, std::u16string(u"report") + char16_t(0xDCFF) + u".TXT");
    EXPECT_EQ(replacement, u"report\uFFFD.TXT");
}

TEST(SupportPaths, WideTextThatNoNameProducesStillEncodes)
{
    EXPECT_EQ(WideToBytes(std::u16string(1, char16_t(0xD800))), "\xEF\xBF\xBD");  // lone high surrogate
    EXPECT_EQ(WideToBytes(std::u16string(1, char16_t(0xDC10))), "\xEF\xBF\xBD");  // low surrogate below the byte range
    EXPECT_EQ(WideToBytes(u"\U0001F600"), "\xF0\x9F\x98\x80");
}

TEST(SupportPaths, ControlCharactersAreEscaped)
{
    EXPECT_EQ(support::EscapeControls(u"a\nb\x1B[31mc\x7F\x9B\u00E9"), u"a\\x0Ab\\x1B[31mc\\x7F\\x9B\u00E9");
    EXPECT_EQ(support::EscapeControls(std::u16string(u"x\0y", 3)), u"x\\x00y");
}

TEST(SupportPaths, UsablePathsHoldNoNul)
{
    EXPECT_TRUE(support::IsUsablePath("/tmp/a"));
    EXPECT_FALSE(support::IsUsablePath(""));
    // The explicit length keeps the NUL and what follows it: 6 + 1 + 11 = 18 bytes.
    EXPECT_FALSE(support::IsUsablePath(std::string("/tmp/a\0/etc/passwd", 18)));
}
