#include "panes/PngScaled.h"

#include <zlib.h>

#include <QByteArray>
#include <QIODevice>
#include <QtEndian>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

namespace PngScaled {
namespace {

constexpr uint32_t kBlockBytes = 64 * 1024;
constexpr uint32_t kMaxDimension = 0x7fffffff;
// A sum adds at most 255 for each pixel of the file it covers, in 32 bits.
constexpr uint64_t kMaxPixelsPerSum = (uint64_t(1) << 32) / 256;

// Where the pixels of one pass lie: from (x0, y0), every dx-th column of every dy-th row.
struct Pass {
    uint32_t x0, y0, dx, dy;
};
constexpr Pass kWhole[] = {{0, 0, 1, 1}};
constexpr Pass kAdam7[] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                           {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};

// Premultiplied alpha, red, green and blue of a colour, or the sums of several.
struct Sum {
    uint32_t v[4] = {0, 0, 0, 0};
};

// The chunks of the file, read in order, each checked against its CRC.
class Chunks {
public:
    explicit Chunks(QIODevice& device) : m_device(device) {}

    bool ReadExact(void* data, qint64 size) { return m_device.read(static_cast<char*>(data), size) == size; }

    // The length and type of the next chunk.
    bool Next(uint32_t* length, char type[4])
    {
        uchar head[8];
        if (!ReadExact(head, 8)) return false;
        *length = qFromBigEndian<uint32_t>(head);
        std::memcpy(type, head + 4, 4);
        m_crc = crc32(0, head + 4, 4);
        return *length <= kMaxDimension;
    }
    // Data of the current chunk.
    bool Data(void* data, uint32_t size)
    {
        if (!ReadExact(data, size)) return false;
        m_crc = crc32(m_crc, static_cast<const Bytef*>(data), size);
        return true;
    }
    // The CRC that ends the current chunk, once all its data was read.
    bool Check()
    {
        uchar stored[4];
        return ReadExact(stored, 4) && qFromBigEndian<uint32_t>(stored) == m_crc;
    }
    // Passes over the current chunk, none of whose data was read.
    bool Skip(uint32_t length) { return m_device.skip(qint64(length) + 4) == qint64(length) + 4; }

private:
    QIODevice& m_device;
    uLong m_crc = 0;
};

// The picture's rows: the data of the consecutive IDAT chunks, inflated.
class Rows {
public:
    Rows(Chunks& chunks, uint32_t firstLength) : m_chunks(chunks), m_left(firstLength), m_in(kBlockBytes)
    {
        m_open = inflateInit(&m_z) == Z_OK;
    }
    ~Rows()
    {
        if (m_open) inflateEnd(&m_z);
    }
    Rows(const Rows&) = delete;
    Rows& operator=(const Rows&) = delete;

    // The next `size` bytes; false when the data is damaged or ends before them.
    bool Fill(uint8_t* out, size_t size)
    {
        if (!m_open || m_ended) return false;
        m_z.next_out = out;
        m_z.avail_out = static_cast<uInt>(size);
        while (m_z.avail_out > 0) {
            if (m_z.avail_in == 0 && !Refill()) return false;
            const int result = inflate(&m_z, Z_NO_FLUSH);
            if (result == Z_STREAM_END) {
                m_ended = true;
                return m_z.avail_out == 0;
            }
            if (result != Z_OK) return false;
        }
        return true;
    }

    // Reads on to the end of the compressed data, which ends with its own check value, and of the
    // chunk it ends in; false when either check fails. Data after the rows is passed over.
    bool Finish()
    {
        uint8_t spare[256];
        while (m_open && !m_ended) {
            if (m_z.avail_in == 0 && !Refill()) return false;
            m_z.next_out = spare;
            m_z.avail_out = sizeof spare;
            const int result = inflate(&m_z, Z_NO_FLUSH);
            if (result == Z_STREAM_END)
                m_ended = true;
            else if (result != Z_OK)
                return false;
        }
        while (m_left > 0) {
            const uint32_t size = std::min(m_left, kBlockBytes);
            if (!m_chunks.Data(m_in.data(), size)) return false;
            m_left -= size;
        }
        return m_open && m_chunks.Check();
    }

private:
    bool Refill()
    {
        while (m_left == 0) {
            uint32_t length = 0;
            char type[4];
            if (!m_chunks.Check() || !m_chunks.Next(&length, type) || std::memcmp(type, "IDAT", 4) != 0) return false;
            m_left = length;
        }
        const uint32_t size = std::min(m_left, kBlockBytes);
        if (!m_chunks.Data(m_in.data(), size)) return false;
        m_left -= size;
        m_z.next_in = m_in.data();
        m_z.avail_in = size;
        return true;
    }

    Chunks& m_chunks;
    uint32_t m_left;  // data of the current IDAT chunk not read yet
    std::vector<uint8_t> m_in;
    z_stream m_z{};
    bool m_open = false;
    bool m_ended = false;
};

uint8_t Paeth(int a, int b, int c)
{
    const int p = a + b - c;
    const int pa = std::abs(p - a);
    const int pb = std::abs(p - b);
    const int pc = std::abs(p - c);
    if (pa <= pb && pa <= pc) return static_cast<uint8_t>(a);
    return static_cast<uint8_t>(pb <= pc ? b : c);
}

// Undoes a row's filter, given the row before it in the same pass (zeros for the first); one byte
// a pixel or less, so the byte to the left is the one before.
bool Unfilter(uint8_t filter, uint8_t* row, const uint8_t* prior, size_t size)
{
    switch (filter) {
    case 0: return true;
    case 1:
        for (size_t i = 1; i < size; ++i) row[i] = static_cast<uint8_t>(row[i] + row[i - 1]);
        return true;
    case 2:
        for (size_t i = 0; i < size; ++i) row[i] = static_cast<uint8_t>(row[i] + prior[i]);
        return true;
    case 3:
        for (size_t i = 0; i < size; ++i) {
            const int left = i > 0 ? row[i - 1] : 0;
            row[i] = static_cast<uint8_t>(row[i] + (left + prior[i]) / 2);
        }
        return true;
    case 4:
        for (size_t i = 0; i < size; ++i) {
            const int left = i > 0 ? row[i - 1] : 0;
            const int upperLeft = i > 0 ? prior[i - 1] : 0;
            row[i] = static_cast<uint8_t>(row[i] + Paeth(left, prior[i], upperLeft));
        }
        return true;
    default: return false;
    }
}

// Adds the `count` pixels of one row of a pass to the sums of their result pixels in `sums`
// (the result's row): pixel i lies in column x0 + i * dx of `width`, and column x in result
// column x * resultWidth / width.
void AddRow(const uint8_t* samples, uint32_t count, unsigned depth, const Pass& pass, uint32_t width,
            uint32_t resultWidth, const std::array<Sum, 256>& colours, Sum* sums)
{
    uint64_t column = uint64_t(pass.x0) * resultWidth / width;
    uint64_t rest = uint64_t(pass.x0) * resultWidth % width;
    const uint64_t step = uint64_t(pass.dx) * resultWidth;
    const unsigned mask = (1u << depth) - 1;
    // The pixels of one result column are added up here first.
    Sum run;
    uint64_t runColumn = column;
    for (uint32_t i = 0; i < count; ++i) {
        unsigned index;
        if (depth == 8) {
            index = samples[i];
        } else {
            const uint64_t bit = uint64_t(i) * depth;
            index = (samples[bit >> 3] >> (8 - depth - (bit & 7))) & mask;
        }
        const Sum& colour = colours[index];
        for (int k = 0; k < 4; ++k) run.v[k] += colour.v[k];
        rest += step;
        while (rest >= width) {
            rest -= width;
            ++column;
        }
        if (column != runColumn || i + 1 == count) {
            for (int k = 0; k < 4; ++k) sums[runColumn].v[k] += run.v[k];
            run = Sum();
            runColumn = column;
        }
    }
}

// The first of `size` columns (or rows) that falls into result column `index` of `resultSize`.
uint64_t FirstOf(uint64_t index, uint32_t size, uint32_t resultSize)
{
    return (index * size + resultSize - 1) / resultSize;
}

}  // namespace

QImage Read(QIODevice& device, const QSize& bound, QSize* fullSize, const std::function<bool()>& stop)
{
    Chunks chunks(device);
    char signature[8];
    if (!chunks.ReadExact(signature, 8) || std::memcmp(signature, "\x89PNG\r\n\x1a\n", 8) != 0) return QImage();

    // The chunks before the image data: the header first, the colour table and transparency.
    uint32_t width = 0, height = 0;
    unsigned depth = 0, colourType = 0, interlace = 0;
    bool haveHeader = false;
    QByteArray palette;
    QByteArray transparency;
    uint32_t length = 0;
    char type[4];
    for (;;) {
        if (!chunks.Next(&length, type)) return QImage();
        const QByteArrayView name(type, 4);
        if (!haveHeader && name != "IHDR") return QImage();
        if (name == "IDAT") break;
        if (name == "IHDR" || name == "PLTE" || name == "tRNS") {
            if (length > 3 * 256) return QImage();
            QByteArray data(length, '\0');
            if (!chunks.Data(data.data(), length) || !chunks.Check()) return QImage();
            if (name == "IHDR") {
                if (haveHeader || length != 13) return QImage();
                const auto* bytes = reinterpret_cast<const uchar*>(data.constData());
                width = qFromBigEndian<uint32_t>(bytes);
                height = qFromBigEndian<uint32_t>(bytes + 4);
                depth = bytes[8];
                colourType = bytes[9];
                if (bytes[10] != 0 || bytes[11] != 0) return QImage();  // compression and filter methods
                interlace = bytes[12];
                haveHeader = true;
            } else if (name == "PLTE") {
                palette = data;
            } else {
                transparency = data;
            }
        } else if (name == "IEND" || !chunks.Skip(length)) {
            return QImage();
        }
    }
    if (width == 0 || height == 0 || width > kMaxDimension || height > kMaxDimension || interlace > 1) return QImage();
    const bool depthIsFew = depth == 1 || depth == 2 || depth == 4;
    const bool paletted = colourType == 3 && (depthIsFew || depth == 8);
    const bool grey = colourType == 0 && depthIsFew;
    if (!paletted && !grey) return QImage();
    if (paletted && (palette.isEmpty() || palette.size() % 3 != 0)) return QImage();

    // Every sample value's colour; an index beyond the colour table is opaque black.
    std::array<Sum, 256> colours;
    for (Sum& colour : colours) colour.v[0] = 255;
    const int entries = paletted ? static_cast<int>(palette.size() / 3) : 1 << depth;
    for (int i = 0; i < entries; ++i) {
        unsigned alpha = 255;
        unsigned rgb[3];
        if (paletted) {
            if (i < transparency.size()) alpha = static_cast<uint8_t>(transparency[i]);
            for (int c = 0; c < 3; ++c) rgb[c] = static_cast<uint8_t>(palette[3 * i + c]);
        } else {
            const auto level = static_cast<unsigned>(i * 255 / (entries - 1));
            if (transparency.size() >= 2 &&
                qFromBigEndian<uint16_t>(reinterpret_cast<const uchar*>(transparency.constData())) == i)
                alpha = 0;
            rgb[0] = rgb[1] = rgb[2] = level;
        }
        colours[i].v[0] = alpha;
        for (int c = 0; c < 3; ++c) colours[i].v[c + 1] = (rgb[c] * alpha + 127) / 255;
    }

    // The result: the picture's ratio kept, within the bound; never larger than the picture.
    const QSize full(static_cast<int>(width), static_cast<int>(height));
    if (bound.isEmpty()) return QImage();
    QSize result = full;
    if (full.width() > bound.width() || full.height() > bound.height())
        result = full.scaled(bound, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
    const auto resultWidth = static_cast<uint32_t>(result.width());
    const auto resultHeight = static_cast<uint32_t>(result.height());
    const uint64_t perSum =
        (uint64_t(width) + resultWidth - 1) / resultWidth * ((uint64_t(height) + resultHeight - 1) / resultHeight);
    if (perSum > kMaxPixelsPerSum) return QImage();
    std::vector<Sum> sums(size_t(resultWidth) * resultHeight);

    Rows rows(chunks, length);
    const bool interlaced = interlace == 1;
    const Pass* const passes = interlaced ? kAdam7 : kWhole;
    const int passCount = interlaced ? 7 : 1;
    std::vector<uint8_t> current;
    std::vector<uint8_t> previous;
    for (int p = 0; p < passCount; ++p) {
        const Pass& pass = passes[p];
        if (width <= pass.x0 || height <= pass.y0) continue;  // a pass without pixels has no rows
        const uint32_t passWidth = (width - pass.x0 + pass.dx - 1) / pass.dx;
        const uint32_t passHeight = (height - pass.y0 + pass.dy - 1) / pass.dy;
        const uint64_t rowBytes = (uint64_t(passWidth) * depth + 7) / 8;
        if (rowBytes > uint64_t(kMaxRowBytes)) return QImage();
        current.assign(rowBytes + 1, 0);
        previous.assign(rowBytes + 1, 0);
        for (uint32_t j = 0; j < passHeight; ++j) {
            if ((j & 63) == 0 && stop && stop()) return QImage();
            if (!rows.Fill(current.data(), current.size())) return QImage();
            if (!Unfilter(current[0], current.data() + 1, previous.data() + 1, rowBytes)) return QImage();
            const uint64_t y = pass.y0 + uint64_t(j) * pass.dy;
            Sum* const resultRow = sums.data() + y * resultHeight / height * resultWidth;
            AddRow(current.data() + 1, passWidth, depth, pass, width, resultWidth, colours, resultRow);
            current.swap(previous);
        }
    }

    if (!rows.Finish()) return QImage();

    // Each result pixel is the mean of the pixels it covers.
    QImage image(result, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) return QImage();
    std::vector<uint32_t> columnCounts(resultWidth);
    for (uint32_t x = 0; x < resultWidth; ++x)
        columnCounts[x] = static_cast<uint32_t>(FirstOf(x + 1, width, resultWidth) - FirstOf(x, width, resultWidth));
    for (uint32_t y = 0; y < resultHeight; ++y) {
        const uint64_t rowCount = FirstOf(y + 1, height, resultHeight) - FirstOf(y, height, resultHeight);
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(static_cast<int>(y)));
        const Sum* sumRow = sums.data() + size_t(y) * resultWidth;
        for (uint32_t x = 0; x < resultWidth; ++x) {
            const uint64_t count = rowCount * columnCounts[x];
            uint32_t mean[4] = {0, 0, 0, 0};
            if (count > 0)
                for (int k = 0; k < 4; ++k) mean[k] = static_cast<uint32_t>((sumRow[x].v[k] + count / 2) / count);
            line[x] = (mean[0] << 24) | (mean[1] << 16) | (mean[2] << 8) | mean[3];
        }
    }
    *fullSize = full;
    return image;
}

}  // namespace PngScaled
