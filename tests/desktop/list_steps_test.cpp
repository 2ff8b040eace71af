// The long list steps (Reload, saving and loading a job) on their worker: the rows they give, a
// Cancel that leaves the list or the earlier job file as it was, and the window served meanwhile
// with the progress dialog shown and the user's input held back.
#include "run_fixture.h"

#include <QKeyEvent>
#include <QPushButton>
#include <QTimer>

#include <atomic>
#include <new>
#include <chrono>
#include <thread>

#include "HangGuard.h"
#include "jobs/JobFile.h"
#include "panes/FileListCtrl.h"
#include "run/RowResult.h"

namespace {

// More rows than one block of a step, so that the work and the list update go in several.
constexpr int kRows = 2 * ListStep::kBlockRows + 100;
const QString kPrefixRule = u"FileName prefix \"new_\""_qs;

class ListStepsTest : public RunFixture {
protected:
    QStringList Rules() { return Inside(frame).View()->m_ruleBuilder.GetRuleLines(); }
    QList<RowResult> Results()
    {
        QList<RowResult> results;
        for (int row = 0; row < List().GetItemCount(); ++row) results.append(List().GetItemResult(row));
        return results;
    }
    // kRows rows in the renamed state, each with a result of its own.
    void FillRenamed(const QString& folder)
    {
        FileListModel* model = List().Model();
        for (int i = 0; i < kRows; ++i) model->AppendPending(folder + u"/f"_qs + QString::number(i));
        model->FlushPending();
        for (int i = 0; i < kRows; ++i) {
            List().SetItemText(i, 1, u"g"_qs + QString::number(i));
            List().SetItemResult(i, i % 2 ? RowResult::Of(RowResult::Outcome::Renamed)
                                          : RowResult::Of(RowResult::Outcome::RenameFailed, 17));
        }
        Inside(frame).Run().SetRenamed(true);
    }
    // Presses Cancel from the worker at its `nth` stop check, as the user would while it works.
    void CancelAtCheck(ListStep& step, int nth)
    {
        m_checks = 0;
        step.m_onCheck = [this, &step, nth] {
            if (++m_checks == nth)
                QMetaObject::invokeMethod(
                    &step.Progress(), [&step] { step.Progress().reject(); }, Qt::BlockingQueuedConnection);
        };
    }
    std::atomic<int> m_checks{0};
};

TEST_F(ListStepsTest, ACancelledLoadLeavesTheListTheRulesAndTheRenamedStateAsTheyWere)
{
    FillRenamed(u"/saved"_qs);
    SetRules({u"FileName x"_qs});
    const QString job = PathOf(u"job.cvn"_qs);
    ASSERT_TRUE(frame->Jobs().Save(job));

    List().DeleteAllItems();
    AddRows({u"/p/one"_qs, u"/p/two"_qs});
    List().SetItemText(1, 1, u"three"_qs);
    SetRules({kPrefixRule});
    Inside(frame).Run().SetRenamed(false);
    // Before the file's first array is read, and among the rows.
    for (const int nth : {1, 7}) {
        SCOPED_TRACE(nth);
        CancelAtCheck(frame->Jobs().Step(), nth);
        EXPECT_EQ(AnswerMessageBox([&] { frame->Jobs().Load(job, true); }), QString());
        EXPECT_GE(m_checks, nth);
        EXPECT_EQ(Column(0), (QStringList{u"/p/one"_qs, u"/p/two"_qs}));
        EXPECT_EQ(Column(1), (QStringList{QString(), u"three"_qs}));
        EXPECT_EQ(Rules(), QStringList{kPrefixRule});
        EXPECT_FALSE(Inside(frame).Run().Renamed());
    }
}

TEST_F(ListStepsTest, ACancelledSaveLeavesTheEarlierFileWholeAndNoTemporary)
{
    const QString job = MakeFile(u"job.cvn"_qs, "earlier batch");
    FillRenamed(u"/p"_qs);
    // Among the rows' texts, between the file's arrays, and just before the writing.
    for (const int nth : {2, 5, 8}) {
        SCOPED_TRACE(nth);
        CancelAtCheck(frame->Jobs().Step(), nth);
        bool saved = true;
        EXPECT_EQ(AnswerMessageBox([&] { saved = frame->Jobs().Save(job); }), QString());
        EXPECT_FALSE(saved);
        EXPECT_EQ(Content(u"job.cvn"_qs), QByteArray("earlier batch"));
        EXPECT_EQ(QDir(m_folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList{u"job.cvn"_qs});
    }
    // Without a Cancel the file is replaced.
    frame->Jobs().Step().m_onCheck = nullptr;
    ASSERT_TRUE(frame->Jobs().Save(job));
    EXPECT_NE(Content(u"job.cvn"_qs), QByteArray("earlier batch"));
}

TEST_F(ListStepsTest, ALoadGivesBackEveryRowWithItsNewNameAndResult)
{
    FillRenamed(u"/saved"_qs);
    const QStringList paths = Column(0);
    const QStringList names = Column(1);
    const QList<RowResult> results = Results();
    const QString job = PathOf(u"job.cvn"_qs);
    ASSERT_TRUE(frame->Jobs().Save(job));
    List().DeleteAllItems();
    AddRows({u"/p/other"_qs});
    Inside(frame).Run().SetRenamed(false);

    frame->Jobs().Load(job, false);
    EXPECT_EQ(Column(0), paths);
    EXPECT_EQ(Column(1), names);
    // Read back from their texts, as a job file keeps them.
    ASSERT_EQ(List().GetItemCount(), kRows);
    for (int row = 0; row < kRows; ++row) ASSERT_EQ(List().GetItemText(row, 2), results[row].Text()) << row;
    EXPECT_TRUE(Inside(frame).Run().Renamed());
    // The list's index of paths follows the rows.
    EXPECT_TRUE(List().HasPath(paths.back()));
    EXPECT_FALSE(List().HasPath(u"/p/other"_qs));
}

TEST_F(ListStepsTest, ReloadOverManyRowsKeepsMovesAndDropsAsEachFileIsFound)
{
    // Row i: its file still at the old path (i % 3 == 0), at its new name (1), or gone (2).
    QStringList expected;
    for (int i = 0; i < kRows; ++i) {
        const QString old = PathOf(u"f"_qs + QString::number(i));
        const QString moved = PathOf(u"new_f"_qs + QString::number(i));
        AddRow(old, u"new_f"_qs + QString::number(i), u"Rename success"_qs);
        if (i % 3 == 0) MakeFile(u"f"_qs + QString::number(i));
        if (i % 3 == 1) MakeFile(u"new_f"_qs + QString::number(i));
        if (i % 3 != 2) expected.append(i % 3 == 0 ? old : moved);
    }
    // A selected row that stays keeps its selection.
    List().SetItemSelected(3, true);
    Inside(frame).Run().SetRenamed(true);

    Command(ID_RELOAD_FILELIST);
    EXPECT_EQ(Column(0), expected);
    EXPECT_EQ(Column(1), QStringList(expected.size(), QString()));
    EXPECT_EQ(Column(2), QStringList(expected.size(), QString()));
    EXPECT_FALSE(Inside(frame).Run().Renamed());
    EXPECT_TRUE(List().HasPath(expected.back()));
    EXPECT_FALSE(List().HasPath(PathOf(u"f1"_qs)));
}

TEST_F(ListStepsTest, ACancelledReloadLeavesTheListAsItWas)
{
    AddRow(PathOf(u"gone"_qs), u"new_gone"_qs, u"Rename success"_qs);
    AddRow(PathOf(u"old"_qs), u"new_old"_qs, u"Rename success"_qs);
    MakeFile(u"new_old"_qs);
    Inside(frame).Run().SetRenamed(true);
    CancelAtCheck(Inside(frame).Run().ReloadStep(), 1);
    Command(ID_RELOAD_FILELIST);
    EXPECT_EQ(Column(0), (QStringList{PathOf(u"gone"_qs), PathOf(u"old"_qs)}));
    EXPECT_EQ(Column(1), (QStringList{u"new_gone"_qs, u"new_old"_qs}));
    EXPECT_EQ(Column(2), (QStringList{u"Rename success"_qs, u"Rename success"_qs}));
    EXPECT_TRUE(Inside(frame).Run().Renamed());
}

TEST_F(ListStepsTest, ALongStepShowsTheDialogServesTheWindowAndHoldsBackInput)
{
    AddRows({u"/p/one"_qs, u"/p/two"_qs});
    frame->show();
    ListStep& step = frame->Jobs().Step();
    step.m_showAfterMs = 50;
    // The work waits until the dialog is on the screen (10 s at most).
    std::atomic<bool> shown{false};
    step.m_onCheck = [&] {
        for (int i = 0; i < 10000 && !shown; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    bool keyTaken = true;
    QTimer ticker;
    ticker.setInterval(5);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        if (shown || !step.Progress().isVisible()) return;
        // Ctrl+A on the list would select every row.
        QKeyEvent selectAll(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier);
        keyTaken = QCoreApplication::sendEvent(&List(), &selectAll);
        shown = true;
    });
    ticker.start();
    ASSERT_TRUE(frame->Jobs().Save(PathOf(u"job.cvn"_qs)));
    ticker.stop();
    // The window's timer ran while the work waited for it, and saw the dialog.
    EXPECT_TRUE(shown);
    EXPECT_TRUE(keyTaken);  // taken by the hold, not by the list
    EXPECT_EQ(List().GetSelectedCount(), 0);
    EXPECT_FALSE(step.Progress().isVisible());
    // Input reaches the window again.
    QKeyEvent selectAll(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier);
    QCoreApplication::sendEvent(&List(), &selectAll);
    EXPECT_EQ(List().GetSelectedCount(), 2);
}

// Work that fails (out of memory while a job is read or written) ends the step with false, and
// the window's input is no longer held back: the step does not wait for an answer that never comes.
TEST(ListStepFailure, WorkThatFailsEndsTheStep)
{
    ListStep step;
    const std::function<int(const StepControl&)> failing = [](const StepControl&) -> int { throw std::bad_alloc(); };
    int result = 0;
    {
        const HangGuard guard("a step whose work failed");
        EXPECT_FALSE(step.Run(failing, result));
    }
    EXPECT_FALSE(step.Busy());
    // The next step runs.
    const std::function<int(const StepControl&)> working = [](const StepControl&) { return 7; };
    EXPECT_TRUE(step.Run(working, result));
    EXPECT_EQ(result, 7);
}

}  // namespace
