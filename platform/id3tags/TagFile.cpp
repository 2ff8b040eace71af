/*
 * Presents a file or a byte array to id3lib as a stream whose first leading ID3v2 tag is already
 * rewritten into plain form, and turns parsed frames into QString text. Open and OpenBytes set the
 * source and run Build, which puts the rewritten tag in m_head and fixes the layout. Link then
 * rewinds the view and id3lib pulls bytes through it, each served by Read from m_head, from a
 * cached window of the source or as filler. FrameText reads the frames id3lib has parsed, whereas
 * PlainTextFrameText searches the bytes of a rewritten tag itself.
 */
#include "id3tags/TagFile.h"

#include "id3tags/Rewriter.h"
#include "support/FileIo.h"
#include "support/Paths.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace id3tags {

namespace {

constexpr qint64 kWindowSize = 64 * 1024;
// Stands in for source bytes that are not shown. A tag header starts with 'I', so filler cannot be
// taken for the start of one.
constexpr char kFiller = '\xFF';

// The index is the genre number GenreName looks up, so the order must stay as it is: 0 is Blues,
// 17 is Rock, and the extensions start at 80.
constexpr const char16_t* kGenres[kGenreCount] = {
    u"Blues",
    u"Classic Rock",
    u"Country",
    u"Dance",
    u"Disco",
    u"Funk",
    u"Grunge",
    u"Hip-Hop",
    u"Jazz",
    u"Metal",
    u"New Age",
    u"Oldies",
    u"Other",
    u"Pop",
    u"R&B",
    u"Rap",
    u"Reggae",
    u"Rock",
    u"Techno",
    u"Industrial",
    u"Alternative",
    u"Ska",
    u"Death Metal",
    u"Pranks",
    u"Soundtrack",
    u"Euro-Techno",
    u"Ambient",
    u"Trip-Hop",
    u"Vocal",
    u"Jazz+Funk",
    u"Fusion",
    u"Trance",
    u"Classical",
    u"Instrumental",
    u"Acid",
    u"House",
    u"Game",
    u"Sound Clip",
    u"Gospel",
    u"Noise",
    u"AlternRock",
    u"Bass",
    u"Soul",
    u"Punk",
    u"Space",
    u"Meditative",
    u"Instrumental Pop",
    u"Instrumental Rock",
    u"Ethnic",
    u"Gothic",
    u"Darkwave",
    u"Techno-Industrial",
    u"Electronic",
    u"Pop-Folk",
    u"Eurodance",
    u"Dream",
    u"Southern Rock",
    u"Comedy",
    u"Cult",
    u"Gangsta",
    u"Top 40",
    u"Christian Rap",
    u"Pop/Funk",
    u"Jungle",
    u"Native American",
    u"Cabaret",
    u"New Wave",
    u"Psychadelic",
    u"Rave",
    u"Showtunes",
    u"Trailer",
    u"Lo-Fi",
    u"Tribal",
    u"Acid Punk",
    u"Acid Jazz",
    u"Polka",
    u"Retro",
    u"Musical",
    u"Rock & Roll",
    u"Hard Rock",
    // Winamp extensions
    u"Folk",
    u"Folk-Rock",
    u"National Folk",
    u"Swing",
    u"Fast Fusion",
    u"Bebob",
    u"Latin",
    u"Revival",
    u"Celtic",
    u"Bluegrass",
    u"Avantgarde",
    u"Gothic Rock",
    u"Progressive Rock",
    u"Psychedelic Rock",
    u"Symphonic Rock",
    u"Slow Rock",
    u"Big Band",
    u"Chorus",
    u"Easy Listening",
    u"Acoustic",
    u"Humour",
    u"Speech",
    u"Chanson",
    u"Opera",
    u"Chamber Music",
    u"Sonata",
    u"Symphony",
    u"Booty Bass",
    u"Primus",
    u"Porn Groove",
    u"Satire",
    u"Slow Jam",
    u"Club",
    u"Tango",
    u"Samba",
    u"Folklore",
    u"Ballad",
    u"Power Ballad",
    u"Rhythmic Soul",
    u"Freestyle",
    u"Duet",
    u"Punk Rock",
    u"Drum Solo",
    u"A capella",
    u"Euro-House",
    u"Dance Hall",
    u"Goa",
    u"Drum & Bass",
    u"Club-House",
    u"Hardcore",
    u"Terror",
    u"Indie",
    u"Britpop",
    u"Negerpunk",
    u"Polsk Punk",
    u"Beat",
    u"Christian Gangsta Rap",
    u"Heavy Metal",
    u"Black Metal",
    u"Crossover",
    u"Contemporary Christian",
    u"Christian Rock ",
    u"Merengue",
    u"Salsa",
    u"Trash Metal",
    u"Anime",
    u"JPop",
    u"Synthpop",
};

// Windows-1252 at 0x80..0x9F; 0 where the code page leaves a byte unassigned (it stays the C1 control).
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

// Needs a non-null text and stops at its NUL. 0x80 becomes U+20AC through the table, 0x81 has no
// entry and stays U+0081, and 0xE9 lies outside the table and stays U+00E9.
QString FromCp1252(const char* text)
{
    QString out;
    for (const unsigned char* b = reinterpret_cast<const unsigned char*>(text); *b; ++b)
        out.append(QChar(*b >= 0x80 && *b < 0xA0 && kCp1252High[*b - 0x80] ? kCp1252High[*b - 0x80] : char16_t(*b)));
    return out;
}

// ISO-8859-1 text up to its NUL, read as Windows-1252. An empty UTF-16 text labelled as Latin-1,
// its byte-order mark alone ("\xFE\xFF" or "\xFF\xFE"), is empty.
QString FromLatin1Field(const char* raw)
{
    // The whole text must equal the mark; one that merely starts with these two bytes is decoded
    // like any other.
    if (std::strcmp(raw, "\xFE\xFF") == 0 || std::strcmp(raw, "\xFF\xFE") == 0) return QString();
    return FromCp1252(raw);
}

// id3lib's iterator interfaces have no virtual destructor; their implementations hold only
// container iterators, so the memory is released without running (or sizing) a destructor.
struct IteratorRelease {
    void operator()(ID3_Frame::ConstIterator* it) const { ::operator delete(static_cast<void*>(it)); }
};

// A byte-order mark is no text: one left at the start of a decoded text (a second mark after the
// one that gave the order, or a mark in a UTF-8 text) is dropped.
QString WithoutByteOrderMarks(QString text)
{
    // 0xFFFE is the mark read in the wrong byte order. Marks in a row all go, so FEFF FFFE 0041
    // leaves "A".
    qsizetype marks = 0;
    while (marks < text.size() && (text[marks] == QChar(0xFEFF) || text[marks] == QChar(0xFFFE))) ++marks;
    return marks == 0 ? text : text.mid(marks);
}

// Goes by the encoding set on the field. A field without data or with another encoding gives an
// empty text.
QString DecodeText(const ID3_Field& field)
{
    switch (field.GetEncoding()) {
    case ID3TE_UTF16:
    case ID3TE_UTF16BE: {
        // id3lib keeps UTF-16 text big-endian, whatever the byte order in the file.
        const auto* bytes = reinterpret_cast<const unsigned char*>(field.GetRawUnicodeText());
        if (!bytes) return QString();
        // Size() counts bytes here, so an odd last byte is left out.
        const size_t units = field.Size() / 2;
        QString text;
        text.reserve(static_cast<qsizetype>(units));
        for (size_t i = 0; i < units; ++i) {
            const char16_t unit = static_cast<char16_t>(bytes[2 * i] << 8 | bytes[2 * i + 1]);
            if (unit == 0) break;  // a file name never holds NUL: the text ends at the first one
            text.append(QChar(unit));
        }
        return WithoutByteOrderMarks(text);
    }
    case ID3TE_ISO8859_1: {
        const char* raw = field.GetRawText();
        return raw ? FromLatin1Field(raw) : QString();
    }
    case ID3TE_UTF8: {
        const char* raw = field.GetRawText();
        return raw ? WithoutByteOrderMarks(QString::fromUtf8(raw)) : QString();
    }
    default: return QString();
    }
}

// The encoding field only describes the other fields and gives no text. A field with the id
// ID3FN_TEXT is decoded whatever its type; the others go by type, and binary data gives an empty
// text.
QString FieldText(const ID3_Field& field)
{
    if (field.GetID() == ID3FN_TEXTENC) return QString();
    if (field.GetID() == ID3FN_TEXT) return DecodeText(field);
    switch (field.GetType()) {
    case ID3FTY_INTEGER: return QString::number(field.Get());
    case ID3FTY_TEXTSTRING: return DecodeText(field);
    default: return QString();
    }
}

// The ID3v2.4 text frames missing from id3lib's frame table.
struct UnlistedFrame {
    // Four letters and a NUL, so that the id can be handed out as a C string.
    ID3_FrameID frame;
    char id[5];
};

constexpr UnlistedFrame kUnlistedTextFrames[] = {
    {ID3FID_ENCODINGTIME, "TDEN"},       {ID3FID_ORIGRELEASETIME, "TDOR"},
    {ID3FID_RECORDINGTIME, "TDRC"},      {ID3FID_RELEASETIME, "TDRL"},
    {ID3FID_TAGGINGTIME, "TDTG"},        {ID3FID_INVOLVEDPEOPLE2, "TIPL"},
    {ID3FID_MUSICIANCREDITLIST, "TMCL"}, {ID3FID_MOOD, "TMOO"},
    {ID3FID_PRODUCEDNOTICE, "TPRO"},     {ID3FID_ALBUMSORTORDER, "TSOA"},
    {ID3FID_PERFORMERSORTORDER, "TSOP"}, {ID3FID_TITLESORTORDER, "TSOT"},
    {ID3FID_SETSUBTITLE, "TSST"},
};

// Needs four readable bytes. They are read as unsigned, since a plain char of 0x80 or more could
// turn negative and spoil the bits above it.
uint32_t BigEndian32(const char* p)
{
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    return uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3];
}

// UTF-16 text up to its first NUL unit; a leading byte-order mark gives the byte order, which is
// big-endian without one.
QString FromUtf16(const QByteArray& bytes)
{
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.constData());
    bool bigEndian = true;
    qsizetype i = 0;
    // Bytes FF FE 41 00 start with the little-endian mark, so the text begins at index 2 and reads
    // as "A". Without a mark the first two bytes are text already.
    if (bytes.size() >= 2 && ((b[0] == 0xFF && b[1] == 0xFE) || (b[0] == 0xFE && b[1] == 0xFF))) {
        bigEndian = b[0] == 0xFE;
        i = 2;
    }
    QString text;
    for (; i + 1 < bytes.size(); i += 2) {
        const char16_t unit = static_cast<char16_t>(bigEndian ? b[i] << 8 | b[i + 1] : b[i + 1] << 8 | b[i]);
        if (unit == 0) break;
        text.append(QChar(unit));
    }
    return WithoutByteOrderMarks(text);
}

// A text frame's payload: its encoding byte, then its text; the first of several texts.
QString TextFramePayloadText(const QByteArray& payload)
{
    if (payload.isEmpty()) return QString();
    const QByteArray text = payload.mid(1);
    // id3lib numbers its encodings like the byte stored in the frame, 0 to 3, so the byte can be
    // compared with them directly. Each decoder below stops at the first NUL, which is what limits
    // the result to the first text.
    switch (static_cast<unsigned char>(payload[0])) {
    case ID3TE_ISO8859_1: return FromLatin1Field(text.constData());  // a QByteArray ends in NUL
    case ID3TE_UTF16:
    case ID3TE_UTF16BE: return FromUtf16(text);
    case ID3TE_UTF8: return WithoutByteOrderMarks(QString::fromUtf8(text.constData()));
    default: return QString();
    }
}

}  // namespace

// False when the path is not usable, the file cannot be opened or Build refuses its size. A file
// without any tag still opens.
bool FileView::Open(const QString& path)
{
    const std::string bytes =
        support::WideToBytes(std::u16string_view(reinterpret_cast<const char16_t*>(path.utf16()), path.size()));
    if (!support::IsUsablePath(bytes)) return false;
    struct stat st {};
    if (support::OpenForRead(bytes, m_fd, &st) != 0) return false;
    m_inMemory = false;
    m_size = st.st_size;
    return Build();
}

bool FileView::OpenBytes(const QByteArray& bytes)
{
    // Drops the file of an earlier Open, as ReadSource now copies from m_bytes.
    m_fd.reset();
    m_bytes = bytes;
    m_inMemory = true;
    m_size = bytes.size();
    return Build();
}

// Returns the number of bytes copied, which is smaller than asked at the end of the source or
// after a read error, and 0 for an offset outside it. Callers must use that count. pread takes its
// own offset, so no file position is shared between calls.
qint64 FileView::ReadSource(qint64 offset, char* buf, qint64 len)
{
    if (offset < 0 || offset >= m_size || len <= 0) return 0;
    len = std::min(len, m_size - offset);
    if (m_inMemory) {
        std::memcpy(buf, m_bytes.constData() + offset, static_cast<size_t>(len));
        return len;
    }
    qint64 done = 0;
    while (done < len) {
        const ssize_t n = ::pread(m_fd.get(), buf + done, static_cast<size_t>(len - done), offset + done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;  // an error, or the file has shrunk
        done += n;
    }
    return done;
}

// Reads the leading tags into their plain form and lays out the view.
bool FileView::Build()
{
    // Clears what an earlier source left, above all the window: Read would otherwise serve cached
    // bytes of the old source at matching offsets.
    m_head.clear();
    m_tags = 0;
    m_hidden = -1;
    m_window.clear();
    m_windowStart = 0;
    m_cur = 0;
    // Positions in the view have to fit into 32 bits. Room is kept above the file size because a
    // rewritten tag can be longer than the stored one, for example after frames were inflated.
    if (m_size < 0 || m_size >= qint64(0xFFFFFFFF) - kMaxBytes - 2 * kTagHeaderSize) return false;

    Budget budget;
    qint64 pos = 0;
    char header[kTagHeaderSize];
    while (ReadSource(pos, header, kTagHeaderSize) == kTagHeaderSize && IsTagHeader(header, kTagHeaderSize)) {
        if (m_tags == kMaxLeadingTags) {
            // One tag more than the limit stays in the view, but its first byte is replaced by
            // filler so that it no longer looks like a tag. This is also where m_rest ends up.
            m_hidden = pos;
            break;
        }
        ++m_tags;
        const qint64 size = TagDataSize(header);
        // A tag may claim more than the file holds: with 1000 declared and 600 left, stored is
        // 600, and the loop ends below as nothing can follow.
        const qint64 stored = std::min(size, m_size - pos - kTagHeaderSize);
        // Only the first tag is read; the ones after it are passed over unread.
        if (m_tags == 1) {
            QByteArray data(std::min(stored, budget.input), Qt::Uninitialized);
            // The array starts uninitialized, so it is cut to what was really read before anything
            // looks at it.
            data.truncate(ReadSource(pos + kTagHeaderSize, data.data(), data.size()));
            budget.input -= data.size();
            const QByteArray tag =
                RewriteTag(static_cast<unsigned char>(header[3]), static_cast<unsigned char>(header[5]), data, budget);
            // Past the bound the tag's frames are dropped.
            if (tag.size() <= budget.output) {
                budget.output -= tag.size();
                m_head += tag;
            }
        }
        // Advances by the stored size and not by the bytes read, so a tag larger than the input
        // budget is still passed over whole.
        pos += kTagHeaderSize + stored;
        if (stored < size) break;
    }
    m_rest = pos;
    m_leadEnd = std::min(m_size, m_rest + kLeadWindow);
    // The tail never starts before the lead ends. In a short file the two therefore meet, and no
    // filler lies between them.
    m_tailStart = std::max(m_size - kTailWindow, m_leadEnd);
    // Length of the view: the rewritten tag replaces all stored leading tags. With 300 bytes in
    // m_head, m_rest at 1000 and a file of 5000, the view ends at 4300.
    m_end = static_cast<pos_type>(m_head.size() + m_size - m_rest);
    return true;
}

// Reads at the current position without moving it.
ID3_Reader::int_type FileView::peekChar()
{
    char_type c = 0;
    return Read(m_cur, &c, 1) == 1 ? int_type(c) : END_OF_READER;
}

ID3_Reader::size_type FileView::readChars(char_type buf[], size_type len)
{
    const size_type n = Read(m_cur, buf, len);
    m_cur += n;
    return n;
}

// Fills buf piece by piece, as one request can span the head, the shown parts and the filler. It
// leaves m_cur alone but may replace the cached window. Fewer bytes than asked means the end of
// the view or a failed read.
ID3_Reader::size_type FileView::Read(pos_type pos, char_type* buf, size_type len)
{
    const qint64 head = m_head.size();
    size_type done = 0;
    while (done < len && pos < m_end) {
        qint64 n = 0;
        const qint64 want = len - done;
        if (pos < head) {
            n = std::min(want, head - pos);
            std::memcpy(buf + done, m_head.constData() + pos, static_cast<size_t>(n));
        } else {
            // Turns a view position into a source offset: with a head of 300 bytes and m_rest at
            // 1000, position 350 is offset 1050.
            const qint64 at = m_rest + (pos - head);
            if (at == m_hidden || (at >= m_leadEnd && at < m_tailStart)) {
                // Just one byte is hidden. When set, m_hidden equals m_rest, the first source byte
                // of the view, so a run copied from the window cannot pass over it.
                n = at == m_hidden ? 1 : std::min(want, m_tailStart - at);
                std::memset(buf + done, kFiller, static_cast<size_t>(n));
            } else {
                if (at < m_windowStart || at >= m_windowStart + m_window.size()) {
                    // A window lies inside one shown part and reaches back too, as the tags at the
                    // end are read backwards.
                    const bool lead = at < m_leadEnd;
                    // Half the window lies before the wanted byte: offset 1000000 in the tail
                    // starts it at 967232, unless m_tailStart comes later.
                    const qint64 start = std::max(lead ? m_rest : m_tailStart, at - kWindowSize / 2);
                    // Ending the window with its part matters for the copy below, which checks
                    // only the window's bounds and would otherwise show bytes meant to be filler.
                    m_window.resize(std::min(kWindowSize, (lead ? m_leadEnd : m_size) - start));
                    m_window.truncate(ReadSource(start, m_window.data(), m_window.size()));
                    m_windowStart = start;
                    // The source gave less than expected. Without this exit n would not be
                    // positive and the loop could not go on correctly.
                    if (at >= m_windowStart + m_window.size()) break;
                }
                n = std::min(want, m_windowStart + m_window.size() - at);
                std::memcpy(buf + done, m_window.constData() + (at - m_windowStart), static_cast<size_t>(n));
            }
        }
        done += static_cast<size_type>(n);
        pos += static_cast<pos_type>(n);
    }
    return done;
}

// The view may have been read before, so it is rewound first. An exception thrown while parsing
// becomes 0 and does not reach the caller.
size_t Link(ID3_Tag& tag, FileView& view, flags_t kinds)
{
    try {
        view.setCur(0);
        return tag.Link(view, kinds);
    } catch (...) {
        return 0;
    }
}

QString FrameText(const ID3_Frame* frame)
{
    if (!frame) return QString();
    const std::unique_ptr<ID3_Frame::ConstIterator, IteratorRelease> it(frame->CreateIterator());
    QString text;
    // Each field overwrites the text, so the last one decides. In a comment frame the encoding,
    // language and description come first and the comment itself remains.
    if (!it) return text;
    while (const ID3_Field* field = it->GetNext()) text = FieldText(*field);
    return text;
}

// The pointer refers to the static table and stays valid. A frame not listed there gives null,
// which PlainTextFrameText answers with an empty text.
const char* UnlistedTextFrameId(ID3_FrameID frame)
{
    for (const UnlistedFrame& f : kUnlistedTextFrames)
        if (f.frame == frame) return f.id;
    return nullptr;
}

QString PlainTextFrameText(const QByteArray& plainTags, const char* id)
{
    // IsTagHeader checks the size before byte 3 is read. Version 3 is required because the loop
    // below relies on its layout of ten-byte frame headers; a rewritten ID3v2.2 tag gives an empty
    // text.
    if (!id || std::strlen(id) != 4 || !IsTagHeader(plainTags.constData(), plainTags.size()) || plainTags[3] != 3)
        return QString();
    // Stops at the end of the first tag, or of the array if the header claims more.
    const qsizetype end = std::min<qsizetype>(plainTags.size(), kTagHeaderSize + TagDataSize(plainTags.constData()));
    constexpr qsizetype kFrameHeader = 10;
    for (qsizetype pos = kTagHeaderSize; pos + kFrameHeader <= end;) {
        const char* h = plainTags.constData() + pos;
        if (h[0] == '\0') break;  // padding
        // Frame sizes are plain big-endian, as RewriteTag writes them, unlike the tag size, which
        // has seven bits a byte.
        const qsizetype size = BigEndian32(h + 4);
        if (size > end - pos - kFrameHeader) break;
        // The first frame with this id decides, even if its text turns out empty.
        if (std::memcmp(h, id, 4) == 0) return TextFramePayloadText(plainTags.mid(pos + kFrameHeader, size));
        pos += kFrameHeader + size;
    }
    return QString();
}

// A number outside the table gives an empty text.
QString GenreName(int number)
{
    if (number < 0 || number >= kGenreCount) return QString();
    return QString::fromUtf16(kGenres[number]);
}

// Accepts a genre number with or without parentheses, or a name: "(17)" and "17" both give "Rock",
// as does "(17)Live", where whatever follows the digits is ignored.
QString GenreOfContentType(const QString& content)
{
    qsizetype i = 0;
    while (i < content.size() && content[i] == u'(') ++i;
    while (i < content.size() && content[i] == u')') ++i;
    // strtol: white space, a sign, digits; the value saturates at the ends of a 32-bit long.
    while (i < content.size() && (content[i] == u' ' || (content[i] >= u'\t' && content[i] <= u'\r'))) ++i;
    bool negative = false;
    if (i < content.size() && (content[i] == u'+' || content[i] == u'-')) negative = content[i++] == u'-';
    // Returns the content unchanged, with any parentheses skipped above: "(RX)" stays "(RX)".
    if (i >= content.size() || content[i] < u'0' || content[i] > u'9') return content;  // a genre written as its name
    qint64 value = 0;
    // Capping at 2^31 after each digit keeps the product far inside 64 bits, however many digits
    // follow.
    for (; i < content.size() && content[i] >= u'0' && content[i] <= u'9'; ++i)
        value = std::min<qint64>(value * 10 + (content[i].unicode() - u'0'), qint64(1) << 31);
    // -2^31 fits an int but 2^31 does not, hence the second limit for positive values. Either
    // extreme lies outside the table, as does "-1", and gives an empty text.
    return GenreName(static_cast<int>(negative ? -value : std::min<qint64>(value, 0x7FFFFFFF)));
}

}  // namespace id3tags
