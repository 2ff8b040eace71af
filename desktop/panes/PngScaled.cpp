#include "panes/PngScaled.h"

#include <QIODevice>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <new>
#include <vector>

#include "PngRows.h"

namespace PngScaled {
namespace {

// A sum adds at most 255 for each pixel of the file it covers, in 32 bits.
constexpr uint64_t kMaxPixelsPerSum = (uint64_t(1) << 32) / 256;
// Pixels read between two questions whether the reading is still wanted.
constexpr uint64_t kPixelsPerCheck = uint64_t(1) << 20;

// Premultiplied alpha, red, green and blue of a colour, or the sums of several.
struct Sum {
    uint32_t v[4] = {0, 0, 0, 0};
};

// A 16-bit sample as 8 bits, rounded as Qt rounds it.
inline uint32_t To8(uint32_t x) { return (x + 128 - ((x + 128) >> 8)) >> 8; }

// Alpha and premultiplied red, green and blue of a delivered pixel, 8 bits each.
inline void Premultiplied(const uint8_t* p, uint32_t out[4])
{
    const uint32_t a = p[3];
    out[0] = a;
    if (a == 255) {
        out[1] = p[0], out[2] = p[1], out[3] = p[2];
    } else {
        for (int c = 0; c < 3; ++c) out[c + 1] = (p[c] * a + 127) / 255;
    }
}
inline void Premultiplied(const uint16_t* p, uint32_t out[4])
{
    const uint32_t a = p[3];
    out[0] = To8(a);
    if (a == 0xffff) {
        for (int c = 0; c < 3; ++c) out[c + 1] = To8(p[c]);
    } else {
        for (int c = 0; c < 3; ++c) out[c + 1] = To8((p[c] * a + 32767) / 65535);
    }
}

// Adds the pixels of one delivered row to the sums of their result pixels in `sums` (the
// result's row): pixel i lies in column x0 + i * dx of `width`, and column x in result column
// x * resultWidth / width.
template <class Sample>
void AddRow(const Sample* samples, const PngRows::RowPlace& place, uint32_t width, uint32_t resultWidth, Sum* sums)
{
    uint64_t column = uint64_t(place.x0) * resultWidth / width;
    uint64_t rest = uint64_t(place.x0) * resultWidth % width;
    const uint64_t step = uint64_t(place.dx) * resultWidth;
    // The pixels of one result column are added up here first.
    Sum run;
    uint64_t runColumn = column;
    for (uint32_t i = 0; i < place.count; ++i) {
        uint32_t colour[4];
        Premultiplied(samples + 4 * size_t(i), colour);
        for (int k = 0; k < 4; ++k) run.v[k] += colour[k];
        rest += step;
        while (rest >= width) {
            rest -= width;
            ++column;
        }
        if (column != runColumn || i + 1 == place.count) {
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

QImage Read(QIODevice& device, const QSize& bound, QSize* fullSize, const std::function<bool()>& stop, Outcome* outcome)
{
    Outcome unused;
    Outcome& result = outcome ? *outcome : unused;
    result = Outcome::Failed;
    if (bound.isEmpty()) return QImage();
    try {
        PngRows::Reader reader(PngRows::DeviceInput(device));
        if (!reader.ReadHeader()) return QImage();
        const PngRows::Header& header = reader.header();
        const uint32_t width = header.width, height = header.height;
        if (width == 0 || height == 0 || width > INT_MAX || height > INT_MAX) return QImage();

        // The result: the picture's ratio kept, within the bound; never larger than the picture.
        const QSize full(static_cast<int>(width), static_cast<int>(height));
        QSize size = full;
        if (full.width() > bound.width() || full.height() > bound.height())
            size = full.scaled(bound, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
        const auto resultWidth = static_cast<uint32_t>(size.width());
        const auto resultHeight = static_cast<uint32_t>(size.height());
        const uint64_t perSum =
            (uint64_t(width) + resultWidth - 1) / resultWidth * ((uint64_t(height) + resultHeight - 1) / resultHeight);
        const bool wide = header.bitDepth == 16;
        const uint64_t rowBytes = uint64_t(width) * (wide ? 8 : 4);
        if (perSum > kMaxPixelsPerSum || rowBytes > uint64_t(kMaxRowBytes)) {
            result = Outcome::TooLarge;
            return QImage();
        }
        if (!reader.Start(wide ? PngRows::Samples::Rgba16 : PngRows::Samples::Rgba8, PngRows::Limits{}))
            return QImage();

        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        if (image.isNull()) throw std::bad_alloc();
        // Rows come in order unless the file is interlaced: then each pass covers the picture.
        const bool interlaced = header.interlaced;
        std::vector<Sum> sums(size_t(resultWidth) * (interlaced ? resultHeight : 1));
        std::vector<uint32_t> columnCounts(resultWidth);
        for (uint32_t x = 0; x < resultWidth; ++x)
            columnCounts[x] =
                static_cast<uint32_t>(FirstOf(x + 1, width, resultWidth) - FirstOf(x, width, resultWidth));
        // Each result pixel of result row y is the mean of the pixels it covers.
        const auto finish = [&](uint32_t y, const Sum* sumRow) {
            const uint64_t rowCount = FirstOf(y + 1, height, resultHeight) - FirstOf(y, height, resultHeight);
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(static_cast<int>(y)));
            for (uint32_t x = 0; x < resultWidth; ++x) {
                const uint64_t count = rowCount * columnCounts[x];
                uint32_t mean[4] = {0, 0, 0, 0};
                if (count > 0)
                    for (int k = 0; k < 4; ++k) mean[k] = static_cast<uint32_t>((sumRow[x].v[k] + count / 2) / count);
                line[x] = (mean[0] << 24) | (mean[1] << 16) | (mean[2] << 8) | mean[3];
            }
        };

        std::vector<uint8_t> row(reader.RowBytes());
        uint32_t currentRow = 0;  // the result row the sums hold, when not interlaced
        uint64_t sinceCheck = kPixelsPerCheck;
        for (;;) {
            if (sinceCheck >= kPixelsPerCheck) {
                if (stop && stop()) {
                    result = Outcome::Stopped;
                    return QImage();
                }
                sinceCheck = 0;
            }
            PngRows::RowPlace place;
            const PngRows::Step step = reader.NextRow(row.data(), &place);
            if (step == PngRows::Step::Failed) return QImage();
            if (step == PngRows::Step::Done) break;
            sinceCheck += place.count + 1;
            const auto y = static_cast<uint32_t>(uint64_t(place.y) * resultHeight / height);
            Sum* target = sums.data();
            if (interlaced) {
                target += size_t(y) * resultWidth;
            } else if (y != currentRow) {
                finish(currentRow, sums.data());
                std::fill(sums.begin(), sums.end(), Sum());
                currentRow = y;
            }
            if (wide)
                AddRow(reinterpret_cast<const uint16_t*>(row.data()), place, width, resultWidth, target);
            else
                AddRow(row.data(), place, width, resultWidth, target);
        }
        if (interlaced) {
            for (uint32_t y = 0; y < resultHeight; ++y) finish(y, sums.data() + size_t(y) * resultWidth);
        } else {
            finish(currentRow, sums.data());
        }
        *fullSize = full;
        result = Outcome::Read;
        return image;
    } catch (const std::bad_alloc&) {
        result = Outcome::TooLarge;
        return QImage();
    }
}

}  // namespace PngScaled
