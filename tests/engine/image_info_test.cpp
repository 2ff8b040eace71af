/*
 * Checks GetImageProperty against real pictures that ImageMagick writes into a temporary folder,
 * and skips the tests where ImageMagick is not installed. One parameterised test runs through a
 * table of formats and compares the format word, the pixel format word and the size. The remaining
 * tests share a fixture holding one 1024x768 JPEG and cover inexact property words, unreadable
 * files, damaged headers, orientation and rename rules. Both fixtures get a new folder for each
 * test, so no test depends on files left by another.
 */
#include "engine/ImageInfo.h"
#include "MediaFixture.h"
#include "RuleCases.h"
#include "TestUtil.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

struct PictureCase {
    const char* file;  // name in the temporary folder; its extension picks the writer
    QStringList args;  // ImageMagick arguments before the target
    const char* format;
    // Expected pixel format word, empty where none is expected, as in the CMYK rows. Grey with 8
    // bits counts as 8bppIndexed, the same word as a palette picture, while 16 bits give
    // 16bppGrayScale. Associated alpha in a TIFF turns 32bppARGB into 32bppPARGB.
    const char* colors;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// PictureCase. Without it a failing case would be printed as raw bytes instead of its file name.
void PrintTo(const PictureCase& c, std::ostream* os) { *os << c.file; }

// The 40x30 here is also the size the parameterised test expects from every row, so the two must
// change together.
const QStringList kColour = {"-size", "40x30", "gradient:red-blue"};
const QStringList kGrey = {"-size", "40x30", "gradient:black-white", "-colorspace", "Gray"};
// A transparent canvas with an opaque red corner, so the alpha channel holds two different values.
const QStringList kAlpha = {"-size", "40x30", "xc:none", "-fill", "red", "-draw", "rectangle 0,0 10,10"};

// Takes the base list by value, so appending leaves the shared constants above unchanged.
QStringList With(QStringList base, const QStringList& more) { return base << more; }

class PictureTest : public ::testing::TestWithParam<PictureCase> {
protected:
    void SetUp() override
    {
        // A skip or a failed assertion in SetUp keeps the test body from running, so the body can
        // rely on both the tool and the folder.
        if (testutil::ImageMagickConvert().isEmpty()) GTEST_SKIP() << "ImageMagick is not installed";
        ASSERT_TRUE(dir.isValid());
    }
    QTemporaryDir dir;
};

TEST_P(PictureTest, NamesFormatAndPixelFormatFromTheHeader)
{
    const PictureCase& c = GetParam();
    const QString path = dir.filePath(QString::fromUtf8(c.file));
    QStringList args = c.args;
    // With {"-size", "40x30", "gradient:red-blue", "PNG24:"} this moves "PNG24:" into writer and
    // leaves three arguments. A list ending in "gradient:red-blue" stays whole, because only a
    // colon at the very end counts. The list must not be empty, since last() needs an element.
    const QString writer = args.last().endsWith(u':') ? args.takeLast() : QString();
    ASSERT_TRUE(testutil::MakePicture(path, args, writer)) << c.file;
    EXPECT_EQ(GetImageProperty(path, u"format"_qs), QString::fromUtf8(c.format));
    EXPECT_EQ(GetImageProperty(path, u"colors"_qs), QString::fromUtf8(c.colors));
    EXPECT_EQ(GetImageProperty(path, u"resolution"_qs), u"40x30"_qs);
}

// A final argument ending in ":" is the writer's prefix for the target (PNG24:, BMP3:, ...).
INSTANTIATE_TEST_SUITE_P(
    Formats, PictureTest,
    ::testing::Values(PictureCase{"rgb.jpg", kColour, "JPEG", "24bppRGB"},
                      PictureCase{"grey.jpg", kGrey, "JPEG", "8bppIndexed"},
                      PictureCase{"cmyk.jpg", With(kColour, {"-colorspace", "CMYK"}), "JPEG", ""},
                      PictureCase{"rgb.png", With(kColour, {"PNG24:"}), "PNG", "24bppRGB"},
                      PictureCase{"rgba.png", With(kAlpha, {"PNG32:"}), "PNG", "32bppARGB"},
                      PictureCase{"palette.png", With(kColour, {"PNG8:"}), "PNG", "8bppIndexed"},
                      PictureCase{"mono.png", With(kGrey, {"-monochrome"}), "PNG", "1bppIndexed"},
                      PictureCase{"grey8.png", With(kGrey, {"-depth", "8"}), "PNG", "8bppIndexed"},
                      PictureCase{"grey16.png", With(kGrey, {"-depth", "16"}), "PNG", "16bppGrayScale"},
                      PictureCase{"rgb48.png", With(kColour, {"PNG48:"}), "PNG", "48bppRGB"},
                      PictureCase{"rgba64.png", With(kColour, {"PNG64:"}), "PNG", "64bppARGB"},
                      PictureCase{"colour.gif", kColour, "GIF", "8bppIndexed"},
                      PictureCase{"rgb.bmp", With(kColour, {"BMP3:"}), "BMP", "24bppRGB"},
                      PictureCase{"palette.bmp", With(kColour, {"-type", "Palette", "BMP3:"}), "BMP", "8bppIndexed"},
                      PictureCase{"mono.bmp", With(kGrey, {"-monochrome", "BMP3:"}), "BMP", "1bppIndexed"},
                      PictureCase{"argb.bmp", kAlpha, "BMP", "32bppARGB"},
                      PictureCase{"rgb565.bmp", With(kColour, {"-define", "bmp:subtype=RGB565"}), "BMP", "16bppRGB565"},
                      PictureCase{"rgb555.bmp", With(kColour, {"-define", "bmp:subtype=RGB555"}), "BMP", "16bppRGB555"},
                      PictureCase{"rgb.tif", With(kColour, {"-depth", "8"}), "TIFF", "24bppRGB"},
                      PictureCase{"rgb48.tif", With(kColour, {"-depth", "16"}), "TIFF", "48bppRGB"},
                      PictureCase{"grey8.tif", With(kGrey, {"-depth", "8"}), "TIFF", "8bppIndexed"},
                      PictureCase{"grey16.tif", With(kGrey, {"-depth", "16"}), "TIFF", "16bppGrayScale"},
                      PictureCase{"mono.tif", With(kGrey, {"-monochrome", "-depth", "1"}), "TIFF", "1bppIndexed"},
                      PictureCase{"argb.tif", With(kAlpha, {"-depth", "8"}), "TIFF", "32bppARGB"},
                      PictureCase{"pargb.tif", With(kAlpha, {"-depth", "8", "-define", "tiff:alpha=associated"}),
                                  "TIFF", "32bppPARGB"},
                      PictureCase{"bigendian.tif", With(kAlpha, {"-depth", "8", "-endian", "MSB"}), "TIFF",
                                  "32bppARGB"},
                      PictureCase{"cmyk.tif", With(kColour, {"-depth", "8", "-colorspace", "CMYK"}), "TIFF", ""},
                      PictureCase{"icon.ico", {"-size", "40x30", "xc:red"}, "Icon", "32bppARGB"}));

class ImageInfoTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (testutil::ImageMagickConvert().isEmpty()) GTEST_SKIP() << "ImageMagick is not installed";
        ASSERT_TRUE(dir.isValid());
        jpeg = dir.filePath("photo.jpg");
        ASSERT_TRUE(testutil::MakePicture(jpeg, {"-size", "1024x768", "xc:navy"}));
    }
    QTemporaryDir dir;
    QString jpeg;
};

TEST_F(ImageInfoTest, ResolutionIsWidthByHeight)
{
    EXPECT_EQ(GetImageProperty(jpeg, u"resolution"_qs), u"1024x768"_qs);
}

TEST_F(ImageInfoTest, PropertyWordsAreExact)
{
    // Near misses in case, spelling and spacing, plus the empty word. Each gives an empty string,
    // not the "0x0" of an unreadable picture.
    for (const char* word : {"Resolution", "FORMAT", "colours", "", " resolution"})
        EXPECT_EQ(GetImageProperty(jpeg, QString::fromUtf8(word)), QString()) << word;
}

TEST_F(ImageInfoTest, FilesThatAreNoPictureGiveZeroSize)
{
    const QString text = dir.filePath("notes.txt");
    ASSERT_TRUE(testutil::WriteFile(text, "just some text\n"));
    // A picture header with nothing after it cannot be loaded either.
    const QString cut = dir.filePath("cut.png");
    ASSERT_TRUE(testutil::WriteFile(cut, QByteArray("\x89PNG\r\n\x1A\n", 8)));
    // A picture format the image library does not load.
    const QString ppm = dir.filePath("x.ppm");
    ASSERT_TRUE(testutil::MakePicture(ppm, {"-size", "8x8", "xc:red"}));
    // The last path is never created, so a missing file has to answer just like an unreadable one.
    for (const QString& path : {text, cut, ppm, dir.filePath("missing.jpg")}) {
        // Only the size has a fallback text; the other two properties are empty on failure.
        EXPECT_EQ(GetImageProperty(path, u"resolution"_qs), u"0x0"_qs) << path.toStdString();
        EXPECT_EQ(GetImageProperty(path, u"format"_qs), QString()) << path.toStdString();
        EXPECT_EQ(GetImageProperty(path, u"colors"_qs), QString()) << path.toStdString();
    }
}

TEST_F(ImageInfoTest, CutAndDamagedHeadersNeverCrash)
{
    QStringList pictures = {jpeg};
    for (const char* name : {"a.png", "a.bmp", "a.tif", "a.ico", "a.gif"}) {
        pictures << dir.filePath(QString::fromUtf8(name));
        ASSERT_TRUE(testutil::MakePicture(pictures.last(), {"-size", "20x10", "xc:red", "-depth", "8"}));
    }
    const QString damaged = dir.filePath("damaged");
    for (const QString& picture : pictures) {
        const QByteArray bytes = testutil::ReadFile(picture);
        // Steps through offsets 0, 3, 6 up to 198 at most, which keeps the number of files written
        // low. The bound also stays below the file size, so the write into flipped is in range.
        // Offset 0 makes the shortened variant an empty file.
        for (qsizetype cut = 0; cut < qMin<qsizetype>(bytes.size(), 200); cut += 3) {
            // The head cut short, and the whole file with one header byte set to 0xFF.
            QByteArray flipped = bytes;
            // Writing through the index detaches the copy, so bytes stays intact for the shortened
            // variant and the next rounds.
            flipped[cut] = '\xFF';
            for (const QByteArray& variant : {bytes.left(cut), flipped}) {
                ASSERT_TRUE(testutil::WriteFile(damaged, variant));
                const QString size = GetImageProperty(damaged, u"resolution"_qs);
                // Only the shape is checked, because a changed byte may leave the size readable,
                // alter it or make the load fail with "0x0".
                EXPECT_TRUE(size.contains(u'x')) << picture.toStdString() << " " << cut;
                // The results are ignored here; the calls only have to return.
                GetImageProperty(damaged, u"format"_qs);
                GetImageProperty(damaged, u"colors"_qs);
            }
        }
    }
}

TEST_F(ImageInfoTest, OrientationTagDoesNotTurnTheSize)
{
    const QString turned = dir.filePath("turned.jpg");
    ASSERT_TRUE(testutil::MakePicture(turned, {"-size", "60x20", "xc:red", "-orient", "RightTop"}));
    // Applying the orientation would swap the sides and give 20x60.
    EXPECT_EQ(GetImageProperty(turned, u"resolution"_qs), u"60x20"_qs);
}

TEST_F(ImageInfoTest, RuleLinesInsertTheProperties)
{
    // Every expected name starts from photo.jpg. A prefix goes before the whole name and a suffix
    // before the extension, so "JPEG" gives photoJPEG.jpg. The capital R in the last rule matches
    // no property, so nothing is inserted and the name stays as it was.
    testutil::ExpectRuleNames(jpeg, {
                                        {"FileName prefix image Property:resolution", "1024x768photo.jpg"},
                                        {"FileName suffix image Property:format", "photoJPEG.jpg"},
                                        {"FileName suffix image Property:colors", "photo24bppRGB.jpg"},
                                        {"FileName suffix image Property:Resolution", "photo.jpg"},
                                    });
}

}  // namespace
