// A reduced picture of a PNG file too large to read whole, read row by row through libpng: every
// colour type and depth, interlaced or not. Qt reads a picture whole before it can scale it and
// refuses one beyond its allocation limit; read this way a picture needs memory only for the
// picture it gives.
#pragma once

#include <QImage>
#include <QSize>

#include <functional>

class QIODevice;

namespace PngScaled {

// Memory a reading holds besides the picture it gives: one row of the file at most kMaxRowBytes,
// libpng's own rows, and 16 bytes of sums for each pixel given (one row of them when the file is
// not interlaced, all of them when it is: 32 MB for a picture of 1920 by 1080).
constexpr qsizetype kMaxRowBytes = 64 * 1024 * 1024;

enum class Outcome {
    Read,
    Failed,    // not a PNG, damaged or cut short
    TooLarge,  // rows beyond kMaxRowBytes, too many pixels to a given pixel, or out of memory
    Stopped,   // `stop` answered true
};

// Reads the PNG file at `device`'s current position and averages its pixels into a picture that
// keeps the file's ratio and fits `bound` (never larger than the file's), in premultiplied ARGB;
// its full size goes to *fullSize. A null picture unless *outcome is Outcome::Read. `stop` is
// asked before the first row and between blocks of rows.
QImage Read(QIODevice& device, const QSize& bound, QSize* fullSize, const std::function<bool()>& stop = {},
            Outcome* outcome = nullptr);

}  // namespace PngScaled
