// PNG files too large to show whole are read row by row into a reduced picture: each kind of
// PNG file gives the mean of the pixels Qt decodes from it whole, and the preview shows them also
// where Qt refuses to read them whole.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QGuiApplication>
#include <QImageReader>
#include <QScreen>
#include <QTemporaryDir>
#include <QtEndian>

#include <cstdint>
#include <vector>

#include "MediaFixture.h"
#include "PngWriter.h"
#include "panes/PicturePreview.h"
#include "panes/PngScaled.h"
#include "PreviewShot.h"
#include "TestUtil.h"

namespace {

// The mean of the pixels of `picture` (premultiplied) that fall into each pixel of a picture of
// `size`: pixel (x, y) into (x * width / picture width, y * height / picture height).
QImage MeanOf(const QImage& picture, const QSize& size)
{
    // Premultiplied, a pixel weighs in a mean by its alpha: a fully transparent one adds no
    // colour, whatever its file stores for it.
    const QImage source = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // Four sums for each pixel of the result, in the order alpha, red, green, blue; the reading
    // below relies on that order.
    std::vector<uint64_t> sums(size_t(size.width()) * size.height() * 4, 0);
    // Every count must end above zero, since it is divided by below. That holds when `size` is no
    // larger than the picture in either direction.
    std::vector<uint64_t> counts(size_t(size.width()) * size.height(), 0);
    for (int y = 0; y < source.height(); ++y) {
        // The product is made in 64 bits before the division cuts off the fraction. Of 67 rows
        // into 16, row 4 gives 64 / 67 = 0 and row 5 gives 80 / 67 = 1, so the first result row
        // takes five rows.
        const int ry = static_cast<int>(int64_t(y) * size.height() / source.height());
        for (int x = 0; x < source.width(); ++x) {
            const int rx = static_cast<int>(int64_t(x) * size.width() / source.width());
            const QRgb pixel = source.pixel(x, y);
            const size_t at = size_t(ry) * size.width() + rx;
            sums[4 * at] += qAlpha(pixel);
            sums[4 * at + 1] += qRed(pixel);
            sums[4 * at + 2] += qGreen(pixel);
            sums[4 * at + 3] += qBlue(pixel);
            ++counts[at];
        }
    }
    QImage mean(size, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x) {
            const size_t at = size_t(y) * size.width() + x;
            const uint64_t n = counts[at];
            // Adding half the count rounds to the nearest value: a sum of 510 over 4 pixels is
            // 127.5 and gives (510 + 2) / 4 = 128.
            auto channel = [&](int k) { return static_cast<int>((sums[4 * at + k] + n / 2) / n); };
            // qRgba takes alpha last, while the sums hold it first.
            mean.setPixel(x, y, qRgba(channel(1), channel(2), channel(3), channel(0)));
        }
    return mean;
}

// The largest difference of one channel between two pictures of the same size.
int LargestDifference(const QImage& a, const QImage& b)
{
    int largest = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            largest = std::max({largest, std::abs(qAlpha(p) - qAlpha(q)), std::abs(qRed(p) - qRed(q)),
                                std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q))});
        }
    return largest;
}

// Depth, colour type and interlace method of a PNG file's header.
struct Header {
    // Signed, so that -1 can stand for a file without a whole header.
    int depth, colourType, interlace;
    bool operator==(const Header&) const = default;
};
// Reads the fields at their fixed places: 8 bytes of signature, 8 of chunk length and type, 8 of
// width and height, then depth at 24, colour type at 25 and interlace method at 28.
Header HeaderOf(const QString& path)
{
    const QByteArray bytes = testutil::ReadFile(path);
    // A file too short gives values no PNG can have, so comparing it with an expected header fails
    // instead of reading past the end.
    if (bytes.size() < 29) return {-1, -1, -1};
    return {static_cast<uint8_t>(bytes[24]), static_cast<uint8_t>(bytes[25]), static_cast<uint8_t>(bytes[28])};
}

// A picture of pseudo-random samples, every row with a different filter.
bool WriteNoise(const QString& path, int width, int height, uint8_t depth, uint8_t colourType,
                const QByteArray& transparency = QByteArray())
{
    testutil::PngHeader header;
    header.width = width;
    header.height = height;
    header.bitDepth = depth;
    header.colourType = colourType;
    header.transparency = transparency;
    header.allFilters = true;
    if (colourType == 3) {
        // An entry for every index the depth can hold, so that any random bits name a colour that
        // exists.
        const int entries = 1 << depth;
        for (int i = 0; i < entries; ++i)
            for (const int value : {i * 37, 255 - i * 11, i * 91}) header.palette.append(static_cast<char>(value));
    }
    // A fixed start makes the same file in every run. The state is captured by reference and runs
    // on from call to call, so the rows do not repeat each other.
    uint32_t state = 12345;
    return testutil::WritePng(path, header, [&](uint32_t, std::vector<uint8_t>& bytes) {
        for (uint8_t& byte : bytes) {
            state = state * 214013 + 2531011;
            // The low bits of such a generator repeat after a few steps, so the byte is taken from
            // bits 16 to 23. The first state is 2644521496, which gives the byte 160.
            byte = static_cast<uint8_t>(state >> 16);
        }
    });
}

// One kind of PNG file: how to make it, and the header it must then have. `make` is a
// std::function because the table mixes lambdas of different types.
struct KindCase {
    const char* name;
    Header header;
    std::function<bool(const QString&)> make;
};

// Qt's whole decoding of the same file is the reference, so the random content needs no expected
// values of its own: MeanOf reduces it to the size PngScaled::Read chose, and the two are
// compared.
TEST(PngScaledTest, EachKindGivesTheMeanOfThePixelsQtDecodes)
{
    QTemporaryDir dir;
    auto magick = [](const QStringList& args, const QString& writer) {
        // Captured by copy, because the maker runs in the loop below, long after the arguments
        // given here are gone.
        return [args, writer](const QString& path) { return testutil::MakePicture(path, args, writer); };
    };
    // The length is given because the first byte is zero and would end the string. In a palette
    // picture these are the alphas of entries 0 to 3 (0, 128, 255, 64); later entries stay opaque.
    const QByteArray someTransparent("\x00\x80\xff\x40", 4);
    const auto noise = [](int w, int h, uint8_t depth, uint8_t colourType, QByteArray transparency = {}) {
        return [=](const QString& p) { return WriteNoise(p, w, h, depth, colourType, transparency); };
    };
    // At 101 by 67 neither side is a multiple of a bound used below, so the result's pixels take
    // unequal numbers of source pixels.
    const QStringList plasma{u"-size"_qs, u"101x67"_qs, u"plasma:"_qs};
    const QStringList interlaced{u"-interlace"_qs, u"PNG"_qs};
    // The braces hold depth, colour type and interlace method. For grey, the two transparency
    // bytes are one big-endian level: 00 07 makes level 7 transparent.
    const KindCase cases[] = {
        {"palette, 8 bits", {8, 3, 0}, noise(96, 64, 8, 3)},
        {"palette, 4 bits, odd size", {4, 3, 0}, noise(101, 67, 4, 3)},
        {"palette, 2 bits", {2, 3, 0}, noise(97, 64, 2, 3)},
        {"palette, 1 bit", {1, 3, 0}, noise(99, 65, 1, 3)},
        {"palette with transparency", {8, 3, 0}, noise(96, 64, 8, 3, someTransparent)},
        {"grey, 1 bit", {1, 0, 0}, noise(101, 67, 1, 0)},
        {"grey, 2 bits", {2, 0, 0}, noise(96, 64, 2, 0)},
        {"grey, 4 bits, one level transparent", {4, 0, 0}, noise(96, 64, 4, 0, QByteArray("\x00\x07", 2))},
        {"grey, 8 bits", {8, 0, 0}, noise(101, 67, 8, 0)},
        {"grey, 8 bits, one level transparent", {8, 0, 0}, noise(96, 64, 8, 0, QByteArray("\x00\x80", 2))},
        {"grey, 16 bits", {16, 0, 0}, noise(101, 67, 16, 0)},
        {"grey and alpha, 8 bits", {8, 4, 0}, noise(96, 64, 8, 4)},
        {"grey and alpha, 16 bits", {16, 4, 0}, noise(97, 65, 16, 4)},
        {"RGB, 8 bits", {8, 2, 0}, noise(101, 67, 8, 2)},
        {"RGB, 16 bits", {16, 2, 0}, noise(96, 64, 16, 2)},
        {"RGBA, 8 bits", {8, 6, 0}, noise(101, 67, 8, 6)},
        {"RGBA, 16 bits", {16, 6, 0}, noise(99, 66, 16, 6)},
        {"palette, interlaced",
         {8, 3, 1},
         magick(plasma + QStringList{u"-colors"_qs, u"60"_qs} + interlaced, u"PNG8:"_qs)},
        {"grey, 1 bit, interlaced",
         {1, 0, 1},
         magick({u"-size"_qs, u"101x67"_qs, u"radial-gradient:white-black"_qs, u"-monochrome"_qs, u"-interlace"_qs,
                 u"PNG"_qs, u"-define"_qs, u"png:bit-depth=1"_qs, u"-define"_qs, u"png:color-type=0"_qs},
                QString())},
        {"RGB, 8 bits, interlaced", {8, 2, 1}, magick(plasma + interlaced, u"PNG24:"_qs)},
        {"grey, 16 bits, interlaced",
         {16, 0, 1},
         magick(plasma +
                    QStringList{u"-colorspace"_qs, u"Gray"_qs, u"-depth"_qs, u"16"_qs, u"-define"_qs,
                                u"png:color-type=0"_qs} +
                    interlaced,
                QString())},
        {"RGBA, 16 bits, interlaced",
         {16, 6, 1},
         magick(plasma +
                    QStringList{u"-alpha"_qs, u"set"_qs, u"-channel"_qs, u"A"_qs, u"-fx"_qs, u"i/w"_qs, u"+channel"_qs,
                                u"-depth"_qs, u"16"_qs} +
                    interlaced,
                u"PNG64:"_qs)},
    };
    for (const KindCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QString::fromLatin1(c.name).replace(u' ', u'_') + u".png"_qs);
        ASSERT_TRUE(c.make(path));
        // An outside program writes some of these files and could choose another depth or colour
        // type; the case would then pass without testing the kind it names.
        ASSERT_EQ(HeaderOf(path), c.header);
        // A named reader, so that its error text can still be asked for if the reading fails.
        QImageReader whole(path);
        const QImage reference = whole.read();
        ASSERT_FALSE(reference.isNull()) << whole.errorString().toStdString();

        // A picture of 96 by 64 becomes 24 by 16 (blocks of exactly 4 by 4), 40 by 26 and 7 by 5,
        // so both whole and broken factors are tried.
        for (const QSize bound : {QSize(24, 16), QSize(40, 40), QSize(7, 5)}) {
            SCOPED_TRACE(testing::Message() << "within " << bound.width() << "x" << bound.height());
            // Opened anew for each bound, because a reading moves the file's position.
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            QSize fullSize;
            const QImage reduced = PngScaled::Read(file, bound, &fullSize);
            ASSERT_FALSE(reduced.isNull());
            EXPECT_EQ(fullSize, reference.size());
            EXPECT_EQ(reduced.size(), reference.size().scaled(bound, Qt::KeepAspectRatio));
            // One level of difference is allowed, as the two ways to the mean may round at
            // different steps.
            EXPECT_LE(LargestDifference(reduced, MeanOf(reference, reduced.size())), 1);
        }
    }
}

TEST(PngScaledTest, DamagedStoppedOrOtherFilesGiveNothing)
{
    QTemporaryDir dir;
    const QString good = dir.filePath(u"good.png"_qs);
    ASSERT_TRUE(WriteNoise(good, 200, 150, 8, 3));
    const QByteArray bytes = testutil::ReadFile(good);
    // The place of the chunk's type; its length stands in the 4 bytes before, its data begins 4
    // bytes after.
    const qsizetype data = bytes.indexOf("IDAT");
    ASSERT_GT(data, 0);
    QByteArray flipped = bytes;
    // One bit changed 36 bytes into the chunk's data; the chunk's length and type stay as they
    // were.
    flipped[data + 40] = static_cast<char>(flipped[data + 40] ^ 0x10);
    // The image data intact, the CRC of its last chunk not.
    QByteArray badCrc = bytes;
    const qsizetype last = bytes.lastIndexOf("IDAT");
    // The CRC follows the data, so its place is the type's place plus 4 plus the big-endian length
    // before the type: a type at 1000 with a length of 300 has its CRC at 1304.
    const qsizetype crc = last + 4 + qFromBigEndian<quint32>(bytes.constData() + last - 4);
    badCrc[crc] = static_cast<char>(badCrc[crc] ^ 0x01);

    using PngScaled::Outcome;
    struct Case {
        const char* name;
        QByteArray bytes;
        bool stop;
        Outcome outcome;
    };
    // Only the untouched file read to its end gives a picture. The cut at 33 keeps just the
    // signature (8 bytes) and the header chunk (4 + 4 + 13 + 4 = 25).
    const Case cases[] = {
        {"whole", bytes, false, Outcome::Read},
        {"stopped", bytes, true, Outcome::Stopped},
        {"cut in the image data", bytes.left(data + 500), false, Outcome::Failed},
        {"cut after the header", bytes.left(33), false, Outcome::Failed},
        {"damaged image data", flipped, false, Outcome::Failed},
        {"image data whose CRC does not hold", badCrc, false, Outcome::Failed},
        {"not a PNG", QByteArray("GIF89a") + QByteArray(100, '\0'), false, Outcome::Failed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QBuffer buffer;
        // Set before opening, since QBuffer does not take new data while it is open.
        buffer.setData(c.bytes);
        ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
        QSize fullSize;
        // Starts as Read, so a failed or stopped case passes only if the call really writes its
        // outcome.
        Outcome outcome = Outcome::Read;
        const QImage reduced = PngScaled::Read(
            buffer, QSize(50, 50), &fullSize, [&] { return c.stop; }, &outcome);
        EXPECT_EQ(outcome, c.outcome);
        EXPECT_EQ(reduced.isNull(), c.outcome != Outcome::Read);
        // A default QSize is invalid, so this also shows that a failed or stopped reading reports
        // no size, even where the header could be read.
        EXPECT_EQ(fullSize.isValid(), c.outcome == Outcome::Read);
    }
}

TEST(PngScaledTest, AStopEndsTheReadingBetweenBlocksOfRows)
{
    // 4000 rows of 2000 pixels: several blocks of rows between two questions.
    QTemporaryDir dir;
    const QString path = dir.filePath(u"large.png"_qs);
    ASSERT_TRUE(WriteNoise(path, 2000, 4000, 8, 0));
    // The question answered with true: the first, or a later one when reading is already under
    // way.
    for (const int answerAt : {1, 2, 3}) {
        SCOPED_TRACE(answerAt);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        int asked = 0;
        QSize fullSize;
        PngScaled::Outcome outcome = PngScaled::Outcome::Read;
        const QImage reduced = PngScaled::Read(
            file, QSize(100, 100), &fullSize, [&] { return ++asked >= answerAt; }, &outcome);
        EXPECT_TRUE(reduced.isNull());
        EXPECT_EQ(outcome, PngScaled::Outcome::Stopped);
        EXPECT_EQ(asked, answerAt);  // nothing more was read once it answered true
        // Stopped before the end of the file.
        EXPECT_LT(file.pos(), file.size());
    }
    // Not stopped, it is asked again and again while it reads.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    int asked = 0;
    QSize fullSize;
    // The count rises from zero, so the answer stays false and the lambda only counts.
    EXPECT_FALSE(PngScaled::Read(file, QSize(100, 100), &fullSize, [&] { return ++asked < 0; }).isNull());
    // More questions than the largest `answerAt` above, so each of those stops came before the
    // last question.
    EXPECT_GE(asked, 4);
}

TEST(PreviewHugePngTest, PicturesOfEachKindBeyondTheReadersLimitAreShown)
{
    // Larger than the screen, so that the preview reduces them, and beyond a limit of 1 MB.
    const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
    // Both sides are even in every case, so the halves and quarters below meet exactly in the
    // middle.
    const auto width = static_cast<uint32_t>(std::max(2400, 2 * screen.width()));
    const auto height = static_cast<uint32_t>(std::max(1800, 2 * screen.height()));
    QTemporaryDir dir;

    // Four colours in quarters: red, blue above; green, yellow below.
    const QString palette = dir.filePath(u"palette.png"_qs);
    testutil::PngHeader paletteHeader;
    paletteHeader.width = width;
    paletteHeader.height = height;
    paletteHeader.colourType = 3;
    // Four entries of three bytes; the length is given because of the zeros among them.
    paletteHeader.palette = QByteArray("\xff\x00\x00\x00\x00\xff\x00\xa0\x00\xff\xff\x00", 12);
    ASSERT_TRUE(testutil::WritePng(palette, paletteHeader, [&](uint32_t y, std::vector<uint8_t>& bytes) {
        const uint8_t top = y < height / 2 ? 0 : 2;
        // Each byte is a palette index, 0 or 1 in the upper half and 2 or 3 in the lower. At 2400
        // by 1800, row 900 and column 1200 give 2 + 1 = 3, yellow.
        for (size_t x = 0; x < bytes.size(); ++x) bytes[x] = top + (x < width / 2 ? 0 : 1);
    }));
    // One bit a pixel: black on the left, white on the right.
    const QString mono = dir.filePath(u"mono.png"_qs);
    testutil::PngHeader monoHeader;
    monoHeader.width = width;
    monoHeader.height = height;
    monoHeader.bitDepth = 1;
    monoHeader.colourType = 0;
    ASSERT_TRUE(testutil::WritePng(mono, monoHeader, [&](uint32_t, std::vector<uint8_t>& bytes) {
        // Each byte holds eight pixels, and a set bit is white. The left half is not written, so
        // it is black only if the bytes arrive as zeros.
        for (size_t i = bytes.size() / 2; i < bytes.size(); ++i) bytes[i] = 0xff;
    }));
    // Wider samples, left and right halves of two colours; each pixel's bytes repeat `left` or `right`.
    const auto halves = [&](const QString& name, uint8_t depth, uint8_t colourType, const QByteArray& left,
                            const QByteArray& right) {
        const QString path = dir.filePath(name);
        testutil::PngHeader header;
        header.width = width;
        header.height = height;
        header.bitDepth = depth;
        header.colourType = colourType;
        // EXPECT and not ASSERT, because ASSERT returns without a value and this lambda returns
        // the path.
        EXPECT_TRUE(testutil::WritePng(path, header, [&](uint32_t, std::vector<uint8_t>& bytes) {
            // `left` and `right` must both be exactly one pixel long for the depth and colour
            // type. With 8 bytes a pixel and a width of 2400, byte 9603 is byte 3 of pixel 1200,
            // the first of the right half.
            const auto pixel = static_cast<size_t>(left.size());
            for (size_t i = 0; i < bytes.size(); ++i)
                bytes[i] = static_cast<uint8_t>((i / pixel < width / 2 ? left : right)[qsizetype(i % pixel)]);
        }));
        return path;
    };
    const QString grey8 = halves(u"grey8.png"_qs, 8, 0, "\x20", "\xe0");
    // Both bytes of a 16-bit sample are equal, so it becomes 8 bits without rounding: 0x4040 is 64
    // * 257, exactly level 64. The colours can therefore be compared for equality.
    const QString grey16 = halves(u"grey16.png"_qs, 16, 0, "\x40\x40", "\xc0\xc0");
    const QString rgba16 = halves(u"rgba16.png"_qs, 16, 6, QByteArray("\x10\x10\x80\x80\xf0\xf0\xff\xff", 8),
                                  QByteArray("\xf0\xf0\x20\x20\x40\x40\xff\xff", 8));
    const QString interlaced = dir.filePath(u"interlaced.png"_qs);
    // Two pictures of half the width, joined side by side, give the full width.
    const QString half = QString::number(width / 2) + u'x' + QString::number(height);
    ASSERT_TRUE(testutil::MakePicture(interlaced,
                                      {u"-size"_qs, half, u"xc:rgb(200,40,40)"_qs, u"xc:rgb(40,40,200)"_qs,
                                       u"+append"_qs, u"-interlace"_qs, u"PNG"_qs},
                                      u"PNG24:"_qs));

    // Set after the files are made and named, so that it lasts to the end of the test. Qt counts
    // at least 32 bits a pixel, so even the one-bit picture needs 2400 * 1800 * 4 = 17280000 bytes
    // or more.
    const testutil::AllocationLimit limit(1);
    struct Case {
        QString path;
        QRgb topLeft, topRight, bottomLeft, bottomRight;
    };
    const Case cases[] = {
        {palette, qRgb(255, 0, 0), qRgb(0, 0, 255), qRgb(0, 160, 0), qRgb(255, 255, 0)},
        {mono, qRgb(0, 0, 0), qRgb(255, 255, 255), qRgb(0, 0, 0), qRgb(255, 255, 255)},
        {grey8, qRgb(32, 32, 32), qRgb(224, 224, 224), qRgb(32, 32, 32), qRgb(224, 224, 224)},
        {grey16, qRgb(64, 64, 64), qRgb(192, 192, 192), qRgb(64, 64, 64), qRgb(192, 192, 192)},
        {rgba16, qRgb(16, 128, 240), qRgb(240, 32, 64), qRgb(16, 128, 240), qRgb(240, 32, 64)},
        {interlaced, qRgb(200, 40, 40), qRgb(40, 40, 200), qRgb(200, 40, 40), qRgb(40, 40, 200)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        // Whole, the reader refuses them.
        EXPECT_TRUE(QImageReader(c.path).read().isNull());

        RKPicStatic control;
        // Nearly the picture's own ratio, so the picture fills the control with hardly any white
        // beside it: 120 by 90 for 2400 by 1800.
        control.resize(width / 20, height / 20);
        control.m_imagePath = c.path;
        const QImage shot = testutil::ShownPicture(control);
        const int w = shot.width(), h = shot.height();
        // The middle of each quarter, far from the edges and from the borders where reducing may
        // mix two colours. In a shot of 120 by 90 the points are (30, 22), (90, 22), (30, 67) and
        // (90, 67).
        EXPECT_EQ(shot.pixel(w / 4, h / 4), c.topLeft);
        EXPECT_EQ(shot.pixel(3 * w / 4, h / 4), c.topRight);
        EXPECT_EQ(shot.pixel(w / 4, 3 * h / 4), c.bottomLeft);
        EXPECT_EQ(shot.pixel(3 * w / 4, 3 * h / 4), c.bottomRight);
    }
}

}  // namespace
