#include "word/ZipPackage.h"

#include "support/FileIo.h"
#include "support/Paths.h"

#include <zip.h>
#include <zlib.h>

#include <cerrno>
#include <new>
#include <string_view>
#include <unistd.h>

namespace word {

namespace {

constexpr qint64 kPieceBytes = 64 * 1024;

// A package that cannot be read for want of memory fails the file as any allocation does:
// std::bad_alloc. libzip tells it by ZIP_ER_MEMORY, or zlib's Z_MEM_ERROR, but may also report an
// allocation failed while reading the directory as a damaged archive, so a failed call that left
// errno at ENOMEM (cleared before the call) counts as well.
void ThrowIfOutOfMemory(const zip_error_t* error)
{
    const int code = zip_error_code_zip(error);
    if (code == ZIP_ER_MEMORY || (code == ZIP_ER_ZLIB && zip_error_code_system(error) == Z_MEM_ERROR) ||
        (zip_error_system_type(error) == ZIP_ET_SYS && zip_error_code_system(error) == ENOMEM) || errno == ENOMEM)
        throw std::bad_alloc();
}

}  // namespace

std::string PathBytes(const QString& path)
{
    return support::WideToBytes(
        std::u16string_view(reinterpret_cast<const char16_t*>(path.utf16()), static_cast<size_t>(path.size())));
}

namespace {

// The descriptor of the file at `path`, opened through support::OpenForRead, or -1.
int OpenedForRead(const QString& path)
{
    support::UniqueFd fd;
    support::OpenForRead(PathBytes(path), fd);
    return fd.release();
}

}  // namespace

ZipArchive::ZipArchive(const QString& path) : ZipArchive(OpenedForRead(path)) {}

ZipArchive::ZipArchive(int fd)
{
    if (fd < 0) return;
    int error = 0;
    errno = 0;
    m_zip = zip_fdopen(fd, 0, &error);
    // On success the archive owns the descriptor; on failure it is still ours.
    if (!m_zip) {
        const bool outOfMemory = error == ZIP_ER_MEMORY || errno == ENOMEM;
        ::close(fd);
        if (outOfMemory) throw std::bad_alloc();
    }
}

ZipArchive::~ZipArchive()
{
    if (m_zip) zip_discard(m_zip);
}

bool ZipArchive::contains(const char* name) const
{
    if (!m_zip) return false;
    errno = 0;
    if (zip_name_locate(m_zip, name, 0) >= 0) return true;
    ThrowIfOutOfMemory(zip_get_error(m_zip));
    return false;
}

QByteArray ZipArchive::readAll(const char* name, qsizetype limit) const
{
    ZipEntry entry(*this, name, limit);
    QByteArray data;
    QByteArray piece;
    for (;;) {
        switch (entry.next(piece)) {
        case ZipEntry::Status::Piece: data += piece; break;
        case ZipEntry::Status::End: return data;
        case ZipEntry::Status::TooLarge:
        case ZipEntry::Status::Failed: return QByteArray();
        }
    }
}

ZipEntry::ZipEntry(const ZipArchive& zip, const char* name, qint64 limit) : m_left(limit)
{
    if (!zip.m_zip) return;
    errno = 0;
    m_file = zip_fopen(zip.m_zip, name, 0);
    if (!m_file) ThrowIfOutOfMemory(zip_get_error(zip.m_zip));
}

ZipEntry::~ZipEntry()
{
    if (m_file) zip_fclose(m_file);
}

ZipEntry::Status ZipEntry::next(QByteArray& piece)
{
    piece.clear();
    if (!m_file) return Status::Failed;
    if (m_left <= 0) {
        // At the limit: one more byte tells a larger entry from one that ends exactly here.
        if (!m_probed) {
            char byte = 0;
            errno = 0;
            const zip_int64_t got = zip_fread(m_file, &byte, 1);
            if (got < 0) {
                ThrowIfOutOfMemory(zip_file_get_error(m_file));
                return Status::Failed;
            }
            m_probed = true;
            if (got > 0) m_left = -1;
        }
        return m_left < 0 ? Status::TooLarge : Status::End;
    }
    piece.resize(static_cast<qsizetype>(qMin(kPieceBytes, m_left)));
    errno = 0;
    const zip_int64_t got = zip_fread(m_file, piece.data(), static_cast<zip_uint64_t>(piece.size()));
    if (got < 0) {
        ThrowIfOutOfMemory(zip_file_get_error(m_file));
        piece.clear();
        return Status::Failed;
    }
    if (got == 0) {
        piece.clear();
        m_left = 0;
        m_probed = true;
        return Status::End;
    }
    piece.truncate(static_cast<qsizetype>(got));
    m_left -= got;
    return Status::Piece;
}

XmlEntryReader::XmlEntryReader(const ZipArchive& zip, const char* name, qint64 limit) : m_entry(zip, name, limit) {}

XmlEntryReader::Status XmlEntryReader::readNext()
{
    for (;;) {
        if (m_xml.tokenType() == QXmlStreamReader::EndDocument) return Status::Complete;
        m_xml.readNext();
        if (!m_xml.hasError()) {
            // Declared entities could expand a few bytes into gigabytes of text within one token.
            if (m_xml.tokenType() == QXmlStreamReader::DTD &&
                (!m_xml.entityDeclarations().isEmpty() || m_xml.text().contains(u"<!ENTITY")))
                return Status::Malformed;
            return Status::Token;
        }
        if (m_xml.error() != QXmlStreamReader::PrematureEndOfDocumentError || !m_input) return Status::Malformed;
        QByteArray piece;
        switch (m_entry.next(piece)) {
        case ZipEntry::Status::Piece: m_xml.addData(piece); break;
        case ZipEntry::Status::End: m_input = false; break;
        case ZipEntry::Status::TooLarge: return Status::TooLarge;
        case ZipEntry::Status::Failed: return Status::Failed;
        }
    }
}

bool ParseXmlEntry(const ZipArchive& zip, const char* name, const std::function<void(QXmlStreamReader&)>& handler,
                   qint64 limit)
{
    XmlEntryReader reader(zip, name, limit);
    for (;;) {
        switch (reader.readNext()) {
        case XmlEntryReader::Status::Token: handler(reader.xml()); break;
        case XmlEntryReader::Status::Complete: return true;
        default: return false;
        }
    }
}

bool XmlPrologReadable(const ZipArchive& zip, const char* name)
{
    XmlEntryReader reader(zip, name);
    for (;;) {
        switch (reader.readNext()) {
        case XmlEntryReader::Status::Token:
            if (reader.xml().isStartElement()) return true;
            break;
        case XmlEntryReader::Status::Complete: return true;
        default: return false;
        }
    }
}

}  // namespace word
