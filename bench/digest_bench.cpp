// Throughput of the digests: in memory (OpenSSL's and the portable forms) and over a file.
// CORVALE_DIGEST_FILE names the file for the file benchmarks; without it a 64 MiB temporary file is made.
#include "Digest.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <memory>
#include <random>

namespace {

// Times the digest classes over one shared block of memory and the GetFile functions over a whole
// file. Each benchmark fetches its input before its loop, so building the block or the file is
// never timed. The temporary file is filled from that same block. Throughput comes from bytes per
// pass times passes.
const QByteArray& Buffer()
{
    static const QByteArray data = [] {
        // The fixed seed gives the same bytes on every run, so results can be compared.
        std::mt19937 gen(1);
        QByteArray bytes(1 << 20, Qt::Uninitialized);
        for (char& c : bytes) c = static_cast<char>(gen());
        return bytes;
    }();
    return data;
}

template <class Hasher>
void FinishAndKeep(Hasher& h)
{
    uint8_t digest[Hasher::kSize];
    h.Finish(digest);
    // Without this use of the result, the compiler could drop the hashing.
    benchmark::DoNotOptimize(digest);
}

template <class Hasher>
void BM_Buffer(benchmark::State& state)
{
    // Argument 0 disallows the library, 1 allows it. The setting outlasts this function, hence the
    // reset after the loop.
    DigestCore::SetLibraryAllowed(state.range(0) != 0);
    const QByteArray& data = Buffer();
    for (auto _ : state) {
        Hasher h;
        h.Update(data.constData(), static_cast<size_t>(data.size()));
        FinishAndKeep(h);
    }
    DigestCore::SetLibraryAllowed(true);
    state.SetBytesProcessed(state.iterations() * data.size());
}

void BM_BufferCrc32(benchmark::State& state)
{
    const QByteArray& data = Buffer();
    for (auto _ : state) {
        // Finish returns the value here instead of filling an array, so BM_Buffer does not fit.
        Crc32Hasher h;
        h.Update(data.constData(), static_cast<size_t>(data.size()));
        benchmark::DoNotOptimize(h.Finish());
    }
    state.SetBytesProcessed(state.iterations() * data.size());
}

BENCHMARK(BM_BufferCrc32);
BENCHMARK_TEMPLATE(BM_Buffer, Md5Hasher)->Arg(0);
BENCHMARK_TEMPLATE(BM_Buffer, Sha1Hasher)->ArgName("library")->Arg(0)->Arg(1);
BENCHMARK_TEMPLATE(BM_Buffer, Sha256Hasher)->ArgName("library")->Arg(0)->Arg(1);

const QString& BenchFile()
{
    // Declared outside the lambda so that the folder outlives it; the destructor deletes the
    // folder.
    static std::unique_ptr<QTemporaryDir> dir;
    static const QString path = [] {
        const QString given = qEnvironmentVariable("CORVALE_DIGEST_FILE");
        if (!given.isEmpty()) return given;
        dir = std::make_unique<QTemporaryDir>();
        const QString made = dir->filePath(QStringLiteral("digest.bin"));
        QFile f(made);
        // 64 writes of 1 MiB; f closes on return, before a benchmark reads the path.
        if (f.open(QIODevice::WriteOnly))
            for (int k = 0; k < 64; ++k) f.write(Buffer());
        return made;
    }();
    return path;
}

template <QString (*Digest)(const QString&)>
void BM_File(benchmark::State& state)
{
    const QString& path = BenchFile();
    for (auto _ : state) benchmark::DoNotOptimize(Digest(path));
    state.SetBytesProcessed(state.iterations() * QFileInfo(path).size());
}

BENCHMARK_TEMPLATE(BM_File, GetFileCrc32)->Name("BM_File/crc32")->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_File, GetFileMd5)->Name("BM_File/md5")->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_File, GetFileSha1)->Name("BM_File/sha1")->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_File, GetFileSha256)->Name("BM_File/sha256")->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
