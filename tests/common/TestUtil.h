// Helpers shared by the tests.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <ostream>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Readable QString values in test failure messages.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace testutil {

inline bool WriteFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(path.left(path.lastIndexOf(u'/')));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    return f.write(bytes) == bytes.size();
}

inline QByteArray ReadFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return QByteArray();
    return f.readAll();
}

inline QByteArray Hex(const char* text) { return QByteArray::fromHex(QByteArray(text)); }

// Removes `name` under the folder `parent` and, for a folder, everything in it: names as bytes,
// links not followed, folders a test left without write or search permission opened up first,
// and no path longer than one name at a time.
inline void RemoveTreeAt(int parent, const char* name)
{
    struct stat st;
    if (::fstatat(parent, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return;
    if (!S_ISDIR(st.st_mode)) {
        ::unlinkat(parent, name, 0);
        return;
    }
    ::fchmodat(parent, name, 0700, 0);
    const int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
        if (DIR* dir = ::fdopendir(fd)) {
            std::vector<std::string> names;
            while (const dirent* entry = ::readdir(dir)) {
                const std::string child = entry->d_name;
                if (child != "." && child != "..") names.push_back(child);
            }
            for (const std::string& child : names) RemoveTreeAt(fd, child.c_str());
            ::closedir(dir);
        } else {
            ::close(fd);
        }
    }
    ::unlinkat(parent, name, AT_REMOVEDIR);
}

inline void RemoveTree(const std::string& path) { RemoveTreeAt(AT_FDCWD, path.c_str()); }

// A temporary folder whose clean-up also removes names that are not UTF-8 and folders left
// read-only (QTemporaryDir's own removal goes through decoded names and leaves those behind).
class ByteSafeTempDir : public QTemporaryDir {
public:
    using QTemporaryDir::QTemporaryDir;
    ~ByteSafeTempDir()
    {
        if (isValid() && autoRemove()) RemoveTree(QFile::encodeName(path()).toStdString());
    }
};

}  // namespace testutil
