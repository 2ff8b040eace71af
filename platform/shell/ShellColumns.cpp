/*
 * Builds the detail columns of one item as a list of texts indexed by Column. ReadValues does the
 * work: it takes the item's status, finds its MIME type from name and content, and lets
 * AddTypeColumns fill the columns that depend on that type. The free functions read the item anew
 * on each call. ShellFolder instead works in steps, ParseDisplayName, BindToObject, ParseItem and
 * then GetDetailsOf, and keeps the values from the first request until the next ParseItem.
 */
#include "shell/ShellColumns.h"

#include "shell/FileTypeColumns.h"

#include "support/FileIo.h"
#include "support/Paths.h"

#include <QDateTime>
#include <QFile>
#include <QImageReader>
#include <QLocale>
#include <QMimeDatabase>
#include <QMimeType>

#include <cerrno>
#include <climits>
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace shell {

namespace {

// These numbers index both kTitles and the list from ReadValues, and their order is the display
// order. kColumnCount must stay last.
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

// The size is fixed by kColumnCount, so a forgotten title still compiles: later titles shift by
// one and the last entry becomes a null pointer.
const char16_t* const kTitles[kColumnCount] = {
    u"Name",  u"Size",       u"Item type", u"Date modified", u"Date created", u"Date accessed",        u"Attributes",
    u"Owner", u"Dimensions", u"Width",     u"Height",        u"Title",        u"Contributing artists", u"Album",
    u"Year",  u"Genre",      u"#",         u"Length",        u"Bit rate",
};

// "12 KB" as the shell shows sizes: kilobytes rounded up, thousands separated by commas.
QString FormatKbSize(qint64 bytes)
{
    // Adding 1023 before the division rounds up: 1 byte gives 1 KB, 1025 bytes give 2 KB, and an
    // empty file stays at 0 KB.
    const qint64 kb = (bytes + 1023) / 1024;
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(kb) + u" KB"_qs;
}

// Local time in a fixed US English form, whatever the user's locale: 14:05 on 3 March 2024 gives
// "3/3/2024 2:05 PM".
QString FormatDate(const QDateTime& when)
{
    if (!when.isValid()) return QString();
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(when.toLocalTime(), u"M/d/yyyy h:mm AP"_qs);
}

std::string Bytes(const QString& text)
{
    return support::WideToBytes(
        std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<size_t>(text.size())));
}

QString FromBytes(const std::string& bytes) { return QString::fromStdU16String(support::BytesToWide(bytes)); }

QDateTime Time(const struct statx_timestamp& t)
{
    // The nanoseconds count forward from the second even before 1970, so -1 s with 500000000 ns
    // gives -500 ms.
    return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(t.tv_sec) * 1000 + t.tv_nsec / 1000000);
}

// The letters come in the fixed order R, H, D, L, so a writable link named ".x" to a folder gives
// "HDL". access() follows links, so R speaks of the target, and a broken link shows R because the
// call fails; H goes by the link's own name.
QString Attributes(const std::string& native, const QString& name, const struct statx& st, bool link)
{
    QString text;
    if (::access(native.c_str(), W_OK) != 0) text += u'R';
    if (name.startsWith(u'.')) text += u'H';
    if (S_ISDIR(st.stx_mode)) text += u'D';
    if (link) text += u'L';
    return text;
}

// Falls back to the number when the user has no entry or the entry does not fit the buffer. The
// name found points into that buffer, so it is converted before returning.
QString OwnerName(uid_t uid)
{
    struct passwd entry;
    struct passwd* found = nullptr;
    char buffer[4096];
    if (::getpwuid_r(uid, &entry, buffer, sizeof buffer, &found) != 0 || !found) return QString::number(uid);
    return FromBytes(found->pw_name);
}

// Columns that only pictures, MP3 files and office documents have.
void AddTypeColumns(const QString& path, QFile& file, const QMimeType& mime, QStringList& values)
{
    if (mime.name().startsWith(u"image/")) {
        // Type detection used this same open file, so the position is set back to the start before
        // the image header is read.
        file.seek(0);
        QImageReader reader(&file);
        reader.setAutoTransform(false);
        // The size comes from the header without decoding the pixels, and is invalid when the
        // format cannot tell it; the three columns then stay empty.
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
        // Office and OpenDocument types derive from zip in the MIME database. An ordinary archive
        // also gets here and has an empty title if it holds neither properties part.
        values[kTitle] = ReadDocumentTitle(path);
    }
}

// The columns of one item, read by its exact byte name; only a regular file is opened, without
// blocking.
QStringList ReadValues(const QString& path)
{
    const std::string native = Bytes(path);
    // An empty list means the item could not be reached; otherwise the list has kColumnCount
    // entries. GetDetailsOf relies on this difference.
    if (!support::IsUsablePath(native)) return QStringList();
    struct statx st {};
    const unsigned mask = STATX_BASIC_STATS | STATX_BTIME;
    bool link = false;
    struct statx own {};
    if (::statx(AT_FDCWD, native.c_str(), AT_SYMLINK_NOFOLLOW, mask, &own) != 0) return QStringList();
    link = S_ISLNK(own.stx_mode);
    // A link shows what it names; a broken one shows itself.
    if (!link || ::statx(AT_FDCWD, native.c_str(), 0, mask, &st) != 0) st = own;

    QStringList values;
    // Every column needs an entry up front, because the code below assigns by index and leaves
    // alone what does not apply.
    for (int i = 0; i < kColumnCount; ++i) values.append(QString());
    const QString name = path.mid(path.lastIndexOf(u'/') + 1);
    values[kName] = name;
    static const QMimeDatabase mimeDb;
    QMimeType mime;
    QFile file;
    const bool regular = S_ISREG(st.stx_mode);
    if (S_ISDIR(st.stx_mode)) {
        values[kItemType] = u"File folder"_qs;
    } else {
        values[kSize] = FormatKbSize(static_cast<qint64>(st.stx_size));
        support::UniqueFd fd;
        if (regular) support::OpenForRead(native, fd);
        if (fd && file.open(fd.get(), QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
            // The QFile now closes the descriptor itself, so it must be given up here or it would
            // be closed twice.
            fd.release();
            mime = mimeDb.mimeTypeForFileNameAndData(name, &file);
        } else if (S_ISFIFO(st.stx_mode)) {
            mime = mimeDb.mimeTypeForName(u"inode/fifo"_qs);
        } else if (S_ISCHR(st.stx_mode)) {
            mime = mimeDb.mimeTypeForName(u"inode/chardevice"_qs);
        } else if (S_ISBLK(st.stx_mode)) {
            mime = mimeDb.mimeTypeForName(u"inode/blockdevice"_qs);
        } else if (S_ISSOCK(st.stx_mode)) {
            mime = mimeDb.mimeTypeForName(u"inode/socket"_qs);
        } else {
            // Reached by a regular file that could not be opened and by a broken link: the type
            // then comes from the name's extension alone.
            mime = mimeDb.mimeTypeForFile(name, QMimeDatabase::MatchExtension);
        }
        values[kItemType] = mime.comment();
    }
    values[kDateModified] = FormatDate(Time(st.stx_mtime));
    // File systems that record no creation time leave this mask bit clear; without the test such a
    // file would show a date in 1970 or so.
    values[kDateCreated] = (st.stx_mask & STATX_BTIME) ? FormatDate(Time(st.stx_btime)) : QString();
    values[kDateAccessed] = FormatDate(Time(st.stx_atime));
    values[kAttributes] = Attributes(native, name, st, link);
    values[kOwner] = OwnerName(st.stx_uid);
    // Comes last because it needs both the open file and its type; a file typed by name alone gets
    // no type columns.
    if (file.isOpen()) AddTypeColumns(path, file, mime, values);
    return values;
}

QString CurrentFolder()
{
    char buf[PATH_MAX + 1];
    return ::getcwd(buf, sizeof buf) ? FromBytes(buf) : u"/"_qs;
}

}  // namespace

QStringList ColumnTitles()
{
    QStringList titles;
    for (const char16_t* t : kTitles) titles.append(QString::fromUtf16(t));
    return titles;
}

QStringList ColumnTitles(const QString&) { return ColumnTitles(); }

QStringList ColumnValues(const QString& filePath) { return ReadValues(filePath); }

QList<ColumnValue> NonEmptyColumns(const QString& filePath)
{
    QList<ColumnValue> result;
    const QStringList values = ReadValues(filePath);
    for (int i = 0; i < values.size(); ++i) {
        if (!values[i].isEmpty()) result.append({QString::fromUtf16(kTitles[i]), values[i]});
    }
    return result;
}

// Drops the binding and the item before any check, so after a failure the folder must be parsed
// and bound again. The added "/" lets ParseItem form a path by plain joining.
HResult ShellFolder::ParseDisplayName(const QString& folder)
{
    m_bound = false;
    m_haveItem = false;
    m_folder = folder.isEmpty() ? CurrentFolder() : folder;
    if (!m_folder.endsWith(u'/')) m_folder += u'/';
    struct stat st {};
    if (::stat(Bytes(m_folder).c_str(), &st) != 0) return HResultFromErrno(errno);
    if (!S_ISDIR(st.st_mode)) return HResultFromErrno(ENOTDIR);
    return kOk;
}

HResult ShellFolder::BindToObject()
{
    // Opened only to learn whether the folder can be listed; no handle is kept, just the flag.
    DIR* dir = ::opendir(Bytes(m_folder).c_str());
    if (!dir) return HResultFromErrno(errno);
    ::closedir(dir);
    m_bound = true;
    return kOk;
}

HResult ShellFolder::ParseItem(const QString& name)
{
    // The old item and its cached values go first, so a failed lookup never leaves the previous
    // item's details readable.
    m_haveItem = false;
    m_valuesRead = false;
    m_values.clear();
    if (!m_bound) return HResultFromErrno(EBADF);
    if (name.isEmpty() || name.contains(u'/')) return HResultFromErrno(EINVAL);
    const QString path = m_folder + name;
    struct stat st {};
    // lstat looks at the link itself, so a broken link still counts as an item.
    if (::lstat(Bytes(path).c_str(), &st) != 0) return HResultFromErrno(errno);
    m_itemPath = path;
    m_haveItem = true;
    return kOk;
}

HResult ShellFolder::GetDetailsOf(bool forTitle, int column, QString& text)
{
    text.clear();
    // Tested before the item, so a caller can walk the titles with no folder or item parsed; with
    // 19 columns, index 19 ends the walk.
    if (column < 0 || column >= kColumnCount) return kNoMoreColumns;
    if (forTitle) {
        text = QString::fromUtf16(kTitles[column]);
        return kOk;
    }
    if (!m_haveItem) return HResultFromErrno(EBADF);
    if (!m_valuesRead) {
        m_values = ReadValues(m_itemPath);
        // Set even when the read gave nothing: later calls do not read again and fail with ENOENT
        // at the size check below, until ParseItem resets the flag.
        m_valuesRead = true;
        if (m_values.isEmpty()) return HResultFromErrno(ENOENT);
    }
    if (column >= m_values.size()) return HResultFromErrno(ENOENT);
    text = m_values[column];
    return kOk;
}

}  // namespace shell
