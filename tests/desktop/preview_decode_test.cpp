// The picture preview decodes a file once while it is shown, however often it is painted, on a
// worker thread: the paint asks for the picture and the control shows it when it comes.
#include <gtest/gtest.h>

#include <QImage>
#include <QTemporaryDir>

#include <atomic>

#include "MediaFixture.h"
#include "panes/PicturePreview.h"
#include "PreviewShot.h"
#include "TestUtil.h"

namespace {

// Counts the decodings of the control.
class CountingPreview : public RKPicStatic {
public:
    CountingPreview()
    {
        SetDecoder([this](const QString& path, const QSize& bound, QSize* fullSize, const std::function<bool()>& stop) {
            ++decodes;
            return RKPicStatic::Decode(path, bound, fullSize, stop);
        });
    }
    std::atomic<int> decodes{0};
};

class PreviewDecodeTest : public ::testing::Test {
protected:
    QTemporaryDir dir;

    QString Picture(const QString& name, const QString& size, const QString& colour)
    {
        const QString path = dir.filePath(name);
        EXPECT_TRUE(testutil::MakePicture(path, {u"-size"_qs, size, u"xc:"_qs + colour}));
        return path;
    }
    static QRgb Centre(RKPicStatic& control)
    {
        const QImage shot = testutil::ShownPicture(control);
        return shot.pixel(shot.width() / 2, shot.height() / 2);
    }
};

TEST_F(PreviewDecodeTest, RepaintsAndResizesDrawTheOneDecoding)
{
    const QString red = Picture(u"red.png"_qs, u"60x40"_qs, u"red"_qs);
    CountingPreview control;
    control.resize(120, 80);
    control.m_imagePath = red;
    for (int i = 0; i < 5; ++i) EXPECT_EQ(Centre(control), qRgb(255, 0, 0));
    control.resize(300, 90);
    const QImage wide = testutil::ShownPicture(control);
    EXPECT_EQ(control.decodes, 1);
    // Still fitted to the new size: 135 by 90, centred.
    EXPECT_EQ(wide.pixel(81, 45), qRgb(255, 255, 255));
    EXPECT_EQ(wide.pixel(82, 45), qRgb(255, 0, 0));
    EXPECT_EQ(wide.pixel(216, 45), qRgb(255, 0, 0));
    EXPECT_EQ(wide.pixel(217, 45), qRgb(255, 255, 255));
}

TEST_F(PreviewDecodeTest, AnotherFileOrNewContentIsDecodedAgain)
{
    const QString red = Picture(u"red.png"_qs, u"60x40"_qs, u"red"_qs);
    const QString blue = Picture(u"blue.png"_qs, u"60x40"_qs, u"blue"_qs);
    CountingPreview control;
    control.resize(60, 40);
    control.m_imagePath = red;
    EXPECT_EQ(Centre(control), qRgb(255, 0, 0));
    control.m_imagePath = blue;
    EXPECT_EQ(Centre(control), qRgb(0, 0, 255));
    EXPECT_EQ(control.decodes, 2);
    control.m_imagePath = red;  // shown again
    EXPECT_EQ(Centre(control), qRgb(255, 0, 0));
    EXPECT_EQ(control.decodes, 3);

    // The same name rewritten with another picture shows the new one.
    ASSERT_TRUE(testutil::MakePicture(red, {u"-size"_qs, u"30x20"_qs, u"xc:lime"_qs}));
    EXPECT_EQ(Centre(control), qRgb(0, 255, 0));
    EXPECT_EQ(control.decodes, 4);
    Centre(control);
    EXPECT_EQ(control.decodes, 4);
}

TEST_F(PreviewDecodeTest, UnreadableFileIsTriedOnceNotAtEveryPaint)
{
    testutil::WriteFile(dir.filePath(u"notes.png"_qs), "not a picture\n");
    CountingPreview control;
    control.resize(40, 40);
    control.m_imagePath = dir.filePath(u"notes.png"_qs);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Centre(control), qRgb(255, 255, 255));
    EXPECT_EQ(control.decodes, 1);
    // A file that is gone paints white without a decoding; one that comes back is decoded.
    control.m_imagePath = dir.filePath(u"later.png"_qs);
    EXPECT_EQ(Centre(control), qRgb(255, 255, 255));
    EXPECT_EQ(control.decodes, 1);
    Picture(u"later.png"_qs, u"20x20"_qs, u"blue"_qs);
    EXPECT_EQ(Centre(control), qRgb(0, 0, 255));
    EXPECT_EQ(control.decodes, 2);
}

TEST_F(PreviewDecodeTest, LargePictureIsPlacedByItsFullSize)
{
    // Kept at most at the screen's size, yet placed as its 4000 by 3000 pixels call for. A
    // one-colour picture is written with a colour table, which scaling must keep.
    const QString path = Picture(u"large.png"_qs, u"4000x3000"_qs, u"red"_qs);
    CountingPreview control;
    control.resize(200, 100);
    control.m_imagePath = path;
    const QImage shot = testutil::ShownPicture(control);
    EXPECT_EQ(control.decodes, 1);
    // 133 by 100, left 33.
    EXPECT_EQ(shot.pixel(32, 50), qRgb(255, 255, 255));
    EXPECT_EQ(shot.pixel(33, 50), qRgb(255, 0, 0));
    EXPECT_EQ(shot.pixel(165, 50), qRgb(255, 0, 0));
    EXPECT_EQ(shot.pixel(166, 50), qRgb(255, 255, 255));
}

}  // namespace
