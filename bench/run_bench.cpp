// The renaming run of the desktop program through the main frame: a preview of N rows (the
// interpreter plus the per-row calls that the renaming thread sends to the list controls and
// waits for), a rename of N real files, and saving and loading a job file of N rows.
//
// The benchmark needs the desktop library; without it (CORVALE_BENCH_DESKTOP undefined) it
// builds as a program that says so.
#include <benchmark/benchmark.h>

#ifdef CORVALE_BENCH_DESKTOP
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>

#include "Corvale4App.h"
#include "MainFrame.h"

namespace {

const QString kRule = u"FileName prefix \"new_\""_qs;

CMainFrame* Frame()
{
    static CMainFrame* frame = nullptr;
    if (!frame) {
        CCorvale4App::InitInstance();
        frame = CCorvale4App::GetMainWnd();
    }
    return frame;
}

void FillList(CMainFrame* frame, const QString& folder, int rows)
{
    CFileListCtrl& list = frame->m_wndView->m_fileList;
    list.DeleteAllItems();
    for (int i = 0; i < rows; ++i)
        list.InsertItem(i, folder + u"/Picture "_qs + QString::number(i) + u".JPG"_qs);
    frame->m_wndView->m_ruleBuilder.SetRuleLines({kRule});
}

void BM_PreviewRun(benchmark::State& state)
{
    const int rows = static_cast<int>(state.range(0));
    CMainFrame* frame = Frame();
    FillList(frame, u"/nonexistent/folder"_qs, rows);
    for (auto _ : state)
        frame->StartRenamingThread(0);
    state.SetItemsProcessed(state.iterations() * rows);
}
BENCHMARK(BM_PreviewRun)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RenameRun(benchmark::State& state)
{
    const int rows = static_cast<int>(state.range(0));
    CMainFrame* frame = Frame();
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        for (int i = 0; i < rows; ++i) {
            QFile file(dir.path() + u"/Picture "_qs + QString::number(i) + u".JPG"_qs);
            file.open(QIODevice::WriteOnly);
        }
        FillList(frame, dir.path(), rows);
        state.ResumeTiming();
        frame->StartRenamingThread(1);
    }
    state.SetItemsProcessed(state.iterations() * rows);
}
BENCHMARK(BM_RenameRun)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_JobFileSaveLoad(benchmark::State& state)
{
    const int rows = static_cast<int>(state.range(0));
    CMainFrame* frame = Frame();
    QTemporaryDir dir;
    FillList(frame, u"/a/folder/with/a/longer/name"_qs, rows);
    const QString path = dir.path() + u"/job.cvn"_qs;
    for (auto _ : state) {
        frame->SaveJobFile(path);
        frame->LoadJobFile(path, false);
    }
    state.SetItemsProcessed(state.iterations() * rows);
}
BENCHMARK(BM_JobFileSaveLoad)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    // A private profile and data folder, and no display needed.
    QTemporaryDir home;
    setenv("XDG_DATA_HOME", (home.path() + u"/data"_qs).toLocal8Bit().constData(), 1);
    setenv("XDG_CONFIG_HOME", (home.path() + u"/config"_qs).toLocal8Bit().constData(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

#else
#include <cstdio>

int main()
{
    std::puts("run_bench needs the desktop program (configure with CORVALE_DESKTOP=ON).");
    return 0;
}
#endif
