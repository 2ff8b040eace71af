// Folder listing for the file list and the file browser: entries in the file system's own order,
// each marked as a folder or not (links followed).
#pragma once

#include <QString>
#include <sys/types.h>
#include <vector>

namespace FileBrowserFs {

struct Entry {
    QString name;
    bool folder;
};

// Identity of a folder (device and inode).
struct FolderId {
    dev_t dev = 0;
    ino_t ino = 0;
    bool operator==(const FolderId&) const = default;
};

// The entries of `folder` ("" for the working folder) in the order the file system gives them,
// without "." and "..". False when the folder cannot be listed.
bool ListFolder(const QString& folder, std::vector<Entry>& entries);
// Whether `path` names an existing entry (a link counts, even a broken one).
bool Exists(const QString& path);
// Whether `path` names a folder (links followed); fills *id when it does.
bool StatFolder(const QString& path, FolderId* id = nullptr);

}  // namespace FileBrowserFs
