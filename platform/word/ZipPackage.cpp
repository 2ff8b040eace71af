#include "word/ZipPackage.h"

#include <QFile>

#include <zip.h>

namespace word {

ZipArchive::ZipArchive(const QString& path)
{
    int error = 0;
    m_zip = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error);
}

ZipArchive::~ZipArchive()
{
    if (m_zip) zip_discard(m_zip);
}

bool ZipArchive::contains(const char* name) const { return m_zip && zip_name_locate(m_zip, name, 0) >= 0; }

bool ZipArchive::read(const char* name, const std::function<void(const QByteArray&)>& sink) const
{
    if (!m_zip) return false;
    zip_file_t* file = zip_fopen(m_zip, name, 0);
    if (!file) return false;
    QByteArray buffer(64 * 1024, Qt::Uninitialized);
    bool ok = true;
    for (;;) {
        const zip_int64_t got = zip_fread(file, buffer.data(), static_cast<zip_uint64_t>(buffer.size()));
        if (got < 0) {
            ok = false;
            break;
        }
        if (got == 0) break;
        sink(QByteArray(buffer.constData(), static_cast<qsizetype>(got)));
    }
    zip_fclose(file);
    return ok;
}

QByteArray ZipArchive::readAll(const char* name, qsizetype limit) const
{
    QByteArray data;
    bool tooBig = false;
    const bool ok = read(name, [&](const QByteArray& piece) {
        if (data.size() + piece.size() > limit) tooBig = true;
        else data += piece;
    });
    return ok && !tooBig ? data : QByteArray();
}

}  // namespace word
