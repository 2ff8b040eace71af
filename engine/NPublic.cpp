#include "NPublic.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace NPublic {

namespace {

QByteArray NativePath(const QString& path) { return QFile::encodeName(path); }

QString WithSlash(QString folder)
{
    if (!folder.isEmpty() && !folder.endsWith(u'/'))
        folder += u'/';
    return folder;
}

// Closes a descriptor on scope exit.
struct Fd {
    int fd = -1;
    explicit Fd(int f) : fd(f) {}
    ~Fd() { if (fd >= 0) ::close(fd); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int release() { int f = fd; fd = -1; return f; }
};

bool WriteAll(int fd, const char* data, size_t size)
{
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool ReadAllAt(int fd, char* data, size_t size, off_t offset)
{
    while (size > 0) {
        ssize_t n = ::pread(fd, data, size, offset);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
        offset += n;
    }
    return true;
}

}  // namespace

QString GetProgramFolder()
{
    char buf[PATH_MAX + 1];
    ssize_t n = ::readlink("/proc/self/exe", buf, PATH_MAX);
    if (n <= 0) return QString();
    QString exe = QFile::decodeName(QByteArray(buf, static_cast<int>(n)));
    return exe.left(exe.lastIndexOf(u'/') + 1);
}

QString GetAppDataFolder()
{
    QString folder = qEnvironmentVariable("XDG_DATA_HOME");
    if (folder.isEmpty() || !folder.startsWith(u'/')) {
        QString home = qEnvironmentVariable("HOME");
        if (home.isEmpty()) return QString();
        folder = WithSlash(home) + u".local/share"_qs;
    }
    QDir().mkpath(folder);
    return WithSlash(folder);
}

QString GetDataFolder()
{
    static const QString cached = GetAppDataFolder() + QString::fromUtf16(kDataFolderName);
    return cached;
}

QString GetTempFolder()
{
    QString folder = qEnvironmentVariable("TMPDIR");
    if (folder.isEmpty()) folder = u"/tmp"_qs;
    return WithSlash(folder);
}

QString GetSystemFolder() { return u"/usr/bin/"_qs; }

bool FileExists(const QString& path)
{
    if (path.isEmpty()) return false;
    struct stat st;
    return ::stat(NativePath(path).constData(), &st) == 0;
}

bool DeleteFileIfExists(const QString& path)
{
    if (!FileExists(path)) return true;
    return ::unlink(NativePath(path).constData()) == 0;
}

bool CreateFolderPath(QString path)
{
    if (!path.endsWith(u'/')) path += u'/';
    bool result = false;
    qsizetype pos = 1;  // the root "/" is never created
    while (pos < path.size()) {
        qsizetype slash = path.indexOf(u'/', pos);
        if (slash < 0) break;
        if (slash > 0 && path[slash - 1] != u'/') {
            int rc = ::mkdir(NativePath(path.left(slash)).constData(), 0777);
            result = rc == 0;
            if (rc != 0 && errno != EEXIST) return false;
        }
        pos = slash + 1;
    }
    return result;
}

int ReadWholeFile(const QString& path, QByteArray& data)
{
    if (!FileExists(path)) return -1;
    Fd fd(::open(NativePath(path).constData(), O_RDONLY | O_CLOEXEC));
    if (fd.fd < 0) return -1;
    if (::flock(fd.fd, LOCK_SH | LOCK_NB) != 0) return -1;
    struct stat st;
    if (::fstat(fd.fd, &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    if (st.st_size > INT_MAX)
        throw std::invalid_argument("file of 2 GiB or more");
    const int size = static_cast<int>(st.st_size);
    QByteArray buffer(size, Qt::Uninitialized);
    if (size > 0 && !ReadAllAt(fd.fd, buffer.data(), static_cast<size_t>(size), 0)) return -1;
    data = buffer;
    return size;
}

bool WriteWholeFile(const QString& path, const void* data, uint32_t size)
{
    // Open without truncating, lock, and only then truncate: a file someone else holds stays as it was.
    Fd fd(::open(NativePath(path).constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666));
    if (fd.fd < 0) return false;
    if (::flock(fd.fd, LOCK_EX | LOCK_NB) != 0) return false;
    if (::ftruncate(fd.fd, 0) != 0) return false;
    return WriteAll(fd.fd, static_cast<const char*>(data), size);
}

bool WriteWholeFile(const QString& path, const QByteArray& data)
{
    return WriteWholeFile(path, data.constData(), static_cast<uint32_t>(data.size()));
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
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom | QStringDecoder::Flag::Stateless);
    return decoder(bytes);
}

QString GetSystemErrorText(int code)
{
    char buf[256];
    const char* msg = ::strerror_r(code, buf, sizeof buf);
    QString text = msg ? QString::fromLocal8Bit(msg) : QString();
    if (text.isEmpty() || text.startsWith(u"Unknown error"))
        text = u"(null)"_qs;
    while (!text.isEmpty() && text.back().isSpace()) text.chop(1);
    return u"[%1]%2"_qs.arg(code).arg(text);
}

bool IsWow64() { return false; }
void Disable64Redirect(void** oldValue) { if (oldValue) *oldValue = nullptr; }
void Restore64Redirect(void*) {}

bool OpenUrl(const QString& target)
{
    const QByteArray arg = target.toUtf8();
    const char* argv[] = {"xdg-open", arg.constData(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    int rc = ::posix_spawnp(&pid, "xdg-open", &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    int error = rc;
    if (rc == 0) {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
        if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
        error = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    WriteErrorLog(u"(OpenUrl) ShellExecute failed on URL: %s, error: %d.", target, error);
    return false;
}

QString GetVersionBanner()
{
    return QString::fromUtf16(kProductName) + u" Version "_qs + QString::fromUtf16(kDisplayVersion) + u" ("_qs
        + QString::fromUtf16(kFileVersion) + u")\r\n"_qs + u"Copyright (C) 2009-2026 Ombrelin Software\r\n\r\n"_qs;
}

namespace {

int CopyAcrossFileSystems(const QByteArray& from, const QByteArray& to)
{
    struct stat st;
    if (::lstat(from.constData(), &st) != 0) return errno;
    if (!S_ISREG(st.st_mode)) return EXDEV;
    Fd src(::open(from.constData(), O_RDONLY | O_CLOEXEC));
    if (src.fd < 0) return errno;
    Fd dst(::open(to.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, st.st_mode & 07777));
    if (dst.fd < 0) return errno;
    auto fail = [&](int err) {
        ::close(dst.release());
        ::unlink(to.constData());
        return err;
    };
    char buf[1 << 16];
    for (;;) {
        ssize_t n = ::read(src.fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(errno);
        }
        if (n == 0) break;
        if (!WriteAll(dst.fd, buf, static_cast<size_t>(n))) return fail(errno ? errno : EIO);
    }
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    ::futimens(dst.fd, times);
    if (::fsync(dst.fd) != 0) return fail(errno);
    if (::close(dst.release()) != 0) {
        int err = errno;
        ::unlink(to.constData());
        return err;
    }
    if (::unlink(from.constData()) != 0) {
        // Keep exactly one copy: the source stays, the new copy goes.
        int err = errno;
        ::unlink(to.constData());
        return err;
    }
    return 0;
}

}  // namespace

int MoveFileNoReplace(const QString& from, const QString& to)
{
    const QByteArray src = NativePath(from), dst = NativePath(to);
    if (src.isEmpty() || dst.isEmpty()) return ENOENT;
    if (::renameat2(AT_FDCWD, src.constData(), AT_FDCWD, dst.constData(), RENAME_NOREPLACE) == 0) return 0;
    int err = errno;
    if (err == EXDEV) return CopyAcrossFileSystems(src, dst);
    if (err == EINVAL || err == ENOSYS) {
        // File systems without no-replace renames: a hard link fails on an existing target.
        struct stat st;
        if (::lstat(src.constData(), &st) != 0) return errno;
        if (!S_ISDIR(st.st_mode)) {
            if (::link(src.constData(), dst.constData()) != 0) return errno;
            if (::unlink(src.constData()) != 0) {
                err = errno;
                ::unlink(dst.constData());
                return err;
            }
            return 0;
        }
        if (::lstat(dst.constData(), &st) == 0) return EEXIST;
        return ::rename(src.constData(), dst.constData()) == 0 ? 0 : errno;
    }
    return err;
}

QString FormatPrintf(QStringView format, std::initializer_list<LogArg> args)
{
    QString out;
    out.reserve(format.size() + 32);
    auto next = args.begin();
    const qsizetype n = format.size();
    for (qsizetype i = 0; i < n; ++i) {
        QChar c = format[i];
        if (c != u'%') {
            out += c;
            continue;
        }
        if (i + 1 < n && format[i + 1] == u'%') {
            out += u'%';
            ++i;
            continue;
        }
        qsizetype j = i + 1;
        bool left = false, zero = false, plus = false;
        while (j < n && (format[j] == u'-' || format[j] == u'0' || format[j] == u'+' || format[j] == u'#' || format[j] == u' ')) {
            if (format[j] == u'-') left = true;
            if (format[j] == u'0') zero = true;
            if (format[j] == u'+') plus = true;
            ++j;
        }
        int width = 0;
        while (j < n && format[j].isDigit()) width = width * 10 + format[j++].digitValue();
        int precision = -1;
        if (j < n && format[j] == u'.') {
            precision = 0;
            ++j;
            while (j < n && format[j].isDigit()) precision = precision * 10 + format[j++].digitValue();
        }
        bool wide64 = false;
        while (j < n && (format[j] == u'l' || format[j] == u'h' || format[j] == u'L' || format[j] == u'I'
                         || format[j] == u'6' || format[j] == u'4' || format[j] == u'z')) {
            if (format[j] == u'6' || (format[j] == u'l' && j + 1 < n && format[j + 1] == u'l')) wide64 = true;
            ++j;
        }
        if (j >= n) {
            out += format.mid(i);
            break;
        }
        const QChar conv = format[j];
        const LogArg* arg = next != args.end() ? next : nullptr;
        QString piece;
        bool numeric = true;
        auto value = [&]() -> int64_t { return arg && !arg->isText() ? arg->value() : 0; };
        switch (conv.unicode()) {
        case u's':
        case u'S':
            numeric = false;
            if (arg) piece = arg->isText() ? arg->text() : QString::number(arg->value());
            if (precision >= 0) piece.truncate(precision);
            break;
        case u'c':
        case u'C':
            numeric = false;
            if (arg) piece = arg->isText() ? arg->text().left(1) : QString(QChar(static_cast<char16_t>(arg->value())));
            break;
        case u'd':
        case u'i': {
            int64_t v = wide64 ? value() : static_cast<int32_t>(value());
            piece = QString::number(v);
            if (plus && v >= 0) piece.prepend(u'+');
            break;
        }
        case u'u':
            piece = QString::number(wide64 ? static_cast<uint64_t>(value()) : static_cast<uint32_t>(value()));
            break;
        case u'x':
        case u'X':
        case u'p':
            piece = QString::number(wide64 || conv == u'p' ? static_cast<uint64_t>(value()) : static_cast<uint32_t>(value()), 16);
            if (conv != u'x') piece = piece.toUpper();
            break;
        default:
            out += format.mid(i, j - i + 1);
            i = j;
            continue;
        }
        if (arg) ++next;
        if (numeric && precision > 0) {
            bool neg = piece.startsWith(u'-');
            QString digits = neg ? piece.mid(1) : piece;
            while (digits.size() < precision) digits.prepend(u'0');
            piece = neg ? u'-' + digits : digits;
        }
        while (piece.size() < width) {
            if (left)
                piece.append(u' ');
            else if (zero && numeric) {
                qsizetype at = (piece.startsWith(u'-') || piece.startsWith(u'+')) ? 1 : 0;
                piece.insert(at, u'0');
            } else
                piece.prepend(u' ');
        }
        out += piece;
        i = j;
    }
    return out;
}

QString GetErrorLogPath()
{
    return GetAppDataFolder() + u"Corvale4/ErrorLog.txt"_qs;
}

namespace {

constexpr off_t kLogLimit = 0x100000;
constexpr off_t kLogKeep = 0xFFC00;

// Replaces the log by its last kLogKeep bytes through a temporary file and a rename, so the log
// is never left empty or partial. Returns a descriptor of the new log, locked, or -1.
int CutErrorLog(int fd, off_t size, const QByteArray& path)
{
    QByteArray kept(static_cast<qsizetype>(kLogKeep), Qt::Uninitialized);
    if (!ReadAllAt(fd, kept.data(), static_cast<size_t>(kLogKeep), size - kLogKeep))
        return fd;  // cannot read it back whole: keep the old content
    QByteArray tmpl = path + ".XXXXXX";
    int tmp = ::mkstemp(tmpl.data());
    if (tmp < 0) return fd;
    struct stat st;
    if (::fstat(fd, &st) == 0) ::fchmod(tmp, st.st_mode & 07777);
    bool ok = WriteAll(tmp, kept.constData(), static_cast<size_t>(kept.size())) && ::fsync(tmp) == 0;
    ok = (::close(tmp) == 0) && ok;
    if (!ok || ::rename(tmpl.constData(), path.constData()) != 0) {
        ::unlink(tmpl.constData());
        return fd;
    }
    ::close(fd);
    int fresh = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fresh < 0) return -1;
    if (::flock(fresh, LOCK_EX | LOCK_NB) != 0) {
        ::close(fresh);
        return -1;
    }
    return fresh;
}

}  // namespace

void WriteErrorLogLine(QStringView format, std::initializer_list<LogArg> args)
{
    try {
        QString folder = GetAppDataFolder() + u"Corvale4"_qs;
        CreateFolderPath(folder);
        const QByteArray path = NativePath(GetErrorLogPath());
        int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (fd < 0) return;
        // Another writer holds the log: drop this line.
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            return;
        }
        struct stat st;
        if (::fstat(fd, &st) == 0 && st.st_size > kLogLimit) {
            fd = CutErrorLog(fd, st.st_size, path);
            if (fd < 0) return;
        }
        Fd guard(fd);
        QString message = FormatPrintf(format, args);
        if (message.size() > 1023) message.truncate(1023);
        time_t now = ::time(nullptr);
        struct tm lt {};
        ::localtime_r(&now, &lt);
        char stamp[64];
        std::snprintf(stamp, sizeof stamp, "%02d/%02d/%02d %02d:%02d:%02d", lt.tm_mon + 1, lt.tm_mday,
                      lt.tm_year + 1900, lt.tm_hour, lt.tm_min, lt.tm_sec);
        QString line = u"[ver."_qs + QString::fromUtf16(kFileVersion) + u' ' + QString::fromLatin1(stamp) + u"] "_qs
            + message + u"\r\n"_qs;
        QByteArray bytes = WideToUtf8(line);
        if (::lseek(fd, 0, SEEK_END) < 0) return;
        WriteAll(fd, bytes.constData(), static_cast<size_t>(bytes.size()));
    } catch (...) {
        // The log never fails its caller.
    }
}

}  // namespace NPublic
