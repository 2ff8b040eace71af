#include "support/Move.h"

#include "support/FileIo.h"
#include "support/Paths.h"

#include <atomic>
#include <cctype>
#include <cerrno>
#include <climits>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cwctype>
#include <dirent.h>
#include <locale.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace support {

namespace {

void Stage(const MoveHooks& hooks, MoveStage stage, const std::string& copyPath)
{
    if (hooks.stage) hooks.stage(stage, copyPath, hooks.context);
}

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

bool Unchanged(const struct stat& a, const struct stat& b)
{
    return SameFile(a, b) && a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec &&
           a.st_mtim.tv_nsec == b.st_mtim.tv_nsec && a.st_ctim.tv_sec == b.st_ctim.tv_sec &&
           a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

// An empty file or folder created exclusively under `path`, standing for a name in use.
struct Reservation {
    std::string path;
    bool folder = false;
    ino_t inode = 0;
    bool held = false;

    int take(const std::string& name, bool asFolder)
    {
        path = name;
        folder = asFolder;
        if (asFolder) {
            if (::mkdir(name.c_str(), 0700) != 0) return errno;
        } else {
            const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
            if (fd < 0) return errno;
            ::close(fd);
        }
        struct stat st;
        if (::lstat(name.c_str(), &st) == 0) inode = st.st_ino;
        held = true;
        return 0;
    }
    // Used up by a rename onto it.
    void consumed() { held = false; }
    ~Reservation()
    {
        if (!held) return;
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0 || st.st_ino != inode) return;
        if (folder)
            ::rmdir(path.c_str());
        else if (S_ISREG(st.st_mode) && st.st_size == 0)
            ::unlink(path.c_str());
    }
};

// A name in the folder of `beside` that nothing uses yet, reserved.
int ReserveTemporary(const std::string& beside, bool folder, Reservation& reservation)
{
    const std::string_view dir = FolderOf(beside);
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[32];
        std::snprintf(suffix, sizeof suffix, ".cv%d-%d.tmp", static_cast<int>(::getpid()), attempt);
        const int err = reservation.take(std::string(dir) + suffix, folder);
        if (err != EEXIST) return err;
    }
    return EEXIST;
}

// Two names in one folder that a volume ignoring case could take for one. Only a gate for the
// trial below, which finds out for certain; characters beyond ASCII are let through.
bool MayBeCaseVariant(const std::string& from, const std::string& to)
{
    const std::string_view a = from, b = to;
    if (a.size() != b.size() || a == b || FolderOf(a) != FolderOf(b)) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x == y || (x >= 0x80 && y >= 0x80)) continue;
        if (x < 0x80 && y < 0x80 && std::tolower(x) == std::tolower(y)) continue;
        return false;
    }
    return true;
}

std::u16string Folded(std::string_view name)
{
    static const locale_t utf8 = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    std::u16string wide = BytesToWide(name);
    for (char16_t& c : wide) {
        if (c >= 0xD800 && c <= 0xDFFF) continue;
        c = static_cast<char16_t>(utf8 ? ::towlower_l(c, utf8) : (c < 0x80 ? std::tolower(c) : c));
    }
    return wide;
}

// True when `to` names `from` only through the volume ignoring case: the folder holds no entry
// spelled exactly like `to`, and the one entry that matches it without regard to case is `from`.
bool OnlyCaseAliasOf(const std::string& from, const std::string& to)
{
    const std::string_view folder = FolderOf(to);
    const std::string_view fromName = std::string_view(from).substr(FolderOf(from).size());
    const std::string_view toName = std::string_view(to).substr(folder.size());
    DIR* dir = ::opendir(folder.empty() ? "." : std::string(folder).c_str());
    if (!dir) return false;
    const std::u16string wanted = Folded(toName);
    int matches = 0;
    bool matchIsSource = false, exact = false;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name == toName) exact = true;
        if (name.size() <= toName.size() * 2 + 8 && Folded(name) == wanted) {
            ++matches;
            matchIsSource = name == fromName;
        }
    }
    ::closedir(dir);
    return !exact && matches == 1 && matchIsSource;
}

// Moves `from` onto a name that its volume takes for `from` itself (a case-only change where case
// is ignored): aside to a unique name first, then onto the new name. Any other file under that
// name: EEXIST, nothing moved.
int MoveCaseOnly(const std::string& from, const std::string& to, bool folder)
{
    if (!OnlyCaseAliasOf(from, to)) return EEXIST;
    Reservation aside;
    if (const int err = ReserveTemporary(to, folder, aside); err != 0) return err;
    if (::rename(from.c_str(), aside.path.c_str()) != 0) return errno;
    aside.consumed();
    if (::rename(aside.path.c_str(), to.c_str()) != 0) {
        const int err = errno;
        Reservation back;
        if (back.take(from, folder) == 0 && ::rename(aside.path.c_str(), from.c_str()) == 0) back.consumed();
        return err;
    }
    return 0;
}

}  // namespace

// Renames on file systems that refuse RENAME_NOREPLACE and have no hard links (FAT, exFAT): the
// new name is reserved exclusively, then the source is moved onto the reservation.
int MoveWithoutNoReplaceFlag(const std::string& from, const std::string& to)
{
    struct stat source;
    if (::lstat(from.c_str(), &source) != 0) return errno;
    const bool folder = S_ISDIR(source.st_mode);
    struct stat target;
    if (::lstat(to.c_str(), &target) == 0) return MayBeCaseVariant(from, to) ? MoveCaseOnly(from, to, folder) : EEXIST;
    if (errno != ENOENT) return errno;
    Reservation reserved;
    if (const int err = reserved.take(to, folder); err != 0) return err;
    if (::rename(from.c_str(), to.c_str()) != 0) return errno;
    reserved.consumed();
    return 0;
}

namespace {

int RenameNoReplace(const std::string& from, const std::string& to)
{
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    const int err = errno;
    if (err == EINVAL || err == ENOSYS || err == ENOTSUP) return MoveWithoutNoReplaceFlag(from, to);
    if (err == EEXIST && MayBeCaseVariant(from, to)) {
        struct stat st;
        if (::lstat(from.c_str(), &st) != 0) return errno;
        return MoveCaseOnly(from, to, S_ISDIR(st.st_mode));
    }
    return err;
}

// A request of CancelMoves, seen by every copy across file systems.
std::atomic<bool> g_cancelled{false};
static_assert(std::atomic<bool>::is_always_lock_free);

bool Cancelled() { return g_cancelled.load(std::memory_order_relaxed); }

// The hidden temporary name of the copy under way, for RemovePendingTemporary. The path is
// written only by the one who moved the state from Free to Writing, and read only by the one who
// moved it from Set to Writing.
enum PendingState : int { kFree, kWriting, kSet };
std::atomic<int> g_pendingState{kFree};
static_assert(std::atomic<int>::is_always_lock_free);
char g_pendingPath[PATH_MAX];

// Creates the temporary beside `to` and keeps its name for RemovePendingTemporary. Signals wait
// in this thread meanwhile, so a handler here never finds the file made but its name not kept.
class PendingTemporary {
public:
    int create(const std::string& to, UniqueFd& fd, std::string& temp)
    {
        sigset_t all, old;
        ::sigfillset(&all);
        ::pthread_sigmask(SIG_BLOCK, &all, &old);
        const int error = CreateTemporaryBeside(to, 0600, fd, temp);
        int expected = kFree;
        if (fd && temp.size() < sizeof g_pendingPath &&
            g_pendingState.compare_exchange_strong(expected, kWriting, std::memory_order_acquire)) {
            temp.copy(g_pendingPath, temp.size());
            g_pendingPath[temp.size()] = '\0';
            g_pendingState.store(kSet, std::memory_order_release);
            m_kept = true;
        }
        ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
        return error;
    }
    // Once the name is gone (renamed or removed).
    void release()
    {
        if (!m_kept) return;
        m_kept = false;
        int expected = kSet;
        g_pendingState.compare_exchange_strong(expected, kFree, std::memory_order_acq_rel);
    }
    ~PendingTemporary() { release(); }

private:
    bool m_kept = false;
};

int WriteAt(int dst, const char* data, size_t size, off_t at)
{
    for (size_t done = 0; done < size;) {
        if (const int fault = InjectedWriteFault(WriteStep::Write)) return fault;
        const ssize_t w = ::pwrite(dst, data + done, size - done, at + static_cast<off_t>(done));
        if (w < 0) {
            if (errno == EINTR && !Cancelled()) continue;
            return errno;
        }
        if (w == 0) return EIO;
        done += static_cast<size_t>(w);
    }
    return 0;
}

// A hole from `from` (the end of the file) up to `to`: the file is sized, or where the file system
// refuses that (fusefat, which also fails, and then mishandles, a write past the end), zeros are
// written and `canSize` is cleared for the rest of the copy.
int MakeHole(int dst, off_t from, off_t to, bool& canSize)
{
    if (canSize) {
        if (::ftruncate(dst, to) == 0) return 0;
        if (errno != EPERM && errno != EINVAL && errno != EOPNOTSUPP && errno != ENOSYS) return errno;
        canSize = false;
    }
    const std::vector<char> zeros(static_cast<size_t>(std::min<off_t>(to - from, 1 << 20)));
    for (off_t at = from; at < to;) {
        if (Cancelled()) return EINTR;
        const size_t want = static_cast<size_t>(std::min<off_t>(to - at, static_cast<off_t>(zeros.size())));
        if (const int err = WriteAt(dst, zeros.data(), want, at)) return err;
        at += static_cast<off_t>(want);
    }
    return 0;
}

// Copies the byte ranges that hold data; holes stay holes where the target file system makes
// them, else they are written as zeros. Only ever writes at the end of the target. Stops between
// two chunks once moves are cancelled.
int CopyData(int src, int dst, off_t size)
{
    std::vector<char> buffer(1 << 20);
    off_t offset = 0;
    off_t written = 0;  // the end of the target
    bool canSize = true;
    while (offset < size) {
        off_t data = ::lseek(src, offset, SEEK_DATA);
        off_t hole = size;
        if (data < 0) {
            if (errno == ENXIO) break;  // only a hole is left
            if (errno != EINVAL && errno != ENOTSUP) return errno;
            data = offset;  // no hole lookup here: copy everything
        } else {
            hole = ::lseek(src, data, SEEK_HOLE);
            if (hole < 0) hole = size;
        }
        if (data >= size) break;
        if (hole > size) hole = size;
        if (data > written) {
            if (const int err = MakeHole(dst, written, data, canSize)) return err;
        }
        for (off_t at = data; at < hole;) {
            if (Cancelled()) return EINTR;
            const size_t want = static_cast<size_t>(std::min<off_t>(hole - at, static_cast<off_t>(buffer.size())));
            const ssize_t n = ::pread(src, buffer.data(), want, at);
            if (n < 0) {
                if (errno == EINTR) continue;
                return errno;
            }
            if (n == 0) return EBUSY;  // the file shrank while it was copied
            if (const int err = WriteAt(dst, buffer.data(), static_cast<size_t>(n), at)) return err;
            at += n;
            written = at;
        }
        offset = hole;
    }
    return written < size ? MakeHole(dst, written, size, canSize) : 0;
}

// Extended attributes as far as the target file system takes them, as mv does.
void CopyExtendedAttributes(int src, int dst)
{
    ssize_t size = ::flistxattr(src, nullptr, 0);
    if (size <= 0) return;
    std::vector<char> names(static_cast<size_t>(size));
    size = ::flistxattr(src, names.data(), names.size());
    if (size <= 0) return;
    std::vector<char> value;
    for (const char* name = names.data(); name < names.data() + size;
         name += std::char_traits<char>::length(name) + 1) {
        const ssize_t length = ::fgetxattr(src, name, nullptr, 0);
        if (length < 0) continue;
        value.resize(static_cast<size_t>(length));
        const ssize_t got = ::fgetxattr(src, name, value.data(), value.size());
        if (got < 0) continue;
        ::fsetxattr(dst, name, value.data(), static_cast<size_t>(got), 0);
    }
}

// Fills the copy: content, then owner, extended attributes, mode and times, in that order (a
// change of owner drops set-ID bits and file capabilities; the times come last), then flushes it.
// All of it happens before the copy gets its name, so it never shows half made.
int FillCopy(int src, int dst, const struct stat& source)
{
    if (const int err = CopyData(src, dst, source.st_size); err != 0) return err;
    mode_t mode = source.st_mode & 07777;
    // Owner and group as they were; where that is not allowed the set-ID bits go, so a move never
    // hands someone else's privileges to the mover.
    if (::fchown(dst, source.st_uid, source.st_gid) != 0) mode &= ~(S_ISUID | S_ISGID);
    CopyExtendedAttributes(src, dst);
    // Mode and times as far as the target file system keeps them (FAT keeps neither whole); the
    // copy was made private, so a refusal leaves it no more open than the source.
    ::fchmod(dst, mode);
    const struct timespec times[2] = {source.st_atim, source.st_mtim};
    ::futimens(dst, times);
    return SyncChecked(dst);
}

// The copy's checks before it is put in place: not written to meanwhile, not cancelled.
int ReadyToPlace(int src, const struct stat& source)
{
    struct stat after;
    if (::fstat(src, &after) != 0) return errno;
    if (!Unchanged(source, after)) return EBUSY;
    if (Cancelled()) return EINTR;
    return InjectedWriteFault(WriteStep::Rename);
}

// Whether the unnamed file `fd` can be given a name in the folder `dir` by LinkUnnamedFile: through
// /proc/self/fd, or else by the descriptor itself, which a kernel may refuse (ENOENT) to a process
// without CAP_DAC_READ_SEARCH. Asked with the new name ".", which always exists: a link let through
// fails with EEXIST and never makes a name.
bool CanLinkUnnamed(int fd, int dir)
{
    if (::access("/proc/self/fd", F_OK) == 0) return true;
    return ::linkat(fd, "", dir, ".", AT_EMPTY_PATH) != 0 && errno == EEXIST;
}

// The copy is in place as `to`: the source goes if its name still names the file that was
// copied, unchanged; else, and on any failure, `undo` takes the copy away again.
template <typename Undo>
int RemoveSource(const std::string& from, const std::string& to, int src, const struct stat& source,
                 const MoveHooks& hooks, Undo undo)
{
    if (const int syncError = SyncFolder(FolderOf(to)); syncError != 0) return undo(syncError);
    Stage(hooks, MoveStage::InPlace, to);
    struct stat named, after;
    if (::lstat(from.c_str(), &named) != 0) return undo(errno);
    if (::fstat(src, &after) != 0) return undo(errno);
    if (!Unchanged(source, named) || !Unchanged(source, after)) return undo(EBUSY);
    if (::unlink(from.c_str()) != 0) return undo(errno);
    SyncFolder(FolderOf(from));
    return 0;
}

// Into an unnamed file in the folder `dir`, linked as `name` once complete. `linkRefused` tells
// a failure of the link itself for want of /proc or of the right to link a descriptor (ENOENT,
// EPERM); the copy is then gone and nothing was put in place.
int CopyUnnamed(const std::string& from, const std::string& to, int src, const struct stat& source, int dir,
                UniqueFd dst, const MoveHooks& hooks, bool& linkRefused)
{
    const std::string name = to.substr(FolderOf(to).size());
    if (const int err = FillCopy(src, dst.get(), source); err != 0) return err;
    Stage(hooks, MoveStage::Copied, DescriptorPath(dst.get()));
    if (const int err = ReadyToPlace(src, source); err != 0) return err;
    if (const int err = LinkUnnamedFile(dst.get(), dir, name); err != 0) {
        linkRefused = err == ENOENT || err == EPERM;
        return err;
    }
    auto undo = [&](int code) {
        ::unlinkat(dir, name.c_str(), 0);
        SyncFolder(FolderOf(to));
        return code;
    };
    if (const int closeError = CloseChecked(dst); closeError != 0) return undo(closeError);
    return RemoveSource(from, to, src, source, hooks, undo);
}

// Into a hidden temporary name beside `to`, renamed into place once complete.
int CopyNamed(const std::string& from, const std::string& to, int src, const struct stat& source,
              const MoveHooks& hooks)
{
    std::string temp;
    PendingTemporary pending;
    UniqueFd dst;
    if (const int err = pending.create(to, dst, temp); err != 0) return err;
    bool tempExists = true;
    auto fail = [&](int code) {
        dst.reset();
        if (tempExists) ::unlink(temp.c_str());
        pending.release();
        return code;
    };

    if (const int copyError = FillCopy(src, dst.get(), source); copyError != 0) return fail(copyError);
    if (const int closeError = CloseChecked(dst); closeError != 0) return fail(closeError);
    Stage(hooks, MoveStage::Copied, temp);
    if (const int checkError = ReadyToPlace(src, source); checkError != 0) return fail(checkError);
    if (const int moveError = RenameNoReplace(temp, to); moveError != 0) return fail(moveError);
    tempExists = false;
    pending.release();
    auto undo = [&](int code) {
        ::unlink(to.c_str());
        SyncFolder(FolderOf(to));
        return code;
    };
    return RemoveSource(from, to, src, source, hooks, undo);
}

int CopyAcrossFileSystems(const std::string& from, const std::string& to, const MoveHooks& hooks)
{
    struct stat first;
    if (::lstat(from.c_str(), &first) != 0) return errno;
    if (!S_ISREG(first.st_mode)) return EXDEV;
    UniqueFd src(::open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!src) return errno;
    struct stat source;
    if (::fstat(src.get(), &source) != 0) return errno;
    if (!S_ISREG(source.st_mode) || !SameFile(first, source)) return EBUSY;
    const int flags = ::fcntl(src.get(), F_GETFL);
    if (flags < 0 || ::fcntl(src.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) return errno;
    // Held by another program: it cannot be moved now.
    if (::flock(src.get(), LOCK_EX | LOCK_NB) != 0) return errno == EWOULDBLOCK ? EBUSY : errno;
    struct stat existing;
    if (::lstat(to.c_str(), &existing) == 0) return EEXIST;

    if (!hooks.namedCopy) {
        const std::string_view folder = FolderOf(to);
        UniqueFd dir, dst;
        const int opened = OpenUnnamedFile(folder, 0600, dir, dst);
        if (opened == 0) {
            // Without /proc (a chroot or container) the unnamed copy may never get its name: it is
            // then not made, and the named copy below is made instead.
            if (CanLinkUnnamed(dst.get(), dir.get())) {
                bool linkRefused = false;
                const int err = CopyUnnamed(from, to, src.get(), source, dir.get(), std::move(dst), hooks, linkRefused);
                // Refused after all: the unnamed copy is gone and the source untouched, so the
                // file is copied again under a name.
                if (!linkRefused) return err;
            }
        } else if (opened != EOPNOTSUPP) {
            return opened;
        }
    }
    return CopyNamed(from, to, src.get(), source, hooks);
}

}  // namespace

void CancelMoves() noexcept { g_cancelled.store(true, std::memory_order_relaxed); }

bool RemovePendingTemporary() noexcept
{
    int expected = kSet;
    // Another thread may be keeping a name this very moment: a few instructions, waited out.
    while (!g_pendingState.compare_exchange_weak(expected, kWriting, std::memory_order_acquire)) {
        if (expected == kFree) return false;
        expected = kSet;
    }
    const int saved = errno;
    ::unlink(g_pendingPath);
    errno = saved;
    g_pendingState.store(kFree, std::memory_order_release);
    return true;
}

int MoveNoReplace(const std::string& from, const std::string& to, const MoveHooks& hooks)
{
    if (from.empty() || to.empty()) return ENOENT;
    if (!IsUsablePath(from) || !IsUsablePath(to)) return EINVAL;
    const int err = RenameNoReplace(from, to);
    if (err == EXDEV) return CopyAcrossFileSystems(from, to, hooks);
    return err;
}

namespace {

// The name part of `path` in `folder` when it is a plain name there ("" otherwise).
std::string_view NameIn(std::string_view path, std::string_view folder)
{
    const std::string_view name = path.substr(folder.size());
    return name == "." || name == ".." ? std::string_view() : name;
}

// A folder path without "." or ".." parts: renaming names inside the folder cannot change which
// folder it names.
bool PlainFolder(std::string_view folder)
{
    if (folder.empty() || folder.starts_with("./") || folder.starts_with("../")) return false;
    return folder.find("/./") == std::string_view::npos && folder.find("/../") == std::string_view::npos;
}

}  // namespace

bool MoveFolder::Use(std::string_view folder)
{
    // The kept folder was found plain when it was opened.
    if (m_fd && folder == m_path) return true;
    if (!PlainFolder(folder)) return false;
    m_fd.reset();
    m_refused = false;
    m_path.assign(folder);
    m_fd.reset(::open(m_path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!m_fd) m_path.clear();
    return m_fd.valid();
}

int MoveFolder::Move(const std::string& from, const std::string& to, bool* movedInFolder)
{
    if (movedInFolder) *movedInFolder = false;
    const std::string_view folder = FolderOf(from);
    std::string_view fromName, toName;
    if (IsUsablePath(from) && IsUsablePath(to) && !folder.empty() && folder == FolderOf(to)) {
        fromName = NameIn(from, folder);
        toName = NameIn(to, folder);
    }
    const bool inFolder = !fromName.empty() && !toName.empty() && Use(folder);
    if (inFolder && !m_refused) {
        // Both names end their paths, so each runs up to its string's NUL.
        if (::renameat2(m_fd.get(), fromName.data(), m_fd.get(), toName.data(), RENAME_NOREPLACE) == 0) {
            if (movedInFolder) *movedInFolder = true;
            return 0;
        }
        // A file system without no-replace renames (FAT, exFAT): moves there take the long way.
        m_refused = errno == EINVAL || errno == ENOSYS || errno == ENOTSUP;
    }
    const int err = MoveNoReplace(from, to);
    // A move elsewhere may have moved the kept folder, or a folder on its path.
    if (err == 0 && !inFolder) {
        m_fd.reset();
        m_path.clear();
    }
    return err;
}

bool MoveFolder::Exists(const std::string& path) const
{
    if (!IsUsablePath(path)) return false;
    struct stat st;
    const std::string_view folder = FolderOf(path);
    if (m_fd && !folder.empty() && folder == m_path) {
        const std::string_view name = NameIn(path, folder);
        if (!name.empty()) return ::fstatat(m_fd.get(), name.data(), &st, 0) == 0;
    }
    return ::stat(path.c_str(), &st) == 0;
}

}  // namespace support
