// Writes PNG files row by row through zlib, so that pictures of hundreds of millions of pixels
// are made in a few seconds and little memory, beyond what picture tools allow themselves.
#pragma once

#include <zlib.h>

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QtEndian>

#include <cstdint>
#include <functional>
#include <vector>

namespace testutil {

struct PngHeader {
    uint32_t width = 0;
    uint32_t height = 0;
    uint8_t bitDepth = 8;
    uint8_t colourType = 2;   // 0 grey, 2 RGB, 3 palette
    QByteArray palette;       // RGB triples, for colour type 3
    QByteArray transparency;  // the tRNS chunk's data, when not empty
};

// Writes a non-interlaced PNG whose row y holds the packed samples `row(y, bytes)` puts into
// `bytes` (sized to one row). Every row is written with filter 0; true when the file was written.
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

    const int channels = header.colourType == 2 ? 3 : 1;
    const size_t rowBytes = (static_cast<size_t>(header.width) * channels * header.bitDepth + 7) / 8;
    std::vector<uint8_t> line(rowBytes + 1);
    std::vector<uint8_t> samples(rowBytes);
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
        row(y, samples);
        line[0] = 0;
        std::copy(samples.begin(), samples.end(), line.begin() + 1);
        z.next_in = line.data();
        z.avail_in = static_cast<uInt>(line.size());
        drain(Z_NO_FLUSH);
    }
    if (ok) drain(Z_FINISH);
    deflateEnd(&z);
    return ok && chunk("IEND", QByteArray()) && file.flush();
}

}  // namespace testutil
