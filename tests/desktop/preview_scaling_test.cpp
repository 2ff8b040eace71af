// The picture preview: where a picture lands in the control, and what the control paints.
#include <gtest/gtest.h>

#include <QImage>
#include <QTemporaryDir>

#include "MediaFixture.h"
#include "panes/PicturePreview.h"
#include "PreviewShot.h"
#include "TestUtil.h"

namespace {

struct FitCase {
    int w, h;        // picture
    int cw, ch;      // client area
    QRect expected;  // left, top, width, height
};

TEST(PreviewFitTest, PicturesFillTheAreaKeepingTheirRatio)
{
    const FitCase cases[] = {
        {100, 50, 300, 300, QRect(0, 75, 300, 150)},     // enlarged, full width
        {4000, 3000, 200, 100, QRect(33, 0, 133, 100)},  // reduced, full height
        {50, 200, 200, 300, QRect(62, 0, 75, 300)},      // tall area, full height
        {1000, 100, 300, 200, QRect(0, 85, 300, 30)},    // wide area, wider picture: full width
        {100, 100, 300, 300, QRect(0, 0, 300, 300)},     // same ratio
        {10, 1000, 400, 200, QRect(199, 0, 2, 200)},     // fraction cut off, half by integer division
        {3, 2, 1, 1, QRect(0, 0, 1, 0)},                 // rounding down to nothing
    };
    for (const FitCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " in " << c.cw << "x" << c.ch);
        EXPECT_EQ(RKPicStatic::FitPicture(QRect(0, 0, c.cw, c.ch), c.w, c.h), c.expected);
    }
}

class PreviewPaintTest : public ::testing::Test {
protected:
    QTemporaryDir dir;

    QImage Paint(const QString& path, int cw, int ch)
    {
        RKPicStatic control;
        control.resize(cw, ch);
        control.m_imagePath = path;
        return testutil::ShownPicture(control);
    }

    static bool AllWhite(const QImage& image)
    {
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixel(x, y) != qRgb(255, 255, 255)) return false;
        return true;
    }
};

TEST_F(PreviewPaintTest, EnlargedPictureIsCentredOnWhite)
{
    const QString path = dir.path() + u"/red.png"_qs;
    ASSERT_TRUE(testutil::MakePicture(path, {u"-size"_qs, u"100x50"_qs, u"xc:red"_qs}));
    const QImage shot = Paint(path, 300, 300);
    ASSERT_EQ(shot.size(), QSize(300, 300));
    EXPECT_EQ(shot.pixel(150, 74), qRgb(255, 255, 255));
    EXPECT_EQ(shot.pixel(150, 75), qRgb(255, 0, 0));
    EXPECT_EQ(shot.pixel(0, 150), qRgb(255, 0, 0));
    EXPECT_EQ(shot.pixel(299, 224), qRgb(255, 0, 0));
    EXPECT_EQ(shot.pixel(150, 225), qRgb(255, 255, 255));
}

TEST_F(PreviewPaintTest, OrientationTagDoesNotTurnThePicture)
{
    // A landscape JPEG tagged "rotate 90": drawn as stored, landscape.
    const QString path = dir.path() + u"/turned.jpg"_qs;
    ASSERT_TRUE(testutil::MakePicture(path, {u"-size"_qs, u"100x50"_qs, u"xc:blue"_qs}));
    ASSERT_EQ(
        testutil::RunMediaTool(u"exiftool"_qs, {u"-q"_qs, u"-overwrite_original"_qs, u"-Orientation#=6"_qs, path}),
        QString());
    const QImage shot = Paint(path, 300, 300);
    // Turned, it would be a column 150 wide in the middle; as stored it is a band 150 high.
    EXPECT_EQ(shot.pixel(150, 60), qRgb(255, 255, 255));
    EXPECT_LT(qRed(shot.pixel(5, 150)), 20);
    EXPECT_GT(qBlue(shot.pixel(5, 150)), 230);
}

TEST_F(PreviewPaintTest, NothingToShowLeavesTheAreaWhite)
{
    testutil::WriteFile(dir.path() + u"/notes.txt"_qs, "just text\n");
    testutil::WriteFile(dir.path() + u"/song.mp3"_qs, QByteArray("ID3\x03\0\0\0\0\0\0", 10) + QByteArray(64, '\xFF'));
    // A PNG cut after its header: the size is known, the pixels are not.
    const QString whole = dir.path() + u"/whole.png"_qs;
    ASSERT_TRUE(testutil::MakePicture(whole, {u"-size"_qs, u"40x40"_qs, u"plasma:"_qs}));
    testutil::WriteFile(dir.path() + u"/cut.png"_qs, testutil::ReadFile(whole).left(40));

    for (const QString& name :
         {QString(), u"/notes.txt"_qs, u"/song.mp3"_qs, u"/missing.jpg"_qs, u"/cut.png"_qs, u"/"_qs}) {
        SCOPED_TRACE(name.toStdString());
        const QString path = name.isEmpty() ? QString() : dir.path() + name;
        EXPECT_TRUE(AllWhite(Paint(path, 120, 80)));
    }
}

}  // namespace
