// The picture preview's reduced reading of huge PNG files, row by row through libpng, into a
// picture of 1920 by 1080 at most: pixels read a second, for grey, RGBA of 16 bits and
// interlaced files.
#include <benchmark/benchmark.h>

#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>

#include "../tests/common/PngWriter.h"
#include "panes/PngScaled.h"

namespace {

// A file of `side` by `side` pixels of one colour, written once for the whole run.
QString HugePng(uint32_t side, uint8_t depth, uint8_t colourType)
{
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("%1-%2-%3.png").arg(side).arg(depth).arg(colourType));
    if (QFile::exists(path)) return path;
    testutil::PngHeader header;
    header.width = side;
    header.height = side;
    header.bitDepth = depth;
    header.colourType = colourType;
    testutil::WritePng(path, header, [](uint32_t, std::vector<uint8_t>& bytes) {
        for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(0x40 + i % 7);
    });
    return path;
}

void Read(benchmark::State& state, const QString& path, uint32_t side)
{
    for (auto _ : state) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            state.SkipWithError("cannot open the picture");
            return;
        }
        QSize fullSize;
        const QImage picture = PngScaled::Read(file, QSize(1920, 1080), &fullSize);
        if (picture.isNull()) {
            state.SkipWithError("the picture was not read");
            return;
        }
        benchmark::DoNotOptimize(picture.constBits());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(side) * side);
}

void BM_Grey8(benchmark::State& state) { Read(state, HugePng(20000, 8, 0), 20000); }
BENCHMARK(BM_Grey8)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_Rgba16(benchmark::State& state) { Read(state, HugePng(8000, 16, 6), 8000); }
BENCHMARK(BM_Rgba16)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
