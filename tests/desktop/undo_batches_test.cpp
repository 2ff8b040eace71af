// Undo moves the files back on a worker while the progress dialog is shown: the rows' results
// reach the list in batches while the window is served, the bar spans the rows, Cancel stops at
// the next row, and the list ends as the row-by-row rules of Undo give it.
#include "run_fixture.h"
#include "engine/NPublicFiles.h"

#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "run/ProgressDlg.h"
#include "run/UndoReload.h"

namespace {

// The move of Undo slowed down by `g_moveDelay`, counting the moves started.
std::atomic<int> g_movesStarted{0};
std::chrono::microseconds g_moveDelay{0};

int SlowMove(const QString& from, const QString& to)
{
    ++g_movesStarted;
    std::this_thread::sleep_for(g_moveDelay);
    return NPublic::MoveFileNoReplace(from, to);
}

class SlowMoveScope {
public:
    SlowMoveScope(RenameRun& run, std::chrono::microseconds delay) : m_run(run)
    {
        g_movesStarted = 0;
        g_moveDelay = delay;
        m_run.UndoMove() = SlowMove;
    }
    ~SlowMoveScope() { m_run.UndoMove() = NPublic::MoveFileNoReplace; }

private:
    RenameRun& m_run;
};

class UndoBatchesTest : public RunFixture {
protected:
    int RowsUndone()
    {
        int count = 0;
        for (int row = 0; row < List().GetItemCount(); ++row)
            count += List().GetItemText(row, 2).startsWith(u"Undo"_qs) ? 1 : 0;
        return count;
    }
};

// The kinds of row an Undo meets, and what each row shows afterwards.
enum class Kind { InPlace, NotChanged, FileGone, OldNameTaken, OtherFolder, kCount };

TEST_F(UndoBatchesTest, RowsFillInBatchesWhileTheWindowIsServedAndEndAsUndoGivesThem)
{
    constexpr int kRows = 300;
    QDir(m_folder).mkpath(u"out"_qs);
    QStringList expectedStatus;
    QStringList names;
    for (int i = 0; i < kRows; ++i) {
        const QString name = u"f%1.txt"_qs.arg(i);
        const QByteArray content = name.toUtf8();
        names.append(name);
        switch (static_cast<Kind>(i % static_cast<int>(Kind::kCount))) {
        case Kind::InPlace:
            MakeFile(u"new_"_qs + name, content);
            AddRow(PathOf(name), u"new_"_qs + name, u"Rename success"_qs);
            expectedStatus.append(u"Undo successfully"_qs);
            break;
        case Kind::NotChanged:
            MakeFile(name, content);
            AddRow(PathOf(name), name, u"Rename success"_qs);
            expectedStatus.append(u"File not changed"_qs);
            break;
        case Kind::FileGone:
            AddRow(PathOf(name), u"new_"_qs + name, u"Rename success"_qs);
            expectedStatus.append(u"Undo failed, exception: 2"_qs);
            break;
        case Kind::OldNameTaken:
            MakeFile(u"new_"_qs + name, content);
            MakeFile(name, "newcomer");
            AddRow(PathOf(name), u"new_"_qs + name, u"Rename success"_qs);
            expectedStatus.append(u"Undo failed, exception: 5"_qs);
            break;
        case Kind::OtherFolder:
            MakeFile(u"out/"_qs + name, content);
            AddRow(PathOf(name), PathOf(u"out/"_qs + name), u"Rename success"_qs);
            expectedStatus.append(u"Undo successfully"_qs);
            break;
        case Kind::kCount: break;
        }
    }
    const QStringList oldPaths = Column(0);
    const QStringList newNames = Column(1);
    Inside(frame).Run().SetRenamed(true);
    SlowMoveScope slow(Inside(frame).Run(), std::chrono::milliseconds(1));

    // A timer of the user-interface thread looks at the list and the bar during the Undo.
    ProgressDlg& dlg = Inside(frame).Progress();
    int ticks = 0;
    QList<int> undoneSeen;
    QList<int> barSeen;
    QTimer ticker;
    ticker.setInterval(10);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        if (!dlg.isVisible()) return;
        ++ticks;
        undoneSeen.append(RowsUndone());
        barSeen.append(dlg.m_progressCtrl.value());
    });
    ticker.start();
    Command(ID_UNDO_RENAME);
    ticker.stop();

    // About 24 ticks fit into the moves; far fewer means the loop was blocked.
    EXPECT_GE(ticks, 8);
    EXPECT_TRUE(std::any_of(undoneSeen.begin(), undoneSeen.end(), [](int n) { return n > 0 && n < kRows; }));
    EXPECT_TRUE(std::any_of(barSeen.begin(), barSeen.end(), [](int v) { return v > 0 && v < kRows; }));
    EXPECT_EQ(dlg.RangeUpper(), kRows);
    EXPECT_EQ(dlg.m_progressCtrl.maximum(), kRows);
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_FALSE(Inside(frame).RenameRunning());

    // Every row as Undo's rules give it, in list order; columns 0 and 1 untouched.
    EXPECT_EQ(Column(0), oldPaths);
    EXPECT_EQ(Column(1), newNames);
    EXPECT_EQ(Column(2), expectedStatus);
    EXPECT_FALSE(UndoEnabled());
    for (int i = 0; i < kRows; ++i) {
        const QString& name = names.at(i);
        switch (static_cast<Kind>(i % static_cast<int>(Kind::kCount))) {
        case Kind::InPlace:
        case Kind::NotChanged:
        case Kind::OtherFolder:
            ASSERT_EQ(Content(name), name.toUtf8()) << i;
            ASSERT_FALSE(Exists(u"new_"_qs + name)) << i;
            ASSERT_FALSE(Exists(u"out/"_qs + name)) << i;
            break;
        case Kind::FileGone: ASSERT_FALSE(Exists(name)) << i; break;
        case Kind::OldNameTaken:
            ASSERT_EQ(Content(name), "newcomer") << i;
            ASSERT_EQ(Content(u"new_"_qs + name), name.toUtf8()) << i;
            break;
        case Kind::kCount: break;
        }
    }
}

TEST_F(UndoBatchesTest, CancelStopsAtTheNextRowAndEveryRowDoneIsWritten)
{
    constexpr int kRows = 300;
    for (int i = 0; i < kRows; ++i) {
        const QString name = u"f%1.txt"_qs.arg(i);
        MakeFile(u"new_"_qs + name);
        AddRow(PathOf(name), u"new_"_qs + name, u"Rename success"_qs);
    }
    Inside(frame).Run().SetRenamed(true);
    SlowMoveScope slow(Inside(frame).Run(), std::chrono::milliseconds(1));

    int startedAtCancel = -1;
    ProgressDlg& dlg = Inside(frame).Progress();
    QTimer canceller;
    canceller.setInterval(5);
    QObject::connect(&canceller, &QTimer::timeout, &dlg, [&] {
        if (startedAtCancel >= 0 || g_movesStarted < 5) return;
        startedAtCancel = g_movesStarted;
        dlg.findChild<QPushButton*>(u"cancel%1"_qs.arg(IDCANCEL))->click();
    });
    canceller.start();
    Command(ID_UNDO_RENAME);
    canceller.stop();

    ASSERT_GT(startedAtCancel, 0);
    ASSERT_LT(startedAtCancel, kRows);
    const int started = g_movesStarted;
    // The row in progress is finished; at most the row whose abort check had just passed follows.
    EXPECT_GE(started, startedAtCancel);
    EXPECT_LE(started, startedAtCancel + 1);
    for (int i = 0; i < kRows; ++i) {
        const QString name = u"f%1.txt"_qs.arg(i);
        const bool undone = i < started;
        ASSERT_EQ(List().GetItemText(i, 2), undone ? u"Undo successfully"_qs : u"Rename success"_qs) << i;
        ASSERT_EQ(Exists(name), undone) << i;
        ASSERT_EQ(Exists(u"new_"_qs + name), !undone) << i;
    }
    EXPECT_FALSE(Inside(frame).RenameRunning());
    // The rows not reached are still renamed, so Undo stays on offer for them.
    EXPECT_TRUE(UndoEnabled());
}

}  // namespace
