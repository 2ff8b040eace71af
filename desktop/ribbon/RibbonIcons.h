// The ribbon's two image strips (IDB_PNG_ICONS_SMALL, 16 pixels, and IDB_PNG_ICONS, 32 pixels),
// rendered once from the SVG files of the library's resources. The XML description names an
// image by its index in the strips.
#pragma once

#include <QPixmap>

namespace RibbonIcons {

inline constexpr int kImageCount = 30;
inline constexpr int kSmallSize = 16;
inline constexpr int kLargeSize = 32;

// The whole strip: kImageCount images side by side.
const QPixmap& Strip(bool large);
// One image of a strip; a null pixmap for an index outside the strip.
QPixmap Image(int index, bool large);

}  // namespace RibbonIcons
