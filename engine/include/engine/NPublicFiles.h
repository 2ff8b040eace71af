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

bool FileExists(const QString& path);  // folders count as existing
bool DeleteFileIfExists(const QString& path);
bool CreateFolderPath(QString path);  // true only when the deepest level was created now

// Whole-file reading: byte count, or -1. Throws std::invalid_argument for files of 2 GiB or more.
int ReadWholeFile(const QString& path, QByteArray& data);
bool WriteWholeFile(const QString& path, const void* data, uint32_t size);
bool WriteWholeFile(const QString& path, const QByteArray& data);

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
