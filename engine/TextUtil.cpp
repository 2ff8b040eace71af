#include "engine/TextUtil.h"

#include <algorithm>
#include <ctime>

namespace TextUtil {

int32_t StrToLong(QStringView text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    // The runtime's white space: blank, tab, line feed, vertical tab, form feed, carriage return.
    while (i < n && (text[i] == u' ' || (text[i] >= u'\t' && text[i] <= u'\r'))) ++i;
    bool negative = false;
    if (i < n && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    int64_t value = 0;
    bool overflow = false;
    while (i < n && text[i] >= u'0' && text[i] <= u'9') {
        if (!overflow) {
            value = value * 10 + (text[i].unicode() - u'0');
            if (value > int64_t(INT32_MAX) + 1) overflow = true;
        }
        ++i;
    }
    if (negative) {
        value = -value;
        if (overflow || value < INT32_MIN) return INT32_MIN;
        return static_cast<int32_t>(value);
    }
    if (overflow || value > INT32_MAX) return INT32_MAX;
    return static_cast<int32_t>(value);
}

namespace {
// 0x80..0x9F of Windows-1252; 0 marks the five unassigned bytes.
constexpr char16_t kHigh[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};
}  // namespace

QString Cp1252ToWide(const QByteArray& bytes)
{
    QString out;
    out.resize(bytes.size());
    QChar* d = out.data();
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const unsigned char b = static_cast<unsigned char>(bytes[i]);
        // Unassigned bytes map to the C1 control of the same value, as Windows does.
        d[i] = QChar(b >= 0x80 && b < 0xA0 && kHigh[b - 0x80] ? kHigh[b - 0x80] : char16_t(b));
    }
    return out;
}

QByteArray WideToCp1252(const QString& text)
{
    QByteArray out;
    out.reserve(text.size());
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) {
            out += static_cast<char>(u);
            continue;
        }
        char b = '?';
        for (int k = 0; k < 32; ++k) {
            if (kHigh[k] == u || (kHigh[k] == 0 && u == 0x80 + k)) {
                b = static_cast<char>(0x80 + k);
                break;
            }
        }
        out += b;
    }
    return out;
}

namespace {

// "*" and "?" matching with each character of the name and the pattern put through `fold` first.
template <typename Fold>
bool Match(QStringView name, QStringView pattern, Fold fold)
{
    qsizetype n = 0, p = 0, starP = -1, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == u'?' || fold(pattern[p]) == fold(name[n]))) {
            ++n;
            ++p;
        } else if (p < pattern.size() && pattern[p] == u'*') {
            starP = p++;
            starN = n;
        } else if (starP >= 0) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == u'*') ++p;
    return p == pattern.size();
}

bool IsAscii(QStringView text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
}

}  // namespace

bool WildcardMatchExact(QStringView name, QStringView pattern)
{
    return Match(name, pattern, [](QChar c) { return c; });
}

bool WildcardMatch(QStringView name, QStringView pattern)
{
    // Folding ASCII text is lowering A to Z, done here one character at a time; other text is
    // folded whole as QString folds it.
    if (IsAscii(name) && IsAscii(pattern)) return Match(name, pattern, AsciiLower);
    return WildcardMatchExact(name.toString().toCaseFolded(), pattern.toString().toCaseFolded());
}

}  // namespace TextUtil

uint32_t GetTickCount()
{
    struct timespec ts;
    ::clock_gettime(CLOCK_BOOTTIME, &ts);
    return static_cast<uint32_t>(static_cast<uint64_t>(ts.tv_sec) * 1000u +
                                 static_cast<uint64_t>(ts.tv_nsec) / 1000000u);
}
