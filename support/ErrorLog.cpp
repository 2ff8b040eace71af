#include "support/ErrorLog.h"

#include "support/FileIo.h"
#include "support/Paths.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace support {

namespace {

std::u16string Ascii(const char* text) { return std::u16string(text, text + std::char_traits<char>::length(text)); }

std::u16string Number(int64_t value) { return Ascii(std::to_string(value).c_str()); }
std::u16string Number(uint64_t value) { return Ascii(std::to_string(value).c_str()); }

std::u16string Hex(uint64_t value, bool upper)
{
    char buf[24];
    std::snprintf(buf, sizeof buf, upper ? "%llX" : "%llx", static_cast<unsigned long long>(value));
    return Ascii(buf);
}

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

constexpr off_t kLogLimit = 0x100000;
constexpr off_t kLogKeep = 0xFFC00;
// How long a line waits for another writer to let go of the log before it is dropped.
constexpr std::chrono::milliseconds kLockWait{2000};

using Clock = std::chrono::steady_clock;

// Takes the exclusive lock on `fd`, waiting for its holder until `deadline`.
bool LockUntil(int fd, Clock::time_point deadline)
{
    long pauseNs = 200'000;
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
        if (errno != EWOULDBLOCK && errno != EINTR) return false;
        if (Clock::now() >= deadline) return false;
        struct timespec pause {};
        pause.tv_nsec = pauseNs;
        ::nanosleep(&pause, nullptr);
        pauseNs = std::min(pauseNs * 2, 10'000'000L);
    }
}

// The log at `path`, opened and locked, with its status taken under the lock in `st`. Once
// locked it is checked to be the file the path names: another writer may have replaced it by a
// cut copy meanwhile, and then the new one is opened. Not valid when the log cannot be opened, is
// no regular file or stays busy until `deadline`.
UniqueFd OpenLocked(const std::string& path, Clock::time_point deadline, struct stat& st)
{
    for (;;) {
        UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666));
        if (!fd) return {};
        // Only a regular file is a log.
        if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
        if (!LockUntil(fd.get(), deadline)) return {};
        struct stat named;
        if (::fstat(fd.get(), &st) != 0) return {};
        if (::stat(path.c_str(), &named) == 0 && named.st_dev == st.st_dev && named.st_ino == st.st_ino) return fd;
        if (Clock::now() >= deadline) return {};
    }
}

// Replaces the log by its last kLogKeep bytes through a temporary file and a rename, so the log
// is never left empty or partial. The temporary file is locked before it takes the log's name,
// so no other writer gets in between; `fd` then becomes it, still locked. When the log cannot be
// cut, `fd` stays the old one.
void CutErrorLog(UniqueFd& fd, off_t size, const std::string& path)
{
    std::string kept(static_cast<size_t>(kLogKeep), '\0');
    if (ReadAllAt(fd.get(), kept.data(), static_cast<size_t>(kLogKeep), size - kLogKeep) != 0)
        return;  // cannot read it back whole: keep the old content
    std::string tmpl = path + ".XXXXXX";
    UniqueFd tmp(::mkostemp(tmpl.data(), O_CLOEXEC));
    if (!tmp) return;
    struct stat st;
    if (::fstat(fd.get(), &st) == 0) ::fchmod(tmp.get(), st.st_mode & 07777);
    const bool ok = ::flock(tmp.get(), LOCK_EX | LOCK_NB) == 0 && WriteAll(tmp.get(), kept.data(), kept.size()) == 0 &&
                    ::fsync(tmp.get()) == 0;
    if (!ok || ::rename(tmpl.c_str(), path.c_str()) != 0) {
        ::unlink(tmpl.c_str());
        return;
    }
    fd = std::move(tmp);
}

}  // namespace

LogArg::LogArg(const char* s) : m_isText(true), m_text(BytesToWide(s ? s : "")) {}

std::u16string FormatPrintf(std::u16string_view format, std::span<const LogArg> args)
{
    std::u16string out;
    out.reserve(format.size() + 32);
    auto next = args.begin();
    const size_t n = format.size();
    for (size_t i = 0; i < n; ++i) {
        const char16_t c = format[i];
        if (c != u'%') {
            out += c;
            continue;
        }
        if (i + 1 < n && format[i + 1] == u'%') {
            out += u'%';
            ++i;
            continue;
        }
        size_t j = i + 1;
        bool left = false, zero = false, plus = false;
        while (j < n && (format[j] == u'-' || format[j] == u'0' || format[j] == u'+' || format[j] == u'#' ||
                         format[j] == u' ')) {
            if (format[j] == u'-') left = true;
            if (format[j] == u'0') zero = true;
            if (format[j] == u'+') plus = true;
            ++j;
        }
        size_t width = 0;
        while (j < n && IsDigit(format[j])) width = width * 10 + (format[j++] - u'0');
        int precision = -1;
        if (j < n && format[j] == u'.') {
            precision = 0;
            ++j;
            while (j < n && IsDigit(format[j])) precision = precision * 10 + (format[j++] - u'0');
        }
        bool wide64 = false;
        while (j < n && (format[j] == u'l' || format[j] == u'h' || format[j] == u'L' || format[j] == u'I' ||
                         format[j] == u'6' || format[j] == u'4' || format[j] == u'z')) {
            if (format[j] == u'6' || (format[j] == u'l' && j + 1 < n && format[j + 1] == u'l')) wide64 = true;
            ++j;
        }
        if (j >= n) {
            out += format.substr(i);
            break;
        }
        const char16_t conv = format[j];
        const LogArg* arg = next != args.end() ? &*next : nullptr;
        std::u16string piece;
        bool numeric = true;
        auto value = [&]() -> int64_t { return arg && !arg->isText() ? arg->value() : 0; };
        switch (conv) {
        case u's':
        case u'S':
            numeric = false;
            if (arg) piece = arg->isText() ? arg->text() : Number(arg->value());
            if (precision >= 0 && piece.size() > static_cast<size_t>(precision))
                piece.resize(static_cast<size_t>(precision));
            break;
        case u'c':
        case u'C':
            numeric = false;
            if (arg)
                piece =
                    arg->isText() ? arg->text().substr(0, 1) : std::u16string(1, static_cast<char16_t>(arg->value()));
            break;
        case u'd':
        case u'i': {
            const int64_t v = wide64 ? value() : static_cast<int32_t>(value());
            piece = Number(v);
            if (plus && v >= 0) piece.insert(piece.begin(), u'+');
            break;
        }
        case u'u':
            piece =
                Number(wide64 ? static_cast<uint64_t>(value()) : static_cast<uint64_t>(static_cast<uint32_t>(value())));
            break;
        case u'x':
        case u'X':
        case u'p':
            piece = Hex(wide64 || conv == u'p' ? static_cast<uint64_t>(value()) : static_cast<uint32_t>(value()),
                        conv != u'x');
            break;
        default:
            out += format.substr(i, j - i + 1);
            i = j;
            continue;
        }
        if (arg) ++next;
        if (numeric && precision > 0) {
            const bool neg = !piece.empty() && piece[0] == u'-';
            std::u16string digits = neg ? piece.substr(1) : piece;
            while (digits.size() < static_cast<size_t>(precision)) digits.insert(digits.begin(), u'0');
            piece = neg ? u"-" + digits : digits;
        }
        while (piece.size() < width) {
            if (left)
                piece += u' ';
            else if (zero && numeric) {
                const size_t at = (!piece.empty() && (piece[0] == u'-' || piece[0] == u'+')) ? 1 : 0;
                piece.insert(piece.begin() + static_cast<std::ptrdiff_t>(at), u'0');
            } else
                piece.insert(piece.begin(), u' ');
        }
        out += piece;
        i = j;
    }
    return out;
}

std::string ErrorLogPath()
{
    const std::string folder = AppDataFolder();
    return folder.empty() ? std::string() : folder + "Corvale4/ErrorLog.txt";
}

void WriteErrorLogLine(std::u16string_view format, std::span<const LogArg> args)
{
    try {
        const Clock::time_point deadline = Clock::now() + kLockWait;
        const std::string path = ErrorLogPath();
        if (path.empty()) return;
        CreateFolderPath(std::string(FolderOf(path)));
        std::u16string message = EscapeControls(FormatPrintf(format, args));
        if (message.size() > 1023) message.resize(1023);
        const time_t now = ::time(nullptr);
        struct tm lt {};
        ::localtime_r(&now, &lt);
        char stamp[64];
        std::snprintf(stamp, sizeof stamp, "%02d/%02d/%02d %02d:%02d:%02d", lt.tm_mon + 1, lt.tm_mday,
                      lt.tm_year + 1900, lt.tm_hour, lt.tm_min, lt.tm_sec);
        const std::u16string line =
            u"[ver." + std::u16string(kFileVersion) + u' ' + Ascii(stamp) + u"] " + message + u"\r\n";
        const std::string bytes = WideToBytes(line);

        // Another writer holding the log is waited for within a bound; past it the line is dropped.
        struct stat st;
        UniqueFd fd = OpenLocked(path, deadline, st);
        if (!fd) return;
        if (st.st_size > kLogLimit) CutErrorLog(fd, st.st_size, path);
        if (::lseek(fd.get(), 0, SEEK_END) < 0) return;
        WriteAll(fd.get(), bytes.data(), bytes.size());
    } catch (...) {
        // The log never fails its caller.
    }
}

}  // namespace support
