// Huge pictures in the picture preview: a PNG of any kind is read row by row and shown reduced,
// a JPEG is decoded reduced by its reader, any other picture too large to decode whole shows a
// text instead of staying white; a huge decoding ends when its picture is no longer wanted.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QImageReader>
#include <QTemporaryDir>
#include <QtEndian>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "HangGuard.h"
#include "MediaFixture.h"
#include "PngWriter.h"
#include "panes/PicturePreview.h"
#include "PreviewShot.h"
#include "TestUtil.h"

namespace {

constexpr uint32_t kHuge = 20000;

// A grey PNG of `side` by `side` pixels of one level: of kHuge, 400 million pixels in a few hundred
// kilobytes.
bool WriteHugeGrey(const QString& path, uint8_t level, uint32_t side = kHuge)
{
    testutil::PngHeader header;
    header.width = side;
    header.height = side;
    header.bitDepth = 8;
    header.colourType = 0;
    return testutil::WritePng(
        path, header, [level](uint32_t, std::vector<uint8_t>& bytes) { std::fill(bytes.begin(), bytes.end(), level); });
}

bool HasDarkPixel(const QImage& image)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 128) return true;
    return false;
}

TEST(PreviewHugeTest, AGreyPngOfFourHundredMillionPixelsIsShown)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"huge.png"_qs);
    ASSERT_TRUE(WriteHugeGrey(path, 0x50));
    // Whole, Qt's readers refuse it.
    EXPECT_TRUE(QImageReader(path).read().isNull());

    RKPicStatic control;
    control.resize(200, 100);
    control.m_imagePath = path;
    const QImage shot = testutil::ShownPicture(control);
    EXPECT_EQ(shot.pixel(100, 50), qRgb(0x50, 0x50, 0x50));
    EXPECT_EQ(shot.pixel(51, 50), qRgb(0x50, 0x50, 0x50));
    EXPECT_EQ(shot.pixel(48, 50), qRgb(255, 255, 255));  // square, centred: from 50 to 150
}

// Sets the little-endian 32-bit value at `at`.
void Put32(QByteArray& bytes, qsizetype at, uint32_t value) { qToLittleEndian<uint32_t>(value, bytes.data() + at); }

// Qt reads BMP files of at most 16384 by 16384 pixels.
constexpr uint32_t kHugeBmp = 16000;

// A small BMP file made kHugeBmp by kHugeBmp, its file as long as that needs (sparse where the
// file system allows).
bool MakeHugeBmp(const QString& small, const QString& path)
{
    QByteArray bytes = testutil::ReadFile(small);
    if (bytes.size() < 54 || !bytes.startsWith("BM")) return false;
    Put32(bytes, 18, kHugeBmp);
    Put32(bytes, 22, kHugeBmp);
    testutil::WriteFile(path, bytes);
    QFile file(path);
    return file.resize(qint64(kHugeBmp) * kHugeBmp * 3 + bytes.size());
}

// A GIF file whose screen and first image are kHuge by kHuge.
bool MakeHugeGif(const QString& small, const QString& path)
{
    QByteArray bytes = testutil::ReadFile(small);
    if (!bytes.startsWith("GIF8")) return false;
    qToLittleEndian<uint16_t>(kHuge, bytes.data() + 6);
    qToLittleEndian<uint16_t>(kHuge, bytes.data() + 8);
    const qsizetype image = bytes.indexOf(',', 13);  // the first image's descriptor
    if (image < 0 || image + 9 > bytes.size()) return false;
    qToLittleEndian<uint16_t>(kHuge, bytes.data() + image + 5);
    qToLittleEndian<uint16_t>(kHuge, bytes.data() + image + 7);
    testutil::WriteFile(path, bytes);
    return true;
}

// A little-endian TIFF file whose first image's width and length are kHuge.
bool MakeHugeTiff(const QString& small, const QString& path)
{
    QByteArray bytes = testutil::ReadFile(small);
    if (!bytes.startsWith("II*")) return false;
    const auto* data = reinterpret_cast<const uchar*>(bytes.constData());
    const uint32_t directory = qFromLittleEndian<uint32_t>(data + 4);
    if (directory + 2 > uint32_t(bytes.size())) return false;
    const uint16_t entries = qFromLittleEndian<uint16_t>(data + directory);
    int changed = 0;
    for (uint32_t i = 0; i < entries; ++i) {
        const uint32_t entry = directory + 2 + 12 * i;
        if (entry + 12 > uint32_t(bytes.size())) return false;
        const uint16_t tag = qFromLittleEndian<uint16_t>(data + entry);
        if (tag != 256 && tag != 257) continue;
        qToLittleEndian<uint16_t>(4, bytes.data() + entry + 2);  // LONG
        Put32(bytes, entry + 4, 1);
        Put32(bytes, entry + 8, kHuge);
        ++changed;
    }
    testutil::WriteFile(path, bytes);
    return changed == 2;
}

TEST(PreviewHugeTest, OtherPicturesTooLargeToDecodeShowATextNotWhite)
{
    QTemporaryDir dir;
    const QString small = dir.filePath(u"small"_qs);
    struct Case {
        const char* format;
        bool (*make)(const QString&, const QString&);
        uint32_t side;
    };
    const Case cases[] = {{"bmp", MakeHugeBmp, kHugeBmp}, {"gif", MakeHugeGif, kHuge}, {"tiff", MakeHugeTiff, kHuge}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        const QString format = QString::fromLatin1(c.format);
        const QString smallPath = small + u'.' + format;
        ASSERT_TRUE(testutil::MakePicture(smallPath, {u"-size"_qs, u"8x8"_qs, u"xc:red"_qs},
                                          format == u"tiff"_qs ? u"TIFF:"_qs : QString()));
        const QString path = dir.filePath(u"huge."_qs + format);
        ASSERT_TRUE(c.make(smallPath, path));
        const QSize huge(int(c.side), int(c.side));
        ASSERT_EQ(QImageReader(path).size(), huge);

        QSize fullSize;
        EXPECT_TRUE(RKPicStatic::Decode(path, QSize(800, 600), &fullSize).isNull());
        EXPECT_EQ(fullSize, huge);

        RKPicStatic control;
        control.resize(300, 200);
        control.m_imagePath = path;
        const QImage shot = testutil::ShownPicture(control);
        // The text in the middle of a white area, and nothing drawn at the edges.
        EXPECT_TRUE(HasDarkPixel(shot.copy(0, 80, 300, 40)));
        EXPECT_EQ(shot.pixel(2, 2), qRgb(255, 255, 255));
        EXPECT_EQ(shot.pixel(297, 197), qRgb(255, 255, 255));

        // The small picture of the same kind is shown.
        control.m_imagePath = smallPath;
        const QImage shown = testutil::ShownPicture(control);
        EXPECT_EQ(shown.pixel(150, 100), qRgb(255, 0, 0));
    }
}

TEST(PreviewHugeTest, AJpegBeyondTheReadersLimitIsDecodedReduced)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"large.jpg"_qs);
    ASSERT_TRUE(testutil::MakePicture(path, {u"-size"_qs, u"3200x1600"_qs, u"xc:rgb(0,0,255)"_qs}));
    const testutil::AllocationLimit limit(4);  // whole it needs 20 MB; an eighth of it (or the bound) less
    EXPECT_TRUE(QImageReader(path).read().isNull());
    QSize fullSize;
    const QImage reduced = RKPicStatic::Decode(path, QSize(400, 400), &fullSize);
    ASSERT_FALSE(reduced.isNull());
    EXPECT_EQ(fullSize, QSize(3200, 1600));
    EXPECT_EQ(reduced.size(), QSize(400, 200));
    EXPECT_GT(qBlue(reduced.pixel(200, 100)), 240);
}

// Large enough for many blocks of rows between two questions whether the decoding is still wanted.
constexpr uint32_t kManyBlocks = 5000;

// A decoding of a huge PNG that holds at its second question whether it is still wanted until it
// is not, and notes what its decoding gave.
struct HeldDecoding {
    std::atomic<int> asked{0};
    std::atomic<bool> ended{false};
    std::atomic<bool> gavePicture{false};

    RKPicStatic::Decoder Decoder()
    {
        return [this](const QString& path, const QSize& bound, QSize* fullSize, const std::function<bool()>& stop) {
            if (!path.endsWith(u"huge.png"_qs)) return RKPicStatic::Decode(path, bound, fullSize, stop);
            const auto held = [this, stop] {
                if (++asked < 2) return stop();
                while (!stop()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
                return true;
            };
            const QImage picture = RKPicStatic::Decode(path, bound, fullSize, held);
            gavePicture = !picture.isNull();
            ended = true;
            return picture;
        };
    }
};

bool ServeUntil(const std::function<bool()>& done, int ms = 60000)
{
    const QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

TEST(PreviewHugeTest, ClosingTheControlStopsAHugeDecoding)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"huge.png"_qs);
    ASSERT_TRUE(WriteHugeGrey(path, 0x50, kManyBlocks));
    HeldDecoding decoding;
    {
        auto control = std::make_unique<RKPicStatic>();
        control->SetDecoder(decoding.Decoder());
        control->resize(100, 100);
        control->m_imagePath = path;
        control->grab();
        ASSERT_TRUE(ServeUntil([&] { return decoding.asked >= 2; }));
        HangGuard guard("closing the control during a huge decoding");
        control.reset();
    }
    EXPECT_TRUE(decoding.ended);
    EXPECT_FALSE(decoding.gavePicture);
}

TEST(PreviewHugeTest, ANewerSelectionStopsAHugeDecoding)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"huge.png"_qs);
    ASSERT_TRUE(WriteHugeGrey(path, 0x50, kManyBlocks));
    const QString red = dir.filePath(u"red.png"_qs);
    ASSERT_TRUE(testutil::MakePicture(red, {u"-size"_qs, u"30x30"_qs, u"xc:red"_qs}));
    HeldDecoding decoding;
    RKPicStatic control;
    control.SetDecoder(decoding.Decoder());
    control.resize(100, 100);
    control.m_imagePath = path;
    control.grab();
    ASSERT_TRUE(ServeUntil([&] { return decoding.asked >= 2; }));
    control.m_imagePath = red;
    const QImage shot = testutil::ShownPicture(control);
    EXPECT_EQ(shot.pixel(50, 50), qRgb(255, 0, 0));
    ASSERT_TRUE(ServeUntil([&] { return decoding.ended.load(); }));
    EXPECT_FALSE(decoding.gavePicture);
}

}  // namespace
