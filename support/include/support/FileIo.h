// Reading and writing whole files, and the one way files are opened for reading.
//
// How support/ and engine/ report an error: a call that can fail returns an int, 0 on success or
// the errno of the failure, and hands back what it makes through reference out-parameters (an
// opened file as a UniqueFd&, bytes read as a std::string&), which are only meaningful on 0.
// errno itself is never part of a result: a caller reads the returned value, not errno.
#pragma once

#include "Fd.h"

#include <atomic>
#include <cstddef>
#include <string>
#include <string_view>
#include <sys/stat.h>

namespace support {

// Writes or reads everything, retrying after interruptions: 0, or the errno (EIO for an early end).
int WriteAll(int fd, const void* data, size_t size);
int ReadAllAt(int fd, void* data, size_t size, off_t offset);

// Opens a file for reading without ever blocking: only a regular file is opened (a pipe, device
// or socket fails with EINVAL, a folder with EISDIR), and it is locked for reading (LOCK_SH,
// non-blocking: a file locked for writing elsewhere fails with EBUSY). 0 with the file in `fd`, or
// the errno with `fd` not valid. `st` (when given) receives the file's status.
int OpenForRead(const std::string& path, UniqueFd& fd, struct stat* st = nullptr);
// The same for a file opened relative to a folder descriptor.
int OpenForReadAt(int dirFd, const std::string& name, UniqueFd& fd, struct stat* st = nullptr);
// OpenForRead without the lock, for a file that is only ever replaced whole, so that a lock another
// program holds on it has no bearing on what is read.
int OpenRegularForRead(const std::string& path, UniqueFd& fd, struct stat* st = nullptr);

// "/proc/self/fd/N": names an open descriptor for libraries that only take a path, so they read
// exactly the file that was opened and checked.
std::string DescriptorPath(int fd);

// Reads a whole file opened through OpenForRead into `data`: 0, or the errno (EFBIG for a file
// larger than `limit` bytes, which is not read). `data` is left as it was on failure.
int ReadWholeFile(const std::string& path, std::string& data, size_t limit);
// Reads at most `limit` bytes from the current position of an open descriptor: 0 or the errno.
int ReadUpTo(int fd, std::string& data, size_t limit);

// Writes a file in place: opened without truncating, locked (LOCK_EX, non-blocking), then
// truncated and written, so a file held elsewhere stays untouched. Returns 0 or the errno.
int WriteWholeFileInPlace(const std::string& path, std::string_view data);
// Replaces a file whole: a temporary file in the same folder, flushed, then renamed over the
// old one, so a reader finds the old file or the complete new one. `mode` is used when the
// file is new; an existing file keeps its mode. Returns 0 or the errno; nothing changes on failure.
int ReplaceWholeFile(const std::string& path, std::string_view data, mode_t mode = 0666);

// Creates a new file with a unique hidden name in the folder of `path` (".<name>.<random>.tmp"),
// exclusively and without following links: 0 with the file in `fd` and its name in `tempPath`, or
// the errno. A name over 200 bytes is cut between two characters (a UTF-8 sequence stays whole), so
// the temporary's name stays within 255 bytes and is as valid on the volume as the name itself.
int CreateTemporaryBeside(const std::string& path, mode_t mode, UniqueFd& fd, std::string& tempPath);

// Opens an unnamed file (O_TMPFILE) for writing in `folder` ("" for the current one), with `dir`
// the folder itself: 0, EOPNOTSUPP where the file system (or the kernel) has no unnamed files, or
// the errno.
int OpenUnnamedFile(std::string_view folder, mode_t mode, UniqueFd& dir, UniqueFd& file);
// Gives the unnamed file `fd` the name `name` in the folder `dir`, through /proc/self/fd or else
// the descriptor itself (which a kernel may refuse, ENOENT, to a process without
// CAP_DAC_READ_SEARCH); never replaces (EEXIST). 0 or the errno.
int LinkUnnamedFile(int fd, int dir, const std::string& name);

// Test seams of WriteNewFile; none by default.
struct NewFileHooks {
    bool namedFile = false;    // the hidden temporary name even where the file system has unnamed files
    bool linkRefused = false;  // an unnamed file cannot be linked, as without /proc where AT_EMPTY_PATH is refused
};

// Writes `data` as the new file `path`; an existing file is never replaced (EEXIST). The bytes go
// to an unnamed file in the target's folder (O_TMPFILE), flushed and given the name by linkat once
// complete, so a process killed at any point leaves nothing behind. Where the file system has no
// unnamed files (FAT, exFAT, most FUSE volumes), or one cannot be linked, they go to a hidden
// temporary name beside the target (CreateTemporaryBeside) moved into place without replacing; a
// process killed meanwhile can leave that file. `mode` is masked by the umask. 0 or the errno;
// nothing is left behind on failure.
int WriteNewFile(const std::string& path, std::string_view data, mode_t mode = 0666, const NewFileHooks& hooks = {});

// For signal handlers (async-signal-safe): asks the long reads that watch ReadCancelFlag (a
// picture's metadata) to give up. The request lasts until the process ends.
void CancelReads() noexcept;
// The flag CancelReads sets. A reader module holds its own copy of this code: the program hands it
// this one through the engine context.
const std::atomic<bool>& ReadCancelFlag() noexcept;

// Flushes a folder's entries to disk: 0 or the errno.
int SyncFolder(std::string_view folder);

// Test seam: while a WriteFaultScope lives, every write of WriteAll and of a copy across file
// systems, and the flush, close and final rename of a file written whole (ReplaceWholeFile,
// WriteWholeFileInPlace, the copy of a move across file systems) made on its thread first asks
// `hook`; a nonzero answer fails that call with that errno. Other threads never see it; an inner
// scope stands in for the outer one until it ends.
enum class WriteStep { Write, Sync, Close, Rename };
using WriteFaultHook = int (*)(WriteStep step, void* context);
class WriteFaultScope {
public:
    WriteFaultScope(WriteFaultHook hook, void* context);
    ~WriteFaultScope();
    WriteFaultScope(const WriteFaultScope&) = delete;
    WriteFaultScope& operator=(const WriteFaultScope&) = delete;

    int fault(WriteStep step) const { return m_hook ? m_hook(step, m_context) : 0; }

private:
    WriteFaultHook m_hook;
    void* m_context;
    const WriteFaultScope* m_outer;
};
// The errno the fault scope of this thread sets for this step, else 0.
int InjectedWriteFault(WriteStep step);
// fsync and close through the fault scope: 0 or the errno. The descriptor is closed either way.
int SyncChecked(int fd);
int CloseChecked(UniqueFd& fd);

}  // namespace support
