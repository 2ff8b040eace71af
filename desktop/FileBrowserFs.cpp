#include "FileBrowserFs.h"

#include <QByteArray>
#include <QFile>

#include <dirent.h>
#include <sys/stat.h>

namespace FileBrowserFs {

bool ListFolder(const QString& folder, std::vector<Entry>& entries)
{
    const QByteArray native = QFile::encodeName(folder.isEmpty() ? QStringLiteral(".") : folder);
    DIR* dir = ::opendir(native.constData());
    if (!dir) return false;
    const QByteArray prefix = native.endsWith('/') ? native : native + '/';
    while (const dirent* entry = ::readdir(dir)) {
        const char* name = entry->d_name;
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
        bool isFolder = entry->d_type == DT_DIR;
        if (entry->d_type == DT_UNKNOWN || entry->d_type == DT_LNK) {
            struct stat st;
            isFolder = ::stat((prefix + name).constData(), &st) == 0 && S_ISDIR(st.st_mode);
        }
        entries.push_back({QFile::decodeName(name), isFolder});
    }
    ::closedir(dir);
    return true;
}

bool Exists(const QString& path)
{
    struct stat st;
    return !path.isEmpty() && ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

bool StatFolder(const QString& path, FolderId* id)
{
    if (path.isEmpty()) return false;
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    if (id) *id = FolderId{st.st_dev, st.st_ino};
    return true;
}

}  // namespace FileBrowserFs
