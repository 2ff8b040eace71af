// NPublic: the shared error log (support/ErrorLog.h) for Qt text.
#pragma once

#include <QString>
#include <QStringView>
#include <cstdint>
#include <initializer_list>
#include <type_traits>

namespace NPublic {

// One argument of the error log's format: a text or an integer.
class LogArg {
public:
    LogArg(const QString& s) : m_isText(true), m_text(s) {}
    LogArg(const char16_t* s) : m_isText(true), m_text(QString::fromUtf16(s)) {}
    LogArg(const char* s) : m_isText(true), m_text(QString::fromUtf8(s)) {}
    template <class T, std::enable_if_t<std::is_integral_v<T> || std::is_enum_v<T>, int> = 0>
    LogArg(T v) : m_isText(false), m_value(static_cast<int64_t>(v))
    {}
    template <class T>
    LogArg(T* p) : m_isText(false), m_value(static_cast<int64_t>(reinterpret_cast<uintptr_t>(p)))
    {}

    bool isText() const { return m_isText; }
    const QString& text() const { return m_text; }
    int64_t value() const { return m_value; }

private:
    bool m_isText = false;
    QString m_text;
    int64_t m_value = 0;
};

// wsprintf-style formatting: %s, %d, %i, %u, %x, %X, %c and %% with "-", "0" and width.
// Only the format is interpreted; arguments are inserted as they are.
QString FormatPrintf(QStringView format, std::initializer_list<LogArg> args);

void WriteErrorLogLine(QStringView format, std::initializer_list<LogArg> args);
QString GetErrorLogPath();

// Appends one line to the shared error log: "[ver.4.5.1.1 MM/DD/YYYY hh:mm:ss] message\r\n".
template <class... A>
void WriteErrorLog(QStringView format, const A&... args)
{
    WriteErrorLogLine(format, {LogArg(args)...});
}

}  // namespace NPublic
