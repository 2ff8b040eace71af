// EXIF value reads per second over 1,000 JPEGs: one named value, the "exif_data" rule source, and
// every item of a picture; and Exiv2 reading an open picture through DescriptorIo or through its own
// FileIo on the descriptor's /proc/self/fd path. CORVALE_EXIF_BENCH_DIR names a folder of *.jpg files to read; without it
// 1,000 camera-like JPEGs (640x480 with 20 EXIF entries) are made in a temporary folder.
// The tag table is PropertyTag.txt beside this program or in the build's bin/ folder.
#include "ExifInput.h"
#include "engine/ExifEditor.h"
#include "engine/NPublicFolders.h"
#include "engine/NPublicText.h"
#include "support/FileIo.h"
#include "engine/RenameEngine.h"
#include "engine/RenameRules.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <exiv2/exiv2.hpp>

#include <memory>

namespace {

constexpr int kFiles = 1000;

bool WriteCameraExif(const QString& path, int index)
{
    try {
        Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString());
        Exiv2::ExifData exif;
        exif["Exif.Image.Make"] = "Canon";
        exif["Exif.Image.Model"] = "Canon EOS 5D Mark III";
        exif["Exif.Image.Orientation"] = uint16_t(1);
        exif["Exif.Image.XResolution"] = Exiv2::URational(72, 1);
        exif["Exif.Image.YResolution"] = Exiv2::URational(72, 1);
        exif["Exif.Image.ResolutionUnit"] = uint16_t(2);
        exif["Exif.Image.Software"] = "Bench";
        const std::string date = QString::asprintf("2010:05:%02d %02d:%02d:%02d", 1 + index % 28, index / 60 % 24,
                                                   index % 60, (index * 7) % 60)
                                     .toStdString();
        exif["Exif.Image.DateTime"] = date;
        exif["Exif.Photo.DateTimeOriginal"] = date;
        exif["Exif.Photo.DateTimeDigitized"] = date;
        exif["Exif.Photo.ExposureTime"] = Exiv2::URational(1, 50 + index % 200);
        exif["Exif.Photo.FNumber"] = Exiv2::URational(28, 10);
        exif["Exif.Photo.ISOSpeedRatings"] = uint16_t(100 + index % 3200);
        exif["Exif.Photo.FocalLength"] = Exiv2::URational(50, 1);
        exif["Exif.Photo.ExposureBiasValue"] = Exiv2::Rational(-1, 3);
        exif["Exif.Photo.Flash"] = uint16_t(16);
        exif["Exif.Photo.PixelXDimension"] = uint32_t(640);
        exif["Exif.Photo.PixelYDimension"] = uint32_t(480);
        exif["Exif.GPSInfo.GPSLatitudeRef"] = "N";
        exif["Exif.GPSInfo.GPSLatitude"] = "48/1 51/1 59/2";
        image->setExifData(exif);
        image->writeMetadata();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// The pictures to read: the named folder's JPEGs, or a generated set.
const QStringList& Pictures()
{
    static QTemporaryDir generated;
    static const QStringList files = []() -> QStringList {
        const QByteArray given = qgetenv("CORVALE_EXIF_BENCH_DIR");
        QStringList list;
        if (!given.isEmpty()) {
            const QDir dir(QFile::decodeName(given));
            for (const QString& name : dir.entryList({"*.jpg", "*.JPG"}, QDir::Files, QDir::Name))
                list.append(dir.filePath(name));
            return list;
        }
        QImage picture(640, 480, QImage::Format_RGB32);
        QPainter painter(&picture);
        painter.fillRect(picture.rect(), QLinearGradient(0, 0, 640, 480));
        for (int i = 0; i < 40; ++i) painter.fillRect(i * 16, (i * 37) % 480, 60, 40, QColor::fromHsv(i * 9, 200, 220));
        painter.end();
        const QString base = generated.filePath("base.jpg");
        if (!picture.save(base, "JPEG", 85)) return list;
        for (int i = 0; i < kFiles; ++i) {
            const QString path = generated.filePath(QString::asprintf("IMG_%04d.jpg", i + 1));
            if (!QFile::copy(base, path) || !WriteCameraExif(path, i)) return QStringList();
            list.append(path);
        }
        return list;
    }();
    return files;
}

QString TagTablePath()
{
    const QString folder = NPublic::GetProgramFolder();
    for (const QString& path : {folder + u"PropertyTag.txt"_qs, folder + u"../bin/PropertyTag.txt"_qs})
        if (QFile::exists(path)) return path;
    return QString();
}

bool Ready(benchmark::State& state, ExifEditor& editor)
{
    if (Pictures().isEmpty()) {
        state.SkipWithError("no pictures");
        return false;
    }
    if (!editor.LoadTagTable(TagTablePath())) {
        state.SkipWithError("no PropertyTag.txt");
        return false;
    }
    return true;
}

// One GetTagValue per iteration, over the files in turn; items/s = value reads per second.
void BM_GetTagValue(benchmark::State& state, const char* name)
{
    ExifEditor editor;
    if (!Ready(state, editor)) return;
    const QStringList& files = Pictures();
    const QString tag = QString::fromUtf8(name);
    qsizetype i = 0, found = 0;
    for (auto _ : state) {
        ExifEditor::PropData value;
        found += editor.GetTagValue(files[i], tag, value);
        benchmark::DoNotOptimize(value.value);
        if (++i == files.size()) i = 0;
    }
    if (found != static_cast<qsizetype>(state.iterations())) state.SkipWithError("a file lacks the tag");
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK_CAPTURE(BM_GetTagValue, DateTimeOriginal, "DateTimeOriginal");
BENCHMARK_CAPTURE(BM_GetTagValue, ExposureTime, "ExposureTime (s)");

// The whole rule interpreter with an EXIF date prefix, one file per iteration.
void BM_ExifDatePrefixRule(benchmark::State& state)
{
    RenameEngine engine;
    if (!Ready(state, engine.m_exif)) return;
    const QStringList& files = Pictures();
    const QStringList rules = {u"FileName prefix exif_data Property:DateTimeOriginal"_qs};
    qsizetype i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(ApplyRenameRules(rules, &engine, files[i], static_cast<int>(i)));
        if (++i == files.size()) i = 0;
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_ExifDatePrefixRule);

// Every item of one picture (the file-information text), one file per iteration.
void BM_ReadAllTags(benchmark::State& state)
{
    ExifEditor editor;
    if (!Ready(state, editor)) return;
    const QStringList& files = Pictures();
    qsizetype i = 0;
    for (auto _ : state) {
        ExifEditor::PropDataMap values;
        editor.ReadAllTags(files[i], values);
        benchmark::DoNotOptimize(values.GetCount());
        if (++i == files.size()) i = 0;
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_ReadAllTags);

// Exiv2 reading one open JPEG's metadata, one file per iteration: through DescriptorIo (range 0) or
// through Exiv2's FileIo on /proc/self/fd/N (range 1). Opening the file is part of both.
void BM_ReadMetadataInput(benchmark::State& state)
{
    const QStringList& files = Pictures();
    if (files.isEmpty()) {
        state.SkipWithError("no pictures");
        return;
    }
    const bool fileIo = state.range(0) != 0;
    qsizetype i = 0, read = 0;
    for (auto _ : state) {
        const std::string name = NPublic::PathToBytes(files[i]).toStdString();
        support::UniqueFd file;
        if (support::OpenForRead(name, file) == 0) {
            try {
                Exiv2::BasicIo::AutoPtr io;
                if (fileIo)
                    io.reset(new Exiv2::FileIo("/proc/self/fd/" + std::to_string(file.get())));
                else
                    io.reset(new DescriptorIo(std::move(file), name));
                Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(io);
                image->readMetadata();
                read += !image->exifData().empty();
            } catch (const std::exception&) {}
        }
        if (++i == files.size()) i = 0;
    }
    if (read != static_cast<qsizetype>(state.iterations())) state.SkipWithError("a file was not read");
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_ReadMetadataInput)->ArgName("file_io")->Arg(0)->Arg(1);

// Loading the tag table, as every engine context does once.
void BM_LoadTagTable(benchmark::State& state)
{
    const QString path = TagTablePath();
    ExifEditor editor;
    for (auto _ : state) benchmark::DoNotOptimize(editor.LoadTagTable(path));
    if (editor.m_tagTable.IsEmpty()) state.SkipWithError("no PropertyTag.txt");
}
BENCHMARK(BM_LoadTagTable);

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
