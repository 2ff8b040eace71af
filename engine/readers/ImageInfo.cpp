/*
 * Answers a rule's questions about a picture: its size, its format's name or its pixel format's
 * name. GetImageProperty opens the file once. ReadHeader then recognises the format by its leading
 * bytes and, where the pixel format varies, passes the file to that format's parser, which reads
 * header fields and no pixels. Qt's image reader must accept the same open file afterwards, or the
 * answers become those for no picture. A layout without a name leaves only the pixel format empty;
 * the format and the size still count.
 */
#include "engine/ImageInfo.h"

#include "engine/NPublicFiles.h"
#include "engine/RuleGrammar.h"

#include <QFile>
#include <QImageReader>
#include <QSize>

#include <unistd.h>

namespace {

// The picture formats the image library loads, with the names it gives them.
enum class RawFormat { None, Bmp, Jpeg, Png, Gif, Tiff, Icon };

const char16_t* FormatName(RawFormat format)
{
    switch (format) {
    case RawFormat::Bmp: return u"BMP";
    case RawFormat::Jpeg: return u"JPEG";
    case RawFormat::Png: return u"PNG";
    case RawFormat::Gif: return u"GIF";
    case RawFormat::Tiff: return u"TIFF";
    case RawFormat::Icon: return u"Icon";
    case RawFormat::None: break;
    }
    // None gives an empty text, not null, because the caller passes the pointer straight on to be
    // converted.
    return u"";
}

// The default value stands for no picture; GetImageProperty goes back to it when the decoder
// refuses the file.
struct HeaderInfo {
    RawFormat format = RawFormat::None;
    QString pixelFormat;  // "" when the pixel format has no name
};

// Random access to the bytes of a file, read on demand. Only a regular file opens, without blocking.
class FileBytes {
public:
    explicit FileBytes(const QString& path)
    {
        support::UniqueFd fd;
        if (NPublic::OpenForRead(path, fd) != 0) return;
        m_open = m_file.open(fd.get(), QIODevice::ReadOnly, QFileDevice::AutoCloseHandle);
        // From here on QFile closes the descriptor, so the guard must let go of it or it would be
        // closed twice. After a failed open the guard still owns it.
        if (m_open) fd.release();
    }
    bool isOpen() const { return m_open; }
    // Near the end of the file the result is shorter than `count`, and it is empty after a
    // failure, so callers check its size before they index into it.
    QByteArray read(qint64 offset, qint64 count)
    {
        if (!m_open || offset < 0 || !m_file.seek(offset)) return QByteArray();
        return m_file.read(count);
    }
    // The open file, positioned at its start, for a decoder.
    QIODevice* device()
    {
        // The header parsers have moved the position, and a decoder expects the signature first.
        m_file.seek(0);
        return &m_file;
    }

private:
    QFile m_file;
    bool m_open = false;
};

// Reads `size` bytes, at most 4, with the lowest byte first: 28 00 00 00 gives 40. The caller
// makes sure that they all lie inside `b`.
uint32_t Le(const QByteArray& b, qsizetype at, int size)
{
    uint32_t v = 0;
    for (int i = size - 1; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(b.at(at + i));
    return v;
}

// The same with the highest byte first: 01 02 gives 258 here and 513 in Le.
uint32_t Be(const QByteArray& b, qsizetype at, int size)
{
    uint32_t v = 0;
    for (int i = 0; i < size; ++i) v = (v << 8) | static_cast<uint8_t>(b.at(at + i));
    return v;
}

// Indexed formats by bits per pixel; depths without an indexed format of their own are widened.
QString IndexedFormat(uint32_t bits)
{
    switch (bits) {
    case 1: return u"1bppIndexed"_qs;
    case 4: return u"4bppIndexed"_qs;
    case 2:
    case 8: return u"8bppIndexed"_qs;
    default: return QString();
    }
}

// Walks from marker to marker, starting after the two-byte start marker, until a frame header
// tells the number of colour components. The step limit ends the walk in a damaged file, where a
// fill byte advances it by just one byte.
QString JpegPixelFormat(FileBytes& file)
{
    qint64 pos = 2;
    for (int guard = 0; guard < 4096; ++guard) {
        const QByteArray marker = file.read(pos, 2);
        if (marker.size() < 2 || static_cast<uint8_t>(marker[0]) != 0xFF) return QString();
        const uint8_t code = static_cast<uint8_t>(marker[1]);
        if (code == 0xFF) {  // fill byte
            ++pos;
            continue;
        }
        if (code == 0x01 || (code >= 0xD0 && code <= 0xD7)) {  // markers without a length
            pos += 2;
            continue;
        }
        // In a frame header these 8 bytes are the length (2), sample precision (1), height (2),
        // width (2) and, at index 7, the component count.
        const QByteArray segment = file.read(pos + 2, 8);
        if (segment.size() < 2) return QString();
        // C4, C8 and CC lie within the range of the frame markers but do not start a frame.
        const bool startOfFrame = code >= 0xC0 && code <= 0xCF && code != 0xC4 && code != 0xC8 && code != 0xCC;
        if (startOfFrame) {
            if (segment.size() < 8) return QString();
            switch (static_cast<uint8_t>(segment[7])) {
            case 1: return u"8bppIndexed"_qs;
            case 3: return u"24bppRGB"_qs;
            default: return QString();  // CMYK and other layouts have no name
            }
        }
        if (code == 0xD9 || code == 0xDA) return QString();  // no frame header before the data
        // The length counts its own two bytes but not the marker's: a segment of length 16 at 2
        // puts the next marker at 20.
        pos += 2 + Be(segment, 0, 2);
    }
    return QString();
}

QString PngPixelFormat(FileBytes& file, const QByteArray& head)
{
    // 29 bytes cover the signature (8), the chunk's length and type (8) and the 13 bytes of IHDR
    // data.
    if (head.size() < 29 || head.mid(12, 4) != "IHDR") return QString();
    const uint32_t depth = static_cast<uint8_t>(head[24]);
    const uint32_t colorType = static_cast<uint8_t>(head[25]);
    // A transparency chunk before the image data gives true-colour and grey pictures an alpha channel.
    bool transparency = false;
    qint64 pos = 8;
    for (int guard = 0; guard < 1024; ++guard) {
        const QByteArray chunk = file.read(pos, 8);
        if (chunk.size() < 8) break;
        const QByteArray type = chunk.mid(4, 4);
        if (type == "IDAT" || type == "IEND") break;
        if (type == "tRNS") {
            transparency = true;
            break;
        }
        // The 12 bytes are the chunk's length, type and checksum, so IHDR with 13 data bytes leads
        // from 8 to 33.
        pos += 12 + static_cast<qint64>(Be(chunk, 0, 4));
    }
    const bool wide = depth == 16;
    switch (colorType) {
    case 0:
        if (transparency) return wide ? u"64bppARGB"_qs : u"32bppARGB"_qs;
        return wide ? u"16bppGrayScale"_qs : IndexedFormat(depth);
    case 2:
        if (transparency) return wide ? u"64bppARGB"_qs : u"32bppARGB"_qs;
        return wide ? u"48bppRGB"_qs : u"24bppRGB"_qs;
    // A palette picture stays indexed even when it has a transparency chunk.
    case 3: return IndexedFormat(depth);
    case 4:
    case 6: return wide ? u"64bppARGB"_qs : u"32bppARGB"_qs;
    default: return QString();
    }
}

QString BmpPixelFormat(const QByteArray& head)
{
    if (head.size() < 30) return QString();
    const uint32_t headerSize = Le(head, 14, 4);
    if (headerSize == 12) {  // OS/2 core header
        const uint32_t coreBits = Le(head, 24, 2);
        return coreBits == 24 ? u"24bppRGB"_qs : IndexedFormat(coreBits);
    }
    if (headerSize < 40 || head.size() < 54) return QString();
    const uint32_t bits = Le(head, 28, 2);
    const uint32_t compression = Le(head, 30, 4);
    constexpr uint32_t kRgb = 0, kRle8 = 1, kRle4 = 2, kBitfields = 3, kAlphaBitfields = 6;
    const bool masks = compression == kBitfields || compression == kAlphaBitfields;
    // Colour masks follow a 40-byte header, or are part of the longer ones.
    auto mask = [&](int i) -> uint32_t { return head.size() >= 58 + 4 * i ? Le(head, 54 + 4 * i, 4) : 0; };
    // With a 40-byte header, kBitfields is followed by three masks only, so a fourth word there
    // would be colours or pixels. The alpha mask is read only where the header is long enough to
    // hold it or the compression value promises it.
    const uint32_t alphaMask = masks && (headerSize >= 56 || compression == kAlphaBitfields) ? mask(3) : 0;
    if (compression == kRle8) return u"8bppIndexed"_qs;
    if (compression == kRle4) return u"4bppIndexed"_qs;
    if (compression != kRgb && !masks) return QString();
    switch (bits) {
    case 1:
    case 4:
    case 8: return IndexedFormat(bits);
    case 16:
        if (masks && alphaMask == 0x8000) return u"16bppARGB1555"_qs;
        if (masks && mask(0) == 0xF800 && mask(1) == 0x07E0 && mask(2) == 0x001F) return u"16bppRGB565"_qs;
        // Uncompressed 16-bit pictures and those with other masks end up here.
        return u"16bppRGB555"_qs;
    case 24: return u"24bppRGB"_qs;
    case 32: return alphaMask != 0 ? u"32bppARGB"_qs : u"32bppRGB"_qs;
    default: return QString();
    }
}

QString TiffPixelFormat(FileBytes& file, const QByteArray& head)
{
    const bool little = head.startsWith("II");
    auto num = [little](const QByteArray& b, qsizetype at, int size) {
        return little ? Le(b, at, size) : Be(b, at, size);
    };
    const qint64 ifd = num(head, 4, 4);
    const QByteArray countBytes = file.read(ifd, 2);
    if (countBytes.size() < 2) return QString();
    const uint32_t entries = num(countBytes, 0, 2);
    const QByteArray table = file.read(ifd + 2, static_cast<qint64>(entries) * 12);
    if (table.size() < static_cast<qsizetype>(entries) * 12) return QString();

    // These values stand for tags that are absent or unreadable; a directory with none of the four
    // gives 1bppIndexed.
    uint32_t bits = 1, samples = 1, photometric = 1, extra = 0;
    for (uint32_t i = 0; i < entries; ++i) {
        const qsizetype at = static_cast<qsizetype>(i) * 12;
        const uint32_t tag = num(table, at, 2);
        const uint32_t type = num(table, at + 2, 2);
        const uint32_t count = num(table, at + 4, 4);
        // Bytes per value for SHORT, LONG and BYTE; entries of other types are skipped.
        const int size = type == 3 ? 2 : type == 4 ? 4 : type == 1 ? 1 : 0;
        if (size == 0 || count == 0) continue;
        // The first value: in the entry itself when all values fit in four bytes.
        uint32_t value = 0;
        // Three 16-bit values for bits per sample take 6 bytes, so the entry holds their offset
        // and the first is read from there. The 64-bit product cannot wrap for a huge count.
        if (static_cast<uint64_t>(count) * size <= 4) {
            value = num(table, at + 8, size);
        } else {
            const QByteArray v = file.read(num(table, at + 8, 4), size);
            if (v.size() < size) continue;
            value = num(v, 0, size);
        }
        switch (tag) {
        case 258: bits = value; break;
        case 262: photometric = value; break;
        case 277: samples = value; break;
        case 338: extra = value; break;
        default: break;
        }
    }
    const bool wide = bits == 16;
    switch (photometric) {
    case 0:
    case 1:
        if (samples >= 2) return wide ? u"64bppARGB"_qs : bits == 8 ? u"32bppARGB"_qs : QString();
        return wide ? u"16bppGrayScale"_qs : IndexedFormat(bits);
    case 3: return IndexedFormat(bits);
    case 2:
        if (bits != 8 && !wide) return QString();
        if (samples == 3) return wide ? u"48bppRGB"_qs : u"24bppRGB"_qs;
        if (samples < 4) return QString();
        // Extra sample type 1 is alpha already multiplied into the colours, type 2 is separate
        // alpha.
        if (extra == 1) return wide ? u"64bppPARGB"_qs : u"32bppPARGB"_qs;
        if (extra == 2) return wide ? u"64bppARGB"_qs : u"32bppARGB"_qs;
        return wide ? u"64bppARGB"_qs : u"32bppRGB"_qs;
    case 6: return u"24bppRGB"_qs;
    default: return QString();  // CMYK and colour spaces without a name
    }
}

HeaderInfo ReadHeader(FileBytes& file)
{
    HeaderInfo info;
    if (!file.isOpen()) return info;
    // 128 bytes hold all the fixed fields that the parsers take from `head`, up to the BMP alpha
    // mask that ends at byte 70.
    const QByteArray head = file.read(0, 128);
    if (head.startsWith("\xFF\xD8\xFF")) {
        info.format = RawFormat::Jpeg;
        info.pixelFormat = JpegPixelFormat(file);
    } else if (head.startsWith("\x89PNG\r\n\x1A\n")) {
        info.format = RawFormat::Png;
        info.pixelFormat = PngPixelFormat(file, head);
    } else if (head.startsWith("GIF87a") || head.startsWith("GIF89a")) {
        info.format = RawFormat::Gif;
        info.pixelFormat = u"8bppIndexed"_qs;
    } else if (head.startsWith("BM") && head.size() >= 30) {
        info.format = RawFormat::Bmp;
        info.pixelFormat = BmpPixelFormat(head);
    } else if ((head.startsWith(QByteArray("II*\0", 4)) || head.startsWith(QByteArray("MM\0*", 4))) &&
               head.size() >= 8) {
        info.format = RawFormat::Tiff;
        info.pixelFormat = TiffPixelFormat(file, head);
    } else if (head.startsWith(QByteArray("\0\0\1\0", 4)) && head.size() >= 6 && Le(head, 4, 2) > 0) {
        info.format = RawFormat::Icon;
        info.pixelFormat = u"32bppARGB"_qs;  // icons load with an alpha channel
    }
    return info;
}

}  // namespace

// An unknown property gives an empty text before the file is touched. For a file that is no
// picture, the resolution is "0x0" and the other two are empty.
QString GetImageProperty(QString path, QString property)
{
    using RuleGrammar::ImageProperty;
    using RuleGrammar::Word;
    const bool resolution = property == Word(ImageProperty::Resolution);
    if (!resolution && property != Word(ImageProperty::Format) && property != Word(ImageProperty::Colors))
        return QString();

    // The picture loads when its header is one of the known formats and the decoder accepts it.
    // The header and the decoder read the one file that was opened.
    FileBytes file(path);
    HeaderInfo header = ReadHeader(file);
    QSize size;
    if (header.format != RawFormat::None) {
        QImageReader reader(file.device());
        reader.setAutoTransform(false);
        size = reader.canRead() ? reader.size() : QSize();
        // Clearing the whole header also drops the pixel format already found, so all three
        // properties agree that there is no picture.
        if (!size.isValid()) header = HeaderInfo();
    }
    if (resolution) {
        // An invalid QSize holds -1 by -1, which must not show up in the text.
        const int width = header.format == RawFormat::None ? 0 : size.width();
        const int height = header.format == RawFormat::None ? 0 : size.height();
        return u"%1x%2"_qs.arg(width).arg(height);
    }
    if (property == Word(ImageProperty::Format)) return QString::fromUtf16(FormatName(header.format));
    return header.pixelFormat;
}
