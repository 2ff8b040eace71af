// Reading entries of ZIP packages (Word and OpenDocument files).
#pragma once

#include <QByteArray>
#include <QString>
#include <QXmlStreamReader>

#include <functional>
#include <string>

struct zip;
struct zip_file;

namespace word {

// Most inflated bytes read from one entry of a package; the rest of a larger entry is never inflated.
inline constexpr qint64 kMaxEntryBytes = 64 * 1024 * 1024;

// The bytes of a file name as the system sees them (a QString carries non-UTF-8 bytes as
// U+DC80..U+DCFF).
std::string PathBytes(const QString& path);

class ZipArchive {
public:
    // Opens only a regular file, without blocking on a pipe or a device.
    explicit ZipArchive(const QString& path);
    // Takes over an open descriptor of a regular file; it is closed with the archive, or at once
    // when it holds no archive.
    explicit ZipArchive(int fd);
    ~ZipArchive();
    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;

    bool isOpen() const { return m_zip != nullptr; }
    bool contains(const char* name) const;

    // A whole entry of at most `limit` bytes; "" when it is missing, unreadable or larger.
    QByteArray readAll(const char* name, qsizetype limit) const;

private:
    friend class ZipEntry;
    struct zip* m_zip = nullptr;
};

// One entry, inflated piece by piece on request and never past its limit.
class ZipEntry {
public:
    enum class Status { Piece, End, TooLarge, Failed };

    ZipEntry(const ZipArchive& zip, const char* name, qint64 limit = kMaxEntryBytes);
    ~ZipEntry();
    ZipEntry(const ZipEntry&) = delete;
    ZipEntry& operator=(const ZipEntry&) = delete;

    bool isOpen() const { return m_file != nullptr; }
    // The next piece of at most 64 KiB in `piece` (Status::Piece); End after the last byte,
    // TooLarge when the entry goes on past the limit, Failed when it cannot be read.
    Status next(QByteArray& piece);

private:
    struct zip_file* m_file = nullptr;
    qint64 m_left = 0;
    bool m_probed = false;
};

// An XML entry parsed while it is being inflated.
class XmlEntryReader {
public:
    enum class Status { Token, Complete, Malformed, TooLarge, Failed };

    XmlEntryReader(const ZipArchive& zip, const char* name, qint64 limit = kMaxEntryBytes);

    // Advances to the next token (Status::Token, then `xml()` describes it). Complete after the
    // end of the document (anything after it is not read), Malformed when the XML is broken, ends
    // early or declares entities, TooLarge when the entry runs past the limit, Failed when it
    // cannot be read.
    Status readNext();
    QXmlStreamReader& xml() { return m_xml; }

private:
    ZipEntry m_entry;
    QXmlStreamReader m_xml;
    bool m_input = true;  // the entry may have more bytes
};

// Parses a whole XML entry of at most `limit` inflated bytes; `handler` sees every token. False
// when the entry is missing, unreadable, malformed or larger.
bool ParseXmlEntry(const ZipArchive& zip, const char* name, const std::function<void(QXmlStreamReader&)>& handler,
                   qint64 limit = kMaxEntryBytes);
// Whether an XML entry reads well up to its root element.
bool XmlPrologReadable(const ZipArchive& zip, const char* name);

}  // namespace word
