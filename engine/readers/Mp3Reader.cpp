#include "engine/Mp3Reader.h"

#include "id3tags/TagFile.h"

#include <id3/tag.h>
#include <new>

namespace {

constexpr flags_t kAllTags = 0xFFFF;
static_assert(kId3v1GenreCount == id3tags::kGenreCount);

// The MPEG header of the file: calls `read` with it, or gives "" when there is none.
template <class Read>
QString ReadHeader(const QString& path, Read read)
{
    try {
        id3tags::FileView view;
        if (!view.Open(path)) return QString();
        ID3_Tag tag;
        // Link's number is the size of a leading ID3v2 tag; an untagged file still has its header.
        id3tags::Link(tag, view, kAllTags);
        const Mp3_Headerinfo* info = tag.GetMp3HeaderInfo();
        return info ? read(*info) : QString();
    } catch (const std::bad_alloc&) {
        throw;  // no memory fails the file; it is no empty value
    } catch (...) {
        return QString();
    }
}

}  // namespace

QString GetId3FrameText(QString path, ID3_FrameID frame)
{
    try {
        id3tags::FileView view;
        if (!view.Open(path)) return QString();
        ID3_Tag tag;
        tag.Clear();
        if (id3tags::Link(tag, view, ID3TT_ID3V2) != 0) {
            // A frame id3lib does not know is read from the rewritten tag itself.
            if (const char* id = id3tags::UnlistedTextFrameId(frame))
                return id3tags::PlainTextFrameText(view.plainTags(), id);
            return id3tags::FrameText(tag.Find(frame));
        }
        // Without an ID3v2 tag, any other tag: Link's number counts only a leading ID3v2 tag, so a
        // file with an ID3v1 tag alone is found through its frames.
        tag.Clear();
        id3tags::Link(tag, view, kAllTags);
        return id3tags::FrameText(tag.Find(frame));
    } catch (const std::bad_alloc&) {
        throw;  // no memory fails the file; it is no empty value
    } catch (...) {
        return QString();
    }
}

QString GetMp3BitRate(const QString& path)
{
    return ReadHeader(path, [](const Mp3_Headerinfo& info) {
        const int kb =
            info.vbr_bitrate > 0 ? static_cast<int>(info.vbr_bitrate >> 10) : static_cast<int>(info.bitrate) / 1024;
        return QString::number(kb) + u"kb"_qs;
    });
}

QString GetMp3Frequency(const QString& path)
{
    return ReadHeader(
        path, [](const Mp3_Headerinfo& info) { return QString::number(static_cast<int>(info.frequency)) + u"hz"_qs; });
}

QString GetMp3Genre(const QString& path)
{
    try {
        const QString content = GetId3FrameText(path, ID3FID_CONTENTTYPE);
        return content.isEmpty() ? QString() : id3tags::GenreOfContentType(content);
    } catch (const std::bad_alloc&) {
        throw;  // no memory fails the file; it is no empty value
    } catch (...) {
        return QString();
    }
}

QString GetId3v1GenreName(int number) { return id3tags::GenreName(number); }
