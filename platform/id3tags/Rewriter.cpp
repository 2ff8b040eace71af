#include "id3tags/Rewriter.h"

#include <QString>

#include <zlib.h>

namespace id3tags {

namespace {

const unsigned char* Bytes(const QByteArray& data) { return reinterpret_cast<const unsigned char*>(data.constData()); }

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

// id3lib reads the involved-people list as texts until the frame ends, two bytes at a time in any
// encoding but ISO-8859-1, and never ends on a last odd byte: such a list gets a NUL byte more.
void EvenListText(const unsigned char* id, int idLength, QByteArray& payload)
{
    const QByteArray name(reinterpret_cast<const char*>(id), idLength);
    if ((name == "IPLS" || name == "IPL") && !payload.isEmpty() && payload[0] >= '\1' && payload[0] <= '\3' &&
        payload.size() % 2 == 0)
        payload.append('\0');
}

}  // namespace

bool IsTagHeader(const char* header, qsizetype size)
{
    const auto* b = reinterpret_cast<const unsigned char*>(header);
    return size >= kTagHeaderSize && b[0] == 'I' && b[1] == 'D' && b[2] == '3' && b[3] < 0xFF && b[4] < 0xFF &&
           b[6] < 0x80 && b[7] < 0x80 && b[8] < 0x80 && b[9] < 0x80;
}

uint32_t TagDataSize(const char* header) { return SyncSafe(reinterpret_cast<const unsigned char*>(header) + 6); }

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
        if (keep) EvenListText(h, idLength, payload);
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

}  // namespace id3tags
