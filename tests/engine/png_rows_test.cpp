// The libpng row reader: every colour type, depth and interlace comes out as the RGBA the file
// stands for; damaged, cut and oversized files fail with a message.
#include "PngFixture.h"
#include "PngRows.h"

#include <QBuffer>
#include <QTemporaryFile>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <unistd.h>

using pngfixture::Picture;
using pngfixture::Rgba16;

namespace {

// A picture's pixels as the reader gives them, each pixel placed where its row says.
struct Decoded {
    // Turns true only once the reader reports Done, so pixels gathered before a failure don't pass
    // for a whole picture.
    bool ok = false;
    QString error;
    // Samples of 8 bits are kept in the same 16-bit fields unscaled, so they run from 0 to 255.
    std::vector<Rgba16> pixels;
    std::vector<int> writes;  // how often each pixel was given
};

// Drives a reader through its required order: header, Start with the sample format and limits,
// then rows until Done or Failed. The caller owns the reader and can still ask it for details
// afterwards.
Decoded Read(PngRows::Reader& reader, PngRows::Samples samples, const PngRows::Limits& limits = {})
{
    Decoded d;
    if (!reader.ReadHeader() || !reader.Start(samples, limits)) {
        d.error = reader.Error();
        return d;
    }
    const PngRows::Header& h = reader.header();
    // Widening the first factor makes the product a size_t instead of a 32-bit value that could
    // wrap.
    d.pixels.resize(size_t(h.width) * h.height);
    d.writes.resize(d.pixels.size());
    // The buffer is sized after Start because a row's length depends on the samples asked for: 4
    // bytes a pixel or 8.
    std::vector<uint8_t> row(reader.RowBytes());
    PngRows::RowPlace place;
    for (;;) {
        const PngRows::Step step = reader.NextRow(row.data(), &place);
        if (step == PngRows::Step::Failed) {
            d.error = reader.Error();
            return d;
        }
        if (step == PngRows::Step::Done) break;
        for (uint32_t i = 0; i < place.count; ++i) {
            // An interlaced row holds only some columns of its line. With x0 = 4 and dx = 8, the
            // pixel i = 1 belongs in column 12, although it is the second in the buffer.
            const size_t at = size_t(place.y) * h.width + place.x0 + size_t(i) * place.dx;
            Rgba16& p = d.pixels[at];
            ++d.writes[at];
            if (samples == PngRows::Samples::Rgba16) {
                uint16_t s[4];
                // The buffer is an array of bytes, so the four samples are copied out rather than
                // read through a uint16_t pointer. They are taken in the machine's own byte order.
                std::memcpy(s, row.data() + 8 * size_t(i), 8);
                p = {s[0], s[1], s[2], s[3]};
            } else {
                const uint8_t* s = row.data() + 4 * size_t(i);
                p = {s[0], s[1], s[2], s[3]};
            }
        }
    }
    d.ok = true;
    return d;
}

// The buffer is declared before the reader and so outlives it. The result holds copies of the
// pixels, so nothing in it refers to either.
Decoded ReadBytes(const QByteArray& bytes, PngRows::Samples samples, const PngRows::Limits& limits = {})
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    PngRows::Reader reader(PngRows::DeviceInput(buffer));
    return Read(reader, samples, limits);
}

// Gives a repeatable value that depends on column, row and channel, so swapped channels or shifted
// pixels show. The unsigned sum may wrap, which is harmless here: x = 1, y = 0, c = 0 gives 40503
// >> 3 = 5062.
uint16_t Sample(uint32_t x, uint32_t y, int c)
{
    return static_cast<uint16_t>((x * 40503u + y * 9973u + c * 7919u) >> 3);
}

std::string Describe(const Picture& p)
{
    return "colour type " + std::to_string(p.colourType) + ", depth " + std::to_string(p.depth) +
           (p.interlaced ? ", interlaced " : ", ") + std::to_string(p.width) + "x" + std::to_string(p.height) +
           (p.transparency.isEmpty() ? "" : ", tRNS");
}

void ExpectPixels(const Picture& p, const Decoded& d, PngRows::Samples samples)
{
    // Must come first: after an early failure the vectors are empty, and the loops below would
    // index past their end.
    ASSERT_TRUE(d.ok) << d.error.toStdString();
    for (uint32_t y = 0; y < p.height; ++y)
        for (uint32_t x = 0; x < p.width; ++x) {
            const size_t at = size_t(y) * p.width + x;
            // A count of 0 means a gap and 2 or more an overlap. Comparing colours alone could
            // miss an interlaced pixel that was given twice.
            ASSERT_EQ(d.writes[at], 1) << "pixel " << x << "," << y;
            Rgba16 want = p.Colour(x, y);
            // The 8-bit result is the high byte of the 16-bit one, cut and not rounded: 0x12FF
            // becomes 0x12.
            if (samples == PngRows::Samples::Rgba8)
                want = {uint16_t(want.r >> 8), uint16_t(want.g >> 8), uint16_t(want.b >> 8), uint16_t(want.a >> 8)};
            const Rgba16 got = d.pixels[at];
            ASSERT_TRUE(got == want) << "pixel " << x << "," << y << ": " << got.r << " " << got.g << " " << got.b
                                     << " " << got.a << ", expected " << want.r << " " << want.g << " " << want.b << " "
                                     << want.a;
        }
}

// Every colour type at every depth it allows, with and without a tRNS chunk, plain and interlaced,
// at sizes where some Adam7 passes have no pixels.
std::vector<Picture> AllKinds()
{
    struct Kind {
        int colourType;
        std::vector<int> depths;
    };
    // Colour types 0, 2 and 3 have 11 depths, giving 11 * 2 * 4 * 2 = 176 pictures; types 4 and 6
    // have 4 depths and no key, giving 32. Together that is 208.
    const Kind kinds[] = {{0, {1, 2, 4, 8, 16}}, {2, {8, 16}}, {3, {1, 2, 4, 8}}, {4, {8, 16}}, {6, {8, 16}}};
    const std::pair<uint32_t, uint32_t> sizes[] = {{13, 11}, {1, 1}, {3, 2}, {9, 1}};
    std::vector<Picture> all;
    for (const Kind& kind : kinds)
        for (int depth : kind.depths)
            for (bool interlaced : {false, true})
                for (const auto& [w, h] : sizes)
                    for (bool key : {false, true}) {
                        // Types 4 and 6 carry an alpha channel, and PNG forbids a tRNS chunk with
                        // them.
                        if (key && (kind.colourType == 4 || kind.colourType == 6)) continue;
                        Picture p = pngfixture::Make(kind.colourType, depth, w, h, Sample);
                        p.interlaced = interlaced;
                        if (kind.colourType == 3) {
                            // Distinct colours that are not grey; the key gives a few entries partial alpha.
                            const int entries = 1 << depth;
                            // Entry 0 is 11, 200, 5 and entry 1 is 48, 187, 96. For high indexes
                            // the values exceed a byte or go negative, and the cast keeps the low
                            // eight bits.
                            for (int i = 0; i < entries; ++i)
                                for (int k : {i * 37 + 11, 200 - i * 13, i * 91 + 5}) p.palette += char(k);
                            // A tRNS chunk may be shorter than the palette, and the entries past
                            // its end are opaque. It may not be longer, hence the minimum: a 1-bit
                            // palette has 2 entries and takes 2 alphas. The explicit length keeps
                            // the leading zero byte.
                            if (key) p.transparency = QByteArray("\x00\x80\xff", std::min(3, entries));
                        } else if (key) {
                            // The key is the colour of the first pixel.
                            for (int c = 0; c < p.channels(); ++c) {
                                // PNG stores a key sample as two bytes, high byte first, at each
                                // depth, so grey takes 2 bytes and RGB takes 6.
                                const uint16_t v = p.at(0, 0, c);
                                p.transparency += char(v >> 8);
                                p.transparency += char(v & 0xff);
                            }
                        }
                        all.push_back(p);
                    }
    return all;
}

}  // namespace

TEST(PngRows, EveryKindOfPictureGivesTheColoursItHolds)
{
    for (const Picture& p : AllKinds()) {
        SCOPED_TRACE(Describe(p));
        const QByteArray file = pngfixture::Encode(p);
        for (PngRows::Samples samples : {PngRows::Samples::Rgba16, PngRows::Samples::Rgba8}) {
            SCOPED_TRACE(samples == PngRows::Samples::Rgba16 ? "16 bits" : "8 bits");
            ExpectPixels(p, ReadBytes(file, samples), samples);
        }
    }
}

// The fields are checked between ReadHeader and Start, so the tRNS chunk must be known before a
// sample format has been chosen.
TEST(PngRows, HeaderTellsTheKindAndTransparency)
{
    Picture p = pngfixture::Make(2, 16, 5, 4, Sample);
    p.interlaced = true;
    p.transparency = QByteArray(6, '\0');
    QBuffer buffer;
    buffer.setData(pngfixture::Encode(p));
    buffer.open(QIODevice::ReadOnly);
    PngRows::Reader reader(PngRows::DeviceInput(buffer));
    ASSERT_TRUE(reader.ReadHeader());
    const PngRows::Header& h = reader.header();
    EXPECT_EQ(h.width, 5u);
    EXPECT_EQ(h.height, 4u);
    EXPECT_EQ(h.bitDepth, 16);
    EXPECT_EQ(h.colourType, 2);
    EXPECT_TRUE(h.interlaced);
    EXPECT_TRUE(h.transparency);
    EXPECT_FALSE(h.grey());
    ASSERT_TRUE(reader.Start(PngRows::Samples::Rgba16, {}));
    // 5 pixels of four 2-byte samples make 40 bytes.
    EXPECT_EQ(reader.RowBytes(), 40u);
}

// A pipe can't seek, so this fails if the reader goes back or asks for the file's size.
TEST(PngRows, ReadsFromADescriptorAPipeIncluded)
{
    const Picture p = pngfixture::Make(6, 8, 7, 5, Sample);
    const QByteArray file = pngfixture::Encode(p);
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    // Writing everything before reading, in one thread, works because so small a file fits in the
    // pipe's buffer; a big one would block here. The write end is closed next so that the reader
    // can meet the end of the data.
    ASSERT_EQ(::write(fds[1], file.constData(), size_t(file.size())), file.size());
    ::close(fds[1]);
    PngRows::Reader reader(PngRows::DescriptorInput(fds[0]));
    ExpectPixels(p, Read(reader, PngRows::Samples::Rgba8), PngRows::Samples::Rgba8);
    ::close(fds[0]);
}

TEST(PngRows, DamagedOrCutFilesFailWithAMessage)
{
    Picture p = pngfixture::Make(2, 8, 16, 16, Sample);
    const QByteArray good = pngfixture::Encode(p);
    // indexOf finds the chunk's type name. The data begins 4 bytes after it, and the length field
    // lies in the 4 bytes before it.
    const qsizetype idat = good.indexOf("IDAT");
    const qsizetype iend = good.indexOf("IEND");
    QByteArray badCrc = good;
    badCrc[idat + 6] = static_cast<char>(badCrc[idat + 6] ^ 0x40);  // inside the first IDAT's data
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    // 20 bytes cover the signature, the header chunk's length and type, and the width alone.
    // Cutting at iend - 4 removes the last chunk with its length field: all pixels are there, yet
    // the read must still fail because the file has no proper end.
    const Case cases[] = {
        {"empty", QByteArray()},
        {"not a PNG", QByteArray("GIF89a not a png at all")},
        {"signature only", good.left(8)},
        {"cut in the header", good.left(20)},
        {"cut in the image data", good.left(idat + 40)},
        {"cut before IEND", good.left(iend - 4)},
        {"damaged image data", badCrc},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (PngRows::Samples samples : {PngRows::Samples::Rgba16, PngRows::Samples::Rgba8}) {
            const Decoded d = ReadBytes(c.bytes, samples);
            EXPECT_FALSE(d.ok);
            EXPECT_FALSE(d.error.isEmpty());
        }
    }
    // The undamaged file must pass, or the failures above would prove nothing about the damage.
    EXPECT_TRUE(ReadBytes(good, PngRows::Samples::Rgba8).ok);
}

TEST(PngRows, PicturesBeyondTheCallersLimitsAreRefusedBeforeAnyRow)
{
    // 1-bit palette rows are small in the file, but come as 400 or 800 bytes.
    struct Case {
        PngRows::Samples samples;
        PngRows::Limits limits;
        bool ok;
    };
    // The first limit is bytes in a row and the second bytes in the whole picture, both inclusive.
    // 100 pixels take 400 bytes in 8-bit samples, and 50 rows take 20000, so 399 or 19999 is
    // refused. 16-bit samples double both figures.
    const Case cases[] = {
        {PngRows::Samples::Rgba8, {400, 20000}, true},         {PngRows::Samples::Rgba8, {399, UINT64_MAX}, false},
        {PngRows::Samples::Rgba8, {UINT64_MAX, 19999}, false}, {PngRows::Samples::Rgba16, {800, 40000}, true},
        {PngRows::Samples::Rgba16, {799, UINT64_MAX}, false},
    };
    for (const Case& c : cases) {
        Picture p = pngfixture::Make(3, 1, 100, 50, [](uint32_t, uint32_t, int) { return uint16_t(0); });
        p.palette = QByteArray("\x10\x20\x30\x40\x50\x60", 6);
        const Decoded d = ReadBytes(pngfixture::Encode(p), c.samples, c.limits);
        EXPECT_EQ(d.ok, c.ok) << d.error.toStdString();
        if (!c.ok) {
            EXPECT_FALSE(d.error.isEmpty());
        }
    }
}

// The reader is built here and not by ReadBytes because its details are wanted after the rows.
// Read runs to Done, which the text after the image data requires.
TEST(PngRows, DetailsComeFromChunksBeforeAndAfterTheImageData)
{
    Picture p = pngfixture::Make(0, 8, 2, 2, Sample);
    // The chunk holds two big-endian 4-byte densities and a unit byte, where 1 means metres. 300 /
    // 0.0254 gives 11811, and 5906 is about 150 dots an inch; different values show a swap of the
    // axes.
    QByteArray phys(9, '\0');
    qToBigEndian<uint32_t>(11811, phys.data());  // 300 dots an inch
    qToBigEndian<uint32_t>(5906, phys.data() + 4);
    phys[8] = 1;
    QByteArray gamma(4, '\0');
    // PNG stores gamma multiplied by 100000, so 45455 stands for 0.45455.
    qToBigEndian<uint32_t>(45455, gamma.data());
    // The length 12 keeps the zero byte that parts keyword and text; without it the literal would
    // end after "Title".
    p.leading = {{"pHYs", phys}, {"gAMA", gamma}, {"tEXt", QByteArray("Title\0Before", 12)}};
    // The five zero bytes end the keyword, mark the text as uncompressed with method 0, and leave
    // the language and the translated keyword empty. What follows is UTF-8.
    p.trailing = {{"iTXt", QByteArray("Author\0\0\0\0\0", 11) + QStringLiteral(u"Zoë").toUtf8()}};
    QBuffer buffer;
    buffer.setData(pngfixture::Encode(p));
    buffer.open(QIODevice::ReadOnly);
    PngRows::Reader reader(PngRows::DeviceInput(buffer));
    const Decoded d = Read(reader, PngRows::Samples::Rgba8);
    ASSERT_TRUE(d.ok) << d.error.toStdString();
    const PngRows::Details& details = reader.details();
    EXPECT_EQ(details.dotsPerMeterX, 11811);
    EXPECT_EQ(details.dotsPerMeterY, 5906);
    EXPECT_NEAR(details.gamma, 0.45455, 1e-5);
    EXPECT_FALSE(details.srgb);
    ASSERT_EQ(details.texts.size(), 2);
    EXPECT_EQ(details.texts[0], std::make_pair(u"Title"_qs, u"Before"_qs));
    EXPECT_EQ(details.texts[1], std::make_pair(u"Author"_qs, QStringLiteral(u"Zoë")));
}
