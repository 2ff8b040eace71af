// Small PNG files of every colour type, bit depth and interlace, written byte by byte, and the
// colour each of their pixels stands for.
#pragma once

#include <zlib.h>

#include <QByteArray>
#include <QtEndian>
#include <QtGlobal>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <utility>
#include <vector>

namespace pngfixture {

// Turns a Picture into the bytes of a PNG file and, from the same Picture, computes the colour a
// decoder should deliver for each pixel. Make fills in the samples; a caller adds palette,
// transparency or extra chunks, then passes the result to Encode and compares decoded pixels with
// Colour. The two paths share only the raw samples and chunk data, so Colour doesn't depend on the
// encoding. Nothing is validated: the caller must supply a legal combination.
struct Rgba16 {
    uint16_t r = 0, g = 0, b = 0, a = 0;
    bool operator==(const Rgba16&) const = default;
};

// `samples` must hold width * height * channels() values, each within the bit depth, and a palette
// picture needs an entry for every index used.
struct Picture {
    uint32_t width = 1;
    uint32_t height = 1;
    int depth = 8;
    int colourType = 2;  // 0 grey, 2 RGB, 3 palette, 4 grey and alpha, 6 RGBA
    bool interlaced = false;
    QByteArray palette;             // PLTE: RGB triples
    QByteArray transparency;        // tRNS, as the chunk holds it
    std::vector<uint16_t> samples;  // channels() a pixel, row by row; a palette index for colour type 3
    // Chunks written just before IEND (type then data), such as text after the image data.
    std::vector<std::pair<QByteArray, QByteArray>> trailing;
    std::vector<std::pair<QByteArray, QByteArray>> leading;  // written before the image data

    int channels() const
    {
        switch (colourType) {
        case 2: return 3;
        case 4: return 2;
        case 6: return 4;
        default: return 1;
        }
    }
    // With width 4 and RGB, channel 1 of pixel (1, 2) is sample (2 * 4 + 1) * 3 + 1 = 28. The
    // size_t cast keeps the product from wrapping at 32 bits.
    uint16_t at(uint32_t x, uint32_t y, int c) const { return samples[(size_t(y) * width + x) * channels() + c]; }

    // The colour of a pixel in 16 bits a sample, as the PNG format defines it.
    Rgba16 Colour(uint32_t x, uint32_t y) const
    {
        // Stretches 0..2^depth-1 over 0..65535: at depth 2, the value 2 becomes 2 * 65535 / 3 =
        // 43690. The division is exact for depths 1, 2, 4 and 8.
        const auto widen = [this](uint16_t v) -> uint16_t {
            return depth == 16 ? v : static_cast<uint16_t>(uint32_t(v) * 65535 / ((1u << depth) - 1));
        };
        // tRNS keeps each key sample as two big-endian bytes at every depth, one for grey and
        // three for RGB.
        const auto key = [this](int i) { return qFromBigEndian<uint16_t>(transparency.constData() + 2 * i); };
        Rgba16 c;
        c.a = 65535;
        switch (colourType) {
        case 3: {
            const int i = at(x, y, 0);
            // Palette entries have 8 bits whatever the index depth, so they are scaled by 257
            // (0x80 becomes 0x8080) and not by widen. The uint8_t cast stops bytes above 127 from
            // turning negative.
            const auto entry = [&](int k) { return static_cast<uint16_t>(uint8_t(palette[3 * i + k]) * 257); };
            c = {entry(0), entry(1), entry(2), 65535};
            // tRNS may be shorter than the palette; the entries beyond it stay opaque.
            if (i < transparency.size()) c.a = static_cast<uint16_t>(uint8_t(transparency[i]) * 257);
            break;
        }
        case 0:
            c.r = c.g = c.b = widen(at(x, y, 0));
            // The key is compared with the unscaled sample, since tRNS stores it at the picture's
            // own depth.
            if (transparency.size() == 2 && at(x, y, 0) == key(0)) c.a = 0;
            break;
        case 4:
            c.r = c.g = c.b = widen(at(x, y, 0));
            c.a = widen(at(x, y, 1));
            break;
        case 2:
            c = {widen(at(x, y, 0)), widen(at(x, y, 1)), widen(at(x, y, 2)), 65535};
            if (transparency.size() == 6 && at(x, y, 0) == key(0) && at(x, y, 1) == key(1) && at(x, y, 2) == key(2))
                c.a = 0;
            break;
        default: c = {widen(at(x, y, 0)), widen(at(x, y, 1)), widen(at(x, y, 2)), widen(at(x, y, 3))}; break;
        }
        return c;
    }
};

// The length counts the data alone, while the CRC covers type and data but not the length.
inline QByteArray Chunk(const QByteArray& type, const QByteArray& data)
{
    QByteArray out(4, '\0');
    qToBigEndian<uint32_t>(static_cast<uint32_t>(data.size()), out.data());
    const QByteArray typed = type + data;
    out += typed;
    QByteArray crc(4, '\0');
    qToBigEndian<uint32_t>(static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(typed.constData()),
                                                       static_cast<uInt>(typed.size()))),
                           crc.data());
    return out + crc;
}

// The file's bytes: each row (of each Adam7 pass, when interlaced) with filter type `y % 5`.
inline QByteArray Encode(const Picture& p)
{
    // The first column and row of each Adam7 pass, and the steps between its pixels.
    static const uint32_t x0[7] = {0, 4, 0, 2, 0, 1, 0}, y0[7] = {0, 0, 4, 0, 2, 0, 1};
    static const uint32_t dx[7] = {8, 8, 4, 4, 2, 2, 1}, dy[7] = {8, 8, 8, 4, 4, 2, 2};
    const int bitsPerPixel = p.channels() * p.depth;
    // Distance in bytes to the "left" byte of the filters. It is at least 1: RGB at 8 bits gives
    // 3, grey at 1 bit gives 1.
    const size_t bpp = std::max(1, bitsPerPixel / 8);
    QByteArray raw;
    for (int pass = 0; pass < (p.interlaced ? 7 : 1); ++pass) {
        const uint32_t sx = p.interlaced ? x0[pass] : 0, sy = p.interlaced ? y0[pass] : 0;
        const uint32_t stepX = p.interlaced ? dx[pass] : 1, stepY = p.interlaced ? dy[pass] : 1;
        // A pass without pixels writes nothing, not even filter bytes; a 1 by 1 picture has only
        // the first pass.
        if (sx >= p.width || sy >= p.height) continue;
        // Rounds up: width 10 in the first pass gives (10 - 0 + 7) / 8 = 2 columns, x = 0 and x =
        // 8.
        const uint32_t columns = (p.width - sx + stepX - 1) / stepX;
        const size_t rowBytes = (size_t(columns) * bitsPerPixel + 7) / 8;
        // Starts as zeros in each pass, because the filters never look back into an earlier pass.
        std::vector<uint8_t> prior(rowBytes, 0);
        for (uint32_t y = sy, j = 0; y < p.height; y += stepY, ++j) {
            std::vector<uint8_t> row(rowBytes, 0);
            size_t bit = 0;
            for (uint32_t i = 0; i < columns; ++i)
                for (int c = 0; c < p.channels(); ++c) {
                    const uint16_t v = p.at(sx + i * stepX, y, c);
                    if (p.depth == 16) {
                        row[bit / 8] = static_cast<uint8_t>(v >> 8);
                        row[bit / 8 + 1] = static_cast<uint8_t>(v);
                    } else {
                        // Packs from the high bits down: at depth 2 the second pixel has bit = 2
                        // and is shifted by 8 - 2 - 2 = 4. A value wider than the depth would
                        // spill into its neighbour.
                        row[bit / 8] |= static_cast<uint8_t>(v << (8 - p.depth - bit % 8));
                    }
                    bit += p.depth;
                }
            // Counts rows within the pass, not image rows, so the cycle restarts at 0 in each
            // pass. A pass needs five rows to use all five filters.
            const int filter = static_cast<int>(j % 5);
            raw.append(static_cast<char>(filter));
            for (size_t i = 0; i < rowBytes; ++i) {
                // Predictions use the unfiltered bytes of this row and the one above, as a decoder
                // has them after undoing the filter; bytes left of the first pixel count as 0.
                const int left = i >= bpp ? row[i - bpp] : 0, up = prior[i], upLeft = i >= bpp ? prior[i - bpp] : 0;
                int predictor = 0;
                if (filter == 1) predictor = left;
                if (filter == 2) predictor = up;
                if (filter == 3) predictor = (left + up) / 2;
                if (filter == 4) {
                    // Paeth takes the neighbour nearest to e, with ties going to left, then up.
                    // For left 10, up 20, upLeft 12, e is 18 and the distances are 8, 2 and 6, so
                    // up is chosen.
                    const int e = left + up - upLeft;
                    const int pa = std::abs(e - left), pb = std::abs(e - up), pc = std::abs(e - upLeft);
                    predictor = pa <= pb && pa <= pc ? left : (pb <= pc ? up : upLeft);
                }
                // The cast keeps the difference modulo 256: 5 - 10 is stored as 251.
                raw.append(static_cast<char>(row[i] - predictor));
            }
            prior = row;
        }
    }
    // Bytes 10 and 11, the compression and filter methods, stay 0, the only values PNG defines.
    QByteArray header(13, '\0');
    qToBigEndian<uint32_t>(p.width, header.data());
    qToBigEndian<uint32_t>(p.height, header.data() + 4);
    header[8] = static_cast<char>(p.depth);
    header[9] = static_cast<char>(p.colourType);
    header[12] = p.interlaced ? 1 : 0;
    QByteArray file("\x89PNG\r\n\x1a\n", 8);
    file += Chunk("IHDR", header);
    // Leading chunks go before PLTE too, so this suits only types allowed there. PLTE must precede
    // tRNS, and both must precede the image data.
    for (const auto& [type, data] : p.leading) file += Chunk(type, data);
    if (!p.palette.isEmpty()) file += Chunk("PLTE", p.palette);
    if (!p.transparency.isEmpty()) file += Chunk("tRNS", p.transparency);
    // compressBound gives the worst case for the buffer; compress then sets `size` to the real
    // length, to which the buffer is cut.
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    QByteArray packed(static_cast<qsizetype>(size), '\0');
    compress(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(raw.constData()),
             static_cast<uLong>(raw.size()));
    packed.resize(static_cast<qsizetype>(size));
    // The image data in two chunks, as writers that flush part way make it.
    const qsizetype half = packed.size() / 2;
    // The cut falls at an arbitrary byte of a single zlib stream, so a reader has to join the
    // chunks to inflate it.
    file += Chunk("IDAT", packed.left(half));
    file += Chunk("IDAT", packed.mid(half));
    for (const auto& [type, data] : p.trailing) file += Chunk(type, data);
    return file + Chunk("IEND", QByteArray());
}

// A picture of width by height whose samples are value(x, y, channel), limited to the depth.
inline Picture Make(int colourType, int depth, uint32_t width, uint32_t height,
                    const std::function<uint16_t(uint32_t, uint32_t, int)>& value)
{
    // Palette and transparency stay empty; for colour type 3 the caller must set the palette
    // before using Colour or Encode.
    Picture p;
    p.colourType = colourType;
    p.depth = depth;
    p.width = width;
    p.height = height;
    // At depth 4 the mask is 15, so a value of 18 becomes 2. This keeps the samples in the range
    // Encode's packing relies on.
    const uint32_t mask = (1u << depth) - 1;
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            for (int c = 0; c < p.channels(); ++c) p.samples.push_back(static_cast<uint16_t>(value(x, y, c) & mask));
    return p;
}

}  // namespace pngfixture
