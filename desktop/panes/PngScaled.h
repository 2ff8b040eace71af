// A reduced picture of a PNG file with a colour table, or in grey of fewer than eight bits a
// pixel (the pictures Qt reads into a colour table), read row by row. Qt reads such a picture
// whole before it can scale it, and refuses one beyond its allocation limit (a palette picture
// of 15000 by 15000 pixels, a 1-bit one of 30000 by 30000); read this way it needs memory only
// for the picture it gives.
#pragma once

#include <QImage>
#include <QSize>

#include <functional>

class QIODevice;

namespace PngScaled {

// Memory a reading holds besides the picture it gives: two rows of the file at most
// kMaxRowBytes each, one block of compressed data, and 16 bytes of sums for each pixel given
// (32 MB for a picture of 1920 by 1080).
constexpr qsizetype kMaxRowBytes = 64 * 1024 * 1024;

// Reads the PNG file at `device`'s current position and averages its pixels into a picture
// that keeps the file's ratio and fits `bound`, in premultiplied ARGB; its full size goes to
// *fullSize. A null picture when the file is not a PNG of those kinds, is damaged or cut short,
// holds rows longer than kMaxRowBytes, or `stop` answered true (asked between rows).
QImage Read(QIODevice& device, const QSize& bound, QSize* fullSize, const std::function<bool()>& stop = {});

}  // namespace PngScaled
