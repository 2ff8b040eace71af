// Helpers shared by the tests.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <filesystem>
#include <ostream>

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

// A temporary folder whose clean-up also removes names that are not UTF-8 (QTemporaryDir's own
// removal goes through decoded names and leaves those behind).
class ByteSafeTempDir : public QTemporaryDir {
public:
    using QTemporaryDir::QTemporaryDir;
    ~ByteSafeTempDir()
    {
        if (!isValid()) return;
        std::error_code ec;
        std::filesystem::remove_all(QFile::encodeName(path()).toStdString(), ec);
    }
};

}  // namespace testutil
