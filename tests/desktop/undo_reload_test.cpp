// Undo and Reload after runs over real files, and the renamed state that enables Undo.
#include "run_fixture.h"

#include <QImage>

#include "engine/NPublicFiles.h"
#include "engine/NPublicText.h"
#include "run/UndoReload.h"

#include <cerrno>
#include <unistd.h>

namespace {

// Turns a.jpg into new_a.jpg, so a test can look for a file under both names and tell which side
// of the move it is on.
const QString kPrefixRule = u"FileName prefix \"new_\""_qs;

class UndoReloadTest : public RunFixture {};

// Column 1 holds the new name and column 2 the result. Undo takes the file named in column 1 back
// to the path in column 0 and rewrites only the result. The contents differ per file, so two files
// put back under each other's names would be noticed.
TEST_F(UndoReloadTest, UndoMovesRenamedFilesBack)
{
    AddRows({MakeFile(u"a.jpg"_qs, "a"), MakeFile(u"b.jpg"_qs, "b")});
    SetRules({kPrefixRule});
    Command(ID_START_RENAME);
    ASSERT_TRUE(Exists(u"new_a.jpg"_qs));

    Command(ID_UNDO_RENAME);
    EXPECT_EQ(Column(2), (QStringList{u"Undo successfully"_qs, u"Undo successfully"_qs}));
    EXPECT_EQ(Column(1), (QStringList{u"new_a.jpg"_qs, u"new_b.jpg"_qs}));  // kept
    EXPECT_EQ(Content(u"a.jpg"_qs), "a");
    EXPECT_EQ(Content(u"b.jpg"_qs), "b");
    EXPECT_FALSE(Exists(u"new_a.jpg"_qs));
    // Undo is offered once.
    EXPECT_FALSE(UndoEnabled());
}

TEST_F(UndoReloadTest, UndoMovesBackAcrossFolders)
{
    QDir(m_folder).mkpath(u"out"_qs);
    AddRows({MakeFile(u"p/a.jpg"_qs, "a")});
    SetRules({u"DestinationDir %1"_qs.arg(PathOf(u"out/"_qs))});
    Command(ID_START_RENAME);
    // A file that left its folder is listed with its full path, not with a bare name as in the
    // test above. Undo has to accept both forms as the place to move back from.
    ASSERT_EQ(Column(1), QStringList{PathOf(u"out/a.jpg"_qs)});
    Command(ID_UNDO_RENAME);
    EXPECT_EQ(Column(2), QStringList{u"Undo successfully"_qs});
    EXPECT_EQ(Content(u"p/a.jpg"_qs), "a");
    EXPECT_FALSE(Exists(u"out/a.jpg"_qs));
}

TEST_F(UndoReloadTest, UndoNeverReplacesAFileAtTheOldName)
{
    AddRows({MakeFile(u"a.txt"_qs, "renamed"), MakeFile(u"b.txt"_qs, "b")});
    SetRules({kPrefixRule});
    Command(ID_START_RENAME);
    // A new file took the old name since the run.
    MakeFile(u"a.txt"_qs, "newcomer");

    // Row 0 fails with 5 because a.txt is taken again, yet row 1 is still moved back: one row's
    // failure does not end the Undo. Both files of row 0 keep their contents, so nothing was
    // overwritten on the way.
    Command(ID_UNDO_RENAME);
    EXPECT_EQ(Column(2), (QStringList{u"Undo failed, exception: 5"_qs, u"Undo successfully"_qs}));
    EXPECT_EQ(Content(u"a.txt"_qs), "newcomer");
    EXPECT_EQ(Content(u"new_a.txt"_qs), "renamed");
    EXPECT_EQ(Content(u"b.txt"_qs), "b");
}

// The rows are written by hand instead of by a run, so SetRenamed(true) is needed before Undo is
// enabled at all.
TEST_F(UndoReloadTest, UndoRowsThatCannotBeMovedBack)
{
    const QString gone = MakeFile(u"gone.txt"_qs);
    const QString same = MakeFile(u"same.txt"_qs);
    const QString empty = MakeFile(u"empty.txt"_qs);
    // Here the old name exists and the new one does not, so the move has both a missing source and
    // a taken target. The result expected below is 2, the one for the missing source.
    AddRow(gone, u"moved_away.txt"_qs);  // the renamed file was deleted since the run
    AddRow(same, u"same.txt"_qs);
    AddRow(empty, QString());  // the target is the folder itself
    Inside(frame).Run().SetRenamed(true);
    ASSERT_TRUE(UndoEnabled());

    Command(ID_UNDO_RENAME);
    EXPECT_EQ(List().GetItemText(0, 2), u"Undo failed, exception: 2"_qs);
    EXPECT_EQ(List().GetItemText(1, 2), u"File not changed"_qs);
    // Only the start of the text is compared, which leaves open which error the attempt to move a
    // folder gives.
    EXPECT_TRUE(List().GetItemText(2, 2).startsWith(u"Undo failed, "_qs)) << List().GetItemText(2, 2).toStdString();
    EXPECT_TRUE(Exists(u"gone.txt"_qs));
    EXPECT_TRUE(Exists(u"empty.txt"_qs));
    // With an empty new name the source of the move is the folder holding the files, so it must
    // still be standing afterwards.
    EXPECT_TRUE(QFileInfo(m_dir.path()).isDir());
    // Undo went through every row, so it is no longer offered, although two of the three rows
    // failed.
    EXPECT_FALSE(UndoEnabled());
}

// What a move back that reports success leaves at the old path decides the row's result: the
// file, or the error that tells why it cannot be found there.
enum class LeftBehind { File, Nothing, LinkLoop };
// Set before each Undo and read by ReportedMove while that Undo runs. The command returns after
// the Undo has ended, so the two do not overlap.
LeftBehind g_leftBehind = LeftBehind::File;

// Has the contract of MoveFileNoReplace: 0 for success, otherwise an errno value.
int ReportedMove(const QString& from, const QString& to)
{
    switch (g_leftBehind) {
    case LeftBehind::File: return NPublic::MoveFileNoReplace(from, to);
    case LeftBehind::Nothing: return 0;
    case LeftBehind::LinkLoop: {
        const QByteArray path = NPublic::PathToBytes(to);
        // A link that points to itself exists, but following it never reaches a file, so a lookup
        // of the old path fails with ELOOP rather than ENOENT.
        return ::symlink(path.constData(), path.constData()) == 0 ? 0 : errno;
    }
    }
    // Reached only if g_leftBehind holds none of the enumerators; it gives every path through the
    // function a result.
    return EINVAL;
}

// A move that fails by itself shows "exception: N". A move that returned 0 while the old path
// cannot be looked up shows "error: N", with the error of that lookup.
TEST_F(UndoReloadTest, AMoveBackReportedButNotFoundShowsWhy)
{
    const struct {
        LeftBehind left;
        QString status;
    } cases[] = {
        {LeftBehind::File, u"Undo successfully"_qs},
        {LeftBehind::Nothing, u"Undo failed, error: 2"_qs},
        {LeftBehind::LinkLoop, u"Undo failed, error: 40"_qs},  // ELOOP: something is there
    };
    Inside(frame).Run().UndoMove() = ReportedMove;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status.toStdString());
        g_leftBehind = c.left;
        List().DeleteAllItems();
        // The first case really puts a.txt back. Left there, it would be found by the next case,
        // whose move does nothing, and that row would show success.
        QFile::remove(PathOf(u"a.txt"_qs));
        MakeFile(u"new_a.txt"_qs, "a");
        AddRow(PathOf(u"a.txt"_qs), u"new_a.txt"_qs, u"Rename success"_qs);
        // An Undo that went through its rows ends the renamed state, so each case has to set it
        // again.
        Inside(frame).Run().SetRenamed(true);
        Command(ID_UNDO_RENAME);
        EXPECT_EQ(List().GetItemText(0, 2), c.status);
    }
}

TEST_F(UndoReloadTest, APreviewAfterARenameChangesWhatUndoMovesBack)
{
    AddRows({MakeFile(u"a.txt"_qs, "a")});
    SetRules({kPrefixRule});
    Command(ID_START_RENAME);
    SetRules({u"FileName prefix \"other_\""_qs});
    Command(ID_PREVIEW_RENAME);
    EXPECT_TRUE(UndoEnabled());
    // The preview replaced new_a.txt in column 1 by other_a.txt. Undo reads its source from that
    // column, finds no such file and reports 2.
    Command(ID_UNDO_RENAME);
    // The previewed name was never given to the file, which keeps its new name.
    EXPECT_EQ(Column(2), QStringList{u"Undo failed, exception: 2"_qs});
    EXPECT_EQ(Content(u"new_a.txt"_qs), "a");
}

// A preview alone does not enable Undo, a run does, and Reload takes the offer back.
TEST_F(UndoReloadTest, WhenUndoIsOffered)
{
    AddRows({MakeFile(u"a.txt"_qs)});
    SetRules({kPrefixRule});
    EXPECT_FALSE(UndoEnabled());
    Command(ID_PREVIEW_RENAME);
    EXPECT_FALSE(UndoEnabled());
    Command(ID_START_RENAME);
    EXPECT_TRUE(UndoEnabled());
    Command(ID_RELOAD_FILELIST);
    EXPECT_FALSE(UndoEnabled());
}

TEST_F(UndoReloadTest, ReloadAfterARenameListsTheFilesUnderTheirNewNames)
{
    QDir(m_folder).mkpath(u"out"_qs);
    AddRows({MakeFile(u"a.txt"_qs), MakeFile(u"b.txt"_qs), MakeFile(u"c.txt"_qs)});
    SetRules({kPrefixRule});
    Command(ID_START_RENAME);
    // With new_b.txt deleted, row b has a file under neither name, so Reload drops the row instead
    // of keeping a dead path.
    QFile::remove(PathOf(u"new_b.txt"_qs));

    Command(ID_RELOAD_FILELIST);
    EXPECT_EQ(Column(0), (QStringList{PathOf(u"new_a.txt"_qs), PathOf(u"new_c.txt"_qs)}));
    EXPECT_EQ(Column(1), (QStringList{QString(), QString()}));
    EXPECT_EQ(Column(2), (QStringList{QString(), QString()}));
    EXPECT_FALSE(Inside(frame).Run().Renamed());

    // Further runs work on the renamed files.
    Command(ID_START_RENAME);
    // The rule outlives the Reload and is applied to the name now listed: new_a.txt becomes
    // new_new_a.txt.
    EXPECT_TRUE(Exists(u"new_new_a.txt"_qs));
}

TEST_F(UndoReloadTest, ReloadAfterAPreviewOnlyEmptiesTheTexts)
{
    AddRows({MakeFile(u"a.txt"_qs)});
    AddRows({PathOf(u"never_there.txt"_qs)});
    SetRules({kPrefixRule});
    Command(ID_PREVIEW_RENAME);
    ASSERT_EQ(List().GetItemText(0, 2), u"Preview OK"_qs);
    // A row whose file sits in another folder now, and one whose file is gone altogether.
    AddRow(PathOf(u"moved.txt"_qs), PathOf(u"elsewhere/moved.txt"_qs), u"Rename success"_qs);
    MakeFile(u"elsewhere/moved.txt"_qs);
    AddRow(PathOf(u"lost.txt"_qs), u"lost2.txt"_qs, u"Rename success"_qs);

    Command(ID_RELOAD_FILELIST);
    // The row of a.txt keeps its path, because the previewed new_a.txt was never created. The
    // moved row takes over the path from column 1. The two rows with no file under either name are
    // gone.
    EXPECT_EQ(Column(0), (QStringList{PathOf(u"a.txt"_qs), PathOf(u"elsewhere/moved.txt"_qs)}));
    EXPECT_EQ(Column(1), (QStringList{QString(), QString()}));
    EXPECT_EQ(Column(2), (QStringList{QString(), QString()}));
}

// A bare name is placed in the folder of the old path, while a full path stands as it is. An empty
// name gives the folder without a trailing slash, and a file in the root gets one slash, not two.
TEST(UndoPaths, TheNewPathOfARow)
{
    EXPECT_EQ(RowNewPath(u"/p/a.jpg"_qs, u"b.jpg"_qs), u"/p/b.jpg"_qs);
    EXPECT_EQ(RowNewPath(u"/p/a.jpg"_qs, u"/q/a.jpg"_qs), u"/q/a.jpg"_qs);
    EXPECT_EQ(RowNewPath(u"/p/a.jpg"_qs, QString()), u"/p"_qs);
    EXPECT_EQ(RowNewPath(u"/a.jpg"_qs, u"b.jpg"_qs), u"/b.jpg"_qs);
}

}  // namespace
