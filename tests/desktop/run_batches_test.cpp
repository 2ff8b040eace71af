// The renaming run hands its results to the list in batches: rows fill in while the run goes
// on and the window keeps serving its events, Cancel stops at the next row with every row done
// so far written, and the progress bar spans the real row count beyond 16 bits.
#include "run_fixture.h"

#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "run/ProgressDlg.h"
#include "engine/RenameRules.h"

namespace {

const QString kPrefixRule = u"FileName prefix \"new_\""_qs;

// The interpreter slowed down by `g_rowDelay` per row, counting the rows it was called for.
std::atomic<int> g_rowsStarted{0};
std::chrono::microseconds g_rowDelay{0};

QString SlowRules(const QStringList& rules, RenameEngine* engine, QString path, int row)
{
    ++g_rowsStarted;
    std::this_thread::sleep_for(g_rowDelay);
    return ApplyRenameRules(rules, engine, path, row);
}

class RunBatchesTest : public RunFixture {
protected:
    // The frame's runs go through SlowRules, `delay` per row.
    void SlowDown(std::chrono::microseconds delay)
    {
        g_rowsStarted = 0;
        g_rowDelay = delay;
        Inside(frame).ApplyRules() = SlowRules;
    }

    int RowsWithStatus()
    {
        int count = 0;
        for (int row = 0; row < List().GetItemCount(); ++row) count += List().GetItemText(row, 2).isEmpty() ? 0 : 1;
        return count;
    }
};

TEST_F(RunBatchesTest, RowsFillInWhileTheRunGoesOnAndTheWindowIsServed)
{
    constexpr int kRows = 300;
    QStringList paths;
    for (int i = 0; i < kRows; ++i) paths.append(PathOf(u"missing %1.txt"_qs.arg(i)));
    AddRows(paths);
    SetRules({kPrefixRule});
    SlowDown(std::chrono::milliseconds(1));

    // A timer of the user-interface thread looks at the list during the run.
    int ticks = 0;
    QList<int> filledSeen;
    QList<int> barSeen;
    QTimer ticker;
    ticker.setInterval(10);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        if (!Inside(frame).Progress().isVisible()) return;
        ++ticks;
        filledSeen.append(RowsWithStatus());
        barSeen.append(Inside(frame).Progress().m_progressCtrl.value());
    });
    ticker.start();
    Command(ID_PREVIEW_RENAME);
    ticker.stop();

    EXPECT_EQ(RowsWithStatus(), kRows);
    EXPECT_EQ(List().GetItemText(kRows - 1, 1), u"new_missing %1.txt"_qs.arg(kRows - 1));
    // About 30 ticks fit into the run; far fewer means the loop was blocked.
    EXPECT_GE(ticks, 8);
    // Part of the rows were already written while later ones were still being worked on, and
    // the bar stood between its ends.
    EXPECT_TRUE(std::any_of(filledSeen.begin(), filledSeen.end(), [](int n) { return n > 0 && n < kRows; }))
        << filledSeen.size();
    EXPECT_TRUE(std::any_of(barSeen.begin(), barSeen.end(), [](int v) { return v > 0 && v < kRows; }));
}

TEST_F(RunBatchesTest, CancelStopsAtTheNextRowAndEveryRowDoneIsWritten)
{
    constexpr int kRows = 400;
    QStringList paths;
    for (int i = 0; i < kRows; ++i) paths.append(MakeFile(u"f%1.txt"_qs.arg(i)));
    AddRows(paths);
    SetRules({kPrefixRule});
    SlowDown(std::chrono::milliseconds(1));

    // Cancel once the worker is some rows in, however fast or slow this machine is.
    int startedAtCancel = -1;
    QTimer canceller;
    canceller.setInterval(5);
    QObject::connect(&canceller, &QTimer::timeout, &Inside(frame).Progress(), [&] {
        if (startedAtCancel >= 0 || g_rowsStarted < 5) return;
        startedAtCancel = g_rowsStarted;
        Inside(frame).Progress().findChild<QPushButton*>(u"cancel%1"_qs.arg(IDCANCEL))->click();
    });
    canceller.start();
    Command(ID_START_RENAME);
    canceller.stop();

    ASSERT_GT(startedAtCancel, 0);
    ASSERT_LT(startedAtCancel, kRows);
    const int started = g_rowsStarted;
    // The row in progress is finished; at most the row whose abort check had just passed follows.
    EXPECT_GE(started, startedAtCancel);
    EXPECT_LE(started, startedAtCancel + 1);
    for (int i = 0; i < kRows; ++i) {
        const QString name = u"f%1.txt"_qs.arg(i);
        const bool renamed = i < started;
        ASSERT_EQ(List().GetItemText(i, 2), renamed ? u"Rename success"_qs : QString()) << i;
        ASSERT_EQ(List().GetItemText(i, 1), renamed ? u"new_"_qs + name : QString()) << i;
        ASSERT_EQ(Exists(name), !renamed) << i;
        ASSERT_EQ(Exists(u"new_"_qs + name), renamed) << i;
    }
    EXPECT_FALSE(Inside(frame).RenameRunning());
    EXPECT_TRUE(UndoEnabled());
}

TEST_F(RunBatchesTest, TheBarSpansARowCountBeyondSixteenBits)
{
    constexpr int kRows = 70000;
    FileListModel* model = List().Model();
    for (int i = 0; i < kRows; ++i) model->AppendPending(u"/nonexistent/folder/p%1.jpg"_qs.arg(i));
    model->FlushPending();
    SetRules({kPrefixRule});

    QProgressBar& bar = Inside(frame).Progress().m_progressCtrl;
    QList<std::pair<int, int>> seen;  // value, maximum
    QObject::connect(&bar, &QProgressBar::valueChanged, &bar, [&](int value) { seen.append({value, bar.maximum()}); });
    Command(ID_PREVIEW_RENAME);

    EXPECT_EQ(Inside(frame).Progress().RangeUpper(), kRows);
    EXPECT_EQ(bar.maximum(), kRows);
    EXPECT_EQ(List().GetItemText(kRows - 1, 2), u"Preview OK"_qs);
    // Past the 16-bit mark the bar still stands short of full.
    bool midway = false;
    for (const auto& [value, maximum] : seen) midway = midway || (maximum == kRows && value > 4464 && value < kRows);
    EXPECT_TRUE(midway);
}

TEST(ProgressDlgFullRange, KeepsTheBoundsAsGiven)
{
    ProgressDlg dlg;
    std::unique_ptr<QThread> worker(QThread::create([&] {
        dlg.SendSetFullRange(0, 100000);
        dlg.SendSetPos(70000);
    }));
    worker->start();
    dlg.Calls().ServeUntilFinished(worker.get());
    EXPECT_EQ(dlg.RangeUpper(), 100000);
    EXPECT_EQ(dlg.m_progressCtrl.maximum(), 100000);
    EXPECT_EQ(dlg.m_progressCtrl.value(), 70000);
}

}  // namespace
