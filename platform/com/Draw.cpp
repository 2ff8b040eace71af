/*
 * Draws icons onto an in-memory surface of 32-bit ARGB pixels, stored row by row from the top,
 * with colours not multiplied by alpha. LoadImageW picks one image from an icon resource, decodes
 * it and scales it to the asked size; DrawIconEx scales again where needed and blends the result
 * into the surface. Surfaces and icons are heap objects behind their handles, so what
 * CreateSurfaceDC and LoadImageW return must go back through DeleteDC and DestroyIcon.
 */
#include "com/Draw.h"

#include <cstdlib>
#include <cstring>
#include <new>

struct IconImage {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> argb;  // row by row, top first
};

namespace {

// Built byte by byte, so it reads little-endian data on any machine and `p` needs no alignment.
// The caller checks that the bytes exist.
uint32_t ReadU32(const unsigned char* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t ReadU16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// One 32-bit BMP image of an icon group (the only kind the resource holds); false otherwise.
bool DecodeIconBitmap(const unsigned char* data, size_t size, IconImage& out)
{
    if (size < 40 || ReadU32(data) < 40) return false;
    const int32_t width = static_cast<int32_t>(ReadU32(data + 4));
    const int32_t height = static_cast<int32_t>(ReadU32(data + 8)) / 2;  // colour rows, then the mask
    const uint16_t bits = ReadU16(data + 14);
    const uint32_t compression = ReadU32(data + 16);
    // A stored height of 64 means 32 rows, and a negative one is refused here. The limit of 256
    // also keeps the size products below small.
    if (width <= 0 || height <= 0 || width > 256 || height > 256 || bits != 32 || compression != 0) return false;
    const size_t header = ReadU32(data);
    const size_t colorBytes = size_t(width) * size_t(height) * 4;
    // Mask rows hold one bit per pixel, padded to 4 bytes: width 33 gives (33 + 31) / 32 = 2
    // words, or 8 bytes.
    const size_t maskStride = ((size_t(width) + 31) / 32) * 4;
    if (header + colorBytes > size) return false;
    const unsigned char* colors = data + header;
    // A mask that the data cuts short is ignored instead of failing the image, whose colours are
    // complete.
    const unsigned char* mask =
        header + colorBytes + maskStride * size_t(height) <= size ? colors + colorBytes : nullptr;
    out.width = width;
    out.height = height;
    out.argb.assign(size_t(width) * size_t(height), 0);
    bool anyAlpha = false;
    for (int y = 0; y < height; ++y) {
        const unsigned char* row = colors + size_t(height - 1 - y) * size_t(width) * 4;  // bottom-up
        for (int x = 0; x < width; ++x) {
            const unsigned char* px = row + size_t(x) * 4;
            out.argb[size_t(y) * size_t(width) + size_t(x)] =
                uint32_t(px[3]) << 24 | uint32_t(px[2]) << 16 | uint32_t(px[1]) << 8 | px[0];
            anyAlpha = anyAlpha || px[3] != 0;
        }
    }
    if (!anyAlpha && mask) {
        // No alpha channel: the AND mask says which pixels are transparent.
        for (int y = 0; y < height; ++y) {
            const unsigned char* row = mask + size_t(height - 1 - y) * maskStride;
            for (int x = 0; x < width; ++x) {
                // The leftmost pixel is the highest bit of its byte: x = 10 reads bit 5 of byte 1.
                const bool transparent = (row[x / 8] >> (7 - x % 8)) & 1;
                if (!transparent) out.argb[size_t(y) * size_t(width) + size_t(x)] |= 0xFF000000u;
            }
        }
    }
    return true;
}

// Nearest-neighbour scaling.
IconImage Scale(const IconImage& src, int width, int height)
{
    IconImage out;
    out.width = width;
    out.height = height;
    // Integer division picks the source pixel: from 48 to 32 wide, x = 2 reads column 3 and x = 31
    // reads column 46, so the index stays inside the source.
    out.argb.resize(size_t(width) * size_t(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            out.argb[size_t(y) * size_t(width) + size_t(x)] =
                src.argb[size_t(y * src.height / height) * size_t(src.width) + size_t(x * src.width / width)];
    return out;
}

// Puts `src` over `dst`, dividing by the resulting alpha because colours are stored unmultiplied.
// Half-transparent red 0x80FF0000 on opaque black gives alpha 128 + 127 = 255 and red 255 * 128 /
// 255 = 128, so 0xFF800000.
uint32_t Blend(uint32_t dst, uint32_t src)
{
    const uint32_t sa = src >> 24;
    if (sa == 0xFF) return src;
    if (sa == 0) return dst;
    const uint32_t da = dst >> 24;
    const uint32_t outA = sa + da * (255 - sa) / 255;
    if (outA == 0) return 0;
    auto channel = [&](int shift) {
        const uint32_t s = (src >> shift) & 0xFF, d = (dst >> shift) & 0xFF;
        return (s * sa + d * da * (255 - sa) / 255) / outA;
    };
    return outA << 24 | channel(16) << 16 | channel(8) << 8 | channel(0);
}

}  // namespace

HDC CreateSurfaceDC(int width, int height)
{
    // The limit caps the pixels at 16384 * 16384 * 4 bytes, which is 1 GiB.
    if (width <= 0 || height <= 0 || width > 16384 || height > 16384) return nullptr;
    try {
        auto* dc = new DrawSurface;
        dc->width = width;
        dc->height = height;
        dc->pixels.assign(size_t(width) * size_t(height), 0);
        return dc;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

BOOL DeleteDC(HDC dc)
{
    delete dc;
    return dc ? TRUE : FALSE;
}

// A point outside the surface reads as 0, the same as an untouched pixel.
uint32_t GetSurfacePixel(HDC dc, int x, int y)
{
    if (!dc || x < 0 || y < 0 || x >= dc->width || y >= dc->height) return 0;
    return dc->pixels[size_t(y) * size_t(dc->width) + size_t(x)];
}

// `name` has to be a resource number, not text. An icon that is returned measures exactly cx by
// cy.
HANDLE LoadImageW(HINSTANCE module, LPCWSTR name, UINT type, int cx, int cy, UINT)
{
    if (type != IMAGE_ICON || !IS_INTRESOURCE(reinterpret_cast<uintptr_t>(name)) || cx <= 0 || cy <= 0) return nullptr;
    const ResourceEntry* entry = FindResourceEntry(module, LOWORD(reinterpret_cast<uintptr_t>(name)), RT_ICONFILE);
    if (!entry || entry->size < 6) return nullptr;
    const auto* file = static_cast<const unsigned char*>(entry->data);
    if (ReadU16(file) != 0 || ReadU16(file + 2) != 1) return nullptr;
    const size_t count = ReadU16(file + 4);
    // The directory is 6 bytes plus 16 per image; this test lets the loop read its entries without
    // further checks.
    if (6 + count * 16 > entry->size) return nullptr;
    // The image of the asked size, else the smallest larger one, else the largest.
    int best = -1, bestWidth = 0;
    for (size_t i = 0; i < count; ++i) {
        const unsigned char* dir = file + 6 + i * 16;
        // A width of 256 does not fit the byte and is stored as 0.
        const int width = dir[0] ? dir[0] : 256;
        const auto better = [&] {
            if (best < 0) return true;
            if (bestWidth == cx) return false;
            if (width == cx) return true;
            if (width > cx) return bestWidth < cx || width < bestWidth;
            return bestWidth < cx && width > bestWidth;
        };
        // With widths 16, 32 and 48 and cx 24, 16 is taken first, 32 replaces it as large enough,
        // and 48 is passed over. Among equal widths the first stays.
        if (better()) best = static_cast<int>(i), bestWidth = width;
    }
    if (best < 0) return nullptr;
    const unsigned char* dir = file + 6 + size_t(best) * 16;
    const size_t bytes = ReadU32(dir + 8), offset = ReadU32(dir + 12);
    // Testing the offset first keeps the subtraction from wrapping.
    if (offset > entry->size || bytes > entry->size - offset) return nullptr;
    try {
        IconImage image;
        if (!DecodeIconBitmap(file + offset, bytes, image)) return nullptr;
        if (image.width != cx || image.height != cy) image = Scale(image, cx, cy);
        return new IconImage(std::move(image));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

BOOL DrawIconEx(HDC dc, int x, int y, HICON icon, int cx, int cy, UINT, void*, UINT flags)
{
    if (!dc || !icon || !(flags & DI_NORMAL)) return FALSE;
    // A size of zero or less means the icon's own size.
    if (cx <= 0) cx = icon->width;
    if (cy <= 0) cy = icon->height;
    try {
        const IconImage scaled = cx == icon->width && cy == icon->height ? *icon : Scale(*icon, cx, cy);
        for (int row = 0; row < cy; ++row) {
            const int ty = y + row;
            // Clipping goes pixel by pixel, so an icon may hang over an edge, also with a negative
            // x or y.
            if (ty < 0 || ty >= dc->height) continue;
            for (int col = 0; col < cx; ++col) {
                const int tx = x + col;
                if (tx < 0 || tx >= dc->width) continue;
                uint32_t& dst = dc->pixels[size_t(ty) * size_t(dc->width) + size_t(tx)];
                dst = Blend(dst, scaled.argb[size_t(row) * size_t(cx) + size_t(col)]);
            }
        }
        return TRUE;
    } catch (const std::bad_alloc&) {
        return FALSE;
    }
}

BOOL DestroyIcon(HICON icon)
{
    delete icon;
    return icon ? TRUE : FALSE;
}

int IconWidth(HICON icon) { return icon ? icon->width : 0; }
int IconHeight(HICON icon) { return icon ? icon->height : 0; }
