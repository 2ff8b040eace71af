// The image strips rendered from the library's SVG files: every index the descriptions use has
// its picture at both sizes, the others stay empty.
#include <gtest/gtest.h>

#include <QImage>

#include "RibbonIcons.h"

namespace {

// Share of the image's pixels that are not fully transparent.
double Covered(const QPixmap& pixmap)
{
    const QImage img = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    int opaque = 0;
    for (int y = 0; y < img.height(); ++y) {
        for (int x = 0; x < img.width(); ++x) opaque += qAlpha(img.pixel(x, y)) != 0;
    }
    return static_cast<double>(opaque) / (img.width() * img.height());
}

TEST(RibbonIconsSvg, EveryImageIsDrawnAtBothSizes)
{
    const QList<int> drawn = {0, 1, 2, 4, 6, 7, 8, 9, 11, 12, 13, 15, 16, 19, 20, 21, 22, 23, 25, 26, 27, 28, 29};
    for (int index = 0; index < RibbonIcons::kImageCount; ++index) {
        for (bool large : {false, true}) {
            const QPixmap image = RibbonIcons::Image(index, large);
            const int size = large ? RibbonIcons::kLargeSize : RibbonIcons::kSmallSize;
            ASSERT_EQ(image.size(), QSize(size, size)) << index;
            if (drawn.contains(index))
                EXPECT_GT(Covered(image), 0.2) << index << (large ? " large" : " small");
            else
                EXPECT_EQ(Covered(image), 0.0) << index << (large ? " large" : " small");
        }
    }
}

TEST(RibbonIconsSvg, ImagesKeepTheirColours)
{
    // The centre of "start renaming" is the white arrow on green; "exit" is red around its cross.
    const QImage go = RibbonIcons::Image(13, true).toImage();
    const QRgb arrow = go.pixel(17, 16);
    EXPECT_GT(qRed(arrow), 230);
    EXPECT_GT(qGreen(arrow), 230);
    EXPECT_GT(qBlue(arrow), 230);
    const QRgb rim = go.pixel(16, 28);
    EXPECT_GT(qGreen(rim), qRed(rim) + 40);

    const QRgb exitRim = RibbonIcons::Image(22, true).toImage().pixel(16, 5);
    EXPECT_GT(qRed(exitRim), qGreen(exitRim) + 60);
}

}  // namespace
