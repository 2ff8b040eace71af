// Reading and writing whole files, and the one way files are opened for reading.
#pragma once

#include "Fd.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <sys/stat.h>

namespace support {

// Writes or reads everything, retrying after interruptions. False on an error or an early end.
bool WriteAll(int fd, const void* data, size_t size);
bool ReadAllAt(int fd, void* data, size_t size, off_t offset);

// Opens a file for reading without ever blocking: only a regular file is opened (a pipe, device
// or socket fails with EINVAL, a folder with EISDIR), and it is locked for reading (LOCK_SH,
// non-blocking: a file locked for writing elsewhere fails with EBUSY). On failure the result is
// not valid and `*error` (when given) holds the errno. `st` (when given) receives the file's status.
UniqueFd OpenForRead(const std::string& path, int* error = nullptr, struct stat* st = nullptr);
// The same for a file opened relative to a folder descriptor.
UniqueFd OpenForReadAt(int dirFd, const std::string& name, int* error = nullptr, struct stat* st = nullptr);

// "/proc/self/fd/N": names an open descriptor for libraries that only take a path, so they read
// exactly the file that was opened and checked.
std::string DescriptorPath(int fd);

enum class ReadResult { Ok, CannotOpen, TooLarge, ReadError };
// Reads a whole file opened through OpenForRead. Files larger than `limit` bytes are not read.
ReadResult ReadWholeFile(const std::string& path, std::string& data, size_t limit, int* error = nullptr);
// Reads at most `limit` bytes from the current position of an open descriptor.
bool ReadUpTo(int fd, std::string& data, size_t limit);

// Writes a file in place: opened without truncating, locked (LOCK_EX, non-blocking), then
// truncated and written, so a file held elsewhere stays untouched. Returns 0 or the errno.
int WriteWholeFileInPlace(const std::string& path, std::string_view data);
// Replaces a file whole: a temporary file in the same folder, flushed, then renamed over the
// old one, so a reader finds the old file or the complete new one. `mode` is used when the
// file is new; an existing file keeps its mode. Returns 0 or the errno; nothing changes on failure.
int ReplaceWholeFile(const std::string& path, std::string_view data, mode_t mode = 0666);

// Creates a new file with a unique hidden name in the folder of `path` (".<name>.<random>.tmp"),
// exclusively and without following links. `tempPath` receives its name. A name over 200 bytes
// is cut between two characters (a UTF-8 sequence stays whole), so the temporary's name stays
// within 255 bytes and is as valid on the volume as the name itself.
UniqueFd CreateTemporaryBeside(const std::string& path, mode_t mode, std::string& tempPath, int* error = nullptr);

// Flushes a folder's entries to disk.
int SyncFolder(std::string_view folder);

// Test seam: every write of WriteAll and of a copy across file systems, and the flush, close and
// final rename of a file written whole (ReplaceWholeFile, WriteWholeFileInPlace, the copy of a move
// across file systems) first asks this hook; a nonzero answer fails that call with that errno.
enum class WriteStep { Write, Sync, Close, Rename };
using WriteFaultHook = int (*)(WriteStep step, void* context);
void SetWriteFaultHookForTesting(WriteFaultHook hook, void* context);
// The errno the hook sets for this step, else 0.
int InjectedWriteFault(WriteStep step);
// fsync and close through the hook: 0 or the errno. The descriptor is closed either way.
int SyncChecked(int fd);
int CloseChecked(UniqueFd& fd);

}  // namespace support
