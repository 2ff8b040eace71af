// The renaming run of the desktop program through the main frame: a preview of N rows (the
// interpreter plus the batches that the renaming thread hands to the list), a rename of N real
// files, and saving and loading a job file of N rows.
//
// BM_RunTargets measures the run's targets at 100,000 rows in one pass and reports them as
// counters: the preview with one replace rule (seconds), the rename of 100,000 files and cvcmd
// renaming the same files with the same rule (seconds, and their ratio), the time from Cancel
// to the command's return (ms), and the longest the window's event loop went unserved during a
// preview (ms).
//
// BM_UndoTargets undoes a rename of 100,000 real files, once straight after the run and once after
// the batch was saved and loaded again as a job file, and BM_PreviewTargets shows a PNG of 20000
// by 20000 pixels in the picture preview; each reports its wall time and the longest the window's
// event loop went unserved meanwhile (ms), measured by a timer ticking every 5 ms; the preview
// also shows a PNG of 15000 by 15000 pixels with a colour table.
//
// The benchmark needs the desktop library; without it (CORVALE_BENCH_DESKTOP undefined) it
// builds as a program that says so.
#include <benchmark/benchmark.h>

#ifdef CORVALE_BENCH_DESKTOP
#include "BenchFrame.h"
#include "DesktopBenchMain.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdlib>

#include "../tests/common/PngWriter.h"
#include "../tests/desktop/MainFrameTestAccess.h"
#include "frame/Corvale4App.h"
#include "panes/FileListCtrl.h"
#include "frame/MainFrame.h"
#include "run/ProgressDlg.h"
#include "frame/DockablePaneResize.h"
#include "panes/PicturePreview.h"
#include "frame/Resource.h"

namespace {

const QString kRule = u"FileName prefix \"new_\""_qs;

const QString kReplaceRule = u"FileName replace \"Picture\" with \"Photo\""_qs;

void FillList(CMainFrame* frame, const QString& folder, int rows, const QString& rule = kRule)
{
    CFileListCtrl& list = Inside(frame).View()->m_fileList;
    list.DeleteAllItems();
    FileListModel* model = list.Model();
    for (int i = 0; i < rows; ++i) model->AppendPending(folder + u"/Picture "_qs + QString::number(i) + u".JPG"_qs);
    model->FlushPending();
    Inside(frame).View()->m_ruleBuilder.SetRuleLines({rule});
}

void MakeFiles(const QString& folder, int rows)
{
    for (int i = 0; i < rows; ++i) {
        QFile file(folder + u"/Picture "_qs + QString::number(i) + u".JPG"_qs);
        file.open(QIODevice::WriteOnly);
    }
}

double Seconds(const QElapsedTimer& timer) { return static_cast<double>(timer.nsecsElapsed()) / 1e9; }

// cvcmd renaming every file of `folder` with `rule`, from a copy of the program next to a
// favourite rule file; its wall time in seconds, or a negative number when it failed.
double CvcmdRename(const QString& folder, const QString& rule)
{
    const QString cvcmd = QCoreApplication::applicationDirPath() + u"/../bin/cvcmd"_qs;
    QTemporaryDir program;
    QDir(program.path()).mkpath(u"favorite"_qs);
    const QString copy = program.path() + u"/cvcmd"_qs;
    if (!QFile::copy(cvcmd, copy)) return -1;
    QFile ruleFile(program.path() + u"/favorite/bench.cvr"_qs);
    if (!ruleFile.open(QIODevice::WriteOnly)) return -1;
    // A rule file of one line: the line count, then the line as a marked UTF-16 string.
    QByteArray bytes("\x01\x00\xff\xfe\xff", 5);
    bytes.append(static_cast<char>(rule.size()));
    for (const QChar c : rule) {
        bytes.append(static_cast<char>(c.unicode() & 0xff));
        bytes.append(static_cast<char>(c.unicode() >> 8));
    }
    ruleFile.write(bytes);
    ruleFile.close();
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer timer;
    timer.start();
    process.start(copy, {u"/f="_qs + folder + u"/*"_qs, u"/r=bench"_qs});
    if (!process.waitForFinished(600000) || process.exitStatus() != QProcess::NormalExit) return -1;
    return Seconds(timer);
}

void BM_PreviewRun(benchmark::State& state)
{
    const int rows = static_cast<int>(state.range(0));
    CMainFrame* frame = BenchFrame();
    FillList(frame, u"/nonexistent/folder"_qs, rows);
    for (auto _ : state) frame->Renaming().Run(RenameRun::Mode::Preview);
    state.SetItemsProcessed(state.iterations() * rows);
}
BENCHMARK(BM_PreviewRun)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RenameRun(benchmark::State& state)
{
    const int rows = static_cast<int>(state.range(0));
    CMainFrame* frame = BenchFrame();
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        MakeFiles(dir.path(), rows);
        FillList(frame, dir.path(), rows);
        state.ResumeTiming();
        frame->Renaming().Run(RenameRun::Mode::Rename);
    }
    state.SetItemsProcessed(state.iterations() * rows);
}
BENCHMARK(BM_RenameRun)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RunTargets(benchmark::State& state)
{
    constexpr int kRows = 100000;
    CMainFrame* frame = BenchFrame();
    ProgressDlg& dlg = Inside(frame).Progress();
    for (auto _ : state) {
        // Preview, with the event loop's longest pause measured by a timer ticking every 5 ms.
        FillList(frame, u"/nonexistent/folder"_qs, kRows, kReplaceRule);
        QElapsedTimer sinceTick;
        qint64 longestGap = 0;
        QTimer ticker;
        ticker.setInterval(5);
        QObject::connect(&ticker, &QTimer::timeout, [&] { longestGap = std::max(longestGap, sinceTick.restart()); });
        QElapsedTimer timer;
        timer.start();
        sinceTick.start();
        ticker.start();
        frame->Renaming().Run(RenameRun::Mode::Preview);
        ticker.stop();
        const double preview = Seconds(timer);

        // Rename, then cvcmd on the same files with the same rule.
        QTemporaryDir guiDir;
        QTemporaryDir cliDir;
        MakeFiles(guiDir.path(), kRows);
        MakeFiles(cliDir.path(), kRows);
        FillList(frame, guiDir.path(), kRows, kReplaceRule);
        timer.start();
        frame->Renaming().Run(RenameRun::Mode::Rename);
        const double rename = Seconds(timer);
        const double cvcmd = CvcmdRename(cliDir.path(), kReplaceRule);
        if (!QFile::exists(guiDir.path() + u"/Photo 99999.JPG"_qs)) state.SkipWithError("the run renamed no file");
        if (!QFile::exists(cliDir.path() + u"/Photo 99999.JPG"_qs)) state.SkipWithError("cvcmd renamed no file");

        // Cancel a rename 200 ms into it.
        QTemporaryDir cancelDir;
        MakeFiles(cancelDir.path(), kRows);
        FillList(frame, cancelDir.path(), kRows, kReplaceRule);
        QElapsedTimer sinceCancel;
        QTimer::singleShot(200, &dlg, [&] {
            sinceCancel.start();
            dlg.findChild<QPushButton*>(u"cancel%1"_qs.arg(IDCANCEL))->click();
        });
        frame->Renaming().Run(RenameRun::Mode::Rename);
        const double cancelMs = sinceCancel.isValid() ? static_cast<double>(sinceCancel.nsecsElapsed()) / 1e6 : -1;

        state.counters["preview_100k_s"] = preview;
        state.counters["rename_100k_s"] = rename;
        state.counters["cvcmd_100k_s"] = cvcmd;
        state.counters["rename_per_cvcmd"] = cvcmd > 0 ? rename / cvcmd : -1;
        state.counters["cancel_ms"] = cancelMs;
        state.counters["longest_unserved_ms"] = static_cast<double>(longestGap);
    }
}
BENCHMARK(BM_RunTargets)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// An undo's wall time and the longest the window went unserved meanwhile.
struct Timed {
    double seconds = 0;
    double longestGapMs = 0;
};
Timed TimedUndo(CMainFrame* frame)
{
    GapMeter gaps;
    QElapsedTimer timer;
    timer.start();
    frame->OnUndoRename();
    return {Seconds(timer), gaps.LongestMs()};
}

void BM_UndoTargets(benchmark::State& state)
{
    constexpr int kRows = 100000;
    CMainFrame* frame = BenchFrame();
    for (auto _ : state) {
        QTemporaryDir dir;
        MakeFiles(dir.path(), kRows);
        const QString job = dir.path() + u".cvn"_qs;
        const QString first = dir.path() + u"/Picture 0.JPG"_qs;
        const QString last = dir.path() + u"/Picture 99999.JPG"_qs;

        // Undo straight after the run.
        FillList(frame, dir.path(), kRows, kReplaceRule);
        frame->Renaming().Run(RenameRun::Mode::Rename);
        const Timed undo = TimedUndo(frame);
        if (!QFile::exists(first) || !QFile::exists(last)) state.SkipWithError("undo moved no file back");

        // Undo of the same rename saved as a job file and loaded into an emptied list.
        FillList(frame, dir.path(), kRows, kReplaceRule);
        frame->Renaming().Run(RenameRun::Mode::Rename);
        frame->Jobs().Save(job);
        Inside(frame).View()->m_fileList.DeleteAllItems();
        frame->Jobs().Load(job, false);
        const Timed undoJob = TimedUndo(frame);
        if (!QFile::exists(first) || !QFile::exists(last)) state.SkipWithError("undo after loading moved no file back");
        QFile::remove(job);

        state.counters["undo_100k_s"] = undo.seconds;
        state.counters["undo_longest_unserved_ms"] = undo.longestGapMs;
        state.counters["undo_job_100k_s"] = undoJob.seconds;
        state.counters["undo_job_longest_unserved_ms"] = undoJob.longestGapMs;
    }
}
BENCHMARK(BM_UndoTargets)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// A PNG of 20000 by 20000 pixels in 24-bit colour: red on the left half, blue on the right.
bool MakeHugePng(const QString& path)
{
    testutil::PngHeader header;
    header.width = 20000;
    header.height = 20000;
    return testutil::WritePng(path, header, [](uint32_t y, std::vector<uint8_t>& bytes) {
        const auto shade = static_cast<uint8_t>(y * 255 / 20000);
        for (size_t x = 0; x < bytes.size() / 3; ++x) {
            const bool left = x < 10000;
            bytes[3 * x] = left ? 255 : 0;
            bytes[3 * x + 1] = shade;
            bytes[3 * x + 2] = left ? 0 : 255;
        }
    });
}

// A PNG of 15000 by 15000 pixels with a colour table of four colours, one in each quarter.
bool MakeHugePalettePng(const QString& path)
{
    testutil::PngHeader header;
    header.width = 15000;
    header.height = 15000;
    header.colourType = 3;
    header.palette = QByteArray("\xff\x00\x00\x00\x00\xff\x00\xa0\x00\xff\xff\x00", 12);
    return testutil::WritePng(path, header, [](uint32_t y, std::vector<uint8_t>& bytes) {
        const uint8_t top = y < 7500 ? 0 : 2;
        for (size_t x = 0; x < bytes.size(); ++x) bytes[x] = top + (x < 7500 ? 0 : 1);
    });
}

void BM_PreviewTargets(benchmark::State& state)
{
    CMainFrame* frame = BenchFrame();
    frame->show();
    QTemporaryDir dir;
    const QString huge = dir.path() + u"/huge.png"_qs;
    const QString palette = dir.path() + u"/palette.png"_qs;
    if (!MakeHugePng(huge) || !MakeHugePalettePng(palette)) state.SkipWithError("the pictures could not be written");
    RKPicStatic* picture = Inside(frame).Picture();
    Inside(frame).PicturePane()->raise();
    auto shown = [picture] {
        const QImage shot = picture->grab().toImage();
        return !shot.isNull() && shot.pixel(shot.width() / 4, shot.height() / 4) != qRgb(255, 255, 255);
    };
    // Seconds until the picture is on the screen, as a user waits for it, and the longest the
    // window went unserved meanwhile.
    auto preview = [&](const QString& path, const char* seconds, const char* unserved) {
        frame->PreviewFile(QString());
        QCoreApplication::processEvents();
        GapMeter gaps;
        QElapsedTimer timer;
        timer.start();
        frame->PreviewFile(path);
        bool done = false;
        while (!done && timer.elapsed() < 60000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            done = shown();
        }
        if (!done) state.SkipWithError("a picture was not shown");
        state.counters[seconds] = Seconds(timer);
        state.counters[unserved] = gaps.LongestMs();
    };
    for (auto _ : state) {
        preview(huge, "preview_20k_png_s", "preview_longest_unserved_ms");
        preview(palette, "preview_15k_palette_s", "preview_palette_longest_unserved_ms");
    }
}
BENCHMARK(BM_PreviewTargets)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_JobFileSaveLoad(benchmark::State& state)
{
    const int rows = static_cast<int>(state.range(0));
    CMainFrame* frame = BenchFrame();
    QTemporaryDir dir;
    FillList(frame, u"/a/folder/with/a/longer/name"_qs, rows);
    const QString path = dir.path() + u"/job.cvn"_qs;
    for (auto _ : state) {
        frame->Jobs().Save(path);
        frame->Jobs().Load(path, false);
    }
    state.SetItemsProcessed(state.iterations() * rows);
}
BENCHMARK(BM_JobFileSaveLoad)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return RunDesktopBenchmarks(argc, argv); }

#else
#include <cstdio>

int main()
{
    std::puts("run_bench needs the desktop program (configure with CORVALE_DESKTOP=ON).");
    return 0;
}
#endif
