/*
 * Encodes a picture as a single-frame GIF in memory. WriteGifImage converts it to 32-bit pixels,
 * tries to keep its exact colours and falls back to quantizing them when there are too many. Both
 * ways fill a palette and one index per pixel; transparent pixels are then pointed at an entry of
 * their own, and giflib writes the result through a callback into a byte array.
 */
#include "GifWriter.h"

#include <QHash>

#include <gif_lib.h>
#include <vector>

namespace {

// giflib takes a returned count other than the size it asked for as a failed write.
int AppendToByteArray(GifFileType* gif, const GifByteType* data, int size)
{
    static_cast<QByteArray*>(gif->UserData)->append(reinterpret_cast<const char*>(data), size);
    return size;
}

// GIF has no partial transparency, so alpha is cut in the middle: 127 becomes transparent, 128
// opaque.
bool IsTransparent(QRgb pixel) { return qAlpha(pixel) < 128; }

// Palette and one palette index per pixel; false when the picture has more than `limit` colours.
bool ExactPalette(const QImage& image, int limit, std::vector<GifColorType>& palette, std::vector<GifByteType>& indices)
{
    QHash<QRgb, int> colours;
    const int width = image.width();
    for (int y = 0; y < image.height(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < width; ++x) {
            // The index stays 0 here; WriteGifImage overwrites it with the transparent one.
            if (IsTransparent(line[x])) continue;
            // Alpha is masked off, so pixels differing only in opacity share one entry.
            const QRgb rgb = line[x] & 0xFFFFFFu;
            auto it = colours.constFind(rgb);
            if (it == colours.constEnd()) {
                // Tested before inserting, so with a limit of 256 the highest index is 255 and
                // fits a byte.
                if (colours.size() == limit) return false;
                it = colours.insert(rgb, static_cast<int>(colours.size()));
                palette.push_back({static_cast<GifByteType>(qRed(rgb)), static_cast<GifByteType>(qGreen(rgb)),
                                   static_cast<GifByteType>(qBlue(rgb))});
            }
            indices[static_cast<size_t>(y) * width + x] = static_cast<GifByteType>(it.value());
        }
    }
    return true;
}

bool QuantizedPalette(const QImage& image, int limit, std::vector<GifColorType>& palette,
                      std::vector<GifByteType>& indices)
{
    const size_t count = indices.size();
    std::vector<GifByteType> red(count), green(count), blue(count);
    size_t i = 0;
    for (int y = 0; y < image.height(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x, ++i) {
            red[i] = static_cast<GifByteType>(qRed(line[x]));
            green[i] = static_cast<GifByteType>(qGreen(line[x]));
            blue[i] = static_cast<GifByteType>(qBlue(line[x]));
        }
    }
    // Goes in as the most colours allowed and comes back as the number giflib produced.
    int size = limit;
    palette.assign(256, GifColorType{0, 0, 0});
    if (GifQuantizeBuffer(static_cast<unsigned>(image.width()), static_cast<unsigned>(image.height()), &size,
                          red.data(), green.data(), blue.data(), indices.data(), palette.data()) != GIF_OK)
        return false;
    palette.resize(static_cast<size_t>(size));
    return true;
}

}  // namespace

bool WriteGifImage(const QImage& source, QByteArray& out)
{
    // GIF stores width and height in 16 bits each.
    if (source.isNull() || source.width() > 65535 || source.height() > 65535) return false;
    const QImage image = source.convertToFormat(QImage::Format_ARGB32);
    if (image.isNull()) return false;
    const int width = image.width(), height = image.height();

    bool transparent = false;
    for (int y = 0; y < height && !transparent; ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < width && !transparent; ++x) transparent = IsTransparent(line[x]);
    }
    // One of the 256 entries is kept back for transparency.
    const int limit = transparent ? 255 : 256;

    std::vector<GifColorType> palette;
    std::vector<GifByteType> indices(static_cast<size_t>(width) * height, 0);
    if (!ExactPalette(image, limit, palette, indices)) {
        // ExactPalette gives up midway, leaving a partial palette; the quantizer rewrites every
        // index.
        palette.clear();
        if (!QuantizedPalette(image, limit, palette, indices)) return false;
    }
    int transparentIndex = NO_TRANSPARENT_COLOR;
    if (transparent) {
        // At most 255, thanks to the lower limit. A fully transparent picture has no colours yet
        // and gets 0.
        transparentIndex = static_cast<int>(palette.size());
        palette.push_back({0, 0, 0});
        size_t i = 0;
        for (int y = 0; y < height; ++y) {
            const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            for (int x = 0; x < width; ++x, ++i)
                if (IsTransparent(line[x])) indices[i] = static_cast<GifByteType>(transparentIndex);
        }
    }
    // A colour map holds a power of two of entries, at least two.
    int bits = 1;
    while ((1 << bits) < static_cast<int>(palette.size())) ++bits;
    // Five colours need 3 bits and are padded with black to 8 entries; a single one is padded to
    // 2.
    palette.resize(static_cast<size_t>(1) << bits, GifColorType{0, 0, 0});

    // Collected apart from the caller's array, which gains nothing unless the whole encoding
    // succeeds.
    QByteArray bytes;
    int error = 0;
    GifFileType* gif = EGifOpen(&bytes, AppendToByteArray, &error);
    if (!gif) return false;
    ColorMapObject* map = GifMakeMapObject(static_cast<int>(palette.size()), palette.data());
    bool ok = map != nullptr;
    if (ok) {
        // Must precede the screen descriptor, which writes the version stamp; transparency needs
        // GIF89a.
        EGifSetGifVersion(gif, transparent);
        ok = EGifPutScreenDesc(gif, width, height, 8, 0, map) == GIF_OK;
    }
    if (ok && transparent) {
        // The control block applies to the image that follows, so it goes out before the image
        // descriptor.
        GraphicsControlBlock control{DISPOSAL_UNSPECIFIED, false, 0, transparentIndex};
        GifByteType extension[4];
        const size_t length = EGifGCBToExtension(&control, extension);
        ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension) == GIF_OK;
    }
    if (ok) ok = EGifPutImageDesc(gif, 0, 0, width, height, false, nullptr) == GIF_OK;
    for (int y = 0; ok && y < height; ++y)
        ok = EGifPutLine(gif, indices.data() + static_cast<size_t>(y) * width, width) == GIF_OK;
    // giflib made its own copy for the screen descriptor.
    if (map) GifFreeMapObject(map);
    // Called after a failure too, since it frees the encoder; it also writes the trailer into the
    // byte array.
    if (EGifCloseFile(gif, &error) != GIF_OK) ok = false;
    if (!ok) return false;
    out.append(bytes);
    return true;
}
