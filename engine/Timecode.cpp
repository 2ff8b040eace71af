#include "Timecode.h"

#include "engine/RuleGrammar.h"
#include "engine/TextUtil.h"

#include <algorithm>
#include <cstdint>

namespace {

using namespace RuleGrammar;

struct FormatKey {
    TimecodeFormat format;
    const char* pattern;
};

constexpr FormatKey kFormatKeys[] = {
    {TimecodeFormat::Plain, "_%02d%02d%02d%02d_"},         {TimecodeFormat::Dots, ".%02d%02d%02d%02d."},
    {TimecodeFormat::Dashes, "-%02d%02d%02d%02d-"},        {TimecodeFormat::FieldsUnderscores, "_%02d-%02d-%02d-%02d_"},
    {TimecodeFormat::FieldsDots, ".%02d-%02d-%02d-%02d."},
};

struct RateKey {
    FrameRate rate;
    int framesPerSecond;
};

constexpr RateKey kRateKeys[] = {{FrameRate::Ntsc, 30}, {FrameRate::Pal, 25}, {FrameRate::Film, 24}};

// Position of the blank before the first start keyword, letter case ignored, or -1.
qsizetype StartKeywordAt(const QString& command)
{
    for (qsizetype at = command.indexOf(kTimecodeStartKeyword, 1, Qt::CaseInsensitive); at >= 0;
         at = command.indexOf(kTimecodeStartKeyword, at + 1, Qt::CaseInsensitive))
        if (command[at - 1] == u' ') return at - 1;
    return -1;
}

int FramesPerSecond(const QString& command, qsizetype startAt)
{
    for (const RateKey& key : kRateKeys)
        if (command.contains(Word(key.rate))) return key.framesPerSecond;
    // A number in double quotes before the start keyword: `"50" start:...`.
    QStringView text = startAt < 0 ? QStringView() : QStringView(command).left(startAt);
    if (const qsizetype quote = text.indexOf(u'"'); quote >= 0) text = text.mid(quote + 1);
    if (!text.isEmpty()) text.chop(1);  // the closing quote
    return std::max<int32_t>(TextUtil::StrToLong(text), 1);
}

// Reads the field before the next "-" and moves past it; without a "-" the field is 0.
int32_t TakeField(QStringView& text)
{
    const qsizetype dash = text.indexOf(u'-');
    if (dash < 0) return 0;
    const int32_t value = TextUtil::StrToLong(text.left(dash));
    text = text.mid(dash + 1);
    return value;
}

// The frame count of a start timecode "hours-minutes-seconds-frames" plus the row. It is worked out
// in 64 bits and held at the nearest 32-bit limit when it leaves that range, so an oversized timecode
// gives the timecode of 2147483647 (or -2147483648) frames.
int32_t StartFrameCount(QStringView start, int rate, int row)
{
    const int64_t hours = TakeField(start);
    const int64_t minutes = TakeField(start);
    const int64_t seconds = TakeField(start);
    const int64_t frames = TextUtil::StrToLong(start);
    const int64_t totalSeconds = hours * 3600 + minutes * 60 + seconds;
    int64_t product = 0;
    if (__builtin_mul_overflow(totalSeconds, int64_t(rate), &product)) return totalSeconds < 0 ? INT32_MIN : INT32_MAX;
    int64_t count = 0;
    if (__builtin_add_overflow(product, frames + row, &count)) return product < 0 ? INT32_MIN : INT32_MAX;
    return static_cast<int32_t>(std::clamp<int64_t>(count, INT32_MIN, INT32_MAX));
}

}  // namespace

void FormatTimecode(QString& part, const QString& command, int row, int ruleIndex)
{
    qsizetype digitsAt = part.size();
    while (digitsAt > 0 && part[digitsAt - 1] >= u'0' && part[digitsAt - 1] <= u'9') --digitsAt;
    if (digitsAt == part.size()) return;

    const qsizetype startAt = StartKeywordAt(command);
    const int rate = FramesPerSecond(command, startAt);
    const QStringView start =
        startAt < 0 ? QStringView() : QStringView(command).mid(startAt + 1 + kTimecodeStartKeyword.size());
    // The number at the end of a name is read like any other field, so it too is held at the 32-bit limits.
    const int32_t count = start == kTimecodeStartFromName ? TextUtil::StrToLong(QStringView(part).mid(digitsAt))
                                                          : StartFrameCount(start, rate, row);

    const int32_t totalSeconds = count / rate;
    const int frames = count % rate;
    const int hours = totalSeconds / 3600;
    const int minutes = (totalSeconds / 60) % 60;
    const int seconds = totalSeconds % 60;

    for (const FormatKey& key : kFormatKeys) {
        if (!command.contains(Word(key.format))) continue;
        const QString text = QString::asprintf(key.pattern, hours, minutes, seconds, frames);
        part.insert(std::clamp<qsizetype>(qsizetype(ruleIndex) + 1, 0, part.size()), text);
        return;
    }
}
