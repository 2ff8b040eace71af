// Dates and times formatted the way the runtime's wide time formatting does in its default locale,
// with English day and month names whatever the process locale is.
#pragma once

#include <QString>
#include <QStringView>

#include <ctime>

namespace DateTimeFormat {

// The broken-down local time of a moment (seconds since 1970-01-01 00:00 UTC).
// Throws std::runtime_error when the moment cannot be converted.
std::tm ToLocalTime(time_t moment);

// Formats `moment` by a time format with the conversions %x (short date "05/17/10"), %#x (long date
// "Monday, May 17, 2010"), %m %d %y %Y %H %M %S %I %p and %%; other characters are copied.
// Throws std::invalid_argument for another conversion and std::out_of_range for a field outside its
// range (years 0 to 9999).
QString FormatMoment(QStringView format, const std::tm& moment);

// The text of a date pattern ("long_local_date", "short_local_date", "yyyy-mm-dd", "dd.mm.yy", ...);
// a pattern outside the table gives the pattern itself.
QString FormatDatePattern(const QString& pattern, const std::tm& moment);
// The text of a time pattern ("H.M", "H.M.S", "I.M", "I.M.S"); any other pattern gives itself.
QString FormatTimePattern(const QString& pattern, const std::tm& moment);

}  // namespace DateTimeFormat
