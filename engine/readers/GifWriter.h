// GIF encoder (giflib): Qt reads GIF but cannot write it.
#pragma once

#include <QByteArray>
#include <QImage>

// Encodes `image` as a single-frame GIF and appends the file's bytes to `out`. A picture with at most
// 256 colours keeps them exactly; others are reduced to 256 colours by median cut. Pixels with less
// than half opacity become the transparent colour. False when the picture is empty or larger than
// GIF's 65535 by 65535 pixels, or when encoding fails.
bool WriteGifImage(const QImage& image, QByteArray& out);
