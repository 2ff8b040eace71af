// PNG files with a colour table too large to show whole are read row by row into a reduced
// picture: each kind of such a file gives the mean of the pixels Qt decodes from it whole, and
// the preview shows them also where Qt refuses to read them whole.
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
    const QImage source = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    std::vector<uint64_t> sums(size_t(size.width()) * size.height() * 4, 0);
    std::vector<uint64_t> counts(size_t(size.width()) * size.height(), 0);
    for (int y = 0; y < source.height(); ++y) {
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
            auto channel = [&](int k) { return static_cast<int>((sums[4 * at + k] + n / 2) / n); };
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
    int depth, colourType, interlace;
    bool operator==(const Header&) const = default;
};
Header HeaderOf(const QString& path)
{
    const QByteArray bytes = testutil::ReadFile(path);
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
        const int entries = 1 << depth;
        for (int i = 0; i < entries; ++i)
            for (const int value : {i * 37, 255 - i * 11, i * 91}) header.palette.append(static_cast<char>(value));
    }
    uint32_t state = 12345;
    return testutil::WritePng(path, header, [&](uint32_t, std::vector<uint8_t>& bytes) {
        for (uint8_t& byte : bytes) {
            state = state * 214013 + 2531011;
            byte = static_cast<uint8_t>(state >> 16);
        }
    });
}

struct KindCase {
    const char* name;
    Header header;
    std::function<bool(const QString&)> make;
};

TEST(PngScaledTest, EachKindGivesTheMeanOfThePixelsQtDecodes)
{
    QTemporaryDir dir;
    auto magick = [](const QStringList& args, const QString& writer) {
        return [args, writer](const QString& path) { return testutil::MakePicture(path, args, writer); };
    };
    const QByteArray someTransparent("\x00\x80\xff\x40", 4);
    const KindCase cases[] = {
        {"palette, 8 bits", {8, 3, 0}, [](const QString& p) { return WriteNoise(p, 96, 64, 8, 3); }},
        {"palette, 4 bits, odd size", {4, 3, 0}, [](const QString& p) { return WriteNoise(p, 101, 67, 4, 3); }},
        {"palette, 2 bits", {2, 3, 0}, [](const QString& p) { return WriteNoise(p, 97, 64, 2, 3); }},
        {"palette, 1 bit", {1, 3, 0}, [](const QString& p) { return WriteNoise(p, 99, 65, 1, 3); }},
        {"palette with transparency",
         {8, 3, 0},
         [&](const QString& p) { return WriteNoise(p, 96, 64, 8, 3, someTransparent); }},
        {"grey, 1 bit", {1, 0, 0}, [](const QString& p) { return WriteNoise(p, 101, 67, 1, 0); }},
        {"grey, 2 bits", {2, 0, 0}, [](const QString& p) { return WriteNoise(p, 96, 64, 2, 0); }},
        {"grey, 4 bits, one level transparent",
         {4, 0, 0},
         [](const QString& p) { return WriteNoise(p, 96, 64, 4, 0, QByteArray("\x00\x07", 2)); }},
        {"palette, interlaced",
         {8, 3, 1},
         magick({u"-size"_qs, u"101x67"_qs, u"plasma:"_qs, u"-colors"_qs, u"60"_qs, u"-interlace"_qs, u"PNG"_qs},
                u"PNG8:"_qs)},
        {"grey, 1 bit, interlaced",
         {1, 0, 1},
         magick({u"-size"_qs, u"101x67"_qs, u"radial-gradient:white-black"_qs, u"-monochrome"_qs, u"-interlace"_qs,
                 u"PNG"_qs, u"-define"_qs, u"png:bit-depth=1"_qs, u"-define"_qs, u"png:color-type=0"_qs},
                QString())},
    };
    for (const KindCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QString::fromLatin1(c.name).replace(u' ', u'_') + u".png"_qs);
        ASSERT_TRUE(c.make(path));
        ASSERT_EQ(HeaderOf(path), c.header);
        QImageReader whole(path);
        const QImage reference = whole.read();
        ASSERT_FALSE(reference.isNull()) << whole.errorString().toStdString();

        for (const QSize bound : {QSize(24, 16), QSize(40, 40), QSize(7, 5)}) {
            SCOPED_TRACE(testing::Message() << "within " << bound.width() << "x" << bound.height());
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            QSize fullSize;
            const QImage reduced = PngScaled::Read(file, bound, &fullSize);
            ASSERT_FALSE(reduced.isNull());
            EXPECT_EQ(fullSize, reference.size());
            EXPECT_EQ(reduced.size(), reference.size().scaled(bound, Qt::KeepAspectRatio));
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
    const qsizetype data = bytes.indexOf("IDAT");
    ASSERT_GT(data, 0);
    QByteArray flipped = bytes;
    flipped[data + 40] = static_cast<char>(flipped[data + 40] ^ 0x10);
    // The image data intact, the CRC of its last chunk not.
    QByteArray badCrc = bytes;
    const qsizetype last = bytes.lastIndexOf("IDAT");
    const qsizetype crc = last + 4 + qFromBigEndian<quint32>(bytes.constData() + last - 4);
    badCrc[crc] = static_cast<char>(badCrc[crc] ^ 0x01);
    const QString rgb = dir.filePath(u"rgb.png"_qs);
    ASSERT_TRUE(testutil::MakePicture(rgb, {u"-size"_qs, u"200x150"_qs, u"gradient:red-blue"_qs}, u"PNG24:"_qs));

    struct Case {
        const char* name;
        QByteArray bytes;
        bool stop;
    };
    const Case cases[] = {
        {"whole", bytes, false},
        {"stopped", bytes, true},
        {"cut in the image data", bytes.left(data + 500), false},
        {"cut after the header", bytes.left(33), false},
        {"damaged image data", flipped, false},
        {"image data whose CRC does not hold", badCrc, false},
        {"24-bit colour", testutil::ReadFile(rgb), false},
        {"not a PNG", QByteArray("GIF89a") + QByteArray(100, '\0'), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QBuffer buffer;
        buffer.setData(c.bytes);
        ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
        QSize fullSize;
        const QImage reduced = PngScaled::Read(buffer, QSize(50, 50), &fullSize, [&] { return c.stop; });
        EXPECT_EQ(reduced.isNull(), qstrcmp(c.name, "whole") != 0);
    }
}

// Lowers the readers' allocation limit while it lives.
class AllocationLimit {
public:
    explicit AllocationLimit(int megabytes) : m_previous(QImageReader::allocationLimit())
    {
        QImageReader::setAllocationLimit(megabytes);
    }
    ~AllocationLimit() { QImageReader::setAllocationLimit(m_previous); }
    AllocationLimit(const AllocationLimit&) = delete;
    AllocationLimit& operator=(const AllocationLimit&) = delete;

private:
    int m_previous;
};

TEST(PreviewHugePaletteTest, PicturesWithAColourTableBeyondTheReadersLimitAreShown)
{
    // Larger than the screen, so that the preview reduces them, and beyond a limit of 1 MB.
    const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
    const auto width = static_cast<uint32_t>(std::max(2400, 2 * screen.width()));
    const auto height = static_cast<uint32_t>(std::max(1800, 2 * screen.height()));
    QTemporaryDir dir;

    // Four colours in quarters: red, blue above; green, yellow below.
    const QString palette = dir.filePath(u"palette.png"_qs);
    testutil::PngHeader paletteHeader;
    paletteHeader.width = width;
    paletteHeader.height = height;
    paletteHeader.colourType = 3;
    paletteHeader.palette = QByteArray("\xff\x00\x00\x00\x00\xff\x00\xa0\x00\xff\xff\x00", 12);
    ASSERT_TRUE(testutil::WritePng(palette, paletteHeader, [&](uint32_t y, std::vector<uint8_t>& bytes) {
        const uint8_t top = y < height / 2 ? 0 : 2;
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
        for (size_t i = bytes.size() / 2; i < bytes.size(); ++i) bytes[i] = 0xff;
    }));

    const AllocationLimit limit(1);
    struct Case {
        QString path;
        QRgb topLeft, topRight, bottomLeft, bottomRight;
    };
    const Case cases[] = {
        {palette, qRgb(255, 0, 0), qRgb(0, 0, 255), qRgb(0, 160, 0), qRgb(255, 255, 0)},
        {mono, qRgb(0, 0, 0), qRgb(255, 255, 255), qRgb(0, 0, 0), qRgb(255, 255, 255)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        // Whole, the reader refuses them.
        EXPECT_TRUE(QImageReader(c.path).read().isNull());

        RKPicStatic control;
        control.resize(width / 20, height / 20);
        control.m_imagePath = c.path;
        const QImage shot = testutil::ShownPicture(control);
        const int w = shot.width(), h = shot.height();
        EXPECT_EQ(shot.pixel(w / 4, h / 4), c.topLeft);
        EXPECT_EQ(shot.pixel(3 * w / 4, h / 4), c.topRight);
        EXPECT_EQ(shot.pixel(w / 4, 3 * h / 4), c.bottomLeft);
        EXPECT_EQ(shot.pixel(3 * w / 4, 3 * h / 4), c.bottomRight);
    }
}

}  // namespace
