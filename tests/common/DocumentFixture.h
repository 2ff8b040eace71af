// Word and OpenDocument packages built at test time. An entry may be generated piece by piece
// while it is compressed, so a package that inflates to hundreds of megabytes stays small to make.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

#include <zip.h>

#include <cstdint>
#include <cstring>

namespace testutil {

// An entry's text: `head`, then `body` repeated `times` times, then `tail`.
struct ZipEntryText {
    QByteArray name;
    QByteArray head;
    QByteArray body = {};
    qint64 times = 0;
    QByteArray tail = {};

    qint64 size() const { return head.size() + body.size() * times + tail.size(); }
};

namespace detail {

struct GeneratedEntry {
    ZipEntryText text;
    qint64 pos = 0;
    zip_error_t error;
};

inline zip_int64_t GenerateEntry(void* state, void* data, zip_uint64_t len, zip_source_cmd_t cmd)
{
    auto* entry = static_cast<GeneratedEntry*>(state);
    switch (cmd) {
    case ZIP_SOURCE_OPEN: entry->pos = 0; return 0;
    case ZIP_SOURCE_READ: {
        const ZipEntryText& t = entry->text;
        char* out = static_cast<char*>(data);
        zip_uint64_t done = 0;
        while (done < len && entry->pos < t.size()) {
            qint64 at = entry->pos;
            const QByteArray* part = &t.head;
            if (at >= t.head.size()) {
                at -= t.head.size();
                if (at < t.body.size() * t.times) {
                    part = &t.body;
                    at %= t.body.size();
                } else {
                    part = &t.tail;
                    at -= t.body.size() * t.times;
                }
            }
            const qint64 n = qMin<qint64>(part->size() - at, static_cast<qint64>(len - done));
            std::memcpy(out + done, part->constData() + at, static_cast<size_t>(n));
            done += static_cast<zip_uint64_t>(n);
            entry->pos += n;
        }
        return static_cast<zip_int64_t>(done);
    }
    case ZIP_SOURCE_CLOSE: return 0;
    case ZIP_SOURCE_STAT: {
        auto* st = static_cast<zip_stat_t*>(data);
        zip_stat_init(st);
        st->size = static_cast<zip_uint64_t>(entry->text.size());
        st->valid |= ZIP_STAT_SIZE;
        return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR: return zip_error_to_data(&entry->error, data, len);
    case ZIP_SOURCE_FREE:
        zip_error_fini(&entry->error);
        delete entry;
        return 0;
    case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                              ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
    default: zip_error_set(&entry->error, ZIP_ER_INVAL, 0); return -1;
    }
}

}  // namespace detail

// Writes a ZIP package with the entries, each compressed.
inline bool WriteZip(const QString& path, const QList<ZipEntryText>& entries)
{
    QFile::remove(path);
    int error = 0;
    zip_t* zip = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!zip) return false;
    for (const ZipEntryText& text : entries) {
        auto* entry = new detail::GeneratedEntry{text, 0, {}};
        zip_error_init(&entry->error);
        zip_source_t* source = zip_source_function(zip, detail::GenerateEntry, entry);
        if (!source) {
            delete entry;
            zip_discard(zip);
            return false;
        }
        if (zip_file_add(zip, text.name.constData(), source, ZIP_FL_OVERWRITE) < 0) {
            zip_source_free(source);
            zip_discard(zip);
            return false;
        }
    }
    return zip_close(zip) == 0;
}

inline const QByteArray kDocxHead =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
    "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>";
inline const QByteArray kDocxTail = "</w:body></w:document>";

// One Word paragraph holding the text in one run.
inline QByteArray DocxParagraph(const QByteArray& text)
{
    return "<w:p><w:r><w:t xml:space=\"preserve\">" + text + "</w:t></w:r></w:p>";
}

// A Word document whose body is `head`, `body` repeated `times` times, then `tail`.
inline bool WriteDocx(const QString& path, const QByteArray& head, const QByteArray& body = {}, qint64 times = 0,
                      const QByteArray& tail = {})
{
    return WriteZip(path, {{"word/document.xml", kDocxHead + head, body, times, tail + kDocxTail}});
}

inline const QByteArray kOdtHead =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
    "<office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
    "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\"><office:body><office:text>";
inline const QByteArray kOdtTail = "</office:text></office:body></office:document-content>";

// An OpenDocument text whose body is `head`, `body` repeated `times` times, then `tail`.
inline bool WriteOdt(const QString& path, const QByteArray& head, const QByteArray& body = {}, qint64 times = 0,
                     const QByteArray& tail = {})
{
    return WriteZip(path, {{"mimetype", "application/vnd.oasis.opendocument.text"},
                           {"content.xml", kOdtHead + head, body, times, tail + kOdtTail}});
}

// Appends `value` as `bytes` little-endian bytes.
inline void PutLittleEndian(QByteArray& out, uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i) out.append(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// Appends a package's ZIP64 end of central directory, its locator and the end of central directory
// pointing to it, for a directory of `entries` entries and `directorySize` bytes at `directoryAt`;
// `end64At` is where the appended records start in the file.
inline void AppendZip64End(QByteArray& out, uint64_t entries, uint64_t directoryAt, uint64_t directorySize,
                           uint64_t end64At)
{
    const auto put = [&out](uint64_t value, int bytes) { PutLittleEndian(out, value, bytes); };
    put(0x06064b50, 4);  // ZIP64 end of central directory
    put(44, 8);
    put(45, 2);
    put(45, 2);
    put(0, 8);  // this disk, the directory's disk
    put(entries, 8);
    put(entries, 8);
    put(directorySize, 8);
    put(directoryAt, 8);
    put(0x07064b50, 4);  // its locator
    put(0, 4);
    put(end64At, 8);
    put(1, 4);
    put(0x06054b50, 4);  // end of central directory, pointing to the ZIP64 one
    put(0, 4);
    put(0xFFFF, 2);
    put(0xFFFF, 2);
    put(0xFFFFFFFF, 4);
    put(0xFFFFFFFF, 4);
    put(0, 2);
}

}  // namespace testutil
