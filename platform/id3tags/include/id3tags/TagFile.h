// The one way ID3 tags are read: id3lib over a guarded view of the file, and the texts of frames.
#pragma once

#include <QByteArray>
#include <QString>
#include <id3/reader.h>
#include <id3/tag.h>

#include "support/Fd.h"

namespace id3tags {

// Leading ID3v2 tags passed over to reach the audio (only the first one is read); a file with
// more shows no audio header either.
inline constexpr int kMaxLeadingTags = 16;
// Of the file after its leading tags, id3lib sees the first kLeadWindow bytes (the MPEG header and
// any padding before it lie there) and the last kTailWindow bytes (the tags appended to the file);
// everything in between reads as 0xFF bytes, which no tag or header parser accepts. So the chain of
// appended tags id3lib follows back from the end is bounded: at most 1024 ID3v1 tags in a larger
// file, 3072 in any.
inline constexpr qint64 kLeadWindow = 256 * 1024;
inline constexpr qint64 kTailWindow = 128 * 1024;

// The file as id3lib reads it: its first ID3v2 tag rewritten in the plain form (Rewriter.h), then
// the file's bytes after its leading tags, with the limits above; further tags at the start are
// left out, so their frames never mix with the first tag's. The view has the file's length apart
// from the tags, so positions and sizes derived from it (the playing time) stay right.
class FileView final : public ID3_Reader {
public:
    // Opens a regular file without blocking (a pipe, device or folder fails) for reading. False also
    // for a file too large for id3lib's 32-bit positions.
    bool Open(const QString& path);
    // A whole file held in memory.
    bool OpenBytes(const QByteArray& bytes);

    // The rewritten first tag that begins the view ("" without one).
    const QByteArray& plainTags() const { return m_head; }
    // Number of leading tags passed over, and whether more followed them (they are not shown).
    int leadingTags() const { return m_tags; }
    bool moreTagsHidden() const { return m_hidden >= 0; }

    void close() override {}
    pos_type getEnd() override { return m_end; }
    pos_type getCur() override { return m_cur; }
    pos_type setCur(pos_type pos) override { return m_cur = pos < m_end ? pos : m_end; }
    int_type peekChar() override;
    using ID3_Reader::readChars;
    size_type readChars(char_type buf[], size_type len) override;

private:
    bool Build();
    qint64 ReadSource(qint64 offset, char* buf, qint64 len);
    size_type Read(pos_type pos, char_type* buf, size_type len);

    support::UniqueFd m_fd;
    QByteArray m_bytes;  // the file, when it is held in memory
    bool m_inMemory = false;
    qint64 m_size = 0;

    QByteArray m_head;
    int m_tags = 0;
    qint64 m_rest = 0;       // file offset after the leading tags
    qint64 m_hidden = -1;    // file offset of the first tag past the limit: shown as 0xFF
    qint64 m_leadEnd = 0;    // file bytes before this offset are shown as stored,
    qint64 m_tailStart = 0;  // and from this one on; those in between read as 0xFF
    pos_type m_end = 0;
    pos_type m_cur = 0;
    QByteArray m_window;
    qint64 m_windowStart = 0;
};

// Links `tag` to the view from its start for the given kinds of tag (id3lib's ID3TT_ flags) and
// returns id3lib's number (the size of the leading ID3v2 tags); 0 also when id3lib fails.
size_t Link(ID3_Tag& tag, FileView& view, flags_t kinds);

// The text of a frame: the text of its last field in id3lib's order ("" without a frame). A text
// field gives its text; another integer field its value; another text-string field its text;
// anything else (data) "". ISO-8859-1 is read as Windows-1252, UTF-16 up to its first NUL.
QString FrameText(const ID3_Frame* frame);

// The text frames of ID3v2.4 that id3lib's frame table lacks (TDRC, TSOP, TIPL, ...): id3lib keeps
// them as unknown data, so Find never gives them. Their four-character identifier, or nullptr for
// any other frame.
const char* UnlistedTextFrameId(ID3_FrameID frame);
// The text of the first frame `id` of the ID3v2.3 tag that begins `plainTags` (FileView::plainTags,
// where the frames are stored plainly), decoded as FrameText decodes a text field: its first text,
// in any of the four encodings; "" without such a frame.
QString PlainTextFrameText(const QByteArray& plainTags, const char* id);

// The ID3v1 genre list with the Winamp extensions, numbers 0 to 147; "" for any other number.
inline constexpr int kGenreCount = 148;
QString GenreName(int number);
// The genre a content-type text names: leading "(" and then ")" are skipped and the number read as
// the C runtime's strtol does, so "(17)", "17" and "(17)Rock" give "Rock". A number outside the
// table gives ""; a text that does not begin with a number is returned as it stands.
QString GenreOfContentType(const QString& content);

}  // namespace id3tags
