// The long steps over the desktop program's file list, driven through the real main frame shown
// offscreen: saving the job after Start, loading that job, and Reload File List after the rename,
// at 100,000 and 300,000 rows of real files. Each reports its wall time and the longest the
// window's event loop went unserved meanwhile (ms), measured by a timer ticking every 5 ms, as a
// user's clicks and repaints would wait. The files live under CORVALE_STEPS_FOLDER (default
// /dev/shm, else the temporary folder) and are removed afterwards.
//
// The benchmark needs the desktop library; without it (CORVALE_BENCH_DESKTOP undefined) it
// builds as a program that says so.
#include <benchmark/benchmark.h>

#ifdef CORVALE_BENCH_DESKTOP
#include "BenchFrame.h"
#include "DesktopBenchMain.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <memory>

#include "../tests/desktop/MainFrameTestAccess.h"
#include "frame/Corvale4App.h"
#include "frame/MainFrame.h"
#include "panes/FileListCtrl.h"

namespace {

const QString kRule = u"FileName prefix \"new_\""_qs;

QString BaseFolder()
{
    const QString given = qEnvironmentVariable("CORVALE_STEPS_FOLDER");
    if (!given.isEmpty()) return given;
    return QDir(u"/dev/shm"_qs).exists() ? u"/dev/shm"_qs : QDir::tempPath();
}

struct Timed {
    double seconds = 0;
    double longestGapMs = 0;
};

template <class Step>
Timed TimeStep(Step step)
{
    // Whatever the window had to do before is done first.
    QCoreApplication::processEvents();
    GapMeter gaps;
    QElapsedTimer timer;
    timer.start();
    step();
    const double seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
    return {seconds, gaps.LongestMs()};
}

void BM_ListSteps(benchmark::State& state)
{
    const int rows = static_cast<int>(state.range(0));
    CMainFrame* frame = BenchFrame();
    frame->show();  // the steps' dialogs and repaints as a user sees them
    CFileListCtrl& list = Inside(frame).View()->m_fileList;
    for (auto _ : state) {
        QTemporaryDir dir(BaseFolder() + u"/cvsteps-XXXXXX"_qs);
        if (!dir.isValid()) {
            state.SkipWithError("no folder for the files");
            break;
        }
        const QString files = dir.path() + u"/files"_qs;
        QDir().mkpath(files);
        for (int i = 0; i < rows; ++i) {
            QFile file(files + u"/Picture "_qs + QString::number(i) + u".JPG"_qs);
            file.open(QIODevice::WriteOnly);
        }
        list.DeleteAllItems();
        FileListModel* model = list.Model();
        for (int i = 0; i < rows; ++i) model->AppendPending(files + u"/Picture "_qs + QString::number(i) + u".JPG"_qs);
        model->FlushPending();
        Inside(frame).View()->m_ruleBuilder.SetRuleLines({kRule});
        frame->Renaming().Run(RenameRun::Mode::Rename);
        if (!QFile::exists(files + u"/new_Picture 0.JPG"_qs)) state.SkipWithError("the run renamed no file");

        const QString job = dir.path() + u"/steps.cvn"_qs;
        const Timed save = TimeStep([&] { frame->Jobs().Save(job); });
        if (!QFile::exists(job)) state.SkipWithError("the job was not saved");
        const Timed load = TimeStep([&] { frame->Jobs().Load(job, false); });
        if (list.GetItemCount() != rows || list.GetItemText(rows - 1, 1).isEmpty())
            state.SkipWithError("the job did not load");
        const Timed reload = TimeStep([&] { frame->OnReloadFileList(); });
        if (list.GetItemCount() != rows || !list.GetItemText(0, 0).endsWith(u"/new_Picture 0.JPG"_qs))
            state.SkipWithError("the reload did not find the renamed files");
        list.DeleteAllItems();

        state.counters["save_s"] = save.seconds;
        state.counters["save_unserved_ms"] = save.longestGapMs;
        state.counters["load_s"] = load.seconds;
        state.counters["load_unserved_ms"] = load.longestGapMs;
        state.counters["reload_s"] = reload.seconds;
        state.counters["reload_unserved_ms"] = reload.longestGapMs;
        state.counters["job_MB"] = static_cast<double>(QFileInfo(job).size()) / 1e6;
    }
}
BENCHMARK(BM_ListSteps)->Arg(100000)->Arg(300000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) { return RunDesktopBenchmarks(argc, argv); }

#else
#include <cstdio>

int main()
{
    std::puts("liststeps_bench needs the desktop program (configure with CORVALE_DESKTOP=ON).");
    return 0;
}
#endif
