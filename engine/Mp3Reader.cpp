#include "Mp3Reader.h"

#include "TextUtil.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <id3/reader.h>
#include <id3/tag.h>

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

namespace {

constexpr const char16_t* kGenres[kId3v1GenreCount] = {
    u"Blues", u"Classic Rock", u"Country", u"Dance", u"Disco", u"Funk", u"Grunge", u"Hip-Hop", u"Jazz",
    u"Metal", u"New Age", u"Oldies", u"Other", u"Pop", u"R&B", u"Rap", u"Reggae", u"Rock", u"Techno",
    u"Industrial", u"Alternative", u"Ska", u"Death Metal", u"Pranks", u"Soundtrack", u"Euro-Techno",
    u"Ambient", u"Trip-Hop", u"Vocal", u"Jazz+Funk", u"Fusion", u"Trance", u"Classical", u"Instrumental",
    u"Acid", u"House", u"Game", u"Sound Clip", u"Gospel", u"Noise", u"AlternRock", u"Bass", u"Soul",
    u"Punk", u"Space", u"Meditative", u"Instrumental Pop", u"Instrumental Rock", u"Ethnic", u"Gothic",
    u"Darkwave", u"Techno-Industrial", u"Electronic", u"Pop-Folk", u"Eurodance", u"Dream",
    u"Southern Rock", u"Comedy", u"Cult", u"Gangsta", u"Top 40", u"Christian Rap", u"Pop/Funk", u"Jungle",
    u"Native American", u"Cabaret", u"New Wave", u"Psychadelic", u"Rave", u"Showtunes", u"Trailer",
    u"Lo-Fi", u"Tribal", u"Acid Punk", u"Acid Jazz", u"Polka", u"Retro", u"Musical", u"Rock & Roll",
    u"Hard Rock",
    // Winamp extensions
    u"Folk", u"Folk-Rock", u"National Folk", u"Swing", u"Fast Fusion", u"Bebob", u"Latin", u"Revival",
    u"Celtic", u"Bluegrass", u"Avantgarde", u"Gothic Rock", u"Progressive Rock", u"Psychedelic Rock",
    u"Symphonic Rock", u"Slow Rock", u"Big Band", u"Chorus", u"Easy Listening", u"Acoustic", u"Humour",
    u"Speech", u"Chanson", u"Opera", u"Chamber Music", u"Sonata", u"Symphony", u"Booty Bass", u"Primus",
    u"Porn Groove", u"Satire", u"Slow Jam", u"Club", u"Tango", u"Samba", u"Folklore", u"Ballad",
    u"Power Ballad", u"Rhythmic Soul", u"Freestyle", u"Duet", u"Punk Rock", u"Drum Solo", u"A capella",
    u"Euro-House", u"Dance Hall", u"Goa", u"Drum & Bass", u"Club-House", u"Hardcore", u"Terror", u"Indie",
    u"Britpop", u"Negerpunk", u"Polsk Punk", u"Beat", u"Christian Gangsta Rap", u"Heavy Metal",
    u"Black Metal", u"Crossover", u"Contemporary Christian", u"Christian Rock ", u"Merengue", u"Salsa",
    u"Trash Metal", u"Anime", u"JPop", u"Synthpop",
};

constexpr flags_t kAllTags = 0xFFFF;

// id3lib's iterator interfaces have no virtual destructor; their implementations hold only
// container iterators, so the memory is released without running (or sizing) a destructor.
struct IteratorRelease {
    void operator()(ID3_Frame::ConstIterator* it) const { ::operator delete(static_cast<void*>(it)); }
};

// id3lib crashes on compressed frames (a 64-bit size written through a 32-bit one), overruns its
// stack on some ID3v2.4 extended headers and reads no ID3v2.4 frames at all. So it never sees a
// leading ID3v2 tag as stored: each one is rewritten in a plain form first (ID3v2.2 stays 2.2,
// 2.3 and 2.4 become 2.3; no unsynchronisation, extended header, frame flags or compression),
// and id3lib reads that rewritten tag followed by the rest of the file.

constexpr qsizetype kTagHeaderSize = 10;
constexpr qsizetype kMaxFrameSize = (1 << 24) - 1;   // largest frame payload kept (fits ID3v2.2)
constexpr qsizetype kMaxRewritten = 64 * 1024 * 1024;  // bound on all rewritten tags, and on inflating

// What is left of the bounds, so damaged or hostile tags cost bounded memory and work.
struct Budget {
    qsizetype output = kMaxRewritten;   // bytes of rewritten tags
    qsizetype inflate = kMaxRewritten;  // bytes of decompression attempted
};

uint32_t SyncSafe(const unsigned char* p)
{
    return uint32_t(p[0] & 0x7F) << 21 | uint32_t(p[1] & 0x7F) << 14 | uint32_t(p[2] & 0x7F) << 7 | (p[3] & 0x7F);
}

uint32_t BigEndian(const unsigned char* p, int bytes)
{
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) v = v << 8 | p[i];
    return v;
}

void AppendBigEndian(QByteArray& out, uint32_t v, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i) out.append(static_cast<char>((v >> (8 * i)) & 0xFF));
}

const unsigned char* Bytes(const QByteArray& data) { return reinterpret_cast<const unsigned char*>(data.constData()); }

// The header test id3lib applies: "ID3", version bytes below 0xFF, size bytes below 0x80.
bool IsId3v2Header(const QByteArray& h)
{
    const unsigned char* b = Bytes(h);
    return h.size() >= kTagHeaderSize && h.startsWith("ID3") && b[3] < 0xFF && b[4] < 0xFF && b[6] < 0x80
           && b[7] < 0x80 && b[8] < 0x80 && b[9] < 0x80;
}

// Undoes unsynchronisation: every 0xFF 0x00 becomes 0xFF.
QByteArray Resync(const QByteArray& data)
{
    QByteArray out;
    out.reserve(data.size());
    for (qsizetype i = 0; i < data.size(); ++i) {
        out.append(data[i]);
        if (static_cast<unsigned char>(data[i]) == 0xFF && i + 1 < data.size() && data[i + 1] == '\0') ++i;
    }
    return out;
}

bool Inflate(const QByteArray& data, uint32_t size, QByteArray& out, Budget& budget)
{
    if (size == 0 || size > kMaxFrameSize || size > budget.inflate) return false;
    budget.inflate -= size;
    out.resize(size);
    uLongf length = size;
    const int status =
        uncompress(reinterpret_cast<Bytef*>(out.data()), &length, Bytes(data), static_cast<uLong>(data.size()));
    if (status != Z_OK) return false;
    out.truncate(static_cast<qsizetype>(length));
    return true;
}

bool IsFrameId(const unsigned char* id, int length)
{
    for (int i = 0; i < length; ++i)
        if (!((id[i] >= 'A' && id[i] <= 'Z') || (id[i] >= '0' && id[i] <= '9'))) return false;
    return true;
}

// The payload of one stored frame without its format extras; false for a frame that is dropped
// (encrypted, compressed beyond repair, or a compressed or encrypted ID3v2.2 meta frame).
bool PlainPayload(int major, const unsigned char* id, unsigned char format, bool tagUnsync, QByteArray& payload,
                  Budget& budget)
{
    if (major == 2) {
        const QByteArray name(reinterpret_cast<const char*>(id), 3);
        return name != "CRM" && name != "CDM";
    }
    qsizetype skip = 0;
    uint32_t fullSize = 0;
    bool compressed = false;
    if (major == 3) {  // extras: decompressed size, encryption method, group
        if (format & 0x40) return false;
        compressed = format & 0x80;
        if (compressed) {
            if (payload.size() < 4) return false;
            fullSize = BigEndian(Bytes(payload), 4);
            skip = 4;
        }
        if (format & 0x20) ++skip;
    } else {  // extras: group, encryption method, data length
        if (format & 0x04) return false;
        if (format & 0x40) ++skip;
        if (format & 0x01) {
            if (payload.size() < skip + 4) return false;
            fullSize = SyncSafe(Bytes(payload) + skip);
            skip += 4;
        }
        compressed = format & 0x08;
        if (compressed && !(format & 0x01)) return false;
    }
    if (payload.size() < skip) return false;
    payload.remove(0, skip);
    if (major == 4 && ((format & 0x02) || tagUnsync)) payload = Resync(payload);
    if (compressed) {
        QByteArray inflated;
        if (!Inflate(payload, fullSize, inflated, budget)) return false;
        payload = inflated;
    }
    return true;
}

// UTF-8 or UTF-16BE text without a byte-order mark of its own.
QString TextOfEncoding(const QByteArray& bytes, bool utf8)
{
    QString text;
    if (utf8) {
        text = QString::fromUtf8(bytes);
    } else {
        const unsigned char* b = Bytes(bytes);
        for (qsizetype i = 0; i + 1 < bytes.size(); i += 2)
            text.append(QChar(static_cast<char16_t>(b[i] << 8 | b[i + 1])));
    }
    if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
    return text;
}

void AppendUtf16(QByteArray& out, const QString& text)
{
    out.append("\xFF\xFE", 2);
    for (QChar c : text) out.append(static_cast<char>(c.unicode() & 0xFF)).append(static_cast<char>(c.unicode() >> 8));
}

// id3lib hands out text only in ISO-8859-1 or in UTF-16 with a byte-order mark: the two further
// encodings of ID3v2.4 (UTF-16BE and UTF-8) become the latter in the frames whose layout is known.
QByteArray WithUtf16Text(const unsigned char* id, const QByteArray& payload)
{
    if (payload.isEmpty() || (payload[0] != '\2' && payload[0] != '\3')) return payload;
    const QByteArray name(reinterpret_cast<const char*>(id), 4);
    qsizetype pos = 1;
    int terminated = 0;      // texts that end in a terminator before the last one
    bool lastIsText = true;  // WXXX ends in an ISO-8859-1 address
    if (name == "TXXX") {
        terminated = 1;
    } else if (name == "COMM" || name == "USLT") {
        pos = 4;
        terminated = 1;
    } else if (name == "WXXX") {
        terminated = 1;
        lastIsText = false;
    } else if (name[0] != 'T') {
        return payload;
    }
    if (payload.size() < pos) return payload;
    const bool utf8 = payload[0] == '\3';
    QByteArray out = payload.left(pos);
    out[0] = '\1';
    for (int i = 0; i < terminated; ++i) {
        qsizetype end = pos;
        if (utf8) {
            end = payload.indexOf('\0', pos);
        } else {
            while (end + 1 < payload.size() && (payload[end] != '\0' || payload[end + 1] != '\0')) end += 2;
            if (end + 1 >= payload.size()) end = -1;
        }
        if (end < 0) return payload;  // no terminator: left as stored
        AppendUtf16(out, TextOfEncoding(payload.mid(pos, end - pos), utf8));
        out.append(2, '\0');
        pos = end + (utf8 ? 1 : 2);
    }
    if (lastIsText)
        AppendUtf16(out, TextOfEncoding(payload.mid(pos), utf8));
    else
        out.append(payload.mid(pos));
    return out;
}

// One leading tag (header flags and data after the header) in the plain form. Frames that would make
// it larger than the budget allows are dropped.
QByteArray RewriteTag(int major, unsigned char flags, QByteArray data, Budget& budget)
{
    const int outMajor = major == 2 ? 2 : 3;
    QByteArray frames;
    const bool known = major >= 2 && major <= 4 && !(major == 2 && (flags & 0x40));  // 2.2 compression: ignored
    const bool tagUnsync = flags & 0x80;
    if (known && tagUnsync && major < 4) data = Resync(data);
    qsizetype pos = 0;
    if (known && major > 2 && (flags & 0x40)) {  // extended header, skipped
        if (data.size() < 4)
            pos = data.size();
        else
            pos = major == 3 ? qsizetype(BigEndian(Bytes(data), 4)) + 4 : qsizetype(SyncSafe(Bytes(data)));
    }
    const int idLength = major == 2 ? 3 : 4;
    const int headLength = major == 2 ? 6 : 10;
    while (known && pos <= data.size() - headLength) {
        const unsigned char* h = Bytes(data) + pos;
        if (!IsFrameId(h, idLength)) break;  // padding or damage: no further frames
        const qsizetype size = major == 2 ? BigEndian(h + 3, 3) : major == 3 ? BigEndian(h + 4, 4) : SyncSafe(h + 4);
        if (size > data.size() - pos - headLength) break;
        QByteArray payload = data.mid(pos + headLength, size);
        bool keep = PlainPayload(major, h, major == 2 ? 0 : h[9], tagUnsync, payload, budget);
        if (keep && major > 2) payload = WithUtf16Text(h, payload);
        const qsizetype grown = frames.size() + headLength + payload.size() + 2 * kTagHeaderSize;
        if (keep && payload.size() <= kMaxFrameSize && grown <= budget.output) {
            frames.append(reinterpret_cast<const char*>(h), idLength);
            AppendBigEndian(frames, static_cast<uint32_t>(payload.size()), idLength == 3 ? 3 : 4);
            if (outMajor == 3) frames.append(2, '\0');
            frames.append(payload);
        }
        pos += headLength + size;
    }
    frames.append(kTagHeaderSize, '\0');  // padding: id3lib drops the last ID3v2.2 frame of a tag without it
    QByteArray tag("ID3");
    tag.append(static_cast<char>(outMajor)).append(2, '\0');
    const uint32_t size = static_cast<uint32_t>(frames.size());
    for (int shift = 21; shift >= 0; shift -= 7) tag.append(static_cast<char>((size >> shift) & 0x7F));
    return tag + frames;
}

// The file as id3lib reads it: the rewritten leading tags, then the file's bytes after them.
class PlainTagReader final : public ID3_Reader {
public:
    // False for a file that is not a readable regular file (a pipe or device would block or never
    // end) or that is too large for id3lib's 32-bit positions.
    bool Open(const QString& path)
    {
        if (path.isEmpty() || !QFileInfo(path).isFile()) return false;
        m_file.setFileName(path);
        if (!m_file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) return false;
        const qint64 fileSize = m_file.size();
        if (fileSize >= 0xFFFFFFFFLL - kMaxRewritten) return false;
        qint64 pos = 0;
        Budget budget;
        while (m_file.seek(pos)) {
            const QByteArray header = m_file.read(kTagHeaderSize);
            if (!IsId3v2Header(header)) break;
            const qint64 size = SyncSafe(Bytes(header) + 6);
            const QByteArray data = m_file.read(std::min(size, fileSize - pos - kTagHeaderSize));
            const QByteArray tag = RewriteTag(Bytes(header)[3], Bytes(header)[5], data, budget);
            // Past the bound a tag's frames are dropped, and so is the tag itself once even its empty
            // form no longer fits.
            if (tag.size() <= budget.output) {
                budget.output -= tag.size();
                m_head += tag;
            }
            pos += kTagHeaderSize + data.size();
            if (data.size() < size) break;
        }
        m_rest = pos;
        m_end = static_cast<pos_type>(m_head.size() + fileSize - pos);
        m_cur = 0;
        return true;
    }

    void close() override {}
    pos_type getEnd() override { return m_end; }
    pos_type getCur() override { return m_cur; }
    pos_type setCur(pos_type pos) override { return m_cur = pos < m_end ? pos : m_end; }
    int_type peekChar() override
    {
        char_type c = 0;
        return Read(m_cur, &c, 1) == 1 ? int_type(c) : END_OF_READER;
    }
    using ID3_Reader::readChars;
    size_type readChars(char_type buf[], size_type len) override
    {
        const size_type n = Read(m_cur, buf, len);
        m_cur += n;
        return n;
    }

private:
    size_type Read(pos_type pos, char_type* buf, size_type len)
    {
        size_type done = 0;
        while (done < len && pos < m_end) {
            size_type n = 0;
            if (pos < static_cast<pos_type>(m_head.size())) {
                n = std::min<size_type>(len - done, static_cast<size_type>(m_head.size() - pos));
                std::memcpy(buf + done, m_head.constData() + pos, n);
            } else {
                const qint64 at = m_rest + (pos - m_head.size());
                if (at < m_windowStart || at >= m_windowStart + m_window.size()) {
                    if (!m_file.seek(at)) break;
                    m_window = m_file.read(64 * 1024);
                    m_windowStart = at;
                    if (m_window.isEmpty()) break;
                }
                n = std::min<size_type>(len - done, static_cast<size_type>(m_windowStart + m_window.size() - at));
                std::memcpy(buf + done, m_window.constData() + (at - m_windowStart), n);
            }
            done += n;
            pos += n;
        }
        return done;
    }

    QFile m_file;
    QByteArray m_head;
    qint64 m_rest = 0;
    pos_type m_end = 0;
    pos_type m_cur = 0;
    QByteArray m_window;
    qint64 m_windowStart = 0;
};

QString DecodeText(const ID3_Field& field)
{
    switch (field.GetEncoding()) {
    case ID3TE_UTF16:
    case ID3TE_UTF16BE: {
        // id3lib keeps UTF-16 text big-endian, whatever the byte order in the file.
        const auto* bytes = reinterpret_cast<const unsigned char*>(field.GetRawUnicodeText());
        if (!bytes) return QString();
        const size_t units = field.Size() / 2;
        QString text;
        text.reserve(static_cast<qsizetype>(units));
        for (size_t i = 0; i < units; ++i) {
            const char16_t unit = static_cast<char16_t>(bytes[2 * i] << 8 | bytes[2 * i + 1]);
            if (unit == 0) break;  // a file name never holds NUL: the text ends at the first one
            text.append(QChar(unit));
        }
        return text;
    }
    case ID3TE_ISO8859_1: {
        const char* raw = field.GetRawText();
        return raw ? TextUtil::Cp1252ToWide(QByteArray(raw)) : QString();
    }
    case ID3TE_UTF8: {
        const char* raw = field.GetRawText();
        return raw ? QString::fromUtf8(raw) : QString();
    }
    default:
        return QString();
    }
}

QString FieldText(const ID3_Field& field)
{
    if (field.GetID() == ID3FN_TEXTENC) return QString();
    if (field.GetID() == ID3FN_TEXT) return DecodeText(field);
    switch (field.GetType()) {
    case ID3FTY_INTEGER:
        return QString::number(field.Get());
    case ID3FTY_TEXTSTRING:
        return DecodeText(field);
    default:
        return QString();
    }
}

// The text of the frame's last field, in the order id3lib lists the fields.
QString FrameText(const ID3_Frame* frame)
{
    if (!frame) return QString();
    const std::unique_ptr<ID3_Frame::ConstIterator, IteratorRelease> it(frame->CreateIterator());
    QString text;
    if (!it) return text;
    while (const ID3_Field* field = it->GetNext()) text = FieldText(*field);
    return text;
}

// The MPEG header of the file: calls `read` with it, or gives "" when there is none.
template <class Read>
QString ReadHeader(const QString& path, Read read)
{
    try {
        PlainTagReader reader;
        if (!reader.Open(path)) return QString();
        ID3_Tag tag;
        // Link's number is the size of a leading ID3v2 tag; an untagged file still has its header.
        tag.Link(reader, kAllTags);
        const Mp3_Headerinfo* info = tag.GetMp3HeaderInfo();
        return info ? read(*info) : QString();
    } catch (...) {
        return QString();
    }
}

bool StartsWithNumber(QStringView text)
{
    qsizetype i = 0;
    while (i < text.size() && (text[i] == u' ' || (text[i] >= u'\t' && text[i] <= u'\r'))) ++i;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) ++i;
    return i < text.size() && text[i] >= u'0' && text[i] <= u'9';
}

}  // namespace

QString GetId3FrameText(QString path, ID3_FrameID frame)
{
    try {
        PlainTagReader reader;
        if (!reader.Open(path)) return QString();
        ID3_Tag tag;
        tag.Clear();
        if (tag.Link(reader, ID3TT_ID3V2) != 0) return FrameText(tag.Find(frame));
        // Without an ID3v2 tag, any other tag: Link's number counts only a leading ID3v2 tag, so a
        // file with an ID3v1 tag alone is found through its frames.
        tag.Clear();
        reader.setCur(0);
        tag.Link(reader, kAllTags);
        return FrameText(tag.Find(frame));
    } catch (...) {
        return QString();
    }
}

QString GetMp3BitRate(const QString& path)
{
    return ReadHeader(path, [](const Mp3_Headerinfo& info) {
        const int kb = info.vbr_bitrate > 0 ? static_cast<int>(info.vbr_bitrate >> 10)
                                            : static_cast<int>(info.bitrate) / 1024;
        return QString::number(kb) + u"kb"_qs;
    });
}

QString GetMp3Frequency(const QString& path)
{
    return ReadHeader(path, [](const Mp3_Headerinfo& info) {
        return QString::number(static_cast<int>(info.frequency)) + u"hz"_qs;
    });
}

QString GetMp3Genre(const QString& path)
{
    try {
        const QString content = GetId3FrameText(path, ID3FID_CONTENTTYPE);
        if (content.isEmpty()) return QString();
        qsizetype i = 0;
        while (i < content.size() && content[i] == u'(') ++i;
        while (i < content.size() && content[i] == u')') ++i;
        const QStringView rest = QStringView(content).mid(i);
        if (!StartsWithNumber(rest)) return content;  // a genre written as its name
        return GetId3v1GenreName(TextUtil::StrToLong(rest));
    } catch (...) {
        return QString();
    }
}

QString GetId3v1GenreName(int number)
{
    if (number < 0 || number >= kId3v1GenreCount) return QString();
    return QString::fromUtf16(kGenres[number]);
}
