/*
 * Checks ConvertPicture and AdjustPicture against real pictures that ImageMagick makes in a
 * temporary folder. A test builds a path ending in "?piccon" or "?picadj" plus parameters and
 * passes it with the source path; the call rewrites that string in place and returns 0 or an errno
 * value. The last argument decides between writing the file and previewing its name. What was
 * written is then decoded by ReadBack and compared by ExpectCorners, while Entries lists the
 * folder so that a stray or missing file shows up.
 */
#include "engine/NPublicSystem.h"
#include "PictureConverter.h"
#include "TestUtil.h"

#include <QDir>
#include <QImage>
#include <QImageReader>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// A 40 by 20 picture, white with a red block at the top left and a blue block at the bottom right,
// so every turn and mirror puts the red block in another corner.
const QStringList kAsymmetric = {u"-size"_qs,
                                 u"40x20"_qs,
                                 u"xc:white"_qs,
                                 u"-fill"_qs,
                                 u"red"_qs,
                                 u"-draw"_qs,
                                 u"rectangle 0,0 9,4"_qs,
                                 u"-fill"_qs,
                                 u"blue"_qs,
                                 u"-draw"_qs,
                                 u"rectangle 30,15 39,19"_qs};

// The order matters: ExpectCorners casts these values to indexes into its points and opposite
// arrays, so a new order here needs the same order there.
enum class Corner { TopLeft, TopRight, BottomLeft, BottomRight };

// Google Test builds a new fixture object for each test, so no test sees the files of another one.
class PictureTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes Google Test skip the test body, so nothing is written to
        // a folder that could not be made.
        ASSERT_TRUE(m_dir.isValid());
        // The trailing slash lets tests append a file name directly, as in m_folder + "a.jpg".
        m_folder = m_dir.path() + u'/';
    }

    // Makes a picture with ImageMagick from its arguments, the output file last.
    QString Make(const QString& name, QStringList args)
    {
        // The extension in the name picks the format, because ImageMagick derives the output
        // format from it: "photo.JPEG" becomes a JPEG and "anim.gif" a GIF.
        const QString path = m_folder + name;
        // Names may hold a subfolder, such as "src/a.png", and ImageMagick does not create
        // folders. The part before the last slash is made first; for a plain name that is the
        // existing test folder.
        QDir().mkpath(path.left(path.lastIndexOf(u'/')));
        args.append(path);
        QProcess magick;
        magick.start(u"convert"_qs, args);
        // These checks are EXPECT and not ASSERT because an ASSERT can't be used in a function
        // that returns a value. waitForFinished also gives false when the program could not be
        // started, so a missing ImageMagick is reported here.
        EXPECT_TRUE(magick.waitForFinished(30000));
        EXPECT_EQ(magick.exitCode(), 0) << magick.readAllStandardError().constData();
        EXPECT_TRUE(QFile::exists(path)) << path.toStdString();
        return path;
    }

    QString MakeAsymmetric(const QString& name) { return Make(name, kAsymmetric); }

    // Lists a folder sorted by name, with m_folder standing in when none is given. Hidden and
    // System are needed for the checks that nothing was written: they bring in dot files and
    // symbolic links that lead nowhere, which QDir otherwise leaves out.
    QStringList Entries(const QString& folder = QString()) const
    {
        return QDir(folder.isEmpty() ? m_folder : folder)
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    }

    QTemporaryDir m_dir;
    QString m_folder;
};

// The format found in a file's content together with its decoded pixels.
struct Read {
    QByteArray format;
    QImage image;
};

// Decodes a file as stored. A file that can't be decoded gives a null image, which ExpectCorners
// reports.
Read ReadBack(const QString& path)
{
    QImageReader reader(path);
    // With the automatic transform on, an orientation tag could turn the pixels and hide a picture
    // that was written the wrong way round.
    reader.setAutoTransform(false);
    // The extension must not count: one test expects JPEG data under a ".png" name.
    reader.setDecideFormatFromContent(true);
    Read result;
    result.format = reader.format();
    // One common pixel format lets palette, grey and true colour files be compared with the same
    // qRgb values and keeps alpha unpremultiplied.
    result.image = reader.read().convertToFormat(QImage::Format_ARGB32);
    return result;
}

// The tolerance is inclusive and applies to each channel on its own; alpha is not compared. A
// tolerance of 0 asks for equal red, green and blue.
bool Near(QRgb pixel, QRgb expected, int tolerance)
{
    return std::abs(qRed(pixel) - qRed(expected)) <= tolerance &&
           std::abs(qGreen(pixel) - qGreen(expected)) <= tolerance &&
           std::abs(qBlue(pixel) - qBlue(expected)) <= tolerance;
}

// The red block sits in `red` and the blue one in the opposite corner; the other two corners are white.
void ExpectCorners(const QImage& image, Corner red, int tolerance = 0)
{
    // An ASSERT in a helper leaves just the helper. The calling test goes on, but no pixel of a
    // null image is read.
    ASSERT_FALSE(image.isNull());
    const int w = image.width(), h = image.height();
    // Moves the probes off the edges, where scaling and JPEG blend colours, yet keeps them inside
    // the blocks. For 40x20 the inset is 20 / 10 = 2, so the red probe is (2,2) in a block
    // reaching to (9,4) and the blue one is (37,17). The minimum of 1 serves pictures less than 20
    // pixels on their short side.
    const int inset = std::max(1, std::min(w, h) / 10);
    const QPoint points[] = {
        {inset, inset}, {w - 1 - inset, inset}, {inset, h - 1 - inset}, {w - 1 - inset, h - 1 - inset}};
    // Indexed by the red corner: TopLeft is 0 and gives BottomRight. Turns by quarter steps and
    // mirrors keep the two blocks diagonal to each other, so one argument settles all four
    // expected colours.
    const Corner opposite[] = {Corner::BottomRight, Corner::BottomLeft, Corner::TopRight, Corner::TopLeft};
    const Corner blue = opposite[static_cast<int>(red)];
    for (int c = 0; c < 4; ++c) {
        const QRgb expected = c == static_cast<int>(red)    ? qRgb(255, 0, 0)
                              : c == static_cast<int>(blue) ? qRgb(0, 0, 255)
                                                            : qRgb(255, 255, 255);
        const QRgb got = image.pixel(points[c]);
        EXPECT_TRUE(Near(got, expected, tolerance))
            << "corner " << c << " has " << std::hex << got << ", expected " << expected;
    }
}

// Besides the new file's name, format, size and colours, this checks that the source keeps its
// bytes and that no third file is left in the folder.
TEST_F(PictureTest, ConversionWritesEachFormatBesideTheSource)
{
    struct Case {
        const char16_t* params;
        const char16_t* name;
        const char* format;
        int tolerance;
    };
    // The first word picks the format, whatever its case, and words after it don't disturb the
    // choice, as "bmp ignored words" shows. JPEG is lossy and gets a tolerance of 40. The picture
    // has three plain colours, so GIF must keep them exactly.
    const Case cases[] = {
        {u"JPG JPG picture quality 70", u"a.jpg", "jpeg", 40},
        {u"JPG quality 80", u"a.jpg", "jpeg", 40},
        {u"GIF", u"a.gif", "gif", 0},
        {u"BMP", u"a.bmp", "bmp", 0},
        {u"TIFF", u"a.tiff", "tiff", 0},
        {u"bmp ignored words", u"a.bmp", "bmp", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.params).toStdString());
        QTemporaryDir dir;
        // Each round moves to a new folder because several cases share a name such as a.jpg, and a
        // target that already exists is refused with EEXIST.
        m_folder = dir.path() + u'/';
        const QString source = MakeAsymmetric(u"a.png"_qs);
        const QByteArray before = testutil::ReadFile(source);
        QString newPath = source + u"?piccon"_qs + QString::fromUtf16(c.params);
        ASSERT_EQ(ConvertPicture(newPath, source, true), 0);
        EXPECT_EQ(newPath, m_folder + QString::fromUtf16(c.name));
        EXPECT_EQ(testutil::ReadFile(source), before);
        const Read read = ReadBack(newPath);
        EXPECT_EQ(read.format, QByteArray(c.format));
        EXPECT_EQ(read.image.size(), QSize(40, 20));
        ExpectCorners(read.image, Corner::TopLeft, c.tolerance);
        QStringList expected{u"a.png"_qs, QString::fromUtf16(c.name)};
        // Entries is sorted by name, so the expected list must be too: "a.bmp" comes before
        // "a.png", but "a.tiff" after it.
        expected.sort();
        EXPECT_EQ(Entries(), expected);
    }
}

// The words must match the known ones, not just resemble them: "JPG" and "TIFF" convert elsewhere,
// while "JPEG" and "tif" end in ENOTSUP.
TEST_F(PictureTest, ConversionWithoutEncoderWritesNothing)
{
    const QString source = MakeAsymmetric(u"a.png"_qs);
    for (const char16_t* params : {u"JPEG", u"tif", u"jpe", u""}) {
        SCOPED_TRACE(QString::fromUtf16(params).toStdString());
        QString newPath = source + u"?piccon"_qs + QString::fromUtf16(params);
        EXPECT_EQ(ConvertPicture(newPath, source, true), ENOTSUP);
        // The path is rewritten even though the call fails: the lowered word becomes the
        // extension, so "JPEG" gives "a.jpeg" and the empty word gives "a." with nothing after the
        // dot.
        EXPECT_EQ(newPath, m_folder + u"a."_qs + QString::fromUtf16(params).toLower());
        EXPECT_EQ(Entries(), QStringList{u"a.png"_qs});
    }
}

TEST_F(PictureTest, JpegQualityChangesTheFileSize)
{
    // Noise is full of fine detail, which JPEG drops more of as quality falls, so the file size
    // follows the setting clearly. A plain picture would be small at any quality.
    const QString source =
        Make(u"noise.png"_qs, {u"-size"_qs, u"120x80"_qs, u"xc:gray"_qs, u"+noise"_qs, u"Random"_qs});
    // All these conversions end in "noise.jpg", so each needs a folder of its own to avoid EEXIST.
    // The folder is made first because a missing one is an error. The target folder comes from
    // newPath, not from the source.
    const auto convert = [&](const QString& sub, const QString& params) {
        QDir().mkpath(m_folder + sub);
        QString newPath = m_folder + sub + u"/noise.png?piccon"_qs + params;
        EXPECT_EQ(ConvertPicture(newPath, source, true), 0);
        EXPECT_EQ(newPath, m_folder + sub + u"/noise.jpg"_qs);
        return testutil::ReadFile(newPath);
    };
    const QByteArray low = convert(u"low"_qs, u"JPG JPG picture quality 10"_qs);
    const QByteArray high = convert(u"high"_qs, u"JPG JPG picture quality 95"_qs);
    const QByteArray zero = convert(u"zero"_qs, u"JPG quality 0"_qs);
    const QByteArray letters = convert(u"letters"_qs, u"JPG quality x"_qs);
    const QByteArray none = convert(u"none"_qs, u"JPG"_qs);
    EXPECT_LT(low.size() * 2, high.size());
    EXPECT_EQ(zero, letters);  // no digits after " quality " read as quality 0
    // Leaving out the quality is not the same as quality 0, nor the same as 95, so a default of
    // its own applies.
    EXPECT_LT(zero.size(), none.size());
    EXPECT_NE(none, high);
}

TEST_F(PictureTest, GifKeepsFewColoursExactlyAndReducesMany)
{
    // The fixed seed makes ImageMagick draw the same plasma on each run, which keeps the measured
    // error repeatable.
    const QString plasma = Make(u"plasma.png"_qs, {u"-seed"_qs, u"7"_qs, u"-size"_qs, u"64x48"_qs, u"plasma:"_qs});
    QString newPath = plasma + u"?picconGIF"_qs;
    ASSERT_EQ(ConvertPicture(newPath, plasma, true), 0);
    const Read many = ReadBack(newPath);
    EXPECT_EQ(many.format, QByteArray("gif"));
    ASSERT_EQ(many.image.size(), QSize(64, 48));
    // The reduced picture stays close to the original: a mean error of a few levels per channel, better
    // than a fixed colour cube gives.
    const QImage original = ReadBack(plasma).image;
    double error = 0;
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x) {
            const QRgb a = many.image.pixel(x, y), b = original.pixel(x, y);
            error += std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
        }
    // The sum runs over 64 * 48 pixels with 3 channels, 9216 samples, so the limit of 12 allows a
    // total difference of less than 110592.
    error /= 64 * 48 * 3;
    EXPECT_LT(error, 12.0);

    // Columns 0 to 4 are opaque green and columns 5 to 9 fully transparent, so x = 2 and x = 7
    // probe one side each.
    const QString clear = Make(u"clear.png"_qs, {u"-size"_qs, u"10x10"_qs, u"xc:none"_qs, u"-fill"_qs, u"lime"_qs,
                                                 u"-draw"_qs, u"rectangle 0,0 4,9"_qs});
    newPath = clear + u"?picconGIF"_qs;
    ASSERT_EQ(ConvertPicture(newPath, clear, true), 0);
    const QImage transparent = ReadBack(newPath).image;
    // qRgb sets alpha to 255, so this equality also proves that the pixel stayed opaque.
    EXPECT_EQ(transparent.pixel(2, 5), qRgb(0, 255, 0));
    EXPECT_EQ(qAlpha(transparent.pixel(7, 5)), 0);
}

// A refused adjustment still loses its marker and parameters: the path comes back as the plain
// "a.png". Names are case-sensitive here, unlike the format words of a conversion.
TEST_F(PictureTest, AdjustmentNamesInPreview)
{
    const QString source = MakeAsymmetric(u"a.png"_qs);
    const QString tiny = Make(u"tiny.png"_qs, {u"-size"_qs, u"5x5"_qs, u"xc:red"_qs});
    struct Case {
        const char16_t* params;
        bool ok;
        const char16_t* name;
    };
    // Percentages scale the 40x20 source: 12.5% gives 5 by 2.5, and the name carries 2. The "*" of
    // the parameters turns into "x" in the name. "Flip Diagonal" is accepted but adds nothing to
    // the name. Zero, negative and overflowing sizes fail, as do an "x" between the numbers and a
    // missing "degree".
    const Case cases[] = {
        {u"Size 50%", true, u"a[20x10].png"},
        {u"Size 800*600", true, u"a[800x600].png"},
        {u"Size 12.5%", true, u"a[5x2].png"},
        {u"Size 1e2%", true, u"a[40x20].png"},
        {u"Rotate 90 degree", true, u"a[Rotate 90 degree].png"},
        {u"Rotate 45 degree", true, u"a[Rotate 45 degree].png"},
        {u"Flip Horizontal", true, u"a[Flip horizontal].png"},
        {u"Flip Vertical", true, u"a[Flip vertical].png"},
        {u"Flip Diagonal", true, u"a.png"},
        {u"Size 0*600", false, u"a.png"},
        {u"Size -50%", false, u"a.png"},
        {u"Size 800x600", false, u"a.png"},
        {u"Size 1e300%", false, u"a.png"},
        {u"Rotate 0 degree", false, u"a.png"},
        {u"Rotate 90", false, u"a.png"},
        {u"rotate 90 degree", false, u"a.png"},
        {u"Crop 10", false, u"a.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.params).toStdString());
        QString newPath = source + u"?picadj"_qs + QString::fromUtf16(c.params);
        EXPECT_EQ(AdjustPicture(newPath, source, false) == 0, c.ok);
        EXPECT_EQ(newPath, m_folder + QString::fromUtf16(c.name));
    }
    // 10% of 5 pixels is half a pixel, and a size below one pixel is refused.
    QString newPath = tiny + u"?picadjSize 10%"_qs;
    EXPECT_NE(AdjustPicture(newPath, tiny, false), 0);
    EXPECT_EQ(newPath, tiny);
    EXPECT_EQ(Entries(), (QStringList{u"a.png"_qs, u"tiny.png"_qs}));
}

TEST_F(PictureTest, PreviewWritesNothing)
{
    const QString source = MakeAsymmetric(u"a.png"_qs);
    QString converted = source + u"?picconJPG JPG picture quality 80"_qs;
    EXPECT_EQ(ConvertPicture(converted, source, false), 0);
    EXPECT_EQ(converted, m_folder + u"a.jpg"_qs);
    // Preview doesn't ask for an encoder: the same "JPEG" gives ENOTSUP when the file is to be
    // written, but 0 and a name here.
    QString unknown = source + u"?picconJPEG"_qs;
    EXPECT_EQ(ConvertPicture(unknown, source, false), 0);
    EXPECT_EQ(unknown, m_folder + u"a.jpeg"_qs);
    for (const char16_t* params : {u"Size 50%", u"Rotate 90 degree", u"Flip Vertical"}) {
        QString adjusted = source + u"?picadj"_qs + QString::fromUtf16(params);
        EXPECT_EQ(AdjustPicture(adjusted, source, false), 0);
    }
    EXPECT_EQ(Entries(), QStringList{u"a.png"_qs});
}

TEST_F(PictureTest, AdjustmentsTurnMirrorAndScaleThePicture)
{
    struct Case {
        const char16_t* params;
        const char16_t* name;
        QSize size;
        Corner red;
    };
    // Turns are clockwise: 90 degrees swaps 40x20 to 20x40 and takes red from the top left to the
    // top right. "Rotate 45 degree" changes the name but leaves size and corners alone, and "Flip
    // Diagonal" changes neither.
    const Case cases[] = {
        {u"Size 50%", u"a[20x10].png", {20, 10}, Corner::TopLeft},
        {u"Size 80*60", u"a[80x60].png", {80, 60}, Corner::TopLeft},
        {u"Rotate 90 degree", u"a[Rotate 90 degree].png", {20, 40}, Corner::TopRight},
        {u"Rotate 180 degree", u"a[Rotate 180 degree].png", {40, 20}, Corner::BottomRight},
        {u"Rotate 270 degree", u"a[Rotate 270 degree].png", {20, 40}, Corner::BottomLeft},
        {u"Rotate 45 degree", u"a[Rotate 45 degree].png", {40, 20}, Corner::TopLeft},
        {u"Flip Horizontal", u"a[Flip horizontal].png", {40, 20}, Corner::TopRight},
        {u"Flip Vertical", u"a[Flip vertical].png", {40, 20}, Corner::BottomLeft},
        {u"Flip Diagonal", u"a.png", {40, 20}, Corner::TopLeft},
    };
    // The source has a subfolder to itself so that the last check can show that no output landed
    // beside it.
    const QString source = MakeAsymmetric(u"src/a.png"_qs);
    for (const Case& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.params).toStdString());
        // Output goes elsewhere because "Flip Diagonal" keeps the name a.png, which would meet the
        // source itself in its own folder.
        QTemporaryDir out;
        QString newPath = out.path() + u"/a.png?picadj"_qs + QString::fromUtf16(c.params);
        ASSERT_EQ(AdjustPicture(newPath, source, true), 0);
        EXPECT_EQ(newPath, out.path() + u'/' + QString::fromUtf16(c.name));
        const Read read = ReadBack(newPath);
        EXPECT_EQ(read.format, QByteArray("png"));
        EXPECT_EQ(read.image.size(), c.size);
        // Scaling blends the edges of the blocks; their middles keep their colour.
        ExpectCorners(read.image, c.red, c.size == QSize(40, 20) || c.size == QSize(20, 40) ? 0 : 60);
    }
    EXPECT_EQ(Entries(m_folder + u"src"_qs), QStringList{u"a.png"_qs});
}

TEST_F(PictureTest, AdjustmentKeepsTheSourceFormat)
{
    const QString jpeg = MakeAsymmetric(u"photo.JPEG"_qs);
    // The name comes from this path and the encoding from the source's content, so JPEG data ends
    // up in a file called ".png".
    QString newPath = m_folder + u"photo.png?picadjFlip Horizontal"_qs;
    ASSERT_EQ(AdjustPicture(newPath, jpeg, true), 0);
    EXPECT_EQ(newPath, m_folder + u"photo[Flip horizontal].png"_qs);
    const Read read = ReadBack(newPath);
    EXPECT_EQ(read.format, QByteArray("jpeg"));
    ExpectCorners(read.image, Corner::TopRight, 40);

    const QString gif = MakeAsymmetric(u"anim.gif"_qs);
    newPath = gif + u"?picadjRotate 90 degree"_qs;
    ASSERT_EQ(AdjustPicture(newPath, gif, true), 0);
    EXPECT_EQ(ReadBack(newPath).format, QByteArray("gif"));
    ExpectCorners(ReadBack(newPath).image, Corner::TopRight);

    const QString tif = Make(u"photo.tif"_qs, kAsymmetric);
    newPath = tif + u"?picadjSize 50%"_qs;
    // The size in the returned name, 20x10, shows that the source was measured before the call
    // gave up on writing it.
    EXPECT_EQ(AdjustPicture(newPath, tif, true), ENOTSUP);
    EXPECT_EQ(newPath, m_folder + u"photo[20x10].tif"_qs);
    EXPECT_FALSE(QFile::exists(newPath));
}

// Covers four things that can occupy a target: ordinary files for both calls, a symbolic link, and
// the source itself when a PNG is converted to PNG.
TEST_F(PictureTest, ExistingFileAtTheNewPathIsNeverWrittenOver)
{
    const QString source = MakeAsymmetric(u"a.png"_qs);
    const QByteArray sourceBytes = testutil::ReadFile(source);
    const QByteArray userBytes = "the user's own file";
    ASSERT_TRUE(testutil::WriteFile(m_folder + u"a.jpg"_qs, userBytes));
    ASSERT_TRUE(testutil::WriteFile(m_folder + u"a[Rotate 90 degree].png"_qs, userBytes));
    // The link leads to a file that doesn't exist. An existence test that follows links would call
    // the name free, and writing through it would create "nowhere".
    ASSERT_EQ(::symlink("nowhere", QFile::encodeName(m_folder + u"a.gif"_qs).constData()), 0);

    struct Case {
        bool convert;
        const char16_t* params;
    };
    for (const Case c : {Case{true, u"JPG JPG picture quality 70"}, Case{false, u"Rotate 90 degree"},
                         Case{true, u"GIF"}, Case{true, u"PNG"}}) {
        SCOPED_TRACE(QString::fromUtf16(c.params).toStdString());
        QString newPath = source + (c.convert ? u"?piccon"_qs : u"?picadj"_qs) + QString::fromUtf16(c.params);
        const int error = c.convert ? ConvertPicture(newPath, source, true) : AdjustPicture(newPath, source, true);
        EXPECT_EQ(error, EEXIST);
        // EEXIST is 17 on Linux, and the text puts that number in brackets before the system's
        // message.
        EXPECT_EQ(NPublic::GetSystemErrorText(error), u"[17]File exists"_qs);
    }
    EXPECT_EQ(testutil::ReadFile(m_folder + u"a.jpg"_qs), userBytes);
    EXPECT_EQ(testutil::ReadFile(m_folder + u"a[Rotate 90 degree].png"_qs), userBytes);
    // Qt returns the target of a relative link as an absolute path, hence the folder in front.
    EXPECT_EQ(QFile::symLinkTarget(m_folder + u"a.gif"_qs), m_folder + u"nowhere"_qs);
    EXPECT_EQ(testutil::ReadFile(source), sourceBytes);
    EXPECT_EQ(Entries(), (QStringList{u"a.gif"_qs, u"a.jpg"_qs, u"a.png"_qs, u"a[Rotate 90 degree].png"_qs}));
}

TEST_F(PictureTest, UnreadableSourceFailsCleanly)
{
    ASSERT_TRUE(testutil::WriteFile(m_folder + u"text.png"_qs, "not a picture at all"));
    ASSERT_TRUE(QDir().mkpath(m_folder + u"folder.png"_qs));
    struct Case {
        const char16_t* source;
        int error;
    };
    // The three failures keep different codes: no such file, content that is no picture, and a
    // folder in place of a file.
    for (const Case c : {Case{u"missing.png", ENOENT}, Case{u"text.png", EINVAL}, Case{u"folder.png", EISDIR}}) {
        SCOPED_TRACE(QString::fromUtf16(c.source).toStdString());
        const QString source = m_folder + QString::fromUtf16(c.source);
        QString converted = source + u"?picconJPG"_qs;
        EXPECT_EQ(ConvertPicture(converted, source, true), c.error);
        // A percentage needs the source's size to work out the name while "10*10" does not, yet
        // both must report the same error.
        for (const char16_t* params : {u"Size 50%", u"Size 10*10", u"Rotate 90 degree", u"Flip Vertical"}) {
            QString adjusted = source + u"?picadj"_qs + QString::fromUtf16(params);
            EXPECT_EQ(AdjustPicture(adjusted, source, true), c.error) << QString::fromUtf16(params).toStdString();
        }
    }
    EXPECT_EQ(Entries(), (QStringList{u"folder.png"_qs, u"text.png"_qs}));
}

TEST_F(PictureTest, SourceHeldByAWriterCannotBeOpened)
{
    const QString source = MakeAsymmetric(u"a.png"_qs);
    const int fd = ::open(QFile::encodeName(source).constData(), O_RDONLY);
    ASSERT_GE(fd, 0);
    // flock locks belong to the open file description, so this one conflicts with a second open
    // even in the same process. It lasts until the descriptor is closed, so the conversion must
    // run before that. EWOULDBLOCK shows that the call returns instead of waiting.
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    QString newPath = source + u"?picconBMP"_qs;
    EXPECT_EQ(ConvertPicture(newPath, source, true), EWOULDBLOCK);
    ::close(fd);
    EXPECT_EQ(Entries(), QStringList{u"a.png"_qs});
}

TEST_F(PictureTest, MissingTargetFolderWritesNothing)
{
    const QString source = MakeAsymmetric(u"a.png"_qs);
    // The target folder differs from the source's and does not exist; it is reported with ENOENT
    // and not created.
    QString newPath = m_folder + u"absent/a.png?picconBMP"_qs;
    EXPECT_EQ(ConvertPicture(newPath, source, true), ENOENT);
    EXPECT_EQ(Entries(), QStringList{u"a.png"_qs});
}

// The marker needs a path before it and must belong to the function called: "?picadj" means
// nothing to ConvertPicture, nor "?piccon" to AdjustPicture. The files named here need not exist,
// since the calls fail on the text alone.
TEST_F(PictureTest, MarkerMissingOrFirstLeavesThePathAlone)
{
    for (const QString& path :
         {u"/p/a.png"_qs, u"?picconPNG"_qs, u"?picadjSize 50%"_qs, u"/p/a.png?picadjSize 50%"_qs}) {
        QString newPath = path;
        EXPECT_EQ(ConvertPicture(newPath, u"/p/a.png"_qs, false), EINVAL);
        EXPECT_EQ(newPath, path);
    }
    for (const QString& path : {u"/p/a.png"_qs, u"?picadjSize 50%"_qs, u"/p/a.png?picconPNG"_qs}) {
        QString newPath = path;
        EXPECT_NE(AdjustPicture(newPath, u"/p/a.png"_qs, false), 0);
        EXPECT_EQ(newPath, path);
    }
}

// Only a dot in the last path component starts an extension, so the one in "/p.d/" is left alone.
// Of several, just the last is replaced: "a.b.PNG" becomes "a.b.jpg". An adjustment adds its
// brackets to a bare name without inventing an extension.
TEST_F(PictureTest, NamesWithoutExtensionGetOneAfterTheName)
{
    QString newPath = u"/p.d/a?picconPNG"_qs;
    EXPECT_EQ(ConvertPicture(newPath, u"/p.d/a"_qs, false), 0);
    EXPECT_EQ(newPath, u"/p.d/a.png"_qs);
    newPath = u"/p/a.b.PNG?picconJPG quality 5"_qs;
    EXPECT_EQ(ConvertPicture(newPath, u"/p/a.b.PNG"_qs, false), 0);
    EXPECT_EQ(newPath, u"/p/a.b.jpg"_qs);

    const QString source = MakeAsymmetric(u"a.png"_qs);
    newPath = m_folder + u"b.d/noext?picadjSize 800*600"_qs;
    EXPECT_EQ(AdjustPicture(newPath, source, false), 0);
    EXPECT_EQ(newPath, m_folder + u"b.d/noext[800x600]"_qs);
}

// The result is the encoder's index, or -1 when there is none, and then the id argument keeps its
// old value. Matching is case-sensitive. The positions of BMP, 0, and PNG, 4, are pinned.
TEST_F(PictureTest, EncodersAreFoundByExactMimeType)
{
    struct Case {
        const char16_t* mime;
        const char* id;
    };
    for (const Case c : {Case{u"image/bmp", "bmp"}, Case{u"image/jpeg", "jpeg"}, Case{u"image/gif", "gif"},
                         Case{u"image/tiff", "tiff"}, Case{u"image/png", "png"}}) {
        QByteArray id;
        EXPECT_GE(FindImageEncoder(QString::fromUtf16(c.mime), id), 0);
        EXPECT_EQ(id, QByteArray(c.id));
    }
    QByteArray bmp, png;
    EXPECT_EQ(FindImageEncoder(u"image/bmp"_qs, bmp), 0);
    EXPECT_EQ(FindImageEncoder(u"image/png"_qs, png), 4);
    QByteArray none = "unchanged";
    EXPECT_EQ(FindImageEncoder(u"IMAGE/PNG"_qs, none), -1);
    EXPECT_EQ(FindImageEncoder(u"image/webp"_qs, none), -1);
    EXPECT_EQ(FindImageEncoder(QString(), none), -1);
    EXPECT_EQ(none, QByteArray("unchanged"));
}

}  // namespace
