// The "Browse folders" and "Browse files" panes on a folder of many files: how long the window goes
// unanswered in each step a user takes there.
//
// Each benchmark drives the real widgets (offscreen) on a folder of N files with long accented
// names, as a photo export makes them, and reports as its time the longest single stretch during
// which the window's event loop was not served (a call into the panes, or one pass of the loop),
// from the step until the panes show its outcome:
// - BM_TreeClickOntoBigFolder: the tree's current folder moves from a small folder to the big one.
// - BM_TwentySwitches: 20 clicks alternating big and small folder, 150 ms apart, until the last
//   one shows.
// - BM_StartWithBigFolder: the main frame made while the big folder is the one shown at start
//   (files:10 for the frame alone); counter frame_ms is the time the frame took to make.
// - BM_TreeExpandBigFolder: the big folder expanded in the tree (its 3 sub-folders listed).
// - BM_TreeSelectPathInBigFolder: the program selecting a sub-folder of the big folder, until the
//   big folder's other sub-folders show.
// - BM_TreeChangeInBigFolder: a sub-folder made or removed inside the expanded big folder.
// - BM_BrowserChangeInBigFolder: a file made or removed in the big folder shown by the browser,
//   with no row or every row selected.
// - BM_BrowserFolderChangingEveryHalfSecond: a file added every 0.5 s; counter shown_s is the time
//   until the list first shows a change.
//
// The folders are made once per size in /dev/shm (or the temporary folder) and removed at the end.
#include <benchmark/benchmark.h>

#ifdef CORVALE_BENCH_DESKTOP
#include "DesktopBenchMain.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QItemSelectionModel>
#include <QPointer>
#include <QSettings>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <thread>

#include "frame/Corvale4App.h"
#include "frame/MainFrame.h"
#include "panes/FileBrowser.h"
#include "panes/FolderTree.h"
#include "panes/FolderTreeModel.h"

namespace {

constexpr int kSmallFiles = 10;
constexpr int kBigSubfolders = 3;

// root/big (N files and 3 sub-folders) and root/small (10 files).
struct Folders {
    std::unique_ptr<QTemporaryDir> dir;
    QString big;
    QString small;
};

QString BaseFolder() { return QDir(u"/dev/shm"_qs).exists() ? u"/dev/shm"_qs : QDir::tempPath(); }

QString PhotoName(int i) { return u"Été à la plage – Île de Ré 2024 – photo %1.jpg"_qs.arg(i, 6, 10, QChar(u'0')); }

const Folders& FoldersOf(int files)
{
    static std::map<int, Folders> made;
    auto it = made.find(files);
    if (it != made.end()) return it->second;
    Folders folders;
    folders.dir = std::make_unique<QTemporaryDir>(BaseFolder() + u"/panes_bench-XXXXXX"_qs);
    folders.big = folders.dir->path() + u"/big"_qs;
    folders.small = folders.dir->path() + u"/small"_qs;
    QDir().mkpath(folders.big);
    QDir().mkpath(folders.small);
    for (int i = 0; i < kBigSubfolders; ++i) QDir().mkpath(folders.big + u"/Album %1"_qs.arg(i));
    for (int i = 0; i < files; ++i) QFile(folders.big + u'/' + PhotoName(i)).open(QIODevice::WriteOnly);
    for (int i = 0; i < kSmallFiles; ++i) QFile(folders.small + u'/' + PhotoName(i)).open(QIODevice::WriteOnly);
    return made.emplace(files, std::move(folders)).first->second;
}

// The longest stretch the event loop went unserved, over calls and passes of the loop.
class Unanswered {
public:
    void Call(const std::function<void()>& call)
    {
        QElapsedTimer clock;
        clock.start();
        call();
        Note(clock);
    }
    // Serves the loop until `done` or `ms` have passed; false on time-out.
    bool PumpUntil(const std::function<bool()>& done, int ms = 120000)
    {
        QElapsedTimer total;
        total.start();
        while (!done()) {
            if (total.elapsed() > ms) return false;
            Pass();
        }
        return true;
    }
    void PumpFor(int ms)
    {
        QElapsedTimer total;
        total.start();
        while (total.elapsed() < ms) Pass();
    }
    double Seconds() const { return m_longest; }

private:
    void Pass()
    {
        QElapsedTimer clock;
        clock.start();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        Note(clock);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    void Note(const QElapsedTimer& clock)
    {
        m_longest = std::max(m_longest, static_cast<double>(clock.nsecsElapsed()) / 1e9);
    }

    double m_longest = 0;
};

bool Shows(const CFileBrowser& browser, const QString& folder, int count)
{
    return browser.GetCurrentFolder() == folder + u'/' && browser.GetItemCount() == count;
}

// A tree driving a browser, both shown, with the small folder selected.
struct Panes {
    CFolderTree tree;
    CFileBrowser browser;
    explicit Panes(const Folders& folders)
    {
        tree.SetRelatedList(&browser);
        tree.resize(300, 600);
        browser.resize(800, 600);
        tree.show();
        browser.show();
        tree.SelectPath(folders.small);
        Unanswered().PumpUntil([&] { return Shows(browser, folders.small, kSmallFiles); });
    }
    void Click(const QString& folder)
    {
        tree.selectionModel()->setCurrentIndex(tree.Model()->IndexOf(folder), QItemSelectionModel::ClearAndSelect);
    }
};

void Finish(benchmark::State& state, const Unanswered& unanswered)
{
    state.SetIterationTime(unanswered.Seconds());
    state.counters["longest_ms"] = unanswered.Seconds() * 1000;
}

void BM_TreeClickOntoBigFolder(benchmark::State& state)
{
    const int files = static_cast<int>(state.range(0));
    const Folders& folders = FoldersOf(files);
    for (auto _ : state) {
        Panes panes(folders);
        Unanswered unanswered;
        unanswered.Call([&] { panes.Click(folders.big); });
        if (!unanswered.PumpUntil([&] { return Shows(panes.browser, folders.big, files + kBigSubfolders); }))
            state.SkipWithError("the big folder never showed");
        Finish(state, unanswered);
    }
}

void BM_TwentySwitches(benchmark::State& state)
{
    const int files = static_cast<int>(state.range(0));
    const Folders& folders = FoldersOf(files);
    for (auto _ : state) {
        Panes panes(folders);
        Unanswered unanswered;
        for (int i = 0; i < 20; ++i) {
            unanswered.Call([&] { panes.Click(i % 2 == 0 ? folders.big : folders.small); });
            unanswered.PumpFor(150);
        }
        if (!unanswered.PumpUntil([&] { return Shows(panes.browser, folders.small, kSmallFiles); }))
            state.SkipWithError("the last folder never showed");
        Finish(state, unanswered);
    }
}

void BM_StartWithBigFolder(benchmark::State& state)
{
    const int files = static_cast<int>(state.range(0));
    const Folders& folders = FoldersOf(files);
    const QByteArray home = qgetenv("HOME");
    qputenv("HOME", QFile::encodeName(folders.big));
    CCorvale4App::SetRegistryKey(u"Ombrelin"_qs);
    QSettings(u"Ombrelin"_qs, CCorvale4App::GetProfileName()).clear();
    for (auto _ : state) {
        Unanswered unanswered;
        bool made = false;
        QElapsedTimer making;
        making.start();
        unanswered.Call([&] { made = CCorvale4App::InitInstance(); });
        // The frame's own making, whatever the folder: the floor of this step.
        state.counters["frame_ms"] = static_cast<double>(making.nsecsElapsed()) / 1e6;
        QPointer<CMainFrame> frame = CCorvale4App::GetMainWnd();
        if (!made || !frame) {
            state.SkipWithError("no frame");
            break;
        }
        auto* browser = frame->findChild<CFileBrowser*>();
        if (!browser || !unanswered.PumpUntil([&] { return Shows(*browser, folders.big, files + kBigSubfolders); }))
            state.SkipWithError("the big folder never showed");
        Finish(state, unanswered);
        frame->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        delete frame.data();
        CCorvale4App::ExitInstance(0);
    }
    qputenv("HOME", home);
}

void BM_TreeExpandBigFolder(benchmark::State& state)
{
    const int files = static_cast<int>(state.range(0));
    const Folders& folders = FoldersOf(files);
    for (auto _ : state) {
        Panes panes(folders);
        const QModelIndex big = panes.tree.Model()->IndexOf(folders.big);
        Unanswered unanswered;
        unanswered.Call([&] { panes.tree.expand(big); });
        if (!unanswered.PumpUntil([&] { return panes.tree.Model()->rowCount(big) == kBigSubfolders; }))
            state.SkipWithError("the sub-folders never showed");
        Finish(state, unanswered);
    }
}

// The program selecting a folder inside the big one (SelectPath reads the big folder at once).
void BM_TreeSelectPathInBigFolder(benchmark::State& state)
{
    const int files = static_cast<int>(state.range(0));
    const Folders& folders = FoldersOf(files);
    for (auto _ : state) {
        Panes panes(folders);
        Unanswered unanswered;
        bool selected = false;
        unanswered.Call([&] { selected = panes.tree.SelectPath(folders.big + u"/Album 1"_qs); });
        const QModelIndex big = panes.tree.currentIndex().parent();
        if (!selected || !unanswered.PumpUntil([&] { return panes.tree.Model()->rowCount(big) == kBigSubfolders; }))
            state.SkipWithError("not selected, or the other sub-folders never showed");
        Finish(state, unanswered);
    }
}

void BM_TreeChangeInBigFolder(benchmark::State& state)
{
    const int files = static_cast<int>(state.range(0));
    const Folders& folders = FoldersOf(files);
    Panes panes(folders);
    const QModelIndex big = panes.tree.Model()->IndexOf(folders.big);
    panes.tree.expand(big);
    Unanswered().PumpUntil([&] { return panes.tree.Model()->rowCount(big) == kBigSubfolders; });
    const QString extra = folders.big + u"/Album new"_qs;
    bool present = false;
    for (auto _ : state) {
        Unanswered unanswered;
        present ? QDir().rmdir(extra) : QDir().mkdir(extra);
        present = !present;
        if (!unanswered.PumpUntil(
                [&] { return panes.tree.Model()->rowCount(big) == kBigSubfolders + (present ? 1 : 0); }))
            state.SkipWithError("the change never showed");
        Finish(state, unanswered);
    }
    if (present) QDir().rmdir(extra);
}

void BM_BrowserChangeInBigFolder(benchmark::State& state)
{
    const int files = static_cast<int>(state.range(0));
    const bool selectAll = state.range(1) != 0;
    const Folders& folders = FoldersOf(files);
    Panes panes(folders);
    panes.Click(folders.big);
    const int rows = files + kBigSubfolders;
    Unanswered().PumpUntil([&] { return Shows(panes.browser, folders.big, rows); });
    if (selectAll) panes.browser.selectAll();
    const QString extra = folders.big + u"/zz new.jpg"_qs;
    bool present = false;
    for (auto _ : state) {
        Unanswered unanswered;
        present ? QFile::remove(extra) : QFile(extra).open(QIODevice::WriteOnly);
        present = !present;
        if (!unanswered.PumpUntil([&] { return panes.browser.GetItemCount() == rows + (present ? 1 : 0); }))
            state.SkipWithError("the change never showed");
        Finish(state, unanswered);
    }
    if (present) QFile::remove(extra);
    state.counters["selected"] = static_cast<double>(panes.browser.GetSelectedItems().size());
}

void BM_BrowserFolderChangingEveryHalfSecond(benchmark::State& state)
{
    const int files = static_cast<int>(state.range(0));
    const Folders& folders = FoldersOf(files);
    Panes panes(folders);
    panes.Click(folders.big);
    const int rows = files + kBigSubfolders;
    Unanswered().PumpUntil([&] { return Shows(panes.browser, folders.big, rows); });
    for (auto _ : state) {
        std::atomic<bool> stop{false};
        std::atomic<int> made{0};
        std::thread changer([&] {
            while (!stop) {
                QFile(folders.big + u"/zz change %1.jpg"_qs.arg(made.load())).open(QIODevice::WriteOnly);
                ++made;
                for (int i = 0; i < 50 && !stop; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        });
        QElapsedTimer clock;
        clock.start();
        Unanswered unanswered;
        const bool shown = unanswered.PumpUntil([&] { return panes.browser.GetItemCount() > rows; }, 30000);
        const double seconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
        stop = true;
        changer.join();
        if (!shown) state.SkipWithError("no change showed within 30 s");
        Finish(state, unanswered);
        state.counters["shown_s"] = seconds;
        for (int i = 0; i < made; ++i) QFile::remove(folders.big + u"/zz change %1.jpg"_qs.arg(i));
    }
}

BENCHMARK(BM_TreeClickOntoBigFolder)
    ->ArgName("files")
    ->Arg(100000)
    ->Arg(300000)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TwentySwitches)
    ->ArgName("files")
    ->Arg(100000)
    ->Arg(300000)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartWithBigFolder)
    ->ArgName("files")
    ->Arg(kSmallFiles)
    ->Arg(100000)
    ->Arg(300000)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TreeExpandBigFolder)
    ->ArgName("files")
    ->Arg(100000)
    ->Arg(300000)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TreeSelectPathInBigFolder)
    ->ArgName("files")
    ->Arg(100000)
    ->Arg(300000)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TreeChangeInBigFolder)
    ->ArgName("files")
    ->Arg(100000)
    ->Arg(300000)
    ->Iterations(2)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BrowserChangeInBigFolder)
    ->ArgNames({"files", "all"})
    ->Args({100000, 0})
    ->Args({100000, 1})
    ->Args({300000, 0})
    ->Args({300000, 1})
    ->Iterations(2)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BrowserFolderChangingEveryHalfSecond)
    ->ArgName("files")
    ->Arg(100000)
    ->Arg(300000)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return RunDesktopBenchmarks(argc, argv); }

#else
#include <cstdio>

int main()
{
    std::puts("panes_bench needs the desktop program (configure with CORVALE_DESKTOP=ON).");
    return 0;
}
#endif
