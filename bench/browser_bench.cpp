// The "Browse files" pane reading its folder again after a change on disk, with a selection to keep.
//
// BM_BrowserReloadWithSelection lists a folder of N empty files, selects every row (Ctrl+A) or none,
// then creates or removes one file and measures the longest time the event loop went unserved until
// the list shows the change: the time the window stays frozen by the reload. Counters: the
// selected rows and the ranges that hold them after the reload (one range when every row is kept).
//
// The benchmark needs the desktop library; without it (CORVALE_BENCH_DESKTOP undefined) it builds
// as a program that says so.
#include <benchmark/benchmark.h>

#ifdef CORVALE_BENCH_DESKTOP
#include "DesktopBenchMain.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QItemSelectionModel>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdlib>

#include "panes/FileBrowser.h"

namespace {

void MakeFiles(const QString& folder, int count)
{
    for (int i = 0; i < count; ++i) {
        QFile file(folder + u"/file%1.txt"_qs.arg(i, 5, 10, QChar(u'0')));
        file.open(QIODevice::WriteOnly);
    }
}

// Serves the event loop until the browser lists `count` items or 60 s have passed; the longest
// single pass in seconds, or a negative number on time-out.
double LongestPassUntilCount(const CFileBrowser& browser, int count)
{
    QElapsedTimer total;
    total.start();
    double longest = 0;
    while (browser.GetItemCount() != count) {
        if (total.elapsed() > 60000) return -1;
        QElapsedTimer pass;
        pass.start();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        longest = std::max(longest, static_cast<double>(pass.nsecsElapsed()) / 1e9);
    }
    return longest;
}

void BM_BrowserReloadWithSelection(benchmark::State& state)
{
    const int files = static_cast<int>(state.range(0));
    const bool selectAll = state.range(1) != 0;
    QTemporaryDir dir;
    MakeFiles(dir.path(), files);
    // Shown, so that selection changes are drawn as on screen.
    CFileBrowser browser;
    browser.resize(800, 600);
    browser.show();
    if (!browser.DisplayFolder(dir.path())) {
        state.SkipWithError("cannot list the folder");
        return;
    }
    if (selectAll) browser.selectAll();
    const QString extra = dir.path() + u"/new.txt"_qs;
    bool present = false;
    for (auto _ : state) {
        // Create the file, or remove it again: either is one change the pane reads the folder for.
        if (present)
            QFile::remove(extra);
        else
            QFile(extra).open(QIODevice::WriteOnly);
        present = !present;
        const double longest = LongestPassUntilCount(browser, files + (present ? 1 : 0));
        if (longest < 0) {
            state.SkipWithError("the change never showed");
            return;
        }
        state.SetIterationTime(longest);
    }
    const int selected = static_cast<int>(browser.GetSelectedItems().size());
    if (selectAll && selected != files) state.SkipWithError("the selection was not kept");
    state.counters["selected"] = selected;
    state.counters["ranges"] = static_cast<double>(browser.selectionModel()->selection().size());
}
BENCHMARK(BM_BrowserReloadWithSelection)
    ->ArgNames({"files", "all"})
    ->Args({5000, 0})
    ->Args({5000, 1})
    ->Args({20000, 0})
    ->Args({20000, 1})
    ->Args({100000, 0})
    ->Args({100000, 1})
    ->Iterations(4)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return RunDesktopBenchmarks(argc, argv); }

#else
#include <cstdio>

int main()
{
    std::puts("browser_bench needs the desktop program (configure with CORVALE_DESKTOP=ON).");
    return 0;
}
#endif
