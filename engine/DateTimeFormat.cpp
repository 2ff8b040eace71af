/*
 * Turns a moment into text in two stages: a pattern word is looked up in a table of time formats,
 * and FormatMoment then expands that format one character at a time. Each time field passes a
 * range check before it is used, so a bad field throws instead of indexing outside a name table or
 * printing odd digits. No state is kept between calls.
 */
#include "DateTimeFormat.h"

#include "engine/RuleGrammar.h"

#include <stdexcept>

namespace DateTimeFormat {

namespace {

// Indexed by tm_wday, which counts from 0 for Sunday, so the order must stay.
constexpr const char16_t* kDayNames[] = {u"Sunday",   u"Monday", u"Tuesday", u"Wednesday",
                                         u"Thursday", u"Friday", u"Saturday"};
constexpr const char16_t* kMonthNames[] = {u"January", u"February", u"March",     u"April",   u"May",      u"June",
                                           u"July",    u"August",   u"September", u"October", u"November", u"December"};

// Passes the value through unchanged when it lies within both bounds, which are inclusive, so the
// check can stand inside an expression.
int Checked(int value, int low, int high)
{
    if (value < low || value > high) throw std::out_of_range("time field out of range");
    return value;
}

// tm_year counts from 1900: 110 gives 2010, and the bounds stand for the years 0 and 9999.
int Year(const std::tm& t) { return Checked(t.tm_year, -1900, 8099) + 1900; }
// tm_mon counts from 0, so 4 gives 5 for May; the month name lookup takes the 1 off again.
int Month(const std::tm& t) { return Checked(t.tm_mon, 0, 11) + 1; }
int Day(const std::tm& t) { return Checked(t.tm_mday, 1, 31); }
int Hour(const std::tm& t) { return Checked(t.tm_hour, 0, 23); }

// Holds for 0 to 99 only, which the callers ensure by range checks or a remainder: 7 gives "07".
void AppendTwoDigits(QString& out, int value)
{
    out += QChar(u'0' + value / 10);
    out += QChar(u'0' + value % 10);
}

// `alternate` matters to the x conversion alone; with the others the # has no effect, so %#d gives
// the same as %d.
void AppendConversion(QString& out, QChar code, bool alternate, const std::tm& t)
{
    switch (code.unicode()) {
    case u'x':
        if (alternate) {
            out += QString::fromUtf16(kDayNames[Checked(t.tm_wday, 0, 6)]) + u", "_qs +
                   QString::fromUtf16(kMonthNames[Month(t) - 1]) + u' ' + QString::number(Day(t)) + u", "_qs +
                   QString::number(Year(t));
        } else {
            AppendTwoDigits(out, Month(t));
            out += u'/';
            AppendTwoDigits(out, Day(t));
            out += u'/';
            AppendTwoDigits(out, Year(t) % 100);
        }
        return;
    case u'm': AppendTwoDigits(out, Month(t)); return;
    case u'd': AppendTwoDigits(out, Day(t)); return;
    case u'y': AppendTwoDigits(out, Year(t) % 100); return;
    // Not padded: the year 987 gives three digits.
    case u'Y': out += QString::number(Year(t)); return;
    case u'H': AppendTwoDigits(out, Hour(t)); return;
    case u'M': AppendTwoDigits(out, Checked(t.tm_min, 0, 59)); return;
    // 60 is allowed because tm_sec can hold a leap second.
    case u'S': AppendTwoDigits(out, Checked(t.tm_sec, 0, 60)); return;
    case u'I': {
        const int hour = Hour(t) % 12;
        // Hours 0 and 12 both leave remainder 0 and show as 12, while 15 shows as 03.
        AppendTwoDigits(out, hour == 0 ? 12 : hour);
        return;
    }
    case u'p': out += Hour(t) < 12 ? u"AM"_qs : u"PM"_qs; return;
    case u'%': out += u'%'; return;
    default: throw std::invalid_argument("unknown time conversion");
    }
}

using RuleGrammar::DateFormat;
using RuleGrammar::TimeFormat;
using RuleGrammar::Word;

template <typename Pattern>
struct PatternFormat {
    Pattern pattern;
    const char16_t* format;
};

// N is deduced from the table, so a row can be added without changing a count. The first row whose
// word equals the pattern decides, and the comparison is exact, case included.
template <typename Pattern, size_t N>
QString FormatByTable(const QString& pattern, const std::tm& moment, const PatternFormat<Pattern> (&table)[N])
{
    for (const PatternFormat<Pattern>& entry : table)
        if (pattern == Word(entry.pattern)) return FormatMoment(entry.format, moment);
    return pattern;
}

}  // namespace

std::tm ToLocalTime(time_t moment)
{
    std::tm local{};
    // localtime_r fills the caller's own structure, where localtime would share one static buffer
    // between threads.
    if (::localtime_r(&moment, &local) == nullptr) throw std::runtime_error("moment cannot be converted to local time");
    return local;
}

QString FormatMoment(QStringView format, const std::tm& moment)
{
    QString out;
    for (qsizetype i = 0; i < format.size(); ++i) {
        if (format[i] != u'%') {
            out += format[i];
            continue;
        }
        // Steps from the % to the character after it; the check keeps a format that ends there
        // from being read past its end.
        if (++i == format.size()) throw std::invalid_argument("time format ends in %");
        bool alternate = false;
        if (format[i] == u'#') {
            alternate = true;
            if (++i == format.size()) throw std::invalid_argument("time format ends in %#");
        }
        AppendConversion(out, format[i], alternate, moment);
    }
    return out;
}

QString FormatDatePattern(const QString& pattern, const std::tm& moment)
{
    static constexpr PatternFormat<DateFormat> kDates[] = {
        {DateFormat::LongLocal, u"%#x"},         {DateFormat::ShortLocal, u"%x"},
        {DateFormat::MmDdYy, u"%m-%d-%y"},       {DateFormat::YyMmDd, u"%y-%m-%d"},
        {DateFormat::MmDdYyyy, u"%m-%d-%Y"},     {DateFormat::YyyyMmDd, u"%Y-%m-%d"},
        {DateFormat::DdMmYy, u"%d-%m-%y"},       {DateFormat::DdMmYyyy, u"%d-%m-%Y"},
        {DateFormat::MmDdYyDots, u"%m.%d.%y"},   {DateFormat::YyMmDdDots, u"%y.%m.%d"},
        {DateFormat::MmDdYyyyDots, u"%m.%d.%Y"}, {DateFormat::YyyyMmDdDots, u"%Y.%m.%d"},
        {DateFormat::DdMmYyDots, u"%d.%m.%y"},   {DateFormat::DdMmYyyyDots, u"%d.%m.%Y"},
    };
    QString text = FormatByTable(pattern, moment, kDates);
    // Only these two formats can bring slashes, from %x: "05/17/10" becomes "05-17-10". A pattern
    // that matched no row is returned with its slashes kept.
    if (pattern == Word(DateFormat::LongLocal) || pattern == Word(DateFormat::ShortLocal)) {
        text.replace(u'/', u'-');
        text.replace(u'\\', u'-');
    }
    return text;
}

QString FormatTimePattern(const QString& pattern, const std::tm& moment)
{
    // For 15:07:09 the rows give, in order, "15.07", "15.07.09", "03.07PM" and "03.07.09PM".
    static constexpr PatternFormat<TimeFormat> kTimes[] = {{TimeFormat::HourMinute, u"%H.%M"},
                                                           {TimeFormat::HourMinuteSecond, u"%H.%M.%S"},
                                                           {TimeFormat::HalfDayHourMinute, u"%I.%M%p"},
                                                           {TimeFormat::HalfDayHourMinuteSecond, u"%I.%M.%S%p"}};
    return FormatByTable(pattern, moment, kTimes);
}

}  // namespace DateTimeFormat
