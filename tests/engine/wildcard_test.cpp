// File name patterns: "*" and "?", with and without regard to letter case.
#include "engine/TextUtil.h"

#include <gtest/gtest.h>

namespace {

struct WildcardCase {
    const char16_t* name;
    const char16_t* pattern;
    bool exact;       // WildcardMatchExact
    bool ignoreCase;  // WildcardMatch
};

const WildcardCase kCases[] = {
    {u"f000001.TXT", u"*", true, true},
    {u"", u"*", true, true},
    {u"", u"", true, true},
    {u"a", u"", false, false},
    {u"f000001.TXT", u"*.txt", false, true},
    {u"f000001.txt", u"F*.TXT", false, true},
    {u"Photo 01.JPG", u"photo ??.jpg", false, true},
    {u"Photo 1.JPG", u"photo ??.jpg", false, false},
    {u"abcbcd", u"a*bcd", true, true},  // the star gives back what the rest needs
    {u"abcbce", u"a*bcd", false, false},
    {u"a*b", u"a?b", true, true},
    {u"[x]", u"[X]", false, true},
    {u"a_", u"A_", false, true},
    {u"a@", u"a`", false, false},  // "@" and "`" lie next to the letters but are no case pair
    // Other text folds as Qt folds it: the Kelvin sign is a "k", whichever side holds it.
    {u"\u212A.txt", u"k.*", false, true},
    {u"k.txt", u"\u212A.*", false, true},
    {u"\u00C9T\u00C9.doc", u"\u00E9t\u00E9.*", false, true},
    {u"\u00E9t\u00E9.doc", u"?t?.DOC", false, true},
    {u"\U00010400.txt", u"\U00010428.txt", false, true},  // a pair of surrogates folds as one character
    {u"\U00010400.txt", u"?.txt", false, false},          // "?" is one unit, and the pair is two
    {u"\U00010400.txt", u"??.txt", true, true},
};

TEST(Wildcard, MatchesWithAndWithoutCase)
{
    for (const WildcardCase& c : kCases) {
        const QString name = QString::fromUtf16(c.name), pattern = QString::fromUtf16(c.pattern);
        EXPECT_EQ(TextUtil::WildcardMatchExact(name, pattern), c.exact)
            << name.toStdString() << " ~ " << pattern.toStdString();
        EXPECT_EQ(TextUtil::WildcardMatch(name, pattern), c.ignoreCase)
            << name.toStdString() << " ~ " << pattern.toStdString();
    }
}

}  // namespace
