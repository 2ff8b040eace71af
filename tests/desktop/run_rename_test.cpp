// The renaming run driven through the main frame's commands over real files: preview, rename,
// failing rows, cancel, destination folders, pictures and the checks before a run.
#include "run_fixture.h"
#include "engine/NPublicLog.h"

#include <QImage>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>

#include "common/PathsAndMessages.h"
#include "run/ProgressDlg.h"

namespace {

// Each test fills the list and the rules, issues a preview or start command, and then compares the
// list with the files on disk. Column 0 holds the source path, column 1 the new name and column 2
// the status. Command() returns only once the run's dialog has closed, so the checks need no
// waiting. Tests that must act during a run hook the progress bar's valueChanged signal instead.
// This shared rule turns "a.txt" into "new_a.txt".
const QString kPrefixRule = u"FileName prefix \"new_\""_qs;

class RunTest : public RunFixture {};

TEST_F(RunTest, PreviewShowsTheNewNamesAndTouchesNoFile)
{
    AddRows({MakeFile(u"a.txt"_qs), MakeFile(u"b.txt"_qs)});
    SetRules({kPrefixRule});
    Command(ID_PREVIEW_RENAME);

    EXPECT_EQ(Column(1), (QStringList{u"new_a.txt"_qs, u"new_b.txt"_qs}));
    EXPECT_EQ(Column(2), (QStringList{u"Preview OK"_qs, u"Preview OK"_qs}));
    EXPECT_TRUE(Exists(u"a.txt"_qs));
    EXPECT_FALSE(Exists(u"new_a.txt"_qs));
    // A preview fills the same columns as a real run, so Renamed() is what tells the two apart,
    // and Undo stays disabled with it.
    EXPECT_FALSE(Inside(frame).Run().Renamed());
    EXPECT_FALSE(UndoEnabled());
    // The run is over: the dialog closed itself, the thread has ended.
    EXPECT_FALSE(Inside(frame).RenameRunning());
    EXPECT_FALSE(Inside(frame).Progress().isVisible());
    // The upper end of the bar is the number of rows, here 2.
    EXPECT_EQ(Inside(frame).Progress().RangeUpper(), 2);
    // The abort flag is 1 although nobody pressed Cancel, so after a run it does not tell a
    // cancelled run from a completed one.
    EXPECT_EQ(Inside(frame).Progress().m_bAbort, 1);
}

TEST_F(RunTest, StartRenamesTheFilesAndWritesTheRows)
{
    // Different contents let the checks below prove that each file went to its own new name.
    AddRows({MakeFile(u"a.txt"_qs, "one"), MakeFile(u"b.txt"_qs, "two")});
    SetRules({kPrefixRule});
    Command(ID_START_RENAME);

    // Column 0 keeps the old path after a rename. StartAgainWithoutReloadFindsNoFiles depends on
    // this.
    EXPECT_EQ(Column(0), (QStringList{PathOf(u"a.txt"_qs), PathOf(u"b.txt"_qs)}));
    EXPECT_EQ(Column(1), (QStringList{u"new_a.txt"_qs, u"new_b.txt"_qs}));
    EXPECT_EQ(Column(2), (QStringList{u"Rename success"_qs, u"Rename success"_qs}));
    EXPECT_FALSE(Exists(u"a.txt"_qs));
    EXPECT_EQ(Content(u"new_a.txt"_qs), "one");
    EXPECT_EQ(Content(u"new_b.txt"_qs), "two");
    EXPECT_TRUE(Inside(frame).Run().Renamed());
    EXPECT_TRUE(UndoEnabled());
}

// Needs a file system that tells "a.txt" from "A.txt"; otherwise the second MakeFile would
// overwrite the first file.
TEST_F(RunTest, ARowWhoseTargetExistsFailsAndBothFilesStay)
{
    // "a.txt" upper-cased is "A.txt", which is there already; "A.txt" itself does not change.
    AddRows({MakeFile(u"a.txt"_qs, "lower"), MakeFile(u"A.txt"_qs, "upper"), MakeFile(u"c.txt"_qs, "c")});
    SetRules({u"FileName uppercase all"_qs});
    // The log may already hold entries, so its length is taken first and only the bytes added by
    // this run are searched below.
    const QByteArray logBefore = testutil::ReadFile(NPublic::GetErrorLogPath());
    Command(ID_START_RENAME);

    // Only the row that was renamed gets a new name. The failed row keeps column 1 empty and
    // reports in column 2, while the row whose name does not change stays blank in both. The
    // failure in row 0 does not stop row 2.
    EXPECT_EQ(Column(1), (QStringList{QString(), QString(), u"C.txt"_qs}));
    EXPECT_EQ(Column(2), (QStringList{u"Rename failed, [17]File exists"_qs, QString(), u"Rename success"_qs}));
    EXPECT_EQ(Content(u"a.txt"_qs), "lower");
    EXPECT_EQ(Content(u"A.txt"_qs), "upper");
    EXPECT_EQ(Content(u"C.txt"_qs), "c");

    const QString log = QString::fromUtf8(testutil::ReadFile(NPublic::GetErrorLogPath()).mid(logBefore.size()));
    EXPECT_TRUE(log.contains(
        u"(CMainFrame::RenamingThreadProc) Error catched on file \"%1\": 5, 17"_qs.arg(PathOf(u"a.txt"_qs))))
        << log.toStdString();
}

TEST_F(RunTest, StartAgainWithoutReloadFindsNoFiles)
{
    AddRows({MakeFile(u"a.txt"_qs), MakeFile(u"b.txt"_qs)});
    SetRules({kPrefixRule});
    Command(ID_START_RENAME);
    Command(ID_START_RENAME);
    // The source is still read from column 0, which names "a.txt" and "b.txt"; both have moved, so
    // each row fails with error 2.
    EXPECT_EQ(Column(2), (QStringList{u"Rename failed, [2]No such file or directory"_qs,
                                      u"Rename failed, [2]No such file or directory"_qs}));
    // The second run writes no new name: column 1 still shows where the files are.
    EXPECT_EQ(Column(1), (QStringList{u"new_a.txt"_qs, u"new_b.txt"_qs}));
    EXPECT_TRUE(Exists(u"new_a.txt"_qs));
    // This file would exist if the second run had taken its sources from column 1.
    EXPECT_FALSE(Exists(u"new_new_a.txt"_qs));
}

TEST_F(RunTest, CancelStopsAfterTheRowInProgress)
{
    QStringList paths;
    for (int i = 0; i < 10; ++i) paths.append(MakeFile(u"f%1.txt"_qs.arg(i)));
    AddRows(paths);
    SetRules({kPrefixRule});
    // Cancel while the thread waits for the bar to show row 3.
    QProgressBar& bar = Inside(frame).Progress().m_progressCtrl;
    // The slot runs while the worker waits for the bar, so the click lands at a known row. The
    // visibility test limits it to a dialog that is showing.
    QObject::connect(&bar, &QProgressBar::valueChanged, &bar, [this](int value) {
        if (value == 3 && Inside(frame).Progress().isVisible())
            Inside(frame).Progress().findChild<QPushButton*>(u"cancel%1"_qs.arg(IDCANCEL))->click();
    });
    Command(ID_START_RENAME);

    EXPECT_FALSE(Inside(frame).RenameRunning());
    EXPECT_FALSE(Inside(frame).Progress().isVisible());
    for (int i = 0; i < 10; ++i) {
        const QString name = u"f%1.txt"_qs.arg(i);
        SCOPED_TRACE(name.toStdString());
        // The bar shows the index of the row being worked on. A Cancel at value 3 still lets row 3
        // finish, so rows 0 to 3 are renamed and rows 4 to 9 keep their names and blank status.
        const bool renamed = i <= 3;
        EXPECT_EQ(List().GetItemText(i, 2), renamed ? u"Rename success"_qs : QString());
        EXPECT_EQ(Exists(name), !renamed);
        EXPECT_EQ(Exists(u"new_"_qs + name), renamed);
    }
    // The rows renamed before the Cancel can be undone.
    EXPECT_TRUE(UndoEnabled());
}

TEST_F(RunTest, APreviewThatChangesNothingKeepsEarlierTexts)
{
    AddRows({MakeFile(u"a.txt"_qs)});
    SetRules({kPrefixRule});
    Command(ID_PREVIEW_RENAME);
    // Lower-casing "a.txt" gives "a.txt" again, so the second preview has nothing to write and
    // does not clear what the first one wrote.
    SetRules({u"FileName lowercase all"_qs});
    Command(ID_PREVIEW_RENAME);
    EXPECT_EQ(Column(1), QStringList{u"new_a.txt"_qs});
    EXPECT_EQ(Column(2), QStringList{u"Preview OK"_qs});
}

TEST_F(RunTest, ADestinationFolderShowsTheWholeNewPath)
{
    QDir(m_folder).mkpath(u"out"_qs);
    QDir(m_folder).mkpath(u"Sub"_qs);
    // MakeFile creates "sub" beside the existing "Sub", which again needs a case-sensitive file
    // system.
    AddRows({MakeFile(u"sub/a.txt"_qs, "a")});
    // A folder that differs only in letter case is another folder.
    SetRules({u"DestinationDir %1"_qs.arg(PathOf(u"Sub/"_qs))});
    Command(ID_PREVIEW_RENAME);
    // The file name is unchanged, yet the row counts as changed because the folder differs, and
    // column 1 then shows the full path.
    EXPECT_EQ(Column(1), QStringList{PathOf(u"Sub/a.txt"_qs)});

    // SetRules replaces the earlier list. Both new rules apply to the one row: the folder becomes
    // "out/" and the name "new_a.txt".
    SetRules({u"DestinationDir %1"_qs.arg(PathOf(u"out/"_qs)), kPrefixRule});
    Command(ID_START_RENAME);
    EXPECT_EQ(Column(1), QStringList{PathOf(u"out/new_a.txt"_qs)});
    EXPECT_EQ(Column(2), QStringList{u"Rename success"_qs});
    EXPECT_EQ(Content(u"out/new_a.txt"_qs), "a");
    EXPECT_FALSE(Exists(u"sub/a.txt"_qs));
}

TEST_F(RunTest, ANameThatDiffersOnlyInLetterCaseIsRenamed)
{
    AddRows({MakeFile(u"photo.jpg"_qs, "p")});
    // A target that differs only in case must not be taken for an unchanged name, or the row would
    // be skipped with a blank status.
    SetRules({u"FileExtension uppercase all"_qs});
    Command(ID_START_RENAME);
    EXPECT_EQ(Column(1), QStringList{u"photo.JPG"_qs});
    EXPECT_EQ(Column(2), QStringList{u"Rename success"_qs});
    EXPECT_EQ(Content(u"photo.JPG"_qs), "p");
    EXPECT_FALSE(Exists(u"photo.jpg"_qs));
}

TEST_F(RunTest, APictureRowWritesANewPictureAndEndsTheUndoState)
{
    // Width and height differ, so the size check on the new picture would also notice swapped
    // sides.
    QImage image(8, 6, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(PathOf(u"pic.jpg"_qs), "JPEG"));
    AddRows({MakeFile(u"a.txt"_qs), PathOf(u"pic.jpg"_qs)});

    SetRules({u"PictureConvert PNG"_qs});
    Command(ID_PREVIEW_RENAME);
    // The preview only works out names: the text file gets a ".png" name too, and its failure
    // shows up only in the real run.
    EXPECT_EQ(Column(1), (QStringList{u"a.png"_qs, u"pic.png"_qs}));
    EXPECT_FALSE(Exists(u"pic.png"_qs));

    Command(ID_START_RENAME);
    EXPECT_EQ(List().GetItemText(1, 1), u"pic.png"_qs);
    EXPECT_EQ(List().GetItemText(1, 2), u"Rename success"_qs);
    // The file holds just "x", which is no picture. Only the start of the message is compared,
    // leaving the error number open.
    EXPECT_TRUE(List().GetItemText(0, 2).startsWith(u"Rename failed, ["_qs)) << List().GetItemText(0, 2).toStdString();
    EXPECT_TRUE(Exists(u"pic.jpg"_qs));
    EXPECT_EQ(QImage(PathOf(u"pic.png"_qs)).size(), QSize(8, 6));
    // The conversion succeeded but left "pic.jpg" in place, so no file was renamed and there is
    // nothing for Undo to reverse.
    EXPECT_FALSE(Inside(frame).Run().Renamed());
    EXPECT_FALSE(UndoEnabled());
}

TEST_F(RunTest, ARunNeedsFilesAndRules)
{
    // List and rules are both empty here, so this also fixes the order of the checks: files come
    // before rules.
    const testutil::ShownBox box = AnswerMessageBoxes([this] { Command(ID_START_RENAME); });
    EXPECT_EQ(box.text,
              u"There's no file in the file list ready for renaming yet, please add some files or folders "
              u"first in step 1."_qs);
    EXPECT_EQ(box.caption, QCoreApplication::applicationName());
    EXPECT_EQ(box.buttons, QMessageBox::Ok);
    AddRows({MakeFile(u"a.txt"_qs)});
    EXPECT_EQ(
        AnswerMessageBox([this] { Command(ID_PREVIEW_RENAME); }),
        u"Please select some renaming rules from the rule list or build one using the rule builder in step 2."_qs);
    EXPECT_FALSE(Inside(frame).Run().Renamed());
    // The refused command leaves the row's status blank.
    EXPECT_EQ(Column(2), QStringList{QString()});
    EXPECT_TRUE(Exists(u"a.txt"_qs));
}

TEST_F(RunTest, TheRulesAreReadAfreshForEveryRow)
{
    AddRows({MakeFile(u"a.txt"_qs), MakeFile(u"b.txt"_qs)});
    SetRules({kPrefixRule});
    // When the bar shows row 1, the rule list has changed.
    QProgressBar& bar = Inside(frame).Progress().m_progressCtrl;
    QObject::connect(&bar, &QProgressBar::valueChanged, &bar, [this](int value) {
        // Row 0 has been worked out by now and row 1 has not read its rules yet. The new list
        // replaces the prefix rule, so row 1 becomes "B.txt" and not "new_B.txt".
        if (value == 1) SetRules({u"FileName uppercase all"_qs});
    });
    Command(ID_PREVIEW_RENAME);
    EXPECT_EQ(Column(1), (QStringList{u"new_a.txt"_qs, u"B.txt"_qs}));
}

// ---------------------------------------------------------------------------------------------

TEST(RunPaths, DisplayNameIsTheBareNameOnlyInTheSameFolder)
{
    // The folders are compared with case, so "/P" and "/p" differ, and a sub-folder counts as
    // another folder. Two names without a folder share the empty one and give the bare name.
    struct Case {
        const char16_t* newPath;
        const char16_t* oldPath;
        const char16_t* display;
    } cases[] = {
        {u"/p/b.jpg", u"/p/a.jpg", u"b.jpg"},    {u"/q/a.jpg", u"/p/a.jpg", u"/q/a.jpg"},
        {u"/P/a.jpg", u"/p/a.jpg", u"/P/a.jpg"}, {u"/b.txt", u"/a.txt", u"b.txt"},
        {u"b.txt", u"a.txt", u"b.txt"},          {u"/p/sub/a.jpg", u"/p/a.jpg", u"/p/sub/a.jpg"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MakeDisplayName(QString::fromUtf16(c.newPath), QString::fromUtf16(c.oldPath)),
                  QString::fromUtf16(c.display))
            << QString::fromUtf16(c.newPath).toStdString();
}

// The root keeps its slash when the name is removed, so joining gives "/b.txt" again and not the
// relative "b.txt". PathAppend adds a slash only where one is needed, and an empty part on either
// side adds none.
TEST(RunPaths, FolderAndJoin)
{
    EXPECT_EQ(RemoveFileSpec(u"/a/b.txt"_qs), u"/a"_qs);
    EXPECT_EQ(RemoveFileSpec(u"/b.txt"_qs), u"/"_qs);
    EXPECT_EQ(RemoveFileSpec(u"b.txt"_qs), QString());
    EXPECT_EQ(PathAppend(u"/a"_qs, u"b.txt"_qs), u"/a/b.txt"_qs);
    EXPECT_EQ(PathAppend(u"/"_qs, u"b.txt"_qs), u"/b.txt"_qs);
    EXPECT_EQ(PathAppend(u"/a"_qs, QString()), u"/a"_qs);
    EXPECT_EQ(PathAppend(QString(), u"b.txt"_qs), u"b.txt"_qs);
}

}  // namespace
