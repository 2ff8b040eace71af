#include "support/Paths.h"

#include <gtest/gtest.h>

#include <string>

// The printed form of a name is its escaped text's bytes, whichever character the plain ASCII
// start of it ends at.
TEST(SupportAppendEscapedBytes, IsTheBytesOfTheEscapedText)
{
    const std::u16string cases[] = {
        u"",
        u"/plain/ascii name.TXT",
        u"tab\there",
        u"\x1B[31mred",
        u"end\x7F",
        u"caf\u00E9 \x9B",
        std::u16string(u"nul\0inside", 10),
        u"smile \U0001F600 ok",
        std::u16string(u"lone high ") + char16_t(0xD800) + u"x",
        std::u16string(u"byte FF ") + char16_t(0xDCFF),
        std::u16string(1, char16_t(0xDC80)) + u"first",
    };
    for (const std::u16string& text : cases) {
        const std::string expected = support::WideToBytes(support::EscapeControls(text));
        std::string out;
        support::AppendEscapedBytes(out, text);
        EXPECT_EQ(out, expected);
        std::string after = "File \"";
        support::AppendEscapedBytes(after, text);
        EXPECT_EQ(after, "File \"" + expected);
        // Appending gives the bytes of the text alone.
        std::string bytes = "/";
        support::AppendBytes(bytes, text);
        EXPECT_EQ(bytes, "/" + support::WideToBytes(text));
    }
}
