#include "support/Paths.h"

#include <gtest/gtest.h>

#include <cstdio>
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

namespace {

// One unit's bytes as names are written: a lone 0xDC80-0xDCFF is the byte it stands for, any other
// unit of the basic plane outside the surrogates its UTF-8 form.
std::string UnitBytes(char16_t c)
{
    if (c >= 0xDC80 && c <= 0xDCFF) return std::string(1, static_cast<char>(c - 0xDC00));
    if (c < 0x80) return std::string(1, static_cast<char>(c));
    if (c < 0x800) return {static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F))};
    return {static_cast<char>(0xE0 | (c >> 12)), static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
            static_cast<char>(0x80 | (c & 0x3F))};
}

}  // namespace

// Plain ASCII is copied several units at a time: a unit at the edge of each range, at every place
// of a text longer than two such blocks, ends the plain run exactly there.
TEST(SupportAppendEscapedBytes, PlainRunsEndAtTheFirstOtherUnit)
{
    const char16_t edges[] = {0x01, 0x1F,  0x20,  0x7E,  0x7F,   0x80,   0x9F,  0xA0,
                              0xFF, 0x100, 0x7FF, 0x800, 0xDC80, 0xDCFF, 0xFFFF};
    const std::u16string plain = u"abcdefghijklmnopqrstuvwxy";
    for (const char16_t edge : edges) {
        for (size_t at = 0; at < plain.size(); ++at) {
            std::u16string text = plain;
            text[at] = edge;
            const std::string head(plain.begin(), plain.begin() + static_cast<std::ptrdiff_t>(at));
            const std::string tail(plain.begin() + static_cast<std::ptrdiff_t>(at) + 1, plain.end());
            std::string bytes;
            support::AppendBytes(bytes, text);
            EXPECT_EQ(bytes, head + UnitBytes(edge) + tail) << int(edge) << " at " << at;
            const bool control = edge < 0x20 || (edge >= 0x7F && edge <= 0x9F);
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned>(edge));
            std::string shown;
            support::AppendEscapedBytes(shown, text);
            EXPECT_EQ(shown, head + (control ? std::string(hex) : UnitBytes(edge)) + tail) << int(edge) << " at " << at;
        }
    }
}
