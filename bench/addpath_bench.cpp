// Adding a large tree to the file list through CChildView::AddPathToList: a folder of 100,000
// files (100 sub-folders of 1,000) added recursively, the same files added one path at a time,
// the folder added again when every file is listed already, and the removal of every other row. CORVALE_ADDPATH_FOLDER names an
// existing tree to use instead of the temporary one. Peak memory is the process's maximum
// resident size so far (run one benchmark per process to read it per case; see addpath_bench.sh).
//
// The benchmark needs the desktop library; without it (CORVALE_BENCH_DESKTOP undefined) it
// builds as a program that says so.
#include <benchmark/benchmark.h>

#ifdef CORVALE_BENCH_DESKTOP
#include "frame/ChildView.h"

#include <QApplication>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QItemSelectionModel>
#include <QTemporaryDir>

#include <cstdlib>
#include <memory>
#include <sys/resource.h>

namespace {

constexpr int kFolders = 100;
constexpr int kFilesPerFolder = 1000;

QString Tree()
{
    static QTemporaryDir* temp = nullptr;
    static QString tree;
    if (!tree.isEmpty()) return tree;
    const QByteArray given = qgetenv("CORVALE_ADDPATH_FOLDER");
    if (!given.isEmpty()) return tree = QString::fromLocal8Bit(given);
    temp = new QTemporaryDir;
    tree = temp->path() + u"/tree"_qs;
    for (int folder = 0; folder < kFolders; ++folder) {
        const QString dir = tree + u"/Folder "_qs + QString::number(folder);
        QDir().mkpath(dir);
        for (int file = 0; file < kFilesPerFolder; ++file) {
            QFile f(dir + u"/Picture "_qs + QString::number(file) + u".JPG"_qs);
            f.open(QIODevice::WriteOnly);
        }
    }
    return tree;
}

QStringList TreeFiles()
{
    QStringList files;
    for (int folder = 0; folder < kFolders; ++folder)
        for (int file = 0; file < kFilesPerFolder; ++file)
            files.append(Tree() + u"/Folder "_qs + QString::number(folder) + u"/Picture "_qs + QString::number(file) +
                         u".JPG"_qs);
    return files;
}

void SetCounters(benchmark::State& state, int rows)
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["rows"] = rows;
    state.counters["peak_rss_MiB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
    state.SetItemsProcessed(state.iterations() * rows);
}

// Times `body` on a new shown view prepared by `setup`; the view's creation, preparation and
// destruction are not timed.
template <class Setup, class Body>
void OnNewView(benchmark::State& state, Setup setup, Body body)
{
    int rows = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto view = std::make_unique<CChildView>();
        view->show();
        setup(*view);
        state.ResumeTiming();
        body(*view);
        rows = view->m_fileList.GetItemCount();
        state.PauseTiming();
        view.reset();
        state.ResumeTiming();
    }
    SetCounters(state, rows);
}

void BM_AddFolderRecursive(benchmark::State& state)
{
    const QString tree = Tree();
    OnNewView(
        state, [](CChildView&) {}, [&](CChildView& view) { view.AddPathToList(tree, true); });
}
BENCHMARK(BM_AddFolderRecursive)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_AddFilesOneByOne(benchmark::State& state)
{
    const QStringList files = TreeFiles();
    OnNewView(
        state, [](CChildView&) {},
        [&](CChildView& view) {
            for (const QString& file : files) view.AddPathToList(file, false);
        });
}
BENCHMARK(BM_AddFilesOneByOne)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_AddFolderAgainAllDuplicates(benchmark::State& state)
{
    const QString tree = Tree();
    CChildView view;
    view.show();
    view.AddPathToList(tree, true);
    for (auto _ : state) view.AddPathToList(tree, true);
    SetCounters(state, view.m_fileList.GetItemCount());
}
BENCHMARK(BM_AddFolderAgainAllDuplicates)->Unit(benchmark::kMillisecond)->Iterations(3);

// Removing every other row of the 100,000: the worst case of scattered selected rows.
void BM_RemoveEveryOtherRow(benchmark::State& state)
{
    const QString tree = Tree();
    const auto selectEveryOther = [&](CChildView& view) {
        view.AddPathToList(tree, true);
        QItemSelection everyOther;
        const auto* model = view.m_fileList.model();
        for (int row = 0; row < model->rowCount(); row += 2)
            everyOther.select(model->index(row, 0), model->index(row, model->columnCount() - 1));
        view.m_fileList.selectionModel()->select(everyOther, QItemSelectionModel::Select);
    };
    OnNewView(state, selectEveryOther, [](CChildView& view) { view.OnRemoveFromRename(); });
}
BENCHMARK(BM_RemoveEveryOtherRow)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir settings;  // the view saves a setting when it closes
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(settings.path()));
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

#else

#include <cstdio>

int main()
{
    std::puts(
        "addpath_bench needs the desktop library: link it with corvale_desktop and define "
        "CORVALE_BENCH_DESKTOP.");
    return 0;
}

#endif
