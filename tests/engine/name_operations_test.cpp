/*
 * Applies one rule line at a time to a name and compares the rewritten name with a table of
 * expected results. NameAfter wraps the bare name in a folder and an extension, runs the rule at
 * row 0 and strips both again, so the tables deal with the name alone. A single parameterised test
 * serves all the tables, and each table covers one family of rules. Many rows expect the name
 * unchanged: a rule that cannot be understood or finds nothing to act on is no error here.
 */
#include "engine/RenameEngine.h"
#include "engine/RenameRules.h"
#include "TestUtil.h"

#include <gtest/gtest.h>

namespace {

// Applies one rule line to a file whose name without extension is `name` and returns the new name
// without its extension.
QString NameAfter(const QString& rule, const QString& name)
{
    // Shared by all rows, so a rule must not leave anything in the engine that alters the next
    // row.
    static RenameEngine engine;
    const QString result = ApplyRenameRules({rule}, &engine, u"/d/"_qs + name + u".txt"_qs, 0);
    // A name rule must leave the folder and the extension alone; the cut below relies on it.
    EXPECT_TRUE(result.startsWith(u"/d/") && result.endsWith(u".txt")) << result.toStdString();
    // 3 characters of /d/ in front and 4 of .txt behind make the 7. A name emptied by the rule
    // leaves /d/.txt, whose length 7 gives a cut of 0 characters and so an empty string.
    return result.mid(3, result.size() - 7);
}

struct OpCase {
    const char* rule;
    const char* name;
    const char* expected;
};

void PrintTo(const OpCase& c, std::ostream* os) { *os << c.rule << " on " << c.name; }

class NameOperationTest : public ::testing::TestWithParam<OpCase> {};

TEST_P(NameOperationTest, RewritesTheName)
{
    const OpCase& c = GetParam();
    EXPECT_EQ(NameAfter(QString::fromUtf8(c.rule), QString::fromUtf8(c.name)), QString::fromUtf8(c.expected))
        << c.rule << " on " << c.name;
}

// The rule builder's lines on trip(2)_05-17-2010_beach.
INSTANTIATE_TEST_SUITE_P(
    BuilderLines, NameOperationTest,
    ::testing::Values(OpCase{"FileName uppercase all", "trip(2)_05-17-2010_beach", "TRIP(2)_05-17-2010_BEACH"},
                      OpCase{"FileName remove left Length:4", "trip(2)_05-17-2010_beach", "(2)_05-17-2010_beach"},
                      OpCase{"FileName remove right Length:6", "trip(2)_05-17-2010_beach", "trip(2)_05-17-2010"},
                      OpCase{"FileName remove (*)", "trip(2)_05-17-2010_beach", "trip_05-17-2010_beach"},
                      OpCase{"FileName remove date Format:mm-dd-yyyy", "trip(2)_05-17-2010_beach", "trip(2)__beach"},
                      OpCase{"FileName uppercase the_first_letter_of_each_word", "trip(2)_05-17-2010_beach",
                             "Trip(2)_05-17-2010_Beach"},
                      OpCase{"FileName uppercase left Length:#1", "trip(2)_05-17-2010_beach",
                             "Trip(2)_05-17-2010_beach"}));

// A plain count takes that many characters from the given side, = takes all the others, and #
// takes one character by its position. So on abcdef, left 3 gives ABCdef, =3 gives abcDEF and #3
// gives abCdef. Counts beyond the end are cut to the name, #9 on abc hits the c, and a negative
// count takes nothing. With letter, counting starts at the first letter from that side: 12abcdef
// becomes 12ABCdef. A name without letters is counted from its edge, so 1234 loses 123. Case
// changes touch ASCII letters only.
INSTANTIATE_TEST_SUITE_P(CountedPieces, NameOperationTest,
                         ::testing::Values(OpCase{"FileName uppercase left Length:3", "abcdef", "ABCdef"},
                                           OpCase{"FileName uppercase right Length:3", "abcdef", "abcDEF"},
                                           OpCase{"FileName uppercase left Length:=3", "abcdef", "abcDEF"},
                                           OpCase{"FileName uppercase right Length:=2", "abcdef", "ABCDef"},
                                           OpCase{"FileName uppercase left Length:#3", "abcdef", "abCdef"},
                                           OpCase{"FileName uppercase right Length:#2", "abcdef", "abcdEf"},
                                           OpCase{"FileName uppercase left Length:99", "abcdef", "ABCDEF"},
                                           OpCase{"FileName uppercase left Length:-2", "abcdef", "abcdef"},
                                           OpCase{"FileName uppercase left Length:=99", "abcdef", "abcdef"},
                                           OpCase{"FileName uppercase left Length:3letter", "12abcdef", "12ABCdef"},
                                           OpCase{"FileName remove left Length:3letter", "1234", "4"},
                                           OpCase{"FileName uppercase left Length:9letter", "12ab", "12AB"},
                                           OpCase{"FileName uppercase right Length:2letter", "abcd12", "abCD12"},
                                           OpCase{"FileName uppercase left Length:=#2letter", "12abcdef", "12Abcdef"},
                                           OpCase{"FileName uppercase left Length:#9", "abc", "abC"},
                                           OpCase{"FileName remove left 3", "abcdef", "abcdef"},
                                           OpCase{"FileName lowercase right Length:2", "ABCDEF", "ABCDef"},
                                           OpCase{"FileName uppercase all", "caf\u00e9", "CAF\u00e9"}));

// The date is found by its hyphens and checked against the order in the format: 13-17-2010 is no
// mm-dd-yyyy date because there is no month 13, and it stays. A format with dots, a rule without
// Format: and a name with too few hyphens change nothing. 5-17-2010x has a one-digit month and
// comes out empty: ten characters go, as many as mm-dd-yyyy has.
INSTANTIATE_TEST_SUITE_P(
    Dates, NameOperationTest,
    ::testing::Values(OpCase{"FileName remove date Format:mm-dd-yy", "a_05-17-10_b", "a__b"},
                      OpCase{"FileName remove date Format:dd-mm-yyyy", "a_17-05-2010_b", "a__b"},
                      OpCase{"FileName remove date Format:dd-mm-yy", "a_17-05-10_b", "a__b"},
                      OpCase{"FileName remove date Format:mm-dd-yyyy", "a_13-17-2010_b", "a_13-17-2010_b"},
                      OpCase{"FileName remove date Format:yy-mm-dd", "a_10-05-17_b", "a__b"},
                      OpCase{"FileName remove date Format:yyyy-mm-dd", "a_2010-05-17_b", "a__b"},
                      OpCase{"FileName remove date Format:yyyy-mm-dd", "2010-05-17", ""},
                      OpCase{"FileName remove date Format:yyyy-mm-dd", "a_2010-13-17_b", "a_2010-13-17_b"},
                      OpCase{"FileName remove date Format:mm-dd-yyyy", "5-17-2010x", ""},
                      OpCase{"FileName remove date Format:mm.dd.yy", "a_05-17-10_b", "a_05-17-10_b"},
                      OpCase{"FileName remove date 05-17-2010", "a_05-17-2010", "a_05-17-2010"},
                      OpCase{"FileName remove date Format:mm-dd-yyyy", "one-hyphen", "one-hyphen"},
                      OpCase{"FileName uppercase date Format:mm-dd-yy", "x05-17-10", "x"}));

// Quotes make a keyword plain text, so "all" is cut out of ball all and leaves b and a blank. In a
// pattern, *) reaches from the start through the first closing bracket, (* from the first opening
// bracket to the end, and (*) looks for the closing one after the opening one. Replacing runs left
// to right without overlap: aaa gives ba. Insert positions count from 1, with 0 taken as the
// front; -1 lies before the last character, and positions too far out go to the nearer end.
// Keywords ignore case, searched text does not.
INSTANTIATE_TEST_SUITE_P(
    WordsAndTexts, NameOperationTest,
    ::testing::Values(
        OpCase{"FileName uppercase the_first_letter_of_each_word", "jean-luc o'neil", "Jean-luc O'neil"},
        OpCase{"FileName lowercase the_first_letter_of_each_word", "ABC DEF", "aBC dEF"},
        OpCase{"FileName uppercase the_first_letter_of_each_word", "-abc 'def", "-abc 'def"},
        OpCase{"FileName remove \"(copy 2)\"", "report (copy 2)", "report "},
        OpCase{"FileName remove \"all\"", "ball all", "b "}, OpCase{"FileName remove *", "abc", "abc"},
        OpCase{"FileName remove *)", "a(1)b(2)", "b(2)"}, OpCase{"FileName remove (*", "a(1)b(2)", "a"},
        OpCase{"FileName remove (*)", "ab", "ab"}, OpCase{"FileName remove (*)", ")x(y)", ")x"},
        OpCase{"FileName remove \"unclosed", "abc", "abc"},
        OpCase{"FileName remove the_first_letter_of_each_word", "xthe_first_letter_of_each_wordy", "xy"},
        OpCase{"FileName remove b", "abcabc", "acac"}, OpCase{"FileName replace \"b\" with \"X\"", "abcabc", "aXcaXc"},
        OpCase{"FileName replace \"A\" with \"X\"", "abc", "abc"},
        OpCase{"FileName replace \"z\" with \"X\"", "abc", "abc"},
        OpCase{"FileName replace \"\" with \"X\"", "abc", "abc"},
        OpCase{"FileName replace \"b\" with \"\"", "abc", "ac"},
        OpCase{"FileName replace \"aa\" with \"b\"", "aaa", "ba"},
        OpCase{"FileName replace \"b\" with X", "abc", "abc"}, OpCase{"FileName prefix \"x_\"", "abc", "x_abc"},
        OpCase{"FileName suffix \"_x\"", "abc", "abc_x"}, OpCase{"FileName prefix \"unclosed", "abc", "abc"},
        OpCase{"FileName insert \"X\" Insert position:1", "abc", "Xabc"},
        OpCase{"FileName insert \"X\" Insert position:0", "abc", "Xabc"},
        OpCase{"FileName insert \"X\" Insert position:2", "abc", "aXbc"},
        OpCase{"FileName insert \"X\" Insert position:-1", "abc", "abXc"},
        OpCase{"FileName insert \"X\" Insert position:-9", "abc", "Xabc"},
        OpCase{"FileName insert \"X\" Insert position:99", "abc", "abcX"},
        OpCase{"FileName insert \"X\" position:3", "abc", "abXc"}, OpCase{"FileName insert \"X\"", "abc", "abc"},
        OpCase{"FileName prefix nosuchsource", "abc", "abc"},
        OpCase{"FileName prefix nosuchsource without colon", "abc", "abc"},
        OpCase{"FILENAME UPPERCASE all", "abc", "ABC"}, OpCase{"FileName Remove all", "abc", ""}));

TEST(WordSeparator, OnlyApostropheAndHyphen)
{
    EXPECT_TRUE(IsWordSeparator(u'\''));
    EXPECT_TRUE(IsWordSeparator(u'-'));
    // A blank is no separator in this sense, although a new word starts after it in the table
    // above; the hyphen is one, and jean-luc keeps its small l. The typographic apostrophe U+2019
    // does not count as an apostrophe.
    for (char16_t c : {u'_', u' ', u'.', u'a', u'0', u'\u2019'}) EXPECT_FALSE(IsWordSeparator(c));
}

}  // namespace
