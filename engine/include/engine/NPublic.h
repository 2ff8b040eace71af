// Support helpers shared by every Corvale program: folders, whole-file I/O,
// UTF-8, system error texts, the version banner and the error log.
#pragma once

#include "support/Fd.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringView>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <type_traits>

namespace NPublic {

// Product constants.
inline constexpr char16_t kProductName[] = u"Corvale Pro";
inline constexpr char16_t kDisplayVersion[] = u"4.51";
inline constexpr char16_t kFileVersion[] = u"4.5.1.1";
inline constexpr char16_t kDataFolderName[] = u"Corvale4/";

// Folders; each ends in "/" unless stated otherwise.
QString GetProgramFolder();  // folder of the running executable
QString GetAppDataFolder();  // $XDG_DATA_HOME or ~/.local/share, created when missing; "" on failure
QString GetDataFolder();     // GetAppDataFolder() + "Corvale4/", cached at the first call
QString GetTempFolder();     // $TMPDIR or /tmp
QString GetSystemFolder();   // folder of the system's programs

bool FileExists(const QString& path);  // folders count as existing
bool DeleteFileIfExists(const QString& path);
bool CreateFolderPath(QString path);  // true only when the deepest level was created now

// Whole-file reading: byte count, or -1. Throws std::invalid_argument for files of 2 GiB or more.
int ReadWholeFile(const QString& path, QByteArray& data);
bool WriteWholeFile(const QString& path, const void* data, uint32_t size);
bool WriteWholeFile(const QString& path, const QByteArray& data);

// A file name's bytes and its wide form, losslessly: bytes that are not UTF-8 travel as the lone
// surrogates U+DC80..U+DCFF. Every path handed to the system goes through PathToBytes.
QByteArray PathToBytes(const QString& path);
QString PathFromBytes(QByteArrayView bytes);
// The same bytes as the support library takes them.
std::string NativePath(const QString& path);
// Appends NativePath(path) to `out`.
void AppendNativePath(std::string& out, const QString& path);

// Opens a regular file for reading without blocking (support::OpenForRead): 0 with the file in
// `fd`, or the errno.
int OpenForRead(const QString& path, support::UniqueFd& fd);

// One entry of a folder listing.
struct FolderEntry {
    QString name;    // the entry's name in the lossless wide form
    bool isFolder;   // a folder, or a link to one
    bool mayBeLink;  // the listing names it a symbolic link, or leaves its type out
};
// The entries of a folder, "." and ".." left out, hidden ones included, in name order: without
// regard to case, then by the exact bytes. The same order wherever a folder is listed. Empty when
// the folder cannot be read (`*error` receives the errno).
QList<FolderEntry> ListFolder(const QString& folder, int* error = nullptr);

// Replaces a file whole through a temporary file in its folder; 0 or the errno.
int ReplaceWholeFile(const QString& path, const QByteArray& data);

QByteArray WideToUtf8(const QString& text);
QString Utf8ToWide(const QByteArray& text);

// The errno that stands for the exception in flight (call inside a catch block): ENOMEM for an
// allocation failure, ECANCELED for anything else.
int CurrentExceptionError();

// "[code]message" for a system error code (errno).
QString GetSystemErrorText(int code);

// There is no 32-bit emulation layer here: never a WOW64 process, and redirection is a no-op.
bool IsWow64();
void Disable64Redirect(void** oldValue);
void Restore64Redirect(void* oldValue);

// Opens a document or web address with its associated program (xdg-open, never a shell).
bool OpenUrl(const QString& target);

QString GetVersionBanner();

// Moves a file without ever replacing an existing target (support::MoveNoReplace).
// Returns 0 or the errno of the failure; on failure the source is untouched.
int MoveFileNoReplace(const QString& from, const QString& to);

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

// A listing grows by moving its entries' bytes.
Q_DECLARE_TYPEINFO(NPublic::FolderEntry, Q_RELOCATABLE_TYPE);
