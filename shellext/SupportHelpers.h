// The support helpers the extension needs, in plain C++ so that the library loads into any
// host without Qt: the application-data and data folders, file existence, folder creation,
// whole-file reading and writing, UTF-8 conversion and the shared error log. They behave as the
// engine's helpers of the same names (paths "/"-separated, wide strings as UTF-16); the inline
// namespace keeps their symbols apart from the engine's.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>

namespace NPublic {
inline namespace Plain {

inline constexpr char16_t kFileVersion[] = u"4.5.1.1";

// $XDG_DATA_HOME (when absolute) or ~/.local/share, created when missing, with a trailing "/";
// "" when there is no home folder.
std::u16string GetAppDataFolder();
// GetAppDataFolder() + "Corvale4/", computed at the first call and kept.
std::u16string GetDataFolder();

bool FileExists(const std::u16string& path);  // folders count as existing
bool CreateFolderPath(std::u16string path);   // true only when the deepest level was created now

// Whole-file reading: byte count, or -1. Throws std::invalid_argument for files of 2 GiB or more.
int ReadWholeFile(const std::u16string& path, std::string& data);
bool WriteWholeFile(const std::u16string& path, const void* data, uint32_t size);
bool WriteWholeFile(const std::u16string& path, const std::string& data);

std::string WideToUtf8(const std::u16string& text);    // up to the first NUL; lone surrogates become '?'
std::u16string Utf8ToWide(const std::string& text);    // up to the first NUL; a leading BOM stays as U+FEFF

// One argument of the error log's format: a text or an integer.
class LogArg {
public:
    LogArg(const std::u16string& s) : m_isText(true), m_text(s) {}
    LogArg(std::u16string_view s) : m_isText(true), m_text(s) {}
    LogArg(const char16_t* s) : m_isText(true), m_text(s ? s : u"") {}
    LogArg(const char* s);
    template <class T, std::enable_if_t<std::is_integral_v<T> || std::is_enum_v<T>, int> = 0>
    LogArg(T v) : m_isText(false), m_value(static_cast<int64_t>(v)) {}
    template <class T>
    LogArg(T* p) : m_isText(false), m_value(static_cast<int64_t>(reinterpret_cast<uintptr_t>(p))) {}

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
std::u16string FormatPrintf(std::u16string_view format, std::initializer_list<LogArg> args);

void WriteErrorLogLine(std::u16string_view format, std::initializer_list<LogArg> args);
std::u16string GetErrorLogPath();

// Appends one line to the shared error log: "[ver.4.5.1.1 MM/DD/YYYY hh:mm:ss] message\r\n".
template <class... A>
void WriteErrorLog(std::u16string_view format, const A&... args)
{
    WriteErrorLogLine(format, {LogArg(args)...});
}

}  // namespace Plain
}  // namespace NPublic
