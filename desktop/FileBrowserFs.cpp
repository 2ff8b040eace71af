/*
 * Lists folders and checks paths with POSIX calls, and finds the real entry behind a path in which
 * undecodable bytes were shown as replacement characters. Paths go through Native before a system
 * call, so an unusable one fails early. ListFolder sorts by case-folded name, and ResolveShownPath
 * uses it to look up a path part by part.
 */
#include "FileBrowserFs.h"

#include <QByteArray>

#include <algorithm>
#include <dirent.h>
#include <sys/stat.h>

#include "NPublic.h"

namespace FileBrowserFs {

namespace {

// The path's bytes, or an empty array when it cannot name anything (empty, or holding a NUL).
QByteArray Native(const QString& path)
{
    QByteArray bytes = NPublic::PathToBytes(path);
    // A C call would stop at the NUL and act on a different name: "a", NUL, "b" would open "a".
    if (bytes.contains('\0')) bytes.clear();
    return bytes;
}

}  // namespace

// Unpaired surrogates are copied unchanged and the runs between them are folded separately. For
// "AB", a lone surrogate and "C", "ab" is added at index 2, then the surrogate, start becomes 3,
// and "c" follows after the loop.
QString FoldCase(const QString& text)
{
    QString folded;
    folded.reserve(text.size());
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            ++i;
            continue;
        }
        if (!c.isSurrogate()) continue;
        folded += QStringView(text).sliced(start, i - start).toString().toCaseFolded();
        folded += c;
        start = i + 1;
    }
    folded += QStringView(text).sliced(start).toString().toCaseFolded();
    return folded;
}

bool ListFolder(const QString& folder, std::vector<Entry>& entries)
{
    const QByteArray native = Native(folder.isEmpty() ? QStringLiteral(".") : folder);
    if (native.isEmpty()) return false;
    DIR* dir = ::opendir(native.constData());
    if (!dir) return false;
    const int dirFd = ::dirfd(dir);
    struct Listed {
        QByteArray bytes;
        QString folded;
        Entry entry;
    };
    std::vector<Listed> listed;
    while (const dirent* entry = ::readdir(dir)) {
        const char* name = entry->d_name;
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
        bool isFolder = entry->d_type == DT_DIR;
        // The directory entry does not settle these two types, so fstatat looks the name up in the
        // open folder and follows links; a broken link counts as not a folder.
        if (entry->d_type == DT_UNKNOWN || entry->d_type == DT_LNK) {
            struct stat st;
            isFolder = ::fstatat(dirFd, name, &st, 0) == 0 && S_ISDIR(st.st_mode);
        }
        const QByteArray bytes(name);
        QString wide = NPublic::PathFromBytes(bytes);
        QString folded = FoldCase(wide);
        listed.push_back({bytes, std::move(folded), {std::move(wide), isFolder}});
    }
    ::closedir(dir);
    std::sort(listed.begin(), listed.end(), [](const Listed& a, const Listed& b) {
        const int byName = a.folded.compare(b.folded);
        // Equal folded names are ordered by their bytes, so "A" comes before "a".
        return byName != 0 ? byName < 0 : a.bytes < b.bytes;
    });
    // Appends to what the caller's vector already holds.
    entries.reserve(entries.size() + listed.size());
    for (Listed& item : listed) entries.push_back(std::move(item.entry));
    return true;
}

bool Exists(const QString& path)
{
    const QByteArray native = Native(path);
    struct stat st;
    return !native.isEmpty() && ::lstat(native.constData(), &st) == 0;
}

bool StatFolder(const QString& path, FolderId* id)
{
    const QByteArray native = Native(path);
    if (native.isEmpty()) return false;
    struct stat st;
    if (::stat(native.constData(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    if (id) *id = FolderId{st.st_dev, st.st_ino};
    return true;
}

// Goes part by part, since a name can be looked up only once the folders before it are known: for
// a damaged name under "/a", the folder "/a/" is listed and its names are compared. exact is
// written on success only.
bool ResolveShownPath(const QString& shown, QString& exact, bool lastMayBeNew)
{
    if (!shown.contains(QChar::ReplacementCharacter)) {
        exact = shown;
        return true;
    }
    QString resolved;
    qsizetype start = 0;
    // Start may equal the size, which gives a path ending in a slash one last, empty part.
    while (start <= shown.size()) {
        qsizetype slash = shown.indexOf(u'/', start);
        if (slash < 0) slash = shown.size();
        const QString name = shown.mid(start, slash - start);
        if (name.contains(QChar::ReplacementCharacter)) {
            // The entries of the folder so far whose names read as UTF-8 show as this name.
            std::vector<Entry> entries;
            if (!ListFolder(resolved.isEmpty() ? u"."_qs : resolved, entries)) return false;
            const QString* match = nullptr;
            for (const Entry& entry : entries) {
                if (QString::fromUtf8(NPublic::PathToBytes(entry.name)) != name) continue;
                if (match) return false;  // two entries look alike: which one was meant is unknown
                match = &entry.name;
            }
            // A part without a match is accepted only when it is the last one and lastMayBeNew is
            // set, as for a file yet to be created.
            if (match)
                resolved += *match;
            else if (lastMayBeNew && slash == shown.size())
                resolved += name;
            else
                return false;
        } else {
            resolved += name;
        }
        if (slash < shown.size()) resolved += u'/';
        start = slash + 1;
    }
    exact = resolved;
    return true;
}

QString UnresolvedPathText(const QString& shown)
{
    return u"\"%1\" is left alone: its name is not valid UTF-8 and cannot be told apart from another "
           u"name in its folder."_qs.arg(shown);
}

}  // namespace FileBrowserFs
