// NPublic: files and folders on their exact bytes: existence, whole-file reading and writing,
// listing and moving.
#pragma once

#include "support/Fd.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>
#include <functional>

namespace NPublic {

// How these report an error, as support/FileIo.h does for support/ and engine/: a call that can fail
// returns an int, 0 on success or the errno of the failure, and hands back what it makes through
// out-parameters, which are only meaningful on 0. errno itself is never part of a result. A path
// holding U+0000 cannot be handed to the system (EINVAL); an empty one names nothing.

// Whether `path` names something (a folder counts; a link counts by what it leads to): 0 with the
// answer in `exists` (false when nothing is there), or the errno when it cannot be told (EACCES).
int FileExists(const QString& path, bool& exists);
// Removes the file `path`: 0 when it is gone, also when nothing was there; or the errno (EISDIR
// for a folder, which stays).
int DeleteFileIfExists(const QString& path);
// Creates every missing level of the folder `path`: 0 when all of it is a folder now, with `created`
// (when given) true only when the deepest level was created by this call; or the errno (ENOTDIR
// when a level is not a folder), with the walk stopped there.
int CreateFolderPath(const QString& path, bool* created = nullptr);

// Reads a whole regular file, opened as OpenForRead opens it, into `data`: 0, or the errno (EFBIG
// for a file of 2 GiB or more, which is not read). `data` is left as it was on failure.
int ReadWholeFile(const QString& path, QByteArray& data);
// Writes a file in place (support::WriteWholeFileInPlace): 0 or the errno.
int WriteWholeFile(const QString& path, const QByteArray& data);

// Opens a regular file for reading without blocking (support::OpenForRead): 0 with the file in
// `fd`, or the errno.
int OpenForRead(const QString& path, support::UniqueFd& fd);

// One entry of a folder listing.
struct FolderEntry {
    QString name;    // the entry's name in the lossless wide form
    bool isFolder;   // a folder, or a link to one
    bool mayBeLink;  // the listing names it a symbolic link, or leaves its type out
};
// The entries of a folder into `entries`, "." and ".." left out, hidden ones included, in name
// order: without regard to case, then by the exact bytes. The same order wherever a folder is
// listed. 0, or the errno when the folder cannot be read (`entries` is then empty).
int ListFolder(const QString& folder, QList<FolderEntry>& entries);
// What a listing keeps, and when it gives up.
struct ListOptions {
    bool foldersOnly = false;    // only folders and links to them (no look at any other entry)
    std::function<bool()> stop;  // asked every few thousand entries; true ends the listing
};
// As ListFolder, with `options`: ECANCELED (and `entries` empty) when `stop` ended it.
int ListFolder(const QString& folder, QList<FolderEntry>& entries, const ListOptions& options);

// Replaces a file whole through a temporary file in its folder; 0 or the errno.
int ReplaceWholeFile(const QString& path, const QByteArray& data);

// Moves a file without ever replacing an existing target (support::MoveNoReplace).
// Returns 0 or the errno of the failure; on failure the source is untouched.
int MoveFileNoReplace(const QString& from, const QString& to);

}  // namespace NPublic

// A listing grows by moving its entries' bytes.
Q_DECLARE_TYPEINFO(NPublic::FolderEntry, Q_RELOCATABLE_TYPE);
