#include "shell/ShellColumns.h"

#include "shell/FileTypeColumns.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QLocale>
#include <QMimeDatabase>
#include <QMimeType>

#include <cerrno>
#include <dirent.h>
#include <sys/stat.h>

namespace shell {

namespace {

enum Column {
    kName,
    kSize,
    kItemType,
    kDateModified,
    kDateCreated,
    kDateAccessed,
    kAttributes,
    kOwner,
    kDimensions,
    kWidth,
    kHeight,
    kTitle,
    kContributingArtists,
    kAlbum,
    kYear,
    kGenre,
    kTrackNumber,
    kLength,
    kBitRate,
    kColumnCount
};

const char16_t* const kTitles[kColumnCount] = {
    u"Name", u"Size", u"Item type", u"Date modified", u"Date created", u"Date accessed",
    u"Attributes", u"Owner", u"Dimensions", u"Width", u"Height", u"Title", u"Contributing artists",
    u"Album", u"Year", u"Genre", u"#", u"Length", u"Bit rate",
};

// "12 KB" as the shell shows sizes: kilobytes rounded up, thousands separated by commas.
QString FormatKbSize(qint64 bytes)
{
    const qint64 kb = (bytes + 1023) / 1024;
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(kb) + u" KB"_qs;
}

QString FormatDate(const QDateTime& when)
{
    if (!when.isValid()) return QString();
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(when.toLocalTime(), u"M/d/yyyy h:mm AP"_qs);
}

QString Attributes(const QFileInfo& info)
{
    QString text;
    if (!info.isWritable()) text += u'R';
    if (info.fileName().startsWith(u'.')) text += u'H';
    if (info.isDir()) text += u'D';
    if (info.isSymLink()) text += u'L';
    return text;
}

// Columns that only pictures, MP3 files and office documents have.
void AddTypeColumns(const QString& path, const QMimeType& mime, QStringList& values)
{
    if (mime.name().startsWith(u"image/")) {
        QImageReader reader(path);
        reader.setAutoTransform(false);
        const QSize size = reader.size();
        if (size.isValid() && size.width() > 0 && size.height() > 0) {
            values[kDimensions] = u"%1 x %2"_qs.arg(size.width()).arg(size.height());
            values[kWidth] = u"%1 pixels"_qs.arg(size.width());
            values[kHeight] = u"%1 pixels"_qs.arg(size.height());
        }
    } else if (mime.inherits(u"audio/mpeg"_qs)) {
        AudioDetails audio;
        if (ReadAudioDetails(path, audio)) {
            values[kTitle] = audio.title;
            values[kContributingArtists] = audio.artist;
            values[kAlbum] = audio.album;
            values[kYear] = audio.year;
            values[kGenre] = audio.genre;
            values[kTrackNumber] = audio.track;
            values[kLength] = audio.length;
            values[kBitRate] = audio.bitRate;
        }
    } else if (mime.inherits(u"application/zip"_qs)) {
        values[kTitle] = ReadDocumentTitle(path);
    }
}

QStringList ReadValues(const QString& path)
{
    QStringList values;
    for (int i = 0; i < kColumnCount; ++i) values.append(QString());
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink()) return QStringList();

    values[kName] = info.fileName();
    QMimeType mime;
    if (info.isDir()) {
        values[kItemType] = u"File folder"_qs;
    } else {
        values[kSize] = FormatKbSize(info.size());
        static const QMimeDatabase mimeDb;
        mime = mimeDb.mimeTypeForFile(info);
        values[kItemType] = mime.comment();
    }
    values[kDateModified] = FormatDate(info.fileTime(QFileDevice::FileModificationTime));
    values[kDateCreated] = FormatDate(info.fileTime(QFileDevice::FileBirthTime));
    values[kDateAccessed] = FormatDate(info.fileTime(QFileDevice::FileAccessTime));
    values[kAttributes] = Attributes(info);
    values[kOwner] = info.owner();
    if (info.isFile()) AddTypeColumns(path, mime, values);
    return values;
}

}  // namespace

QStringList ColumnTitles()
{
    QStringList titles;
    for (const char16_t* t : kTitles) titles.append(QString::fromUtf16(t));
    return titles;
}

QStringList ColumnTitles(const QString&)
{
    return ColumnTitles();
}

QStringList ColumnValues(const QString& filePath)
{
    return ReadValues(filePath);
}

QList<ColumnValue> NonEmptyColumns(const QString& filePath)
{
    QList<ColumnValue> result;
    const QStringList values = ReadValues(filePath);
    for (int i = 0; i < values.size(); ++i) {
        if (!values[i].isEmpty()) result.append({QString::fromUtf16(kTitles[i]), values[i]});
    }
    return result;
}

HResult ShellFolder::ParseDisplayName(const QString& folder)
{
    m_bound = false;
    m_haveItem = false;
    m_folder = folder.isEmpty() ? QDir::currentPath() : folder;
    if (!m_folder.endsWith(u'/')) m_folder += u'/';
    struct stat st {};
    if (::stat(QFile::encodeName(m_folder).constData(), &st) != 0) return HResultFromErrno(errno);
    if (!S_ISDIR(st.st_mode)) return HResultFromErrno(ENOTDIR);
    return kOk;
}

HResult ShellFolder::BindToObject()
{
    DIR* dir = ::opendir(QFile::encodeName(m_folder).constData());
    if (!dir) return HResultFromErrno(errno);
    ::closedir(dir);
    m_bound = true;
    return kOk;
}

HResult ShellFolder::ParseItem(const QString& name)
{
    m_haveItem = false;
    m_valuesRead = false;
    m_values.clear();
    if (!m_bound) return HResultFromErrno(EBADF);
    if (name.isEmpty() || name.contains(u'/')) return HResultFromErrno(EINVAL);
    const QString path = m_folder + name;
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return HResultFromErrno(errno);
    m_itemPath = path;
    m_haveItem = true;
    return kOk;
}

HResult ShellFolder::GetDetailsOf(bool forTitle, int column, QString& text)
{
    text.clear();
    if (column < 0 || column >= kColumnCount) return kNoMoreColumns;
    if (forTitle) {
        text = QString::fromUtf16(kTitles[column]);
        return kOk;
    }
    if (!m_haveItem) return HResultFromErrno(EBADF);
    if (!m_valuesRead) {
        m_values = ReadValues(m_itemPath);
        m_valuesRead = true;
        if (m_values.isEmpty()) return HResultFromErrno(ENOENT);
    }
    if (column >= m_values.size()) return HResultFromErrno(ENOENT);
    text = m_values[column];
    return kOk;
}

}  // namespace shell
