#include "shell/FileTypeColumns.h"

#include "word/ZipPackage.h"

#include <QFile>
#include <QFileInfo>
#include <id3/tag.h>

#include <memory>
#include <new>

namespace shell {

namespace {

constexpr QStringView kDublinCoreNs = u"http://purl.org/dc/elements/1.1/";

// id3lib's iterators have no virtual destructor; their implementations hold only container
// iterators, so releasing the memory is enough.
struct IteratorRelease {
    void operator()(ID3_Frame::ConstIterator* it) const { ::operator delete(static_cast<void*>(it)); }
};

QString FieldText(const ID3_Field& field)
{
    switch (field.GetEncoding()) {
    case ID3TE_UTF16:
    case ID3TE_UTF16BE: {
        // id3lib holds UTF-16 text big-endian whatever the file's byte order.
        const auto* bytes = reinterpret_cast<const unsigned char*>(field.GetRawUnicodeText());
        if (!bytes) return QString();
        QString text;
        for (size_t i = 0; 2 * i + 1 < field.Size(); ++i) {
            const char16_t unit = static_cast<char16_t>(bytes[2 * i] << 8 | bytes[2 * i + 1]);
            if (unit == 0) break;
            text.append(QChar(unit));
        }
        return text;
    }
    case ID3TE_UTF8: {
        const char* raw = field.GetRawText();
        return raw ? QString::fromUtf8(raw) : QString();
    }
    case ID3TE_ISO8859_1: {
        const char* raw = field.GetRawText();
        return raw ? QString::fromLatin1(raw) : QString();
    }
    default:
        return QString();
    }
}

// The text field of the first frame with the id.
QString FrameText(const ID3_Tag& tag, ID3_FrameID id)
{
    const ID3_Frame* frame = tag.Find(id);
    if (!frame) return QString();
    const std::unique_ptr<ID3_Frame::ConstIterator, IteratorRelease> it(frame->CreateIterator());
    if (!it) return QString();
    while (const ID3_Field* field = it->GetNext())
        if (field->GetID() == ID3FN_TEXT) return FieldText(*field).trimmed();
    return QString();
}

// "(17)", "17" and "(17)Rock" name an ID3v1 genre; any other text stands as it is.
QString GenreName(const QString& text)
{
    QString digits = text;
    if (digits.startsWith(u'(')) digits = digits.mid(1, digits.indexOf(u')') - 1);
    bool number = false;
    const int index = digits.toInt(&number);
    if (!number) return text;
    const char* name = ID3_V1GENRE2DESCRIPTION(index);
    return name ? QString::fromLatin1(name) : QString();
}

}  // namespace

bool ReadAudioDetails(const QString& path, AudioDetails& details)
{
    details = AudioDetails();
    // Only regular files go to id3lib: a pipe or a device would never end.
    if (!QFileInfo(path).isFile()) return false;
    ID3_Tag tag;
    tag.Link(QFile::encodeName(path).constData(), static_cast<flags_t>(ID3TT_ALL));
    details.title = FrameText(tag, ID3FID_TITLE);
    details.artist = FrameText(tag, ID3FID_LEADARTIST);
    details.album = FrameText(tag, ID3FID_ALBUM);
    details.year = FrameText(tag, ID3FID_YEAR);
    if (details.year.isEmpty()) details.year = FrameText(tag, ID3FID_RECORDINGTIME).left(4);
    details.genre = GenreName(FrameText(tag, ID3FID_CONTENTTYPE));
    details.track = FrameText(tag, ID3FID_TRACKNUM).section(u'/', 0, 0);
    bool any = tag.NumFrames() > 0;
    if (const Mp3_Headerinfo* header = tag.GetMp3HeaderInfo()) {
        const int seconds = static_cast<int>(header->time);
        if (seconds > 0)
            details.length = u"%1:%2:%3"_qs.arg(seconds / 3600, 2, 10, QChar(u'0'))
                                 .arg(seconds / 60 % 60, 2, 10, QChar(u'0'))
                                 .arg(seconds % 60, 2, 10, QChar(u'0'));
        const int bitRate = header->vbr_bitrate > 0 ? static_cast<int>(header->vbr_bitrate) : static_cast<int>(header->bitrate);
        if (bitRate > 0) details.bitRate = u"%1kbps"_qs.arg(bitRate / 1000);
        any = true;
    }
    return any;
}

QString ReadDocumentTitle(const QString& path)
{
    // Property parts are small; a larger one is not inflated further.
    constexpr qint64 kMaxPropertiesBytes = 4 * 1024 * 1024;
    word::ZipArchive zip(path);
    if (!zip.isOpen()) return QString();
    const char* entry = zip.contains("docProps/core.xml") ? "docProps/core.xml" : zip.contains("meta.xml") ? "meta.xml" : nullptr;
    if (!entry) return QString();
    QString title;
    bool inTitle = false;
    bool done = false;
    auto handler = [&](QXmlStreamReader& xml) {
        if (done) return;
        const bool isTitle = xml.namespaceUri() == kDublinCoreNs && xml.name() == u"title";
        if (xml.isStartElement() && isTitle) inTitle = true;
        else if (xml.isEndElement() && isTitle) done = true;
        else if (xml.isCharacters() && inTitle) title += xml.text();
    };
    if (!word::ParseXmlEntry(zip, entry, handler, kMaxPropertiesBytes)) return QString();
    return title.trimmed();
}

}  // namespace shell
