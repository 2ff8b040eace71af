// The image strips rendered from the library's SVG files: every icon file has its picture at both
// sizes.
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
    ASSERT_GT(RibbonIcons::kImageCount, 0);
    for (int index = 0; index < RibbonIcons::kImageCount; ++index) {
        const char* file = RibbonIcons::kImageFiles[index];
        for (bool large : {false, true}) {
            const QPixmap image = RibbonIcons::Image(index, large);
            const int size = large ? RibbonIcons::kLargeSize : RibbonIcons::kSmallSize;
            ASSERT_EQ(image.size(), QSize(size, size)) << file;
            EXPECT_GT(Covered(image), 0.2) << file << (large ? " large" : " small");
        }
    }
}

TEST(RibbonIconsSvg, StripsHoldOneImageForEachFile)
{
    EXPECT_EQ(RibbonIcons::Strip(false).size(), QSize(16 * RibbonIcons::kImageCount, 16));
    EXPECT_EQ(RibbonIcons::Strip(true).size(), QSize(32 * RibbonIcons::kImageCount, 32));
    EXPECT_TRUE(RibbonIcons::Image(RibbonIcons::kImageCount, false).isNull());
    EXPECT_TRUE(RibbonIcons::Image(-1, true).isNull());
}

TEST(RibbonIconsSvg, ImagesKeepTheirColours)
{
    // The centre of "start renaming" is the white arrow on green; "exit" is red around its cross.
    const QImage go = RibbonIcons::Image(RibbonIcons::kStartRenaming, true).toImage();
    const QRgb arrow = go.pixel(17, 16);
    EXPECT_GT(qRed(arrow), 230);
    EXPECT_GT(qGreen(arrow), 230);
    EXPECT_GT(qBlue(arrow), 230);
    const QRgb rim = go.pixel(16, 28);
    EXPECT_GT(qGreen(rim), qRed(rim) + 40);

    const QRgb exitRim = RibbonIcons::Image(RibbonIcons::kExit, true).toImage().pixel(16, 5);
    EXPECT_GT(qRed(exitRim), qGreen(exitRim) + 60);
}

}  // namespace
