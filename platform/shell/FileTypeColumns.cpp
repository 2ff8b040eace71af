/*
 * Looks inside a file for column texts that its status cannot give: the tags and stream header of
 * an MP3, and the title of a zipped office document. The two readers share no state and each opens
 * the path itself. ReadAudioDetails has id3lib parse a FileView and turns frames and header into
 * display texts, while ReadDocumentTitle picks a properties part and gathers the title token by
 * token.
 */
#include "shell/FileTypeColumns.h"

#include "id3tags/TagFile.h"
#include "word/ZipPackage.h"

namespace shell {

namespace {

constexpr QStringView kDublinCoreNs = u"http://purl.org/dc/elements/1.1/";

QString FrameText(const ID3_Tag& tag, ID3_FrameID id) { return id3tags::FrameText(tag.Find(id)).trimmed(); }

}  // namespace

bool ReadAudioDetails(const QString& path, AudioDetails& details)
{
    details = AudioDetails();
    try {
        id3tags::FileView view;
        if (!view.Open(path)) return false;
        ID3_Tag tag;
        id3tags::Link(tag, view, static_cast<flags_t>(ID3TT_ALL));
        details.title = FrameText(tag, ID3FID_TITLE);
        details.artist = FrameText(tag, ID3FID_LEADARTIST);
        details.album = FrameText(tag, ID3FID_ALBUM);
        details.year = FrameText(tag, ID3FID_YEAR);
        if (details.year.isEmpty()) details.year = FrameText(tag, ID3FID_RECORDINGTIME).left(4);
        const QString content = FrameText(tag, ID3FID_CONTENTTYPE);
        if (!content.isEmpty()) details.genre = id3tags::GenreOfContentType(content);
        // The number may be stored with a total: "3/12" gives "3", and a text without a slash is
        // kept whole.
        details.track = FrameText(tag, ID3FID_TRACKNUM).section(u'/', 0, 0);
        bool any = tag.NumFrames() > 0;
        if (const Mp3_Headerinfo* header = tag.GetMp3HeaderInfo()) {
            const int seconds = static_cast<int>(header->time);
            // 3725 seconds give "01:02:05"; zero leaves the length empty.
            if (seconds > 0)
                details.length = u"%1:%2:%3"_qs.arg(seconds / 3600, 2, 10, QChar(u'0'))
                                     .arg(seconds / 60 % 60, 2, 10, QChar(u'0'))
                                     .arg(seconds % 60, 2, 10, QChar(u'0'));
            // A variable-rate figure wins when there is one. Bits become kilobits below, so 128000
            // gives "128kbps".
            const int bitRate =
                header->vbr_bitrate > 0 ? static_cast<int>(header->vbr_bitrate) : static_cast<int>(header->bitrate);
            if (bitRate > 0) details.bitRate = u"%1kbps"_qs.arg(bitRate / 1000);
            any = true;
        }
        return any;
    } catch (...) {
        // An exception can come after some fields are set, so the half-filled details are cleared.
        details = AudioDetails();
        return false;
    }
}

QString ReadDocumentTitle(const QString& path)
{
    // Property parts are small; a larger one is not inflated further.
    constexpr qint64 kMaxPropertiesBytes = 4 * 1024 * 1024;
    word::ZipArchive zip(path);
    if (!zip.isOpen()) return QString();
    const char* entry = zip.contains("docProps/core.xml") ? "docProps/core.xml"
                        : zip.contains("meta.xml")        ? "meta.xml"
                                                          : nullptr;
    if (!entry) return QString();
    QString title;
    bool inTitle = false;
    bool done = false;
    // Matching by namespace makes the file's choice of prefix irrelevant. Text can arrive in
    // several tokens and is joined; once the first title closes, the rest is ignored.
    auto handler = [&](QXmlStreamReader& xml) {
        if (done) return;
        const bool isTitle = xml.namespaceUri() == kDublinCoreNs && xml.name() == u"title";
        if (xml.isStartElement() && isTitle)
            inTitle = true;
        else if (xml.isEndElement() && isTitle)
            done = true;
        else if (xml.isCharacters() && inTitle)
            title += xml.text();
    };
    // A title already gathered is dropped when the parse reports failure.
    if (!word::ParseXmlEntry(zip, entry, handler, kMaxPropertiesBytes)) return QString();
    return title.trimmed();
}

}  // namespace shell
