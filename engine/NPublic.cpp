#include "engine/NPublic.h"

#include "ReaderModule.h"
#include "engine/TextUtil.h"

#include "support/ErrorLog.h"
#include "support/FileIo.h"
#include "support/Move.h"
#include "support/Paths.h"
#include "support/Process.h"

#include <QStringDecoder>

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <new>
#include <climits>
#include <cstring>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace NPublic {

namespace {

QString FromBytes(const std::string& bytes)
{
    return PathFromBytes(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

std::u16string_view View(const QString& text)
{
    return std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<size_t>(text.size()));
}

// A path's bytes as the support library takes them.
std::string Native(const QString& path) { return support::WideToBytes(View(path)); }

}  // namespace

std::string NativePath(const QString& path) { return Native(path); }

void AppendNativePath(std::string& out, const QString& path) { support::AppendBytes(out, View(path)); }

QByteArray PathToBytes(const QString& path)
{
    const std::string bytes = support::WideToBytes(View(path));
    return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

QString PathFromBytes(QByteArrayView bytes)
{
    // Plain ASCII, as most names are, is the same text in every form.
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    qsizetype i = 0;
    while (i < bytes.size() && p[i] < 0x80) ++i;
    if (i == bytes.size()) return QString::fromLatin1(bytes.data(), bytes.size());
    return QString::fromStdU16String(
        support::BytesToWide(std::string_view(bytes.data(), static_cast<size_t>(bytes.size()))));
}

int OpenForRead(const QString& path, support::UniqueFd& fd) { return support::OpenForRead(Native(path), fd); }

QString GetProgramFolder() { return FromBytes(support::ProgramFolder()); }

QString GetAppDataFolder() { return FromBytes(support::AppDataFolder()); }

QString GetDataFolder()
{
    static const QString cached = GetAppDataFolder() + QString::fromUtf16(kDataFolderName);
    return cached;
}

QString GetTempFolder() { return FromBytes(support::TempFolder()); }

QString GetSystemFolder() { return u"/usr/bin/"_qs; }

bool FileExists(const QString& path)
{
    if (path.isEmpty()) return false;
    const std::string bytes = Native(path);
    if (!support::IsUsablePath(bytes)) return false;
    struct stat st;
    return ::stat(bytes.c_str(), &st) == 0;
}

bool DeleteFileIfExists(const QString& path)
{
    if (!FileExists(path)) return true;
    return ::unlink(Native(path).c_str()) == 0;
}

bool CreateFolderPath(QString path) { return support::CreateFolderPath(Native(path)); }

int ReadWholeFile(const QString& path, QByteArray& data)
{
    // Only a regular file is read, opened without blocking (a pipe or device is "cannot be opened").
    struct stat st;
    support::UniqueFd fd;
    if (support::OpenForRead(Native(path), fd, &st) != 0) return -1;
    if (st.st_size > INT_MAX) throw std::invalid_argument("file of 2 GiB or more");
    const int size = static_cast<int>(st.st_size);
    QByteArray buffer(size, Qt::Uninitialized);
    if (size > 0 && support::ReadAllAt(fd.get(), buffer.data(), static_cast<size_t>(size), 0) != 0) return -1;
    data = buffer;
    return size;
}

bool WriteWholeFile(const QString& path, const void* data, uint32_t size)
{
    return support::WriteWholeFileInPlace(Native(path), std::string_view(static_cast<const char*>(data), size)) == 0;
}

bool WriteWholeFile(const QString& path, const QByteArray& data)
{
    return WriteWholeFile(path, data.constData(), static_cast<uint32_t>(data.size()));
}

namespace {

// The order of a listing: without regard to case, then by the bytes, as names that differ only in
// case are told apart by them (the wide form keeps them exactly).
bool ListedBefore(const FolderEntry& a, const FolderEntry& b)
{
    // While both names are ASCII, folding their case is lowering A to Z, and QString::compare
    // answers at the first unit that differs or else by length: the same answer, worked out here.
    const qsizetype common = std::min(a.name.size(), b.name.size());
    const QChar* x = a.name.constData();
    const QChar* y = b.name.constData();
    const auto fold = [](char16_t c) { return TextUtil::AsciiLower(c).unicode(); };
    qsizetype i = 0;
    for (; i < common; ++i) {
        const char16_t cx = x[i].unicode(), cy = y[i].unicode();
        if ((cx | cy) >= 0x80) break;
        if (cx != cy && fold(cx) != fold(cy)) return fold(cx) < fold(cy);
    }
    int c = 0;
    if (i < common)
        c = a.name.compare(b.name, Qt::CaseInsensitive);
    else if (a.name.size() != b.name.size())
        c = a.name.size() < b.name.size() ? -1 : 1;
    return c != 0 ? c < 0 : Native(a.name) < Native(b.name);
}

}  // namespace

QList<FolderEntry> ListFolder(const QString& folder, int* error)
{
    if (error) *error = 0;
    QList<FolderEntry> entries;
    const std::string bytes = Native(folder.isEmpty() ? u"."_qs : folder);
    if (!support::IsUsablePath(bytes)) {
        if (error) *error = EINVAL;
        return entries;
    }
    DIR* dir = ::opendir(bytes.c_str());
    if (!dir) {
        if (error) *error = errno;
        return entries;
    }
    const int dirFd = ::dirfd(dir);
    while (const dirent* e = ::readdir(dir)) {
        const char* n = e->d_name;
        if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0))) continue;
        // The entry's type comes with the listing; only a link, or a file system that leaves the
        // type out, needs a look at the entry itself.
        bool isFolder = e->d_type == DT_DIR;
        const bool mayBeLink = e->d_type == DT_UNKNOWN || e->d_type == DT_LNK;
        if (mayBeLink) {
            struct stat st;
            isFolder = ::fstatat(dirFd, n, &st, 0) == 0 && S_ISDIR(st.st_mode);
        }
        entries.append({PathFromBytes(QByteArrayView(n, static_cast<qsizetype>(std::strlen(n)))), isFolder, mayBeLink});
    }
    ::closedir(dir);
    std::sort(entries.begin(), entries.end(), ListedBefore);
    return entries;
}

int ReplaceWholeFile(const QString& path, const QByteArray& data)
{
    return support::ReplaceWholeFile(Native(path),
                                     std::string_view(data.constData(), static_cast<size_t>(data.size())));
}

QByteArray WideToUtf8(const QString& text)
{
    qsizetype nul = text.indexOf(QChar(0));
    return (nul < 0 ? text : text.left(nul)).toUtf8();
}

QString Utf8ToWide(const QByteArray& text)
{
    qsizetype nul = text.indexOf('\0');
    const QByteArray bytes = nul < 0 ? text : text.left(nul);
    // A leading byte-order mark stays in the text as U+FEFF.
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::ConvertInitialBom | QStringDecoder::Flag::Stateless);
    return decoder(bytes);
}

int CurrentExceptionError()
{
    try {
        throw;
    } catch (const std::bad_alloc&) {
        return ENOMEM;
    } catch (const ReaderModuleError&) {
        return ELIBACC;
    } catch (...) {
        return ECANCELED;
    }
}

QString GetSystemErrorText(int code)
{
    char buf[256];
    const char* msg = ::strerror_r(code, buf, sizeof buf);
    QString text = msg ? QString::fromLocal8Bit(msg) : QString();
    if (text.isEmpty() || text.startsWith(u"Unknown error")) text = u"(null)"_qs;
    while (!text.isEmpty() && text.back().isSpace()) text.chop(1);
    return u"[%1]%2"_qs.arg(code).arg(text);
}

bool IsWow64() { return false; }
void Disable64Redirect(void** oldValue)
{
    if (oldValue) *oldValue = nullptr;
}
void Restore64Redirect(void*) {}

bool OpenUrl(const QString& target)
{
    // Started detached and never waited for: outside a desktop session the opener lasts as long
    // as the browser or editor it starts. Only a failed start can still be told.
    support::StartOptions options;
    options.hidden = true;
    options.searchPath = true;
    options.detached = true;
    const int error = support::StartProcess({"xdg-open", Native(target)}, options);
    if (error == 0) return true;
    WriteErrorLog(u"(OpenUrl) ShellExecute failed on URL: %s, error: %d.", target, error);
    return false;
}

QString GetVersionBanner()
{
    return QString::fromUtf16(kProductName) + u" Version "_qs + QString::fromUtf16(kDisplayVersion) + u" ("_qs +
           QString::fromUtf16(kFileVersion) + u")\r\n"_qs + u"Copyright (C) 2009-2026 Ombrelin Software\r\n\r\n"_qs;
}

int MoveFileNoReplace(const QString& from, const QString& to)
{
    return support::MoveNoReplace(Native(from), Native(to));
}

namespace {

std::vector<support::LogArg> PlainArgs(std::initializer_list<LogArg> args)
{
    std::vector<support::LogArg> plain;
    plain.reserve(args.size());
    for (const LogArg& arg : args) {
        if (arg.isText())
            plain.emplace_back(View(arg.text()));
        else
            plain.emplace_back(arg.value());
    }
    return plain;
}

}  // namespace

QString FormatPrintf(QStringView format, std::initializer_list<LogArg> args)
{
    const std::vector<support::LogArg> plain = PlainArgs(args);
    return QString::fromStdU16String(support::FormatPrintf(
        std::u16string_view(reinterpret_cast<const char16_t*>(format.utf16()), static_cast<size_t>(format.size())),
        plain));
}

QString GetErrorLogPath() { return FromBytes(support::ErrorLogPath()); }

void WriteErrorLogLine(QStringView format, std::initializer_list<LogArg> args)
{
    const std::vector<support::LogArg> plain = PlainArgs(args);
    support::WriteErrorLogLine(
        std::u16string_view(reinterpret_cast<const char16_t*>(format.utf16()), static_cast<size_t>(format.size())),
        plain);
}

}  // namespace NPublic
