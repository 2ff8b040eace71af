/*
 * Checks the texts that the counter, random, folder, date and time sources give, first one source
 * at a time and at the end through whole rule lines. Source calls GetBasicSourceText with a
 * context built from a path and a row, while Apply sends rule lines through ApplyRenameRules; both
 * use one shared engine. That engine's random generator keeps its state between tests, so tests
 * that depend on particular draws seed it first. Date patterns are tested on a fixed moment, and
 * file dates rely on timestamps and a TZ value that the tests set themselves.
 */
#include "DateTimeFormat.h"
#include "GermanLocale.h"
#include "engine/RenameEngine.h"
#include "engine/RenameRules.h"
#include "TestUtil.h"
#include "TextSources.h"
#include "engine/TextUtil.h"

#include <QDateTime>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <limits>
#include <stdexcept>
#include <string>
#include <sys/stat.h>

namespace {

// The engine context of the sources' tests; its generator is seeded where a test needs it.
RenameEngine& Engine()
{
    // Built on the first call and shared from then on, so a draw in one test moves the sequence on
    // for the next.
    static RenameEngine engine;
    return engine;
}
// Restarts the shared sequence. The same seed gives the same values, which lets a test predict
// what a source will draw.
void Seed(uint32_t seed) { Engine().m_random.Seed(seed); }
// Takes one value itself. Called after a source, its result shows how many values that source used
// up.
int Draw() { return Engine().m_random.Next(); }

SourceContext Context(const QString& path, int row = 0)
{
    SourceContext ctx;
    ctx.engine = &Engine();
    ctx.originalPath = path;
    // Keeps the closing slash: /photos/2010/a.jpg gives /photos/2010/. Without a slash lastIndexOf
    // returns -1, so left(0) leaves the folder empty.
    ctx.folder = path.left(path.lastIndexOf(u'/') + 1);
    ctx.row = row;
    return ctx;
}

QString Source(const char* word, const char* param, int row = 0, const QString& path = u"/photos/2010/a.jpg"_qs)
{
    // A marker that no test expects: if the source returns true without writing a text, the
    // comparison in the test fails and shows "unset".
    QString text = u"unset"_qs;
    // EXPECT and not ASSERT, because ASSERT cannot be used in a function that returns a value.
    EXPECT_TRUE(GetBasicSourceText(QString::fromUtf8(word), QString::fromUtf8(param), Context(path, row), text))
        << word;
    return text;
}

QString Apply(const QStringList& rules, const QString& path, int row = 0)
{
    return ApplyRenameRules(rules, &Engine(), path, row);
}

// Monday 17 May 2010, 14:05:09.
std::tm Moment(int year = 2010, int month = 5, int day = 17, int wday = 1, int hour = 14, int minute = 5,
               int second = 9)
{
    // The braces set every field to zero, including tm_yday and tm_isdst, which are not assigned
    // below.
    std::tm t{};
    // std::tm counts years from 1900 and months from 0: 2010 is stored as 110 and May as 4. No
    // range is checked here, so a test can also build impossible moments such as month 13.
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    // Taken as given and not worked out from the date, so a caller that changes the date must pass
    // the matching weekday; 0 is Sunday.
    t.tm_wday = wday;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    return t;
}

// Sets TZ for one test and puts the previous value back.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* zone)
    {
        // The old value is copied before setenv runs, because setenv may invalidate the pointer
        // that getenv returned. The comma operator sets the flag in the same statement.
        if (const char* old = std::getenv("TZ")) m_old = old, m_had = true;
        setenv("TZ", zone, 1);
        // Makes the C library take over the new TZ for the local time conversions that follow.
        tzset();
    }
    // Runs at the end of the scope, also when a failed ASSERT leaves the test early. A variable
    // that was not set before is removed, since an empty TZ is not the same as none.
    ~ScopedTimeZone()
    {
        if (m_had)
            setenv("TZ", m_old.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    std::string m_old;
    // Tells an unset TZ from one that was set but empty; m_old is empty in both cases.
    bool m_had = false;
};

void SetFileTimes(const QString& path, time_t accessed, time_t modified)
{
    // utimensat expects the access time first and the modification time second, with nanoseconds
    // left at zero.
    const struct timespec times[2] = {{accessed, 0}, {modified, 0}};
    // A failed ASSERT returns from this helper only; the calling test goes on.
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

// ---- counter ----------------------------------------------------------------------------------

struct CounterCase {
    // Written as "width:start+step", where parts may be missing.
    const char* param;
    // Counted from 0, so row 0 shows the start value itself.
    int row;
    const char* expected;
};

class CounterTest : public ::testing::TestWithParam<CounterCase> {};

TEST_P(CounterTest, GivesPaddedValue)
{
    const CounterCase& c = GetParam();
    EXPECT_EQ(Source("digit", c.param, c.row), QString::fromUtf8(c.expected)) << c.param << " row " << c.row;
}

// The expected value is start + row * step, padded with zeros to the width but not cut when
// longer: "2:10+5" at row 12 is 10 + 60 = 70, and "3:1+1" at row 999 is 1000. "3:5+-2" at row 4 is
// 5 - 8 = -3, shown as "0-3". A text without a number, such as "x", counts as width 0. For "5+3:7"
// at row 2 the result is 0 + 2 * 3 = 6 at width 5, so the 7 after the step does not become the
// start.
INSTANTIATE_TEST_SUITE_P(
    Digit, CounterTest,
    ::testing::Values(CounterCase{"3:1+1", 0, "001"}, CounterCase{"3:1+1", 1, "002"}, CounterCase{"3:1+1", 12, "013"},
                      CounterCase{"3:1+1", 999, "1000"}, CounterCase{"3:1+1", 12344, "12345"},
                      CounterCase{"2:10+5", 0, "10"}, CounterCase{"2:10+5", 1, "15"}, CounterCase{"2:10+5", 12, "70"},
                      CounterCase{"1:1+1", 0, "1"}, CounterCase{"1:1+1", 1, "2"}, CounterCase{"1:1+1", 12, "13"},
                      CounterCase{"4", 0, "0000"}, CounterCase{"4", 1, "0001"}, CounterCase{"4", 12, "0012"},
                      // The source word alone: width 0, start 0, step 1.
                      CounterCase{"", 0, "0"}, CounterCase{"", 7, "7"},
                      // The padding goes in front of the minus sign.
                      CounterCase{"4:-5+0", 3, "00-5"}, CounterCase{"4:-5", 0, "00-5"}, CounterCase{"3:5+-2", 4, "0-3"},
                      CounterCase{"2:100+1", 0, "100"}, CounterCase{"0:1+1", 4, "5"}, CounterCase{"-3:1+1", 4, "5"},
                      CounterCase{" 3 : 7 + 2 ", 1, "009"}, CounterCase{"x", 3, "3"},
                      // Start and step are read before the width, each after its first marker.
                      CounterCase{"5+3:7", 2, "00006"},
                      // 32-bit arithmetic wraps.
                      CounterCase{"1:2147483647+1", 1, "-2147483648"}));

TEST(RandomCounter, DrawsOneValueAndCutsItToTheWidth)
{
    // Seed 1 gives 41, 18467, 6334, 26500, ...
    Seed(1);
    // The random value replaces start and step, and here it is also cut: the next line keeps the
    // first three digits of 18467, giving 184 and not 467.
    EXPECT_EQ(Source("digit", "3[RAND]"), "041");
    EXPECT_EQ(Source("digit", "3:1+1[RAND]"), "184");  // start and step do not matter
    EXPECT_EQ(Source("digit", "8[RAND]"), "00006334");
    EXPECT_EQ(Source("digit", "[RAND]"), "");  // width 0 cuts everything
    // The source with width 0 gave no text but still used up 26500, so the fifth value of the
    // sequence comes next.
    EXPECT_EQ(Draw(), 19169);                  // exactly one value per source
}

// A value of at most 32767 has no more than five digits, which leaves at least three of the eight
// places for zeros.
TEST(RandomCounter, WidthEightGivesAtLeastThreeLeadingZeros)
{
    // The seed differs between runs, so the checks below rest on the range of the values and not
    // on a known sequence.
    Seed(GetTickCount());
    for (int i = 0; i < 50; ++i) {
        const QString text = Source("digit", "8[RAND]");
        ASSERT_EQ(text.size(), 8);
        EXPECT_TRUE(text.startsWith(u"000")) << text.toStdString();
        // toInt reads base 10 by default, so the leading zeros do not turn the text into an octal
        // number.
        EXPECT_LE(text.toInt(), 32767);
    }
}

// ---- random characters ------------------------------------------------------------------------

TEST(RandomCharacters, DrawsFromTheAlphabet)
{
    // Each value modulo 58 is a position in the alphabet, counted from 0: 18467 = 318 * 58 + 23
    // gives position 23, the "x".
    Seed(1);  // 41, 18467, 6334, 26500, 19169 modulo 58: 41, 23, 12, 52, 29
    EXPECT_EQ(Source("randomcharacters", "5"), "!xm{3");
}

TEST(RandomCharacters, ZeroNegativeOrNoNumberGivesNothingAndDrawsNothing)
{
    for (const char* param : {"0", "-3", "abc", ""}) {
        // Seeded again for each parameter, so that drawing 41, the first value of seed 1, proves
        // that the source took none.
        Seed(1);
        EXPECT_EQ(Source("randomcharacters", param), "") << param;
        EXPECT_EQ(Draw(), 41) << param;
    }
}

TEST(RandomCharacters, EveryCharacterIsFromTheAlphabet)
{
    // The digit 0 stands in it twice, at positions 26 and 36. That makes 58 positions, and
    // removing the second 0 would shift "_" and everything behind it.
    const QString alphabet = u"abcdefghijklmnopqrstuvwxyz01234567890_+=-!@#$%^&()[]{}~.,'"_qs;
    Seed(12345);
    const QString text = Source("randomcharacters", "2000");
    ASSERT_EQ(text.size(), 2000);
    for (QChar c : text) EXPECT_TRUE(alphabet.contains(c)) << QString(c).toStdString();
}

// ---- folder name ------------------------------------------------------------------------------

TEST(FolderName, IsTheLastFolderOfTheOriginalPath)
{
    // The result is what stands between the last two slashes. With fewer than two slashes it is
    // empty, which is why "/a.jpg" and "rel/a.jpg" give nothing while "rel/sub/a.jpg" gives "sub".
    const struct {
        const char* path;
        const char* expected;
    } cases[] = {
        {"/photos/2010/a.jpg", "2010"},
        {"/photos/a.jpg", "photos"},
        {"/a.jpg", ""},
        {"a.jpg", ""},
        {"rel/a.jpg", ""},
        {"rel/sub/a.jpg", "sub"},
        {"/my photos/x y/a b.jpg", "x y"},
    };
    for (const auto& c : cases) EXPECT_EQ(Source("foldername", "", 0, QString::fromUtf8(c.path)), c.expected) << c.path;
}

TEST(FolderName, ADestinationRuleDoesNotChangeIt)
{
    // The file ends up in /out/, yet the prefix is still 2010: the source looks at the path the
    // file started with and not at the folder set by the rule before it.
    EXPECT_EQ(Apply({"DestinationDir /out/", "FileName prefix foldername"}, "/photos/2010/a.jpg"), "/out/2010a.jpg");
}

// ---- dates and times on a fixed moment --------------------------------------------------------

struct PatternCase {
    // Shared by the date and the time tests; each suite passes it to its own formatting function.
    const char* pattern;
    const char* expected;
};

class DatePatternTest : public ::testing::TestWithParam<PatternCase> {};

TEST_P(DatePatternTest, FormatsMonday17May2010)
{
    EXPECT_EQ(DateTimeFormat::FormatDatePattern(QString::fromUtf8(GetParam().pattern), Moment()), GetParam().expected);
}

// Here mm is the month. The last case shows that a pattern is not handed on as a format string:
// "%Y" comes back unchanged instead of becoming 2010.
INSTANTIATE_TEST_SUITE_P(Dates, DatePatternTest,
                         ::testing::Values(PatternCase{"long_local_date", "Monday, May 17, 2010"},
                                           PatternCase{"short_local_date", "05-17-10"},
                                           PatternCase{"mm-dd-yy", "05-17-10"}, PatternCase{"yy-mm-dd", "10-05-17"},
                                           PatternCase{"mm-dd-yyyy", "05-17-2010"},
                                           PatternCase{"yyyy-mm-dd", "2010-05-17"}, PatternCase{"dd-mm-yy", "17-05-10"},
                                           PatternCase{"dd-mm-yyyy", "17-05-2010"}, PatternCase{"mm.dd.yy", "05.17.10"},
                                           PatternCase{"yy.mm.dd", "10.05.17"}, PatternCase{"mm.dd.yyyy", "05.17.2010"},
                                           PatternCase{"yyyy.mm.dd", "2010.05.17"}, PatternCase{"dd.mm.yy", "17.05.10"},
                                           PatternCase{"dd.mm.yyyy", "17.05.2010"},
                                           // Anything else is the text itself; patterns are compared exactly.
                                           PatternCase{"dd/mm", "dd/mm"}, PatternCase{"YYYY-MM-DD", "YYYY-MM-DD"},
                                           PatternCase{"", ""}, PatternCase{"%Y", "%Y"}));

class TimePatternTest : public ::testing::TestWithParam<PatternCase> {};

TEST_P(TimePatternTest, Formats140509)
{
    EXPECT_EQ(DateTimeFormat::FormatTimePattern(QString::fromUtf8(GetParam().pattern), Moment()), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Times, TimePatternTest,
                         ::testing::Values(PatternCase{"H.M", "14.05"}, PatternCase{"H.M.S", "14.05.09"},
                                           PatternCase{"I.M", "02.05PM"}, PatternCase{"I.M.S", "02.05.09PM"},
                                           PatternCase{"h.m", "h.m"}, PatternCase{"H:M", "H:M"}));

TEST(DateTimeFormat, DayMonthAndHourEdges)
{
    using DateTimeFormat::FormatDatePattern;
    using DateTimeFormat::FormatTimePattern;
    // The long date's day has no leading zero; the short date's year is two digits.
    EXPECT_EQ(FormatDatePattern(u"long_local_date"_qs, Moment(2000, 1, 2, 0)), "Sunday, January 2, 2000");
    EXPECT_EQ(FormatDatePattern(u"short_local_date"_qs, Moment(2000, 1, 2, 0)), "01-02-00");
    // Moment does not work out weekdays, so the calls for long dates pass the right one
    // themselves, here 5 for Friday.
    EXPECT_EQ(FormatDatePattern(u"long_local_date"_qs, Moment(1999, 12, 31, 5)), "Friday, December 31, 1999");
    EXPECT_EQ(FormatDatePattern(u"long_local_date"_qs, Moment(2024, 9, 4, 3)), "Wednesday, September 4, 2024");
    EXPECT_EQ(FormatDatePattern(u"yy.mm.dd"_qs, Moment(2009, 1, 2, 5)), "09.01.02");
    // Years below 1000 are not filled up to four digits, even for yyyy.
    EXPECT_EQ(FormatDatePattern(u"yyyy-mm-dd"_qs, Moment(812, 3, 4, 0)), "812-03-04");
    // Midnight and noon on the 12-hour clock.
    EXPECT_EQ(FormatTimePattern(u"I.M.S"_qs, Moment(2010, 5, 17, 1, 0, 7, 3)), "12.07.03AM");
    // Hour 12 stays 12 and becomes PM, whereas hour 0 above is shown as 12 AM; a plain hour modulo
    // 12 would give 00 for both.
    EXPECT_EQ(FormatTimePattern(u"I.M"_qs, Moment(2010, 5, 17, 1, 12, 0, 0)), "12.00PM");
    EXPECT_EQ(FormatTimePattern(u"I.M"_qs, Moment(2010, 5, 17, 1, 11, 59, 0)), "11.59AM");
    EXPECT_EQ(FormatTimePattern(u"H.M.S"_qs, Moment(2010, 5, 17, 1, 23, 59, 59)), "23.59.59");
}

TEST(DateTimeFormat, AMomentThatCannotBeFormattedThrows)
{
    // The error type depends on the cause: out_of_range for a field that does not fit the format,
    // invalid_argument for a bad format, runtime_error for a time that cannot be converted.
    EXPECT_THROW(DateTimeFormat::FormatMoment(u"%Y", Moment(10000)), std::out_of_range);
    // Month 13 is stored as tm_mon 12, one past the valid 0 to 11.
    EXPECT_THROW(DateTimeFormat::FormatMoment(u"%m", Moment(2010, 13)), std::out_of_range);
    // Weekday 7 is past the valid 0 to 6.
    EXPECT_THROW(DateTimeFormat::FormatMoment(u"%#x", Moment(2010, 5, 17, 7)), std::out_of_range);
    EXPECT_THROW(DateTimeFormat::FormatMoment(u"%q", Moment()), std::invalid_argument);
    // The percent sign at the end has no conversion letter after it.
    EXPECT_THROW(DateTimeFormat::FormatMoment(u"100%", Moment()), std::invalid_argument);
    // With a 64-bit time_t this moment lies in a year too large for the int in tm_year.
    EXPECT_THROW(DateTimeFormat::ToLocalTime(std::numeric_limits<time_t>::max()), std::runtime_error);
    // A field the format does not use is not checked.
    EXPECT_EQ(DateTimeFormat::FormatMoment(u"%H%%", Moment(10000)), "14%");
}

TEST(DateTimeFormat, StaysEnglishUnderAGermanLocale)
{
    testutil::GermanLocale german;
    // Without the built locale the test could prove nothing, so it is skipped and not failed.
    if (!german.ok()) GTEST_SKIP() << "localedef cannot build de_DE here";
    // Copied into a string, because the next setlocale call may overwrite the text behind the
    // returned pointer.
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    const char* oldLocpath = std::getenv("LOCPATH");
    const std::string savedLocpath = oldLocpath ? oldLocpath : "";
    // Must come before setlocale, which looks in this folder for the German locale.
    setenv("LOCPATH", german.path().toLocal8Bit().constData(), 1);
    ASSERT_NE(std::setlocale(LC_ALL, testutil::GermanLocale::kName), nullptr);

    // The runtime itself now speaks German...
    const std::tm moment = Moment();
    char day[64] = {};
    std::strftime(day, sizeof day, "%A", &moment);
    // Proves that the locale is really in force; otherwise the English results below would say
    // nothing.
    EXPECT_STREQ(day, "Montag");
    // ...but the sources do not.
    const QString longDate = DateTimeFormat::FormatDatePattern(u"long_local_date"_qs, moment);
    const QString shortDate = DateTimeFormat::FormatDatePattern(u"short_local_date"_qs, moment);
    const QString time = DateTimeFormat::FormatTimePattern(u"I.M.S"_qs, moment);

    // The three texts were made under the German locale. They are compared only after the locale
    // and LOCPATH are back.
    std::setlocale(LC_ALL, previous.c_str());
    // The pointer serves only as a flag here; the value comes from the copy, since setenv may have
    // invalidated the old text.
    if (oldLocpath)
        setenv("LOCPATH", savedLocpath.c_str(), 1);
    else
        unsetenv("LOCPATH");
    EXPECT_EQ(longDate, "Monday, May 17, 2010");
    EXPECT_EQ(shortDate, "05-17-10");
    EXPECT_EQ(time, "02.05.09PM");
}

// ---- dates and times of the clock and of files ------------------------------------------------

TEST(CurrentMoment, DateAndTimeAreNow)
{
    // The clock is read before and after the sources, because midnight or a new minute may fall in
    // between. If the sources run at 14:05:59 and the second reading is at 14:06:00, "14.05" still
    // matches the first one.
    const QDateTime before = QDateTime::currentDateTime();
    const QString date = Source("date", "yyyy-mm-dd");
    const QString time = Source("current_time", "H.M");
    const QDateTime after = QDateTime::currentDateTime();
    EXPECT_TRUE(date == before.toString(u"yyyy-MM-dd") || date == after.toString(u"yyyy-MM-dd")) << date.toStdString();
    EXPECT_TRUE(time == before.toString(u"HH.mm") || time == after.toString(u"HH.mm")) << time.toStdString();
    EXPECT_EQ(Source("date", "dd/mm"), "dd/mm");
    EXPECT_EQ(Source("current_time", "nonsense"), "nonsense");
}

TEST(FileMoments, ComeFromTheFileInLocalTime)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(u"shot.jpg"_qs);
    ASSERT_TRUE(testutil::WriteFile(path, "x"));
    // Modified 2010-05-17 03:04:05 UTC, accessed 2011-12-31 23:30:00 UTC; five hours west of UTC.
    SetFileTimes(path, 1325374200, 1274065445);
    // In POSIX notation EST5 means five hours behind UTC, without summer time. 03:04:05 UTC on 17
    // May therefore becomes 22:04:05 on 16 May, so the date changes as well as the hour.
    ScopedTimeZone zone("EST5");

    EXPECT_EQ(Source("file_modify_date", "yyyy-mm-dd", 0, path), "2010-05-16");
    EXPECT_EQ(Source("file_modify_time", "H.M.S", 0, path), "22.04.05");
    EXPECT_EQ(Source("file_modify_time", "I.M", 0, path), "10.04PM");
    EXPECT_EQ(Source("file_modify_date", "long_local_date", 0, path), "Sunday, May 16, 2010");
    EXPECT_EQ(Source("file_last_access_date", "dd.mm.yyyy", 0, path), "31.12.2011");
    // 23:30 UTC less five hours is 18:30, still on 31 December.
    EXPECT_EQ(Source("file_last_access_time", "H.M", 0, path), "18.30");
    EXPECT_EQ(Source("file_modify_date", "other", 0, path), "other");
}

TEST(FileMoments, CreationIsTheBirthTimeOrTheModificationTime)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(u"new.txt"_qs);
    const QDateTime before = QDateTime::currentDateTime();
    ASSERT_TRUE(testutil::WriteFile(path, "x"));
    const QDateTime after = QDateTime::currentDateTime();
    struct statx sx {};
    ASSERT_EQ(::statx(AT_FDCWD, QFile::encodeName(path).constData(), 0, STATX_BTIME, &sx), 0);
    // Not every file system records a birth time; the returned mask tells whether this one did,
    // and so which result to expect.
    const bool hasBirthTime = (sx.stx_mask & STATX_BTIME) != 0;
    // Moves the modification time to 2010 after the file was made, so that the two possible
    // answers differ clearly. utimensat does not change the birth time.
    SetFileTimes(path, 1274065445, 1274065445);  // 2010-05-17 03:04:05 UTC
    ScopedTimeZone zone("UTC0");

    const QString date = Source("file_create_date", "yyyy-mm-dd", 0, path);
    const QString time = Source("file_create_time", "H.M", 0, path);
    if (hasBirthTime) {
        // The birth time is when the file was made, whatever its modification time says.
        EXPECT_TRUE(date == before.toUTC().toString(u"yyyy-MM-dd") || date == after.toUTC().toString(u"yyyy-MM-dd"));
        EXPECT_TRUE(time == before.toUTC().toString(u"HH.mm") || time == after.toUTC().toString(u"HH.mm"));
    } else {
        EXPECT_EQ(date, "2010-05-17");
        EXPECT_EQ(time, "03.04");
    }
}

TEST(FileMoments, AFileThatCannotBeReadGivesTheZeroMoment)
{
    const QString missing = u"/nonexistent-corvale-folder/missing.txt"_qs;
    {
        // The inner block ends this zone before the next one is set.
        ScopedTimeZone zone("UTC0");
        EXPECT_EQ(Source("file_modify_date", "yyyy-mm-dd", 0, missing), "1970-01-01");
        EXPECT_EQ(Source("file_create_time", "H.M.S", 0, missing), "00.00.00");
    }
    // The zero moment is 1970-01-01 00:00:00 UTC. Five hours earlier is 19:00 on 31 December 1969,
    // which gives the 1969 dates and "07.00.00PM".
    ScopedTimeZone zone("EST5");
    EXPECT_EQ(Source("file_last_access_date", "long_local_date", 0, missing), "Wednesday, December 31, 1969");
    EXPECT_EQ(Source("file_create_date", "mm-dd-yyyy", 0, missing), "12-31-1969");
    EXPECT_EQ(Source("file_modify_time", "I.M.S", 0, missing), "07.00.00PM");
}

// ---- through the interpreter ------------------------------------------------------------------

TEST(BasicSourcesInRules, CounterPrefixNumbersEveryRow)
{
    // What follows "Length:" is the counter's whole parameter, here "3:1+1".
    const QStringList rules = {u"FileName prefix digit Length:3:1+1"_qs};
    EXPECT_EQ(Apply(rules, u"/d/a.txt"_qs, 0), "/d/001a.txt");
    EXPECT_EQ(Apply(rules, u"/d/b.txt"_qs, 1), "/d/002b.txt");
    EXPECT_EQ(Apply(rules, u"/d/c.txt"_qs, 999), "/d/1000c.txt");
    EXPECT_EQ(Apply({u"FileName suffix digit"_qs}, u"/d/c.txt"_qs, 7), "/d/c7.txt");
    // Row 1 gives 5 + 1 * 5 = 10. Positions count from 1, so position 2 puts it before the second
    // character of "txt".
    EXPECT_EQ(Apply({u"FileExtension insert digit Length:2:5+5 Insert position:2"_qs}, u"/d/c.txt"_qs, 1),
              "/d/c.t10xt");
}

TEST(BasicSourcesInRules, DatesKeepBlanksAndCommasAndLoseSlashes)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(u"a.txt"_qs);
    ASSERT_TRUE(testutil::WriteFile(path, "x"));
    SetFileTimes(path, 1274104800, 1274104800);  // 2010-05-17 14:00:00 UTC
    // Fixes the day: in a zone ten or more hours ahead of UTC the same moment would already be 18
    // May.
    ScopedTimeZone zone("UTC0");
    EXPECT_EQ(Apply({u"FileName suffix file_modify_date Format:yyyy-mm-dd"_qs}, path),
              dir.filePath(u"a2010-05-17.txt"_qs));
    EXPECT_EQ(Apply({u"FileName prefix file_modify_date Format:long_local_date"_qs}, path),
              dir.filePath(u"Monday, May 17, 2010a.txt"_qs));
    // "dd/mm" is no known pattern, so the text itself is the prefix, and its slash becomes "_"
    // instead of splitting the path.
    EXPECT_EQ(Apply({u"FileName prefix date Format:dd/mm"_qs}, path), dir.filePath(u"dd_mma.txt"_qs));
}

TEST(BasicSourcesInRules, RandomCharactersCanMoveTheExtension)
{
    // A seed whose first character is "." (position 55 of the alphabet).
    uint32_t seed = 0;
    // Tries the seeds in order until the first value drawn falls on position 55.
    for (;; ++seed) {
        Seed(seed);
        if (Draw() % 58 == 55) break;
    }
    // The check in the loop used up the first value; seeding again gives that same value to the
    // source.
    Seed(seed);
    EXPECT_EQ(
        Apply({u"FileName suffix randomcharacters Length:1"_qs, u"FileExtension suffix \"x\""_qs}, u"/d/readme"_qs),
        "/d/readme.x");
}

TEST(BasicSourcesInRules, OtherWordsAreNotBasicSources)
{
    // One text goes through all five calls, so the check after the loop proves that a refused word
    // leaves it untouched. Words are compared exactly: "Digit" is refused although "digit" is a
    // source.
    QString text = u"kept"_qs;
    for (const char* word : {"Digit", "DATE", "folder", "file_sha1_hash", ""})
        EXPECT_FALSE(GetBasicSourceText(QString::fromUtf8(word), u"3"_qs, Context(u"/a/b.txt"_qs), text)) << word;
    EXPECT_EQ(text, "kept");
}

}  // namespace
