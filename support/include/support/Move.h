// Moving a file without ever replacing another one.
#pragma once

#include "Fd.h"

#include <string>
#include <string_view>

namespace support {

// Test seams of one move across file systems, given to the move they are for; none by default.
enum class MoveStage { Copied, InPlace };
struct MoveHooks {
    // Called at two points of the copy, so tests can play another program writing to or saving over
    // the source at the worst moment. `copyPath` names the copy (an unnamed copy by its
    // "/proc/self/fd/N").
    void (*stage)(MoveStage stage, const std::string& copyPath, void* context) = nullptr;
    void* context = nullptr;
    // The copy takes the hidden temporary name even where the file system has unnamed files.
    bool namedCopy = false;
};

// Moves `from` to `to`; an existing `to` is never replaced (EEXIST). Returns 0 or the errno of
// the failure; on failure the source is untouched and no partial file is left under `to`.
//
// - Same file system: renameat2(RENAME_NOREPLACE).
// - File systems without no-replace renames or hard links (FAT, exFAT): a target that is the
//   source itself (a case-only change) goes through a unique temporary name; otherwise the target
//   name is reserved exclusively, then the source is moved onto the reservation.
// - Across file systems (regular files only): the source is locked (held elsewhere: EBUSY) and
//   copied into the target folder with owner, group, mode, times, extended attributes and holes
//   kept (set-ID bits dropped when the owner cannot be kept), flushed, put in place without
//   replacing, and the folder flushed; the source is removed only if its path still names the
//   file that was copied, unchanged, else the copy is removed (EBUSY). The copy is an unnamed
//   file (O_TMPFILE) given its name by linkat, so a process killed at any point leaves nothing
//   behind; where the file system has no unnamed files (FAT, exFAT, most FUSE volumes), or this
//   process cannot link one (no /proc, and the kernel refuses to link the descriptor itself
//   without CAP_DAC_READ_SEARCH), it is a hidden temporary name beside the target
//   (".<name>.<random>.tmp"), renamed into place.
//   A copy stops between two chunks once CancelMoves was called (EINTR, nothing left behind).
int MoveNoReplace(const std::string& from, const std::string& to, const MoveHooks& hooks = {});

// For signal handlers; both are async-signal-safe.
//
// Stops every copy of a move across file systems, the one under way and any later one in this
// process: the copy is removed, the source stays as it was and the move returns EINTR. A copy
// already flushed and checked is put in place as usual. The request lasts until the process ends.
void CancelMoves() noexcept;
// For a handler that must end the process at once: removes the hidden temporary name of the copy
// under way, if there is one (a copy into an unnamed file goes away by itself). The move, should it
// go on, then fails. Covers one copy at a time (the only one a process runs). True when a name was
// pending and unlink was called on it.
bool RemovePendingTemporary() noexcept;

// One folder kept open across the moves of one run, so that a move between two names of that
// folder names them relative to it. Keep one only for a run: the folder stays the one its path
// named when it was opened.
class MoveFolder {
public:
    // MoveNoReplace, the same result: a move between two names of one folder is first tried as one
    // renameat2(RENAME_NOREPLACE) relative to the folder (opened here, kept for the next move);
    // when that fails, and for every other move, MoveNoReplace itself decides. A move that went
    // through MoveNoReplace lets the folder go, as it may have moved the folder itself.
    // `*movedInFolder`, when given: whether the move was that one renameat2.
    int Move(const std::string& from, const std::string& to, bool* movedInFolder = nullptr);
    // Whether `path` exists (links followed, folders count), relative to the kept folder when it is
    // a name in it.
    bool Exists(const std::string& path) const;

private:
    bool Use(std::string_view folder);

    std::string m_path;  // with its trailing "/"
    UniqueFd m_fd;
    bool m_refused = false;  // the folder's file system refuses RENAME_NOREPLACE
};

// The rename used where the file system refuses RENAME_NOREPLACE (reservation first, or a
// temporary name for a case-only change). Returns 0 or the errno.
int MoveWithoutNoReplaceFlag(const std::string& from, const std::string& to);

}  // namespace support
