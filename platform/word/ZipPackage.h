// Reading entries of ZIP packages (Word and OpenDocument files).
#pragma once

#include <QByteArray>
#include <QString>
#include <QXmlStreamReader>

#include <functional>

struct zip;

namespace word {

class ZipArchive {
public:
    explicit ZipArchive(const QString& path);
    ~ZipArchive();
    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;

    bool isOpen() const { return m_zip != nullptr; }
    bool contains(const char* name) const;

    // Streams one entry to `sink` in pieces; false when the entry is missing or cannot be read.
    bool read(const char* name, const std::function<void(const QByteArray&)>& sink) const;
    // A whole entry of at most `limit` bytes; "" when it is missing, unreadable or larger.
    QByteArray readAll(const char* name, qsizetype limit) const;

private:
    struct zip* m_zip = nullptr;
};

// Parses an XML entry of a package while it is being inflated; `handler` sees every token.
template <class Handler>
bool ParseXmlEntry(const ZipArchive& zip, const char* name, Handler& handler)
{
    QXmlStreamReader xml;
    bool failed = false;
    auto drain = [&] {
        while (!failed && !xml.atEnd()) {
            xml.readNext();
            if (xml.hasError()) {
                if (xml.error() != QXmlStreamReader::PrematureEndOfDocumentError) failed = true;
                return;
            }
            handler(xml);
        }
    };
    if (!zip.read(name, [&](const QByteArray& piece) {
            xml.addData(piece);
            drain();
        }))
        return false;
    drain();
    return !failed && !xml.hasError();
}

}  // namespace word
