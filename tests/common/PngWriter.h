// Writes PNG files row by row through zlib, so that pictures of hundreds of millions of pixels
// are made in a few seconds and little memory, beyond what picture tools allow themselves.
#pragma once

#include <zlib.h>

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QtEndian>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <vector>

namespace testutil {

struct PngHeader {
    uint32_t width = 0;
    uint32_t height = 0;
    uint8_t bitDepth = 8;
    uint8_t colourType = 2;   // 0 grey, 2 RGB, 3 palette, 4 grey and alpha, 6 RGBA
    QByteArray palette;       // RGB triples, for colour type 3
    QByteArray transparency;  // the tRNS chunk's data, when not empty
    bool allFilters = false;  // row y filtered with filter y % 5 (none, sub, up, average, Paeth)
};

// The byte of `row` at `i` filtered with `filter`, given the row before (`prior`) and the bytes
// per pixel.
inline uint8_t FilterByte(int filter, const std::vector<uint8_t>& row, const std::vector<uint8_t>& prior, size_t i,
                          size_t bpp)
{
    const int left = i >= bpp ? row[i - bpp] : 0;
    const int up = prior[i];
    const int upperLeft = i >= bpp ? prior[i - bpp] : 0;
    int predictor = 0;
    switch (filter) {
    case 1: predictor = left; break;
    case 2: predictor = up; break;
    case 3: predictor = (left + up) / 2; break;
    case 4: {
        const int p = left + up - upperLeft;
        const int pa = std::abs(p - left), pb = std::abs(p - up), pc = std::abs(p - upperLeft);
        predictor = pa <= pb && pa <= pc ? left : (pb <= pc ? up : upperLeft);
        break;
    }
    default: break;
    }
    return static_cast<uint8_t>(row[i] - predictor);
}

// Writes a non-interlaced PNG whose row y holds the packed samples `row(y, bytes)` puts into
// `bytes` (sized to one row), with filter 0 unless `allFilters`; true when the file was written.
inline bool WritePng(const QString& path, const PngHeader& header,
                     const std::function<void(uint32_t y, std::vector<uint8_t>& bytes)>& row)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    auto chunk = [&file](const char* type, const QByteArray& data) {
        uchar number[4];
        qToBigEndian<uint32_t>(static_cast<uint32_t>(data.size()), number);
        file.write(reinterpret_cast<const char*>(number), 4);
        QByteArray typed = QByteArray(type, 4) + data;
        file.write(typed);
        qToBigEndian<uint32_t>(static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(typed.constData()),
                                                           static_cast<uInt>(typed.size()))),
                               number);
        return file.write(reinterpret_cast<const char*>(number), 4) == 4;
    };
    file.write("\x89PNG\r\n\x1a\n", 8);
    QByteArray ihdr(13, '\0');
    qToBigEndian<uint32_t>(header.width, ihdr.data());
    qToBigEndian<uint32_t>(header.height, ihdr.data() + 4);
    ihdr[8] = static_cast<char>(header.bitDepth);
    ihdr[9] = static_cast<char>(header.colourType);
    chunk("IHDR", ihdr);
    if (header.colourType == 3) chunk("PLTE", header.palette);
    if (!header.transparency.isEmpty()) chunk("tRNS", header.transparency);

    const int channels = header.colourType == 2 ? 3 : header.colourType == 4 ? 2 : header.colourType == 6 ? 4 : 1;
    const size_t rowBytes = (static_cast<size_t>(header.width) * channels * header.bitDepth + 7) / 8;
    std::vector<uint8_t> line(rowBytes + 1);
    std::vector<uint8_t> samples(rowBytes);
    std::vector<uint8_t> prior(rowBytes, 0);
    const size_t bpp = std::max<size_t>(1, static_cast<size_t>(channels) * header.bitDepth / 8);
    std::vector<uint8_t> out(1 << 20);
    z_stream z{};
    if (deflateInit(&z, 1) != Z_OK) return false;
    bool ok = true;
    auto drain = [&](int flush) {
        do {
            z.next_out = out.data();
            z.avail_out = static_cast<uInt>(out.size());
            if (deflate(&z, flush) == Z_STREAM_ERROR) ok = false;
            const size_t produced = out.size() - z.avail_out;
            if (produced > 0)
                ok = ok && chunk("IDAT", QByteArray(reinterpret_cast<const char*>(out.data()),
                                                    static_cast<qsizetype>(produced)));
        } while (ok && z.avail_out == 0);
    };
    for (uint32_t y = 0; y < header.height && ok; ++y) {
        std::fill(samples.begin(), samples.end(), uint8_t(0));
        row(y, samples);
        const int filter = header.allFilters ? static_cast<int>(y % 5) : 0;
        line[0] = static_cast<uint8_t>(filter);
        for (size_t i = 0; i < rowBytes; ++i) line[i + 1] = FilterByte(filter, samples, prior, i, bpp);
        prior.swap(samples);
        z.next_in = line.data();
        z.avail_in = static_cast<uInt>(line.size());
        drain(Z_NO_FLUSH);
    }
    if (ok) drain(Z_FINISH);
    deflateEnd(&z);
    return ok && chunk("IEND", QByteArray()) && file.flush();
}

}  // namespace testutil
