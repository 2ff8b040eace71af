// The shared error log, ErrorLog.txt in the data folder: one UTF-8 line per event,
// "[ver.4.5.1.1 MM/DD/YYYY hh:mm:ss] message\r\n". Over 1 MiB it is first cut to its last 0xFFC00
// bytes. Writers take turns: a line waits up to two seconds for another writer to finish, and is
// dropped when the log stays busy that long or cannot be opened.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

namespace support {

inline constexpr char16_t kFileVersion[] = u"4.5.1.1";

// One argument of the log's format: a text or an integer.
class LogArg {
public:
    LogArg(const std::u16string& s) : m_isText(true), m_text(s) {}
    LogArg(std::u16string_view s) : m_isText(true), m_text(s) {}
    LogArg(const char16_t* s) : m_isText(true), m_text(s ? s : u"") {}
    LogArg(const char* s);
    template <class T, std::enable_if_t<std::is_integral_v<T> || std::is_enum_v<T>, int> = 0>
    LogArg(T v) : m_isText(false), m_value(static_cast<int64_t>(v))
    {}
    template <class T>
    LogArg(T* p) : m_isText(false), m_value(static_cast<int64_t>(reinterpret_cast<uintptr_t>(p)))
    {}

    bool isText() const { return m_isText; }
    const std::u16string& text() const { return m_text; }
    int64_t value() const { return m_value; }

private:
    bool m_isText = false;
    std::u16string m_text;
    int64_t m_value = 0;
};

// wsprintf-style formatting: %s, %d, %i, %u, %x, %X, %c and %% with "-", "0" and width.
// Only the format is interpreted; arguments are inserted as they are.
std::u16string FormatPrintf(std::u16string_view format, std::span<const LogArg> args);
inline std::u16string FormatPrintf(std::u16string_view format, std::initializer_list<LogArg> args)
{
    return FormatPrintf(format, std::span<const LogArg>(args.begin(), args.size()));
}

std::string ErrorLogPath();
// Formats and appends one line; control characters in the message are escaped.
void WriteErrorLogLine(std::u16string_view format, std::span<const LogArg> args);
inline void WriteErrorLogLine(std::u16string_view format, std::initializer_list<LogArg> args)
{
    WriteErrorLogLine(format, std::span<const LogArg>(args.begin(), args.size()));
}

template <class... A>
void WriteErrorLog(std::u16string_view format, const A&... args)
{
    WriteErrorLogLine(format, {LogArg(args)...});
}

}  // namespace support
