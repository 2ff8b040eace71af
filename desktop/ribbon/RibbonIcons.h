// The ribbon's two image strips (IDB_PNG_ICONS_SMALL, 16 pixels, and IDB_PNG_ICONS, 32 pixels),
// rendered once from the SVG files of the library's resources. An image is known by its index in
// the strips; RibbonIconFiles.h, which the build writes, gives each file its index.
#pragma once

#include <QPixmap>

#include "RibbonIconFiles.h"

namespace RibbonIcons {

inline constexpr int kSmallSize = 16;
inline constexpr int kLargeSize = 32;

// The whole strip: kImageCount images side by side.
const QPixmap& Strip(bool large);
// One image of a strip; a null pixmap for an index outside the strip.
QPixmap Image(int index, bool large);

}  // namespace RibbonIcons
