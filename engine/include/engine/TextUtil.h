// Small text helpers shared across the engine.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>
#include <cstdint>

namespace TextUtil {

// Reads an integer the way the C runtime's string-to-long does with a 32-bit long: leading white
// space, an optional sign, decimal digits up to the first other character; no digits give 0,
// values out of range are held at the 32-bit limits.
int32_t StrToLong(QStringView text);

// Windows-1252, the code page that rule files, tags and passwords made on Windows use.
QString Cp1252ToWide(const QByteArray& bytes);
QByteArray WideToCp1252(const QString& text);  // characters outside the code page become '?'

// A to Z lowered; every other character as it is.
constexpr QChar AsciiLower(QChar c) { return c >= u'A' && c <= u'Z' ? QChar(c.unicode() + 32) : c; }

// Matches a name against a pattern with "*" (any run) and "?" (one character), exactly as given.
bool WildcardMatchExact(QStringView name, QStringView pattern);
// The same with letter case ignored.
bool WildcardMatch(QStringView name, QStringView pattern);

}  // namespace TextUtil

// The C runtime's pseudo-random generator: state = state * 214013 + 2531011; each value is
// (state >> 16) & 0x7FFF, from 0 to 32767. Unseeded, it starts from 1 as the runtime's does.
class CrtRandom {
public:
    void Seed(uint32_t seed) { m_state = seed; }
    int Next()
    {
        m_state = m_state * 214013u + 2531011u;
        return static_cast<int>((m_state >> 16) & 0x7FFF);
    }

private:
    uint32_t m_state = 1;
};

// Milliseconds since boot.
uint32_t GetTickCount();
