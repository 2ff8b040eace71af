// ID3 tag reads through the MP3 reader and the shell's detail columns, for an ordinary tagged file
// and for files built to be slow: a million chained leading tags (22 MB) and 200,000 appended
// ID3v1 tags (25 MB). Each read should cost about the same whatever the file holds.
#include "engine/FilePropReader.h"
#include "engine/Mp3Reader.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

// Builds three MP3 files byte by byte, then times a title read and a full property read on each.
// The small helpers make one tag or a run of audio, and Made joins them into files once, on first
// use. Both benchmarks take their path from it before the loop, so writing the files is not timed.
QByteArray SyncSafe(uint32_t n)
{
    QByteArray b(4, '\0');
    // Seven bits per byte, last byte first: 200 becomes 0, 0, 1, 72.
    for (int i = 3; i >= 0; --i, n >>= 7) b[i] = static_cast<char>(n & 0x7F);
    return b;
}

QByteArray Tag(const QByteArray& title)
{
    // The size counts the text encoding byte, the last of the three zeros after it: "Title" gives
    // 6. It must fit in one byte, so titles have to stay short.
    QByteArray frame = QByteArray("TIT2") + QByteArray(3, '\0') + char(title.size() + 1) + QByteArray(3, '\0') + title;
    // The explicit 6 keeps the zeros that would otherwise end the literal. The tag size leaves out
    // this 10-byte header: title "x" gives 12, a 22-byte tag.
    return QByteArray("ID3\x03\0\0", 6) + SyncSafe(static_cast<uint32_t>(frame.size())) + frame;
}

QByteArray Id3v1(const QByteArray& title)
{
    // 3 + 30 + 90 + 4 + 1 = 128 bytes, the fixed ID3v1 size. leftJustified pads but does not cut,
    // so a title may have at most 30 bytes.
    return "TAG" + title.leftJustified(30, '\0') + QByteArray(90, '\0') + QByteArray(4, '\0') + QByteArray(1, '\xFF');
}

QByteArray Audio()
{
    QByteArray frame("\xFF\xFB\x90\x64", 4);
    // Pads the 4 header bytes to a 417-byte frame.
    frame.append(417 - 4, '\0');
    return frame.repeated(100);
}

struct Files {
    QTemporaryDir dir;
    QString plain, chained, appended;
};

const Files& Made()
{
    static const Files* files = [] {
        auto* f = new Files;
        auto write = [f](const char* name, const QByteArray& bytes) {
            const QString path = f->dir.filePath(QString::fromLatin1(name));
            QFile file(path);
            if (file.open(QIODevice::WriteOnly)) file.write(bytes);
            return path;
        };
        f->plain = write("plain.mp3", Tag("Title") + Audio() + Id3v1("Title"));
        f->chained = write("chained.mp3", Tag("x").repeated(1000000) + Audio());
        f->appended = write("appended.mp3", Audio() + Id3v1("x").repeated(200000));
        return f;
    }();
    return *files;
}

// A member pointer lets registration name a file before any exists.
void BM_Id3FrameText(benchmark::State& state, const QString Files::*file)
{
    const QString path = Made().*file;
    for (auto _ : state) benchmark::DoNotOptimize(GetId3FrameText(path, ID3FID_TITLE));
}
BENCHMARK_CAPTURE(BM_Id3FrameText, plain, &Files::plain)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Id3FrameText, million_chained_tags, &Files::chained)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Id3FrameText, appended_id3v1_tags, &Files::appended)->Unit(benchmark::kMillisecond);

void BM_ShellColumns(benchmark::State& state, const QString Files::*file)
{
    const QString path = Made().*file;
    for (auto _ : state) {
        // A new reader each pass, so no state held in the object carries over.
        FilePropReader reader;
        benchmark::DoNotOptimize(reader.Read(path));
    }
}
BENCHMARK_CAPTURE(BM_ShellColumns, plain, &Files::plain)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ShellColumns, million_chained_tags, &Files::chained)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ShellColumns, appended_id3v1_tags, &Files::appended)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
