// Picture rules keep the colours a picture holds: palettes of few bits, 16-bit samples with a
// transparent key colour, grey with alpha and interlaced files, in every format they write.
#include "PictureConverter.h"
#include "PngFixture.h"
#include "PngWriter.h"
#include "TestUtil.h"

#include <QDir>
#include <QImage>
#include <QImageReader>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

using pngfixture::Picture;
using pngfixture::Rgba16;

namespace {

// Builds small PNGs whose colours are known by formula, sends them through ConvertPicture or
// AdjustPicture, and compares the files read back with the source samples. Fixtures supplies the
// pictures for the two broad colour tests, Write stores one in m_folder, and ReadBack and
// ExpectColours do the comparison, with a mapping function where an adjustment moves pixels. The
// later tests cover stored pixel formats, metadata, colour tables and damaged input. Tests that
// reuse file names start a fresh folder or remove the earlier output, so a result is not mistaken
// for an older one.
constexpr uint32_t kBlock = 16;  // pictures are blocks of one colour, so JPEG keeps their middles

// Samples that change from block to block and differ between channels, so no block is grey.
uint16_t BlockSample(uint32_t x, uint32_t y, int c)
{
    // A picture of 3 by 2 blocks gets the numbers 1, 8, 15 in the top row and 4, 11, 18 below. The
    // product wraps at 16 bits: block 8 has red 8 * 40503 = 324024, stored as 61880. The red
    // factor is odd, so different block numbers below 65536 never share a red value.
    const uint32_t block = (x / kBlock) * 7 + (y / kBlock) * 3 + 1;
    return static_cast<uint16_t>(block * (40503u + 9973u * c));
}

struct Fixture {
    const char* name;
    Picture picture;
};

std::vector<Fixture> Fixtures()
{
    std::vector<Fixture> all;
    const auto palette = [](int depth, bool interlaced) {
        Picture p = pngfixture::Make(3, depth, 3 * kBlock, 2 * kBlock, BlockSample);
        p.interlaced = interlaced;
        // Strong colours far from grey and from each other.
        const int colours[][3] = {{200, 30, 40},  {20, 60, 220},  {30, 190, 60},  {240, 200, 20},
                                  {120, 20, 160}, {10, 180, 190}, {250, 120, 10}, {90, 60, 30}};
        // A palette of 2^depth entries. From the ninth on, the eight colours repeat with one bit
        // flipped, so entry 8 is 216, 14, 56 where entry 0 is 200, 30, 40, and 16 entries stay
        // distinct.
        for (int i = 0; i < (1 << depth); ++i)
            for (int k = 0; k < 3; ++k) p.palette += char(colours[i % 8][k] ^ (i / 8 * 16));
        return p;
    };
    all.push_back({"1-bit palette", palette(1, false)});
    all.push_back({"2-bit palette", palette(2, false)});
    all.push_back({"4-bit palette", palette(4, false)});
    all.push_back({"4-bit palette, interlaced", palette(4, true)});

    Picture keyed = pngfixture::Make(2, 16, 3 * kBlock, 2 * kBlock, BlockSample);
    for (int c = 0; c < 3; ++c) {
        // The key is three 16-bit samples, high byte first, as PNG stores them: red 61880 becomes
        // the bytes 241 and 184. No other block has this red, so just one of the six turns
        // transparent.
        const uint16_t v = keyed.at(kBlock, 0, c);  // the second block's colour is transparent
        keyed.transparency += char(v >> 8);
        keyed.transparency += char(v & 0xff);
    }
    all.push_back({"16-bit RGB with a key colour", keyed});
    // The list already holds its own copy, so this changes only the entry added next.
    keyed.interlaced = true;
    all.push_back({"16-bit RGB with a key colour, interlaced", keyed});
    all.push_back({"16-bit grey", pngfixture::Make(0, 16, 3 * kBlock, 2 * kBlock, BlockSample)});
    all.push_back({"8-bit grey and alpha", pngfixture::Make(4, 8, 3 * kBlock, 2 * kBlock, BlockSample)});
    Picture rgba = pngfixture::Make(6, 16, 3 * kBlock, 2 * kBlock, BlockSample);
    rgba.interlaced = true;
    all.push_back({"16-bit RGBA, interlaced", rgba});
    return all;
}

class PictureColoursTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_folder = m_dir.path() + u'/';
    }

    // A folder within the name must exist already. A failed write is recorded, but the path is
    // still returned, because a fatal assertion needs a void function.
    QString Write(const QString& name, const Picture& picture)
    {
        const QString path = m_folder + name;
        EXPECT_TRUE(testutil::WriteFile(path, pngfixture::Encode(picture)));
        return path;
    }

    QStringList Entries() const
    {
        // Sorted by name, since the comparison with an expected list depends on order.
        return QDir(m_folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                        QDir::Name);
    }

    QTemporaryDir m_dir;
    QString m_folder;
};

QImage ReadBack(const QString& path, QImage::Format* format = nullptr)
{
    QImageReader reader(path);
    // Pixels are compared as stored, without any orientation the file may ask for, and the format
    // is found from the content, not the extension.
    reader.setAutoTransform(false);
    reader.setDecideFormatFromContent(true);
    const QImage image = reader.read();
    // Taken before the conversion below, which would hide how the file was stored. An unreadable
    // file gives a null image, which ExpectColours rejects.
    if (format) *format = image.format();
    return image.convertToFormat(QImage::Format_RGBA64);
}

// Compares a written picture with what the source stands for, at the middle of each block, and
// for lossless formats at every pixel; `tolerance` in 8-bit levels, alpha only where it is kept.
void ExpectColours(const QImage& got, const Picture& source, int tolerance, bool alphaKept, bool everyPixel,
                   const std::function<QPoint(uint32_t, uint32_t)>& place = {})
{
    ASSERT_FALSE(got.isNull());
    for (uint32_t y = 0; y < source.height; ++y)
        for (uint32_t x = 0; x < source.width; ++x) {
            // With 16-pixel blocks the middles are at 8, 24 and 40, away from the edges where JPEG
            // or scaling mixes neighbouring colours.
            if (!everyPixel && (x % kBlock != kBlock / 2 || y % kBlock != kBlock / 2)) continue;
            const Rgba16 want = source.Colour(x, y);
            if (!alphaKept && want.a != 65535) continue;  // the colour under no alpha is the writer's own
            const QPoint at = place ? place(x, y) : QPoint(int(x), int(y));
            const QRgba64 pixel = got.pixelColor(at).rgba64();
            // Colours under partial alpha lose precision where they are drawn premultiplied.
            const double slack = tolerance * (want.a > 0 ? 65535.0 / want.a : 1.0);
            const auto near = [](uint16_t a, uint16_t b, double levels) {
                // Dividing by 257 turns 0 to 65535 into 0 to 255. The extra half level allows for
                // rounding to 8 bits but not for cutting off the low byte: 40503 is 157.6, so 158
                // passes and 157 fails even at tolerance 0.
                return std::abs(a / 257.0 - b / 257.0) <= levels + 0.5;
            };
            const bool colour =
                want.a == 0 || (near(pixel.red(), want.r, slack) && near(pixel.green(), want.g, slack) &&
                                near(pixel.blue(), want.b, slack));
            // Alpha is held to the plain tolerance, as premultiplying costs precision in the
            // colours, not in alpha itself.
            const bool same = colour && (!alphaKept || near(pixel.alpha(), want.a, tolerance));
            ASSERT_TRUE(same) << "pixel " << x << "," << y << " is " << pixel.red() << " " << pixel.green() << " "
                              << pixel.blue() << " " << pixel.alpha() << ", expected " << want.r << " " << want.g << " "
                              << want.b << " " << want.a;
        }
}

}  // namespace

TEST_F(PictureColoursTest, ConversionKeepsTheColoursInEveryFormat)
{
    struct Format {
        const char16_t* params;
        const char16_t* extension;
        int tolerance;
        bool alphaKept;
        bool lossless;
    };
    const Format formats[] = {
        {u"TIFF", u"tiff", 1, true, true},  // alpha is stored premultiplied
        {u"PNG", u"png", 0, true, true},
        {u"BMP", u"bmp", 0, false, true},
        {u"JPG JPG picture quality 95", u"jpg", 24, false, false},
    };
    for (const Fixture& f : Fixtures()) {
        SCOPED_TRACE(f.name);
        for (const Format& format : formats) {
            SCOPED_TRACE(QString::fromUtf16(format.params).toStdString());
            QTemporaryDir dir;
            m_folder = dir.path() + u'/';
            // The source gets a folder of its own, because the PNG case writes a.png too and the
            // two would otherwise share a path.
            ASSERT_TRUE(QDir().mkpath(m_folder + u"src"_qs));
            const QString source = Write(u"src/a.png"_qs, f.picture);
            const QByteArray before = testutil::ReadFile(source);
            QString newPath = m_folder + u"a.png?piccon"_qs + QString::fromUtf16(format.params);
            ASSERT_EQ(ConvertPicture(newPath, source, true), 0);
            EXPECT_EQ(newPath, m_folder + u"a."_qs + QString::fromUtf16(format.extension));
            ExpectColours(ReadBack(newPath), f.picture, format.tolerance, format.alphaKept, format.lossless);
            EXPECT_EQ(testutil::ReadFile(source), before);
        }
    }
}

TEST_F(PictureColoursTest, AdjustmentsKeepTheColours)
{
    for (const Fixture& f : Fixtures()) {
        SCOPED_TRACE(f.name);
        const Picture& p = f.picture;
        const QString source = Write(u"a.png"_qs, p);
        const int w = int(p.width), h = int(p.height);
        struct Case {
            const char16_t* params;
            const char16_t* name;
            std::function<QPoint(uint32_t, uint32_t)> place;
            bool everyPixel;
        };
        // Each function maps a source pixel to its place in the result. For the 48 by 32 fixtures
        // a quarter turn clockwise sends (40, 8) to (23, 40), and doubling sends the block middle
        // (8, 8) to (16, 16), still well inside its block.
        const Case cases[] = {
            {u"Flip Horizontal", u"a[Flip horizontal].png",
             [w](uint32_t x, uint32_t y) { return QPoint(w - 1 - int(x), int(y)); }, true},
            {u"Flip Vertical", u"a[Flip vertical].png",
             [h](uint32_t x, uint32_t y) { return QPoint(int(x), h - 1 - int(y)); }, true},
            {u"Rotate 90 degree", u"a[Rotate 90 degree].png",
             [h](uint32_t x, uint32_t y) { return QPoint(h - 1 - int(y), int(x)); }, true},
            // Drawn at twice the size in 32-bit ARGB: the middles of the blocks keep their colour.
            {u"Size 200%", u"a[96x64].png", [](uint32_t x, uint32_t y) { return QPoint(2 * int(x), 2 * int(y)); },
             false},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(QString::fromUtf16(c.params).toStdString());
            QString newPath = source + u"?picadj"_qs + QString::fromUtf16(c.params);
            ASSERT_EQ(AdjustPicture(newPath, source, true), 0);
            ASSERT_EQ(newPath, m_folder + QString::fromUtf16(c.name));
            ExpectColours(ReadBack(newPath), p, c.everyPixel ? 0 : 1, true, c.everyPixel, c.place);
            // The next fixture produces the same names, so both this file and the source have to
            // go first.
            ASSERT_TRUE(QFile::remove(newPath));
        }
        ASSERT_TRUE(QFile::remove(source));
    }
}

TEST_F(PictureColoursTest, GreyAndSixteenBitsStayAsTheyAre)
{
    struct Case {
        const char* name;
        Picture picture;
        QImage::Format written;
    };
    // Four pixels a side fit inside one block, so the pictures in this test are a single colour;
    // what matters here is the pixel format of the written file.
    Picture palette = pngfixture::Make(3, 1, 4, 4, BlockSample);
    palette.palette = QByteArray("\xc8\x1e\x28\x14\x3c\xdc", 6);
    const Case cases[] = {
        {"16-bit grey", pngfixture::Make(0, 16, 4, 4, BlockSample), QImage::Format_Grayscale16},
        {"8-bit grey", pngfixture::Make(0, 8, 4, 4, BlockSample), QImage::Format_Grayscale8},
        {"16-bit RGB", pngfixture::Make(2, 16, 4, 4, BlockSample), QImage::Format_RGBX64},
        {"16-bit RGBA", pngfixture::Make(6, 16, 4, 4, BlockSample), QImage::Format_RGBA64},
        {"8-bit RGB", pngfixture::Make(2, 8, 4, 4, BlockSample), QImage::Format_RGB32},
        {"1-bit palette, widened", palette, QImage::Format_RGB32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        m_folder = dir.path() + u'/';
        const QString source = Write(u"a.png"_qs, c.picture);
        QString newPath = m_folder + u"b.png?picconPNG"_qs;
        ASSERT_EQ(ConvertPicture(newPath, source, true), 0);
        QImage::Format written;
        // ReadBack fills in the format while the argument is evaluated, so it is set by the time
        // it is compared below.
        ExpectColours(ReadBack(newPath, &written), c.picture, 0, true, true);
        EXPECT_EQ(written, c.written);
    }
}

TEST_F(PictureColoursTest, DensityAndTextsOfThePngAreKept)
{
    Picture p = pngfixture::Make(2, 8, 4, 4, BlockSample);
    // Nine bytes: pixels per unit across and down as big-endian 32-bit numbers, then the unit,
    // where 1 means the metre. 11811 per metre is 300 dots per inch.
    QByteArray phys(9, '\0');
    qToBigEndian<uint32_t>(11811, phys.data());
    qToBigEndian<uint32_t>(11811, phys.data() + 4);
    phys[8] = 1;
    p.leading = {{"pHYs", phys}};
    // The NUL separates keyword from text, so the length is given: 5 + 1 + 7 = 13. Without it the
    // array would end after the keyword.
    p.trailing = {{"tEXt", QByteArray("Title\0Harbour", 13)}};
    const QString source = Write(u"a.png"_qs, p);
    for (const char16_t* format : {u"PNG", u"TIFF"}) {
        QString newPath = m_folder + u"out.png?piccon"_qs + QString::fromUtf16(format);
        ASSERT_EQ(ConvertPicture(newPath, source, true), 0);
        QImageReader reader(newPath);
        const QImage image = reader.read();
        EXPECT_EQ(image.dotsPerMeterX(), 11811) << QString::fromUtf16(format).toStdString();
        // The density is checked for both formats, the text only for PNG.
        if (QStringView(format) == u"PNG") {
            EXPECT_EQ(image.text(u"Title"_qs), u"Harbour"_qs);
        }
    }
}

// Pictures from the other readers come with colour tables the TIFF writer would drop.
TEST_F(PictureColoursTest, TiffKeepsColourTablesOfOtherFormats)
{
    QImage mono(16, 2, QImage::Format_Mono);
    mono.setColorTable({qRgb(200, 30, 40), qRgb(20, 60, 220)});
    for (int x = 0; x < 16; ++x) {
        // In an indexed image setPixel takes a table index, not a colour. The second row swaps the
        // halves, so inverted bits or a swapped table would show.
        mono.setPixel(x, 0, x < 8 ? 0 : 1);
        mono.setPixel(x, 1, x < 8 ? 1 : 0);
    }
    ASSERT_TRUE(mono.save(m_folder + u"mono.bmp"_qs, "BMP"));
    QImage bw = mono;
    // The copy keeps the pixel indices and changes only what they stand for.
    bw.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    ASSERT_TRUE(bw.save(m_folder + u"bw.bmp"_qs, "BMP"));
    QProcess magick;
    // Needs ImageMagick's convert command; without it the wait fails and the test stops here. The
    // left four columns are painted and the right four stay transparent, which the points at x 1
    // and 6 probe.
    magick.start(u"convert"_qs, {u"-size"_qs, u"8x8"_qs, u"xc:none"_qs, u"-fill"_qs, u"#1e8c3c"_qs, u"-draw"_qs,
                                 u"rectangle 0,0 3,7"_qs, m_folder + u"clear.gif"_qs});
    ASSERT_TRUE(magick.waitForFinished(30000));
    ASSERT_EQ(magick.exitCode(), 0);

    struct Case {
        const char16_t* source;
        QPoint at;
        QRgb colour;
    };
    const Case cases[] = {
        {u"mono.bmp", {2, 0}, qRgb(200, 30, 40)},  {u"mono.bmp", {12, 0}, qRgb(20, 60, 220)},
        {u"mono.bmp", {2, 1}, qRgb(20, 60, 220)},  {u"bw.bmp", {2, 0}, qRgb(0, 0, 0)},
        {u"bw.bmp", {12, 0}, qRgb(255, 255, 255)}, {u"clear.gif", {1, 4}, qRgb(30, 140, 60)},
        {u"clear.gif", {6, 4}, qRgba(0, 0, 0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.source).toStdString());
        const QString source = m_folder + QString::fromUtf16(c.source);
        QString newPath = source + u"?picconTIFF"_qs;
        // The rule holds no dot, so the last one is that of the extension: mono.bmp?picconTIFF
        // gives mono.tiff.
        const QString target = newPath.left(newPath.lastIndexOf(u'.')) + u".tiff"_qs;
        // Several cases share a source and so a target. Removing before the conversion, not after
        // it, also leaves bw.tiff in place for the check after the loop.
        QFile::remove(target);
        ASSERT_EQ(ConvertPicture(newPath, source, true), 0);
        const QImage image = QImage(target).convertToFormat(QImage::Format_ARGB32);
        const QRgb got = image.pixel(c.at);
        // Under zero alpha the colour has no meaning, so only the transparency is compared.
        if (qAlpha(c.colour) == 0)
            EXPECT_EQ(qAlpha(got), 0);
        else
            EXPECT_EQ(got, c.colour) << std::hex << got;
    }
    // Black and white stays one bit a pixel.
    EXPECT_EQ(QImageReader(m_folder + u"bw.tiff"_qs).imageFormat(), QImage::Format_Mono);
}

TEST_F(PictureColoursTest, DamagedOrOversizedPngWritesNothing)
{
    const QByteArray good = pngfixture::Encode(pngfixture::Make(2, 8, 20, 20, BlockSample));
    // The cut starts 30 bytes before the end marker's name, so the file loses its closing chunk
    // and the tail of the one before it.
    ASSERT_TRUE(testutil::WriteFile(m_folder + u"cut.png"_qs, good.left(good.indexOf("IEND") - 30)));
    QByteArray crc = good;
    // Four bytes of chunk name come first, so this flips one bit in the fifth data byte while the
    // stored checksum stays as it was.
    crc[crc.indexOf("IDAT") + 8] ^= 1;
    ASSERT_TRUE(testutil::WriteFile(m_folder + u"crc.png"_qs, crc));
    // 1 bit a pixel in the file, beyond the decode limit as 32-bit colour: refused before decoding.
    testutil::PngHeader header;
    // 20000*16000 is 320 million pixels: 40 MB at one bit each, but 1.28 GB at four bytes.
    header.width = 20000;
    header.height = 16000;
    header.bitDepth = 1;
    header.colourType = 3;
    header.palette = QByteArray("\xc8\x1e\x28\x14\x3c\xdc", 6);
    ASSERT_TRUE(testutil::WritePng(m_folder + u"huge.png"_qs, header, [](uint32_t, std::vector<uint8_t>&) {}));

    struct Case {
        const char16_t* source;
        int error;
    };
    for (const Case c : {Case{u"cut.png", EINVAL}, Case{u"crc.png", EINVAL}, Case{u"huge.png", ENOMEM}}) {
        SCOPED_TRACE(QString::fromUtf16(c.source).toStdString());
        const QString source = m_folder + QString::fromUtf16(c.source);
        QString converted = source + u"?picconBMP"_qs;
        EXPECT_EQ(ConvertPicture(converted, source, true), c.error);
        QString adjusted = source + u"?picadjFlip Vertical"_qs;
        EXPECT_EQ(AdjustPicture(adjusted, source, true), c.error);
    }
    // The three sources alone remain, so neither function left a picture or a hidden temporary
    // file behind.
    EXPECT_EQ(Entries(), (QStringList{u"crc.png"_qs, u"cut.png"_qs, u"huge.png"_qs}));
}
