/*
 * Reads and writes whole files through descriptors and reports failures as errno values, with 0
 * for success. Opening for reading goes through OpenRegularAt, which admits only regular files,
 * and ReadWholeFile then fetches the content with ReadAllAt. ReplaceWholeFile and WriteNewFile
 * write and flush the complete content in a temporary or unnamed file before it gets its final
 * name, while WriteWholeFileInPlace empties and refills the file under an exclusive lock. The
 * write, flush, close and rename steps first ask the thread's innermost WriteFaultScope, so each
 * failure path can be forced.
 */
#include "support/FileIo.h"

#include "support/Move.h"
#include "support/Paths.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <random>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace support {

namespace {

// The innermost fault scope of this thread.
thread_local const WriteFaultScope* t_faultScope = nullptr;

}  // namespace

// Scopes form a per-thread stack linked through m_outer. They must end in reverse order of
// creation and on the thread that created them, as local variables do; otherwise t_faultScope
// would be left pointing at a destroyed scope.
WriteFaultScope::WriteFaultScope(WriteFaultHook hook, void* context)
    : m_hook(hook), m_context(context), m_outer(t_faultScope)
{
    t_faultScope = this;
}

WriteFaultScope::~WriteFaultScope() { t_faultScope = m_outer; }

int InjectedWriteFault(WriteStep step) { return t_faultScope ? t_faultScope->fault(step) : 0; }

int SyncChecked(int fd)
{
    if (const int fault = InjectedWriteFault(WriteStep::Sync)) return fault;
    return ::fsync(fd) == 0 ? 0 : errno;
}

// The descriptor is closed even when a fault is injected, so a forced failure leaks nothing.
// release() gives up ownership first, which keeps the destructor of `fd` from closing the same
// number again.
int CloseChecked(UniqueFd& fd)
{
    const int fault = InjectedWriteFault(WriteStep::Close);
    // Not retried after EINTR: Linux has freed the descriptor by then, and a second close could
    // hit a number another thread has just received.
    const int closed = ::close(fd.release());
    if (fault) return fault;
    return closed == 0 ? 0 : errno;
}

// A write may take fewer bytes than asked: if 4 of 10 are accepted, the next turn sends the
// remaining 6 from p + 4. The fault hook is asked before each turn, so a failure can also be
// forced halfway. After an error the bytes already written stay in the file.
int WriteAll(int fd, const void* data, size_t size)
{
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        if (const int fault = InjectedWriteFault(WriteStep::Write)) return fault;
        const ssize_t n = ::write(fd, p, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        // No progress and no errno to report; without this the loop could spin forever.
        if (n == 0) return EIO;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return 0;
}

// pread takes its own offset, so the descriptor's current position neither matters nor moves. On
// failure the buffer may be partly filled.
int ReadAllAt(int fd, void* data, size_t size, off_t offset)
{
    char* p = static_cast<char*>(data);
    while (size > 0) {
        const ssize_t n = ::pread(fd, p, size, offset);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        // The file ends before `size` bytes, for instance because it shrank after its size was
        // taken. That counts as an error, not as a short read.
        if (n == 0) return EIO;
        p += n;
        size -= static_cast<size_t>(n);
        offset += n;
    }
    return 0;
}

namespace {

int KindError(mode_t mode) { return S_ISDIR(mode) ? EISDIR : EINVAL; }

// OpenForReadAt, locked for reading or not.
int OpenRegularAt(int dirFd, const std::string& name, UniqueFd& fd, struct stat* st, bool lock)
{
    // Cleared first, so a failed call never leaves the caller's earlier file in `fd`. `st` is
    // filled only on success.
    fd.reset();
    if (!IsUsablePath(name)) return name.empty() ? ENOENT : EINVAL;
    // Look before opening: opening some devices has effects of its own.
    struct stat before;
    if (::fstatat(dirFd, name.c_str(), &before, 0) != 0) return errno;
    if (!S_ISREG(before.st_mode)) return KindError(before.st_mode);
    // Non-blocking, so a name swapped for a pipe meanwhile cannot hold the open up.
    UniqueFd opened(::openat(dirFd, name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!opened) return errno;
    // The name may lead to another file than the one looked at before, so the type is checked
    // again on the descriptor itself, which can no longer change its target.
    struct stat now;
    if (::fstat(opened.get(), &now) != 0) return errno;
    if (!S_ISREG(now.st_mode)) return KindError(now.st_mode);
    // O_NONBLOCK was wanted only for the open; it is removed so that later reads through this
    // descriptor are ordinary ones.
    const int flags = ::fcntl(opened.get(), F_GETFL);
    if (flags < 0 || ::fcntl(opened.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) return errno;
    // The lock belongs to the open file, so it survives the move into `fd` and ends when the
    // descriptor is closed.
    if (lock && ::flock(opened.get(), LOCK_SH | LOCK_NB) != 0) return errno == EWOULDBLOCK ? EBUSY : errno;
    if (st) *st = now;
    fd = std::move(opened);
    return 0;
}

}  // namespace

int OpenForReadAt(int dirFd, const std::string& name, UniqueFd& fd, struct stat* st)
{
    return OpenRegularAt(dirFd, name, fd, st, true);
}

int OpenForRead(const std::string& path, UniqueFd& fd, struct stat* st)
{
    return OpenForReadAt(AT_FDCWD, path, fd, st);
}

// Takes no lock, so it also opens a file that a writer has locked, and the content may change
// while it is read.
int OpenRegularForRead(const std::string& path, UniqueFd& fd, struct stat* st)
{
    return OpenRegularAt(AT_FDCWD, path, fd, st, false);
}

// The path works only inside this process and only while `fd` stays open.
std::string DescriptorPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// Reads from the current position and moves it. Reaching the end early is a success with shorter
// data: with a limit of 100000 the requests are at most 65536 and then 34464 bytes. After an error
// `data` keeps what had arrived.
int ReadUpTo(int fd, std::string& data, size_t limit)
{
    data.clear();
    char buf[1 << 16];
    while (data.size() < limit) {
        const size_t want = std::min(sizeof buf, limit - data.size());
        const ssize_t n = ::read(fd, buf, want);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (n == 0) break;
        data.append(buf, static_cast<size_t>(n));
    }
    return 0;
}

// The content is collected in a separate buffer and swapped in at the end, so `data` is unchanged
// on failure. A file of exactly `limit` bytes is still accepted.
int ReadWholeFile(const std::string& path, std::string& data, size_t limit)
{
    struct stat st;
    UniqueFd fd;
    if (const int err = OpenForRead(path, fd, &st); err != 0) return err;
    if (st.st_size < 0 || static_cast<uint64_t>(st.st_size) > limit) return EFBIG;
    std::string buffer(static_cast<size_t>(st.st_size), '\0');
    if (!buffer.empty()) {
        if (const int err = ReadAllAt(fd.get(), buffer.data(), buffer.size(), 0); err != 0) return err;
    }
    data.swap(buffer);
    return 0;
}

// Keeps the existing file itself, and with it its owner, mode and hard links. A failure after
// ftruncate leaves the file empty or partly written, and success means that the system took the
// data, not that it has reached the disk.
int WriteWholeFileInPlace(const std::string& path, std::string_view data)
{
    if (!IsUsablePath(path)) return path.empty() ? ENOENT : EINVAL;
    UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666));
    if (!fd) return errno;
    struct stat st;
    if (::fstat(fd.get(), &st) != 0) return errno;
    if (!S_ISREG(st.st_mode)) return KindError(st.st_mode);
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) return errno == EWOULDBLOCK ? EBUSY : errno;
    if (::ftruncate(fd.get(), 0) != 0) return errno;
    if (const int err = WriteAll(fd.get(), data.data(), data.size()); err != 0) return err;
    return CloseChecked(fd);
}

namespace {

std::string RandomSuffix()
{
    // Seeded once per thread, so no locking is needed. The suffix is merely unlikely to repeat;
    // O_EXCL in CreateTemporaryBeside is what guarantees a new file.
    static thread_local std::mt19937_64 generator(std::random_device{}() ^ static_cast<uint64_t>(::getpid()));
    static const char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::string s(8, 'x');
    for (char& c : s) c = kChars[generator() % (sizeof kChars - 1)];
    return s;
}

// Bytes of the character that starts at `at`: a UTF-8 sequence whole, any other byte alone.
size_t CharacterLength(std::string_view text, size_t at)
{
    const unsigned char lead = static_cast<unsigned char>(text[at]);
    // The lead byte gives the length, so E2 82 AC counts as 3; if the AC is missing, the loop
    // below falls back to 1. Values below 0xC0 are ASCII or stray continuation bytes.
    const size_t length = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : lead < 0xF8 ? 4 : 1;
    for (size_t i = 1; i < length; ++i)
        if (at + i >= text.size() || (static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80) return 1;
    return length;
}

// The longest start of `name` within `limit` bytes that ends between two characters, so a name
// that is UTF-8 stays UTF-8 (volumes such as exFAT refuse a name cut inside a character).
std::string_view CutBetweenCharacters(std::string_view name, size_t limit)
{
    // With a limit of 200 and a two-byte character starting at byte 199, 199 + 2 exceeds the limit
    // and the cut falls at 199.
    size_t end = 0;
    while (end < name.size()) {
        const size_t length = CharacterLength(name, end);
        if (end + length > limit) break;
        end += length;
    }
    return name.substr(0, end);
}

}  // namespace

// A new file with a unique name beside `path` ("<folder>.<name>.<random>"), created exclusively.
int CreateTemporaryBeside(const std::string& path, mode_t mode, UniqueFd& fd, std::string& tempPath)
{
    fd.reset();
    const std::string_view folder = FolderOf(path);
    // At most 200 bytes of the name, so the temporary's name stays within 255.
    const std::string_view name = CutBetweenCharacters(std::string_view(path).substr(folder.size()), 200);
    for (int attempt = 0; attempt < 100; ++attempt) {
        // The longest name comes to 200 + 14 = 214 bytes: two dots, eight random characters and
        // ".tmp".
        tempPath.assign(folder).append(".").append(name).append(".").append(RandomSuffix()).append(".tmp");
        fd.reset(::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
        if (fd) return 0;
        // Only a name clash is worth another try; a missing folder or a lack of rights would fail
        // the same way again.
        if (errno != EEXIST) break;
    }
    const int error = errno;
    tempPath.clear();
    return error;
}

int SyncFolder(std::string_view folder)
{
    const std::string name = folder.empty() ? std::string(".") : std::string(folder);
    UniqueFd fd(::open(name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd) return errno;
    // Some file systems cannot flush a folder; that is not a failure of the caller's write.
    if (::fsync(fd.get()) != 0 && errno != EINVAL && errno != EROFS && errno != ENOTSUP) return errno;
    return 0;
}

int ReplaceWholeFile(const std::string& path, std::string_view data, mode_t mode)
{
    if (!IsUsablePath(path)) return path.empty() ? ENOENT : EINVAL;
    struct stat old;
    const bool exists = ::stat(path.c_str(), &old) == 0;
    if (exists && !S_ISREG(old.st_mode)) return KindError(old.st_mode);
    std::string temp;
    UniqueFd fd;
    // While an existing file is being replaced, the temporary stays private to its owner until the
    // old owner and mode have been applied.
    if (const int err = CreateTemporaryBeside(path, exists ? 0600 : mode, fd, temp); err != 0) return err;
    // Each failure from here on must leave through this, or the temporary file stays behind. The
    // code is passed by value, so the cleanup calls cannot overwrite the errno.
    auto fail = [&](int code) {
        fd.reset();
        ::unlink(temp.c_str());
        return code;
    };
    if (exists) {
        // The owner is set before the mode because changing it can clear the set-user-ID and
        // set-group-ID bits. If the old owner cannot be kept, those bits are dropped, so the file
        // does not run with the rights of a different owner.
        if (old.st_uid != ::geteuid() || old.st_gid != ::getegid()) {
            if (::fchown(fd.get(), old.st_uid, old.st_gid) != 0) old.st_mode &= ~(S_ISUID | S_ISGID);
        }
        if (::fchmod(fd.get(), old.st_mode & 07777) != 0) return fail(errno);
    }
    if (const int writeError = WriteAll(fd.get(), data.data(), data.size()); writeError != 0) return fail(writeError);
    // Flushed before the rename; otherwise a crash could leave the final name on a file whose data
    // never reached the disk.
    if (const int syncError = SyncChecked(fd.get()); syncError != 0) return fail(syncError);
    if (const int closeError = CloseChecked(fd); closeError != 0) return fail(closeError);
    if (const int fault = InjectedWriteFault(WriteStep::Rename)) return fail(fault);
    if (::rename(temp.c_str(), path.c_str()) != 0) return fail(errno);
    // The result is ignored because the new file is already in place, and an error would tell the
    // caller that nothing had changed.
    SyncFolder(FolderOf(path));
    return 0;
}

namespace {

std::atomic<bool> g_readsCancelled{false};
static_assert(std::atomic<bool>::is_always_lock_free);

// Into an unnamed file, linked as `name` once complete. `linkable` is cleared when the file was
// written but cannot be given a name on this system.
int WriteUnnamed(int dir, int fd, const std::string& path, const std::string& name, std::string_view data,
                 const NewFileHooks& hooks, bool& linkable)
{
    // Takes ownership at once. Until it is linked the file has no name, so closing it on an early
    // return is all the cleanup needed.
    UniqueFd file(fd);
    if (const int err = WriteAll(file.get(), data.data(), data.size()); err != 0) return err;
    if (const int err = SyncChecked(file.get()); err != 0) return err;
    if (const int fault = InjectedWriteFault(WriteStep::Rename)) return fault;
    if (const int err = hooks.linkRefused ? ENOENT : LinkUnnamedFile(file.get(), dir, name); err != 0) {
        // These three codes send WriteNewFile on to WriteNamed. Others, such as EEXIST, are final.
        linkable = err != ENOENT && err != EPERM && err != EOPNOTSUPP;
        return err;
    }
    // The file already has its name here, so a failed close has to remove it again.
    if (const int err = CloseChecked(file); err != 0) {
        ::unlinkat(dir, name.c_str(), 0);
        return err;
    }
    SyncFolder(FolderOf(path));
    return 0;
}

// Into a hidden temporary name beside `path`, moved into place once complete.
int WriteNamed(const std::string& path, std::string_view data, mode_t mode)
{
    std::string temp;
    UniqueFd file;
    if (const int err = CreateTemporaryBeside(path, mode, file, temp); err != 0) return err;
    auto fail = [&](int code) {
        file.reset();
        ::unlink(temp.c_str());
        return code;
    };
    if (const int err = WriteAll(file.get(), data.data(), data.size()); err != 0) return fail(err);
    if (const int err = SyncChecked(file.get()); err != 0) return fail(err);
    if (const int err = CloseChecked(file); err != 0) return fail(err);
    if (const int fault = InjectedWriteFault(WriteStep::Rename)) return fail(fault);
    // A plain rename, as in ReplaceWholeFile, would overwrite a file that appeared at `path` after
    // WriteNewFile looked.
    if (const int err = MoveNoReplace(temp, path); err != 0) return fail(err);
    SyncFolder(FolderOf(path));
    return 0;
}

}  // namespace

int OpenUnnamedFile(std::string_view folder, mode_t mode, UniqueFd& dir, UniqueFd& file)
{
    dir.reset(::open(folder.empty() ? "." : std::string(folder).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!dir) return errno;
    // O_EXCL must stay out: together with O_TMPFILE it forbids linking the file later.
    file.reset(::openat(dir.get(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode));
    if (file) return 0;
    // EISDIR: a kernel without unnamed files; EOPNOTSUPP, EINVAL: a file system without them.
    return errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL ? EOPNOTSUPP : errno;
}

int LinkUnnamedFile(int fd, int dir, const std::string& name)
{
    // The /proc entry is a symbolic link, so it has to be followed to reach the open file. linkat
    // does not overwrite an existing name; it fails with EEXIST.
    if (::linkat(AT_FDCWD, DescriptorPath(fd).c_str(), dir, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
    if (errno != ENOENT) return errno;
    // No /proc: the descriptor itself, where this process may link it.
    return ::linkat(fd, "", dir, name.c_str(), AT_EMPTY_PATH) == 0 ? 0 : errno;
}

int WriteNewFile(const std::string& path, std::string_view data, mode_t mode, const NewFileHooks& hooks)
{
    if (!IsUsablePath(path)) return path.empty() ? ENOENT : EINVAL;
    const std::string_view folder = FolderOf(path);
    const std::string name(path.substr(folder.size()));
    if (name.empty()) return EISDIR;
    struct stat existing;
    // lstat makes a dangling symbolic link count as existing too. This look only saves work, since
    // a file created later is caught when the name is given.
    if (::lstat(path.c_str(), &existing) == 0) return EEXIST;
    if (!hooks.namedFile) {
        UniqueFd dir, file;
        const int opened = OpenUnnamedFile(folder, mode, dir, file);
        if (opened == 0) {
            bool linkable = true;
            const int err = WriteUnnamed(dir.get(), file.release(), path, name, data, hooks, linkable);
            // Falls through only when the system refused to name the unnamed file; WriteNamed then
            // writes the data again from the start.
            if (err == 0 || linkable) return err;
        } else if (opened != EOPNOTSUPP) {
            return opened;
        }
    }
    return WriteNamed(path, data, mode);
}

// Relaxed order suffices for the flag alone; it does not make other data written before it visible
// to a thread that sees it set.
void CancelReads() noexcept { g_readsCancelled.store(true, std::memory_order_relaxed); }

const std::atomic<bool>& ReadCancelFlag() noexcept { return g_readsCancelled; }

}  // namespace support
