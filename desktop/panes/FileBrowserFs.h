// Folder listing for the file list and the file browser, on the exact bytes of every name:
// entries in name order, each marked as a folder or not (links followed).
#pragma once

#include <QString>
#include <functional>
#include <sys/types.h>
#include <vector>

namespace FileBrowserFs {

struct Entry {
    QString name;  // the lossless wide form of the entry's bytes
    bool folder;
};

// Identity of a folder (device and inode).
struct FolderId {
    dev_t dev = 0;
    ino_t ino = 0;
    bool operator==(const FolderId&) const = default;
};

// The entries of `folder` ("" for the working folder) without "." and "..", in name order:
// without regard to case, then by the exact bytes. False when the folder cannot be listed.
bool ListFolder(const QString& folder, std::vector<Entry>& entries);
// As above, asking `stop` every few thousand entries: false, with `entries` left alone, once it
// answers true.
bool ListFolder(const QString& folder, std::vector<Entry>& entries, const std::function<bool()>& stop);
// `text` with letter case folded, or in lower case, every lone surrogate (a byte of a name that
// is not UTF-8) kept as it is: Qt's own case mapping turns those into U+FFFD, so that two names
// differing in such a byte would come out alike.
QString FoldCase(const QString& text);
QString ToLower(const QString& text);

// A name or path as the lists and panes show it: control characters written "\xNN" as cvcmd
// prints them, each byte that is not UTF-8 (a lone surrogate U+DC80..U+DCFF) written "\xNN" of that
// byte, the bidirectional controls and zero-width characters written "\uNNNN", and a backslash
// that is followed by "x" or "u" written "\x5C". So every name shows on one line, shows all it
// holds in the order it holds it, and two different names never look alike. For display only: what
// is renamed stays the exact text.
QString ShownName(const QString& text);

// Whether `path` names an existing entry (a link counts, even a broken one).
bool Exists(const QString& path);
// Whether `path` names a folder (links followed); fills *id when it does.
bool StatFolder(const QString& path, FolderId* id = nullptr);
// Whether `path` names a folder that can be opened for listing.
bool CanListFolder(const QString& path);

// A path shown by one of Qt's own file-system views or file dialogs, which read names as UTF-8
// and show every byte that is not UTF-8 as U+FFFD, mapped back to the entry it names: each name
// holding U+FFFD is looked up in its folder and must match exactly one entry there. With
// `lastMayBeNew` the last name may also name nothing yet (a file about to be saved). False (and
// `exact` left alone) when the entry cannot be told for certain.
bool ResolveShownPath(const QString& shown, QString& exact, bool lastMayBeNew = false);
// The status text for a shown path that ResolveShownPath could not map to one entry.
QString UnresolvedPathText(const QString& shown);

}  // namespace FileBrowserFs
