/*
 * Checks how a timecode is put into a name part, first by calling FormatTimecode directly and then
 * through rule lines given to ApplyRenameRules. The command supplies a key that sets the
 * separators, a frame rate and an optional start. The frame count comes from the number at the end
 * of the part, or from the start fields plus the row, and is split by the rate into hours,
 * minutes, seconds and frames. The rule's index decides where the text goes in. A part without a
 * final digit, or a command without a known key, leaves the part unchanged.
 */
#include "engine/RenameEngine.h"
#include "engine/RenameRules.h"
#include "Timecode.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

// Both row and ruleIndex count from 0. The timecode goes in after ruleIndex + 1 characters, so
// index 0 splits "clip0100" after the "c" and index 2 after "cli"; a position at or past the end
// appends.
struct TimecodeCase {
    const char* name;
    const char* part;
    const char* command;
    int row;
    int ruleIndex;
    const char* expected;
};

// Makes GoogleTest show the case name instead of the bytes of the struct.
void PrintTo(const TimecodeCase& c, std::ostream* os) { *os << c.name; }

class TimecodeTest : public ::testing::TestWithParam<TimecodeCase> {};

// FormatTimecode changes its first argument in place, so the same string is the input and the
// result.
TEST_P(TimecodeTest, RewritesThePart)
{
    const TimecodeCase& c = GetParam();
    QString part = QString::fromUtf8(c.part);
    FormatTimecode(part, QString::fromUtf8(c.command), c.row, c.ruleIndex);
    EXPECT_EQ(part, QString::fromUtf8(c.expected)) << c.name;
}

// The literal HH-MM-SS-FF after the start keyword means that the count is taken from the end of
// the name: "clip0100" is frame 100, which at 30 per second is 3 s and 10 frames, or 00000310.
constexpr const char* kNtscFromName = "_HHMMSSFF_ NTSC(30F) start:HH-MM-SS-FF";
// Spelled with a capital S to show that the keyword ignores case, unlike the placeholder after it.
constexpr const char* kPalFromName = "_HHMMSSFF_ PAL(25F) Start:HH-MM-SS-FF";
// A start given in numbers is added to the row: one hour is 90000 frames at 25 per second, and row
// 25 gives 01-00-01-00. The number in the name is then not counted, yet the part must still end in
// a digit.
constexpr const char* kPalFromOneHour = "_HH-MM-SS-FF_ PAL(25F) Start:01-00-00-00";

// A single start field is frames, while of two fields the first is hours and the last frames, so
// "2-5" gives 02000005. Fields past their range carry: 0-59-59-30 at 25 is 3599 * 25 + 30 = 90005
// frames, or 01000005. The start keyword needs a blank before it; otherwise the row alone is
// counted. A number as rate counts only when quoted, positive and used with a start keyword;
// failing that the rate is 1, and frame 100 becomes 100 seconds, 00014000.
INSTANTIATE_TEST_SUITE_P(
    Frames, TimecodeTest,
    ::testing::Values(
        TimecodeCase{"first rule", "clip0100", kNtscFromName, 0, 0, "c_00000310_lip0100"},
        TimecodeCase{"third rule", "clip0100", kNtscFromName, 0, 2, "cli_00000310_p0100"},
        TimecodeCase{"row does not count for the name's number", "clip0100", kNtscFromName, 9, 0, "c_00000310_lip0100"},
        TimecodeCase{"position past the end appends", "ab12", kNtscFromName, 0, 10, "ab12_00000012_"},
        TimecodeCase{"position at the end appends", "ab12", kNtscFromName, 0, 3, "ab12_00000012_"},
        TimecodeCase{"no trailing digit", "render", kNtscFromName, 0, 0, "render"},
        TimecodeCase{"no trailing digit, start given", "render", kPalFromOneHour, 4, 0, "render"},
        TimecodeCase{"digit inside only", "take5b", kNtscFromName, 0, 0, "take5b"},
        TimecodeCase{"empty part", "", kPalFromOneHour, 0, 0, ""},
        TimecodeCase{"A123", "A123", kNtscFromName, 0, 0, "A_00000403_123"},
        TimecodeCase{"0007", "0007", kNtscFromName, 0, 0, "0_00000007_007"},
        TimecodeCase{"PAL row 0", "shot17", kPalFromOneHour, 0, 0, "s_01-00-00-00_hot17"},
        TimecodeCase{"PAL row 1", "shot17", kPalFromOneHour, 1, 0, "s_01-00-00-01_hot17"},
        TimecodeCase{"PAL row 2", "shot99", kPalFromOneHour, 2, 0, "s_01-00-00-02_hot99"},
        TimecodeCase{"PAL row 25 carries", "s1", kPalFromOneHour, 25, 0, "s_01-00-01-00_1"},
        TimecodeCase{"capital Start: with placeholder", "x0050", kPalFromName, 0, 0, "x_00000200_0050"},
        TimecodeCase{"Film", "x48", "_HHMMSSFF_ Film(24F) start:HH-MM-SS-FF", 0, 0, "x_00000200_48"},
        TimecodeCase{"no start keyword counts rows", "x9999", "_HHMMSSFF_ NTSC(30F)", 5, 0, "x_00000005_9999"},
        TimecodeCase{"start without blank is no keyword", "x9999", "_HHMMSSFF_ NTSC(30F)start:HH-MM-SS-FF", 31, 0,
                     "x_00000101_9999"},
        TimecodeCase{"first start keyword counts", "x1", "_HHMMSSFF_ PAL(25F) start:00-00-02-00 start:9", 0, 0,
                     "x_00000200_1"},
        TimecodeCase{"keyword after one without blank counts", "x1", "_HHMMSSFF_ PAL(25F)start:9 START:00-00-02-00", 0,
                     0, "x_00000200_1"},
        TimecodeCase{"all fields", "x1", "_HHMMSSFF_ NTSC(30F) start:01-02-03-04", 0, 0, "x_01020304_1"},
        TimecodeCase{"missing fields are 0", "x1", "_HHMMSSFF_ NTSC(30F) start:7", 0, 0, "x_00000007_1"},
        TimecodeCase{"two fields", "x1", "_HHMMSSFF_ NTSC(30F) start:2-5", 0, 0, "x_02000005_1"},
        TimecodeCase{"fields past the range carry", "x1", "_HHMMSSFF_ PAL(25F) start:0-59-59-30", 0, 0, "x_01000005_1"},
        TimecodeCase{"quoted rate 50", "x1", "_HHMMSSFF_ \"50\" start:00-00-01-10", 0, 0, "x_00000110_1"},
        TimecodeCase{"quoted rate with the name", "x0100", "_HHMMSSFF_ \"50\" start:HH-MM-SS-FF", 0, 0,
                     "x_00000200_0100"},
        TimecodeCase{"unquoted rate gives 1", "x0100", "_HHMMSSFF_ 50 start:HH-MM-SS-FF", 0, 0, "x_00014000_0100"},
        TimecodeCase{"rate without digits gives 1", "x0100", "_HHMMSSFF_ \"abc\" start:HH-MM-SS-FF", 0, 0,
                     "x_00014000_0100"},
        TimecodeCase{"rate 0 gives 1", "x0100", "_HHMMSSFF_ \"0\" start:HH-MM-SS-FF", 0, 0, "x_00014000_0100"},
        TimecodeCase{"negative rate gives 1", "x0100", "_HHMMSSFF_ \"-25\" start:HH-MM-SS-FF", 0, 0, "x_00014000_0100"},
        TimecodeCase{"no start keyword: rate 1", "x5", "_HHMMSSFF_ \"50\"", 75, 0, "x_00011500_5"},
        TimecodeCase{"named rate wins over a number", "x60", "_HHMMSSFF_ \"50\" NTSC(30F) start:HH-MM-SS-FF", 0, 0,
                     "x_00000200_60"},
        TimecodeCase{"four hours", "x360000", kPalFromName, 0, 0, "x_04000000_360000"},
        TimecodeCase{"no wrap at 24 hours", "x9000000", kPalFromName, 0, 0, "x_100000000_9000000"},
        TimecodeCase{"dot key", "x25", ".HHMMSSFF. PAL(25F) start:HH-MM-SS-FF", 0, 0, "x.00000100.25"},
        TimecodeCase{"dash key first", "x25", "-HHMMSSFF- PAL(25F) start:HH-MM-SS-FF", 0, 0, "x-00000100-25"},
        TimecodeCase{"dotted dashes key", "x25", ".HH-MM-SS-FF. PAL(25F) start:HH-MM-SS-FF", 0, 0, "x.00-00-01-00.25"},
        TimecodeCase{"earlier key of the table wins", "x25", ".HH-MM-SS-FF. _HHMMSSFF_ PAL(25F) start:HH-MM-SS-FF", 0,
                     0, "x_00000100_25"},
        TimecodeCase{"keys are case-sensitive", "x25", "_hhmmssff_ PAL(25F) start:HH-MM-SS-FF", 0, 0, "x25"},
        TimecodeCase{"no key", "x25", "PAL(25F) start:HH-MM-SS-FF", 0, 0, "x25"},
        TimecodeCase{"placeholder is case-sensitive", "x25", "_HHMMSSFF_ PAL(25F) start:hh-mm-ss-ff", 3, 0,
                     "x_00000003_25"},
        TimecodeCase{"negative frames field", "x1", "_HHMMSSFF_ NTSC(30F) start:0-0-0--5", 0, 0, "x_000000-5_1"}));

// Frame counts beyond the 32-bit range are held at the nearest limit: 2147483647 frames at 30 per
// second are 19884 h 6 min 28 s and frame 7.
INSTANTIATE_TEST_SUITE_P(
    Overflow, TimecodeTest,
    ::testing::Values(
        TimecodeCase{"long number in the name", "x99999999999", kNtscFromName, 0, 0, "x_19884062807_99999999999"},
        TimecodeCase{"largest number in the name", "x2147483647", kNtscFromName, 0, 0, "x_19884062807_2147483647"},
        TimecodeCase{"hours field", "x1", "_HHMMSSFF_ NTSC(30F) start:999999999-0-0-0", 0, 0, "x_19884062807_1"},
        TimecodeCase{"every field and the rate", "x1",
                     "_HHMMSSFF_ \"2147483647\" start:2147483647-2147483647-2147483647-2147483647", 0, 0,
                     "x_00000100_1"},
        TimecodeCase{"frames plus row", "x1", "_HHMMSSFF_ NTSC(30F) start:0-0-0-2147483647", 5, 0, "x_19884062807_1"},
        TimecodeCase{"negative frames", "x1", "_HHMMSSFF_ NTSC(30F) start:0-0-0--99999999999", 0, 0,
                     "x_-19884-6-28-8_1"},
        TimecodeCase{"negative minimum", "x1", "_HHMMSSFF_ NTSC(30F) start:0-0-0--2147483648", 0, 0,
                     "x_-19884-6-28-8_1"}));

// With no start keyword the row alone is the frame count. The insert position lies one past the
// rule index, which for INT_MAX does not fit in an int, so it must be held to the length of the
// part; the text is then appended.
TEST(Timecode, LargestRowAndRuleIndex)
{
    QString part = u"x1"_qs;
    FormatTimecode(part, u"_HHMMSSFF_ PAL(25F)"_qs, INT_MAX, INT_MAX);
    EXPECT_EQ(part, "x1_23860554522_");  // 2147483647 frames at 25 per second
}

// The engine is static, so its state carries over from one call to the next.
QString Apply(const QStringList& rules, const QString& path, int row = 0)
{
    static RenameEngine engine;
    return ApplyRenameRules(rules, &engine, path, row);
}

TEST(TimecodeRules, ReachTheFormatterWithRowAndRuleIndex)
{
    EXPECT_EQ(Apply({u"FormatFX _HHMMSSFF_ NTSC(30F) Start:HH-MM-SS-FF"_qs}, u"/v/clip0100.png"_qs),
              "/v/c_00000310_lip0100.png");
    // The unknown second rule changes nothing but still takes up an index. The timecode rule
    // therefore has index 2 and inserts after three characters, in the text the first rule has
    // already put in capitals.
    EXPECT_EQ(
        Apply({u"FileName uppercase all"_qs, u"Bogus x"_qs, u"FXFORMAT _HHMMSSFF_ NTSC(30F) start:HH-MM-SS-FF"_qs},
              u"/v/clip0100.png"_qs),
        "/v/CLI_00000310_P0100.png");
    // Row 2 is passed for both names, but "f" has no final digit and stays as it is, while "f7"
    // gets the start plus two frames.
    EXPECT_EQ(Apply({u"FormatFX _HH-MM-SS-FF_ PAL(25F) Start:01-00-00-00"_qs}, u"/v/f.tif"_qs, 2), "/v/f.tif");
    EXPECT_EQ(Apply({u"FormatFX _HH-MM-SS-FF_ PAL(25F) Start:01-00-00-00"_qs}, u"/v/f7.tif"_qs, 2),
              "/v/f_01-00-00-02_7.tif");
}

// The extension is looked up again for each rule. After the first rule the name is
// "c.00000310.lip0100", so the second rule takes "lip0100" behind the new last dot as the
// extension and puts only that in capitals.
TEST(TimecodeRules, DottedTimecodeInANameWithoutExtensionMovesTheBoundary)
{
    EXPECT_EQ(Apply({u"FormatFX .HHMMSSFF. NTSC(30F) start:HH-MM-SS-FF"_qs, u"FileExtension uppercase all"_qs},
                    u"/v/clip0100"_qs),
              "/v/c.00000310.LIP0100");
}

}  // namespace
