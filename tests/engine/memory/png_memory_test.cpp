// An allocation that fails while a PNG file is read row by row reaches the caller as
// std::bad_alloc, whether it fails in the reader or inside libpng, and never gives a picture that
// differs from the file or a picture without one of its chunks.
#include "../PngFixture.h"
#include "FailingAllocator.h"
#include "PngRows.h"

#include <QBuffer>
#include <gtest/gtest.h>

#include <cstring>
#include <new>

namespace {

struct Outcome {
    enum { Read, OutOfMemory, Failed } kind = Failed;
    QByteArray pixels;  // the rows as given, one after another
    int texts = 0;
};

Outcome Attempt(const QByteArray& file)
{
    Outcome outcome;
    try {
        QBuffer buffer;
        buffer.setData(file);
        buffer.open(QIODevice::ReadOnly);
        PngRows::Reader reader(PngRows::DeviceInput(buffer));
        if (!reader.ReadHeader() || !reader.Start(PngRows::Samples::Rgba16, {})) return outcome;
        std::vector<uint8_t> row(reader.RowBytes());
        PngRows::RowPlace place;
        for (;;) {
            const PngRows::Step step = reader.NextRow(row.data(), &place);
            if (step == PngRows::Step::Failed) return outcome;
            if (step == PngRows::Step::Done) break;
            outcome.pixels.append(reinterpret_cast<const char*>(row.data()), qsizetype(place.count) * 8);
        }
        outcome.texts = static_cast<int>(reader.details().texts.size());
        outcome.kind = Outcome::Read;
    } catch (const std::bad_alloc&) {
        outcome.kind = Outcome::OutOfMemory;
    }
    return outcome;
}

}  // namespace

TEST(PngRowsMemory, EveryFailedAllocationIsBadAlloc)
{
    pngfixture::Picture p = pngfixture::Make(2, 16, 9, 7, [](uint32_t x, uint32_t y, int c) {
        return static_cast<uint16_t>(x * 7001 + y * 313 + c * 9000);
    });
    p.interlaced = true;
    p.transparency = QByteArray(6, '\0');
    p.leading = {{"tEXt", QByteArray("Title\0Before", 12)}};
    p.trailing = {{"zTXt", QByteArray("Comment\0\0", 9) + qCompress(QByteArray("after the rows")).mid(4)}};
    const QByteArray file = pngfixture::Encode(p);
    const Outcome whole = Attempt(file);
    ASSERT_EQ(whole.kind, Outcome::Read);
    ASSERT_EQ(whole.texts, 2);

    int failures = 0;
    for (long n = 1; n < 100000; ++n) {
        failalloc::Prepare(n);
        failalloc::Arm();
        const Outcome outcome = Attempt(file);
        const bool failed = failalloc::Disarm();
        if (!failed) {
            EXPECT_EQ(outcome.kind, Outcome::Read);
            break;
        }
        ++failures;
        ASSERT_EQ(outcome.kind, Outcome::OutOfMemory) << "allocation " << n;
    }
    EXPECT_GT(failures, 5);  // libpng's own allocations were among them
}
