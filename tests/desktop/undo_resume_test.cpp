// An Undo stopped in the middle, by Cancel or by a failure of the worker, keeps the renamed state
// of the rows it did not reach: Undo goes on with those rows alone, also from a job file saved
// after the stop.
#include "run_fixture.h"
#include "engine/NPublicFiles.h"

#include <QMetaObject>

#include <iterator>
#include <map>
#include <mutex>
#include <new>

#include "run/ProgressDlg.h"
#include "run/UndoReload.h"

namespace {

// The move of Undo, counting the moves tried from each path; at the move numbered g_stopAt (from
// 1) it stops the Undo as g_stop says, before that move (a failure) or after it (a Cancel).
enum class Stop { None, Cancel, Failure };

std::mutex g_mutex;
std::map<QString, int> g_movesFrom;
int g_moves = 0;
int g_stopAt = 0;
Stop g_stop = Stop::None;
ProgressDlg* g_dlg = nullptr;

int WatchedMove(const QString& from, const QString& to)
{
    int number = 0;
    {
        const std::lock_guard<std::mutex> lock(g_mutex);
        number = ++g_moves;
        if (g_stop == Stop::Failure && number == g_stopAt) throw std::bad_alloc();
        ++g_movesFrom[from];
    }
    const int result = NPublic::MoveFileNoReplace(from, to);
    if (g_stop == Stop::Cancel && number == g_stopAt)
        // The Cancel button, pressed while this row is in hand.
        QMetaObject::invokeMethod(
            g_dlg, [] { g_dlg->reject(); }, Qt::BlockingQueuedConnection);
    return result;
}

class UndoResumeTest : public RunFixture {
protected:
    void SetUp() override
    {
        RunFixture::SetUp();
        Watch(Stop::None, 0);
        Inside(frame).Run().UndoMove() = WatchedMove;
    }
    void TearDown() override { RunFixture::TearDown(); }

    void Watch(Stop stop, int at)
    {
        const std::lock_guard<std::mutex> lock(g_mutex);
        g_movesFrom.clear();
        g_moves = 0;
        g_stop = stop;
        g_stopAt = at;
        g_dlg = frame ? &Inside(frame).Progress() : nullptr;
    }
    // The paths moved from more than once since Watch.
    static QStringList MovedTwice()
    {
        const std::lock_guard<std::mutex> lock(g_mutex);
        QStringList twice;
        for (const auto& [from, count] : g_movesFrom)
            if (count > 1) twice.append(from);
        return twice;
    }
    static int Moves()
    {
        const std::lock_guard<std::mutex> lock(g_mutex);
        return g_moves;
    }

    // `count` files renamed by a real run to new_fN.txt, each holding its old name.
    void RenameFiles(int count)
    {
        QStringList paths;
        for (int i = 0; i < count; ++i) paths.append(MakeFile(Name(i), Name(i).toUtf8()));
        AddRows(paths);
        SetRules({u"FileName prefix \"new_\""_qs});
        Command(ID_START_RENAME);
        ASSERT_EQ(Column(2), QStringList(count, u"Rename success"_qs));
        ASSERT_TRUE(UndoEnabled());
    }
    static QString Name(int i) { return u"f%1.txt"_qs.arg(i); }

    // Rows below `undone` moved back and showing it; the others still renamed.
    void ExpectUndoneBelow(int undone, int count)
    {
        for (int i = 0; i < count; ++i) {
            const bool back = i < undone;
            ASSERT_EQ(List().GetItemText(i, 2), back ? u"Undo successfully"_qs : u"Rename success"_qs) << i;
            ASSERT_EQ(Exists(Name(i)), back) << i;
            ASSERT_EQ(Exists(u"new_"_qs + Name(i)), !back) << i;
        }
    }
    void ExpectAllUndone(int count)
    {
        EXPECT_EQ(Column(2), QStringList(count, u"Undo successfully"_qs));
        for (int i = 0; i < count; ++i) {
            ASSERT_EQ(Content(Name(i)), Name(i).toUtf8()) << i;
            ASSERT_FALSE(Exists(u"new_"_qs + Name(i))) << i;
        }
    }
};

TEST_F(UndoResumeTest, AStoppedUndoGoesOnWithTheRowsLeftAndNoOthers)
{
    constexpr int kRows = 200;
    constexpr int kStopAt = 83;
    const struct {
        const char* what;
        Stop stop;
        int undone;  // rows moved back before the stop
    } cases[] = {
        {"cancel", Stop::Cancel, kStopAt},
        {"failure of the worker", Stop::Failure, kStopAt - 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        List().DeleteAllItems();
        RenameFiles(kRows);

        Watch(c.stop, kStopAt);
        Command(ID_UNDO_RENAME);
        EXPECT_FALSE(Inside(frame).Progress().isVisible());
        EXPECT_FALSE(Inside(frame).RenameRunning());
        ExpectUndoneBelow(c.undone, kRows);
        // The rows left are still renamed: Undo stays on offer.
        EXPECT_TRUE(UndoEnabled());

        Watch(Stop::None, 0);
        Command(ID_UNDO_RENAME);
        // Only the rows left were moved, each once.
        EXPECT_EQ(Moves(), kRows - c.undone);
        EXPECT_EQ(MovedTwice(), QStringList());
        ExpectAllUndone(kRows);
        EXPECT_FALSE(UndoEnabled());
    }
}

TEST_F(UndoResumeTest, AJobSavedAfterACancelFinishesTheUndoInAFreshFrame)
{
    constexpr int kRows = 120;
    constexpr int kStopAt = 50;
    RenameFiles(kRows);
    Watch(Stop::Cancel, kStopAt);
    Command(ID_UNDO_RENAME);
    ExpectUndoneBelow(kStopAt, kRows);
    const QString job = PathOf(u"job.cvn"_qs);
    ASSERT_TRUE(frame->Jobs().Save(job));

    // A fresh frame, as after restarting the program.
    frame->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    CCorvale4App::ExitInstance(0);
    ASSERT_TRUE(CCorvale4App::InitInstance());
    frame = CCorvale4App::GetMainWnd();
    ASSERT_TRUE(frame);
    Inside(frame).Run().UndoMove() = WatchedMove;
    Watch(Stop::None, 0);

    frame->Jobs().Load(job, false);
    ExpectUndoneBelow(kStopAt, kRows);
    ASSERT_TRUE(UndoEnabled());
    // A row undone before the Cancel is left alone even when its new name is taken again.
    MakeFile(u"new_"_qs + Name(0), "newcomer");
    Command(ID_UNDO_RENAME);
    EXPECT_EQ(Moves(), kRows - kStopAt);
    EXPECT_EQ(MovedTwice(), QStringList());
    EXPECT_EQ(Column(2), QStringList(kRows, u"Undo successfully"_qs));
    for (int i = 0; i < kRows; ++i) ASSERT_EQ(Content(Name(i)), Name(i).toUtf8()) << i;
    EXPECT_EQ(Content(u"new_"_qs + Name(0)), "newcomer");
    EXPECT_FALSE(UndoEnabled());
}

// Which rows Undo goes through, by the result they show: those of a run (or none) are moved back,
// those of an earlier Undo are left as they are.
TEST_F(UndoResumeTest, RowsShowingAnUndoResultAreNotMovedAgain)
{
    const struct {
        QString status;
        bool moved;
    } cases[] = {
        {u"Rename success"_qs, true},
        {u"Rename failed, [2]No such file or directory"_qs, true},
        {u"Preview OK"_qs, true},
        {QString(), true},
        {u"Undo successfully"_qs, false},
        {u"File not changed"_qs, false},
        {u"Undo failed, exception: 5"_qs, false},
        {u"Undo failed, error: 2"_qs, false},
    };
    constexpr int kCount = static_cast<int>(std::size(cases));
    for (int i = 0; i < kCount; ++i) {
        MakeFile(u"new_"_qs + Name(i), Name(i).toUtf8());
        AddRow(PathOf(Name(i)), u"new_"_qs + Name(i), cases[i].status);
    }
    Inside(frame).Run().SetRenamed(true);
    Command(ID_UNDO_RENAME);
    for (int i = 0; i < kCount; ++i) {
        SCOPED_TRACE(cases[i].status.toStdString());
        EXPECT_EQ(Exists(Name(i)), cases[i].moved);
        EXPECT_EQ(Exists(u"new_"_qs + Name(i)), !cases[i].moved);
        EXPECT_EQ(List().GetItemText(i, 2), cases[i].moved ? u"Undo successfully"_qs : cases[i].status);
    }
    EXPECT_EQ(Moves(), 4);
    EXPECT_FALSE(UndoEnabled());
}

}  // namespace
