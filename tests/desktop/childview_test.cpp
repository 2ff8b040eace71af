#include "frame/ChildView.h"
#include "panes/FileBrowserDrag.h"
#include "frame/Resource.h"
#include "TestUtil.h"

#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QHeaderView>
#include <QFile>
#include <QMimeData>
#include <QSettings>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

#include <memory>

namespace {

// Records what the view reports. The callbacks capture `this`, so the object must stay where it is
// and outlive the view that holds them.
class FakeHost {
public:
    ChildViewHost Calls()
    {
        // The order is fixed by the aggregate: the sub-folder option, posting a command,
        // previewing a path, updating the status. The option is read at each call, so a test may
        // change it after SetHost.
        return {[this] { return addSubFolders; }, [this](int nID) { posted.append(nID); },
                [this](const QString& path) { previewed.append(path); }, [this] { ++statusUpdates; }};
    }

    bool addSubFolders = false;
    QList<int> posted;
    QStringList previewed;
    int statusUpdates = 0;
};

class ChildViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // The trailing slash lets the tests append relative paths directly.
        root = m_dir.path() + u'/';
        // The view reads this setting when it is constructed and writes it when destroyed, so a
        // value left by an earlier test would otherwise decide how the next one starts.
        QSettings().setValue(u"Workspace/ShowRuleBuilder"_qs, 1);
        view = std::make_unique<CChildView>();
        view->SetHost(host.Calls());
        view->resize(800, 600);
    }

    // The content never matters here, only that the entry exists. A failing ASSERT in this helper
    // ends the helper, not the test that called it.
    void MakeFile(const QString& relative) { ASSERT_TRUE(testutil::WriteFile(root + relative, "x")); }
    void MakeFolder(const QString& relative) { ASSERT_TRUE(QDir().mkpath(root + relative)); }

    QStringList Rows() const
    {
        QStringList rows;
        for (int i = 0; i < view->m_fileList.GetItemCount(); ++i) rows.append(view->m_fileList.GetItemText(i, 0));
        return rows;
    }
    // For expansions, where the order in which a folder's entries are found is not part of what is
    // tested. Rows is used where the order counts.
    QStringList SortedRows() const
    {
        QStringList rows = Rows();
        rows.sort();
        return rows;
    }
    // Takes a copy, since it changes the paths in place. The result is sorted like SortedRows, so
    // compare it with Rows only where the list is in sorted order anyway.
    QStringList Abs(QStringList relative) const
    {
        for (QString& path : relative) path = root + path;
        relative.sort();
        return relative;
    }
    void FillRows(int count)
    {
        // No files are made: a path that does not exist is still added as a row, so r0, r1 and so
        // on need no disk access.
        for (int i = 0; i < count; ++i) view->AddPathToList(root + u"r"_qs + QString::number(i), false);
    }

    QTemporaryDir m_dir;
    QString root;
    FakeHost host;
    // Declared after `host` because members are destroyed in reverse order: the view goes first,
    // while its callbacks still point at a living host.
    std::unique_ptr<CChildView> view;
};

// Delivers a drag over `target` and drops it there, as the drag manager does.
bool DragAndDrop(QWidget* target, const QMimeData* data)
{
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    // A QDropEvent starts out ignored, so true means that a widget really took the drop.
    return drop.isAccepted();
}

// --- AddPathToList --------------------------------------------------------------------------

TEST_F(ChildViewTest, TheSamePathGivesOneRowAndCaseTwinsGiveTwo)
{
    MakeFile(u"Docs/report.txt"_qs);
    MakeFile(u"Docs/REPORT.TXT"_qs);
    view->AddPathToList(root + u"Docs/report.txt"_qs, false);
    view->AddPathToList(root + u"Docs/report.txt"_qs, false);
    view->AddPathToList(root + u"Docs/REPORT.TXT"_qs, false);
    // These two exist nowhere on disk. They show that names differing only in the case of
    // non-ASCII letters also stay apart.
    view->AddPathToList(root + u"Ärger/Éclair.txt"_qs, false);
    view->AddPathToList(root + u"äRGER/éCLAIR.TXT"_qs, false);
    EXPECT_EQ(Rows(), (QStringList{root + u"Docs/report.txt"_qs, root + u"Docs/REPORT.TXT"_qs,
                                   root + u"Ärger/Éclair.txt"_qs, root + u"äRGER/éCLAIR.TXT"_qs}));

    // Both twins come in through a wildcard too, and neither a second time.
    view->m_fileList.DeleteAllItems();
    view->AddPathToList(root + u"Docs/*.txt"_qs, false);
    // Patterns match without regard to case while duplicates are compared exactly. Either pattern
    // finds both files, so the second call meets two known paths and adds nothing.
    view->AddPathToList(root + u"Docs/*.TXT"_qs, false);
    EXPECT_EQ(SortedRows(), Abs({u"Docs/REPORT.TXT"_qs, u"Docs/report.txt"_qs}));
}

TEST_F(ChildViewTest, MissingPathWithoutWildcardIsStillAdded)
{
    view->AddPathToList(root + u"nothing/here.txt"_qs, true);
    // An empty path is not filtered out; it becomes a row with empty text.
    view->AddPathToList(QString(), false);
    EXPECT_EQ(Rows(), (QStringList{root + u"nothing/here.txt"_qs, QString()}));
}

TEST_F(ChildViewTest, FolderWithoutRecursionIsOneRow)
{
    MakeFile(u"Docs/a.txt"_qs);
    MakeFile(u"Docs/sub/b.txt"_qs);
    view->AddPathToList(root + u"Docs"_qs, false);
    EXPECT_EQ(Rows(), QStringList{root + u"Docs"_qs});
}

TEST_F(ChildViewTest, FolderWithRecursionAddsItselfAndEveryFileBelowButNoSubFolders)
{
    MakeFile(u"Docs/a.txt"_qs);
    MakeFile(u"Docs/.hidden"_qs);
    MakeFile(u"Docs/sub/b.txt"_qs);
    MakeFile(u"Docs/sub/deeper/c"_qs);
    MakeFolder(u"Docs/empty"_qs);
    view->AddPathToList(root + u"Docs"_qs, true);
    const QStringList rows = Rows();
    ASSERT_FALSE(rows.isEmpty());
    EXPECT_EQ(rows.first(), root + u"Docs"_qs);
    // The hidden file and the files two levels down are there, while "sub", "deeper" and "empty"
    // have no rows. Only the folder that was asked for is listed itself, and it comes first.
    EXPECT_EQ(SortedRows(),
              Abs({u"Docs"_qs, u"Docs/a.txt"_qs, u"Docs/.hidden"_qs, u"Docs/sub/b.txt"_qs, u"Docs/sub/deeper/c"_qs}));
}

TEST_F(ChildViewTest, FolderAlreadyListedIsStillExpanded)
{
    MakeFile(u"Docs/a.txt"_qs);
    view->AddPathToList(root + u"Docs"_qs, false);
    view->AddPathToList(root + u"Docs"_qs, true);  // no second row, but expanded
    EXPECT_EQ(Rows(), (QStringList{root + u"Docs"_qs, root + u"Docs/a.txt"_qs}));
}

TEST_F(ChildViewTest, FolderWithTrailingSlashGetsNoDoubledSlash)
{
    MakeFile(u"Docs/a.txt"_qs);
    // The folder's row keeps the slash as it was given, but the slash is not doubled when the file
    // paths are built from it.
    view->AddPathToList(root + u"Docs/"_qs, true);
    EXPECT_EQ(Rows(), (QStringList{root + u"Docs/"_qs, root + u"Docs/a.txt"_qs}));
}

struct PatternCase {
    // Becomes the last part of the test name, so it must be unique and consist of letters and
    // digits.
    const char* name;
    const char16_t* pattern;
    bool recurse;
    QStringList expected;  // relative to the fixture folder
};

class PatternTest : public ChildViewTest, public ::testing::WithParamInterface<PatternCase> {};

TEST_P(PatternTest, ExpandsTheMatchingEntries)
{
    // Docs/a.txt, Docs/B.TXT, Docs/c.doc, Docs/noext, Docs/sub.txt/ (folder with x.doc and
    // deep/y), Docs/other/ (folder with z.txt)
    MakeFile(u"Docs/a.txt"_qs);
    MakeFile(u"Docs/B.TXT"_qs);
    MakeFile(u"Docs/c.doc"_qs);
    MakeFile(u"Docs/noext"_qs);
    MakeFile(u"Docs/sub.txt/x.doc"_qs);
    MakeFile(u"Docs/sub.txt/deep/y"_qs);
    MakeFile(u"Docs/other/z.txt"_qs);
    const PatternCase& c = GetParam();
    // The folder part is put in front here; the pattern itself starts at "Docs".
    view->AddPathToList(root + QString::fromUtf16(c.pattern), c.recurse);
    EXPECT_EQ(SortedRows(), Abs(c.expected));
}

INSTANTIATE_TEST_SUITE_P(
    Wildcards, PatternTest,
    ::testing::Values(
        // A sub-folder matching the pattern is searched completely, whatever the option says.
        PatternCase{"TxtNoRecursion",
                    u"Docs/*.txt",
                    false,
                    {u"Docs/a.txt"_qs, u"Docs/B.TXT"_qs, u"Docs/sub.txt/x.doc"_qs, u"Docs/sub.txt/deep/y"_qs}},
        PatternCase{"TxtRecursion",
                    u"Docs/*.txt",
                    true,
                    {u"Docs/a.txt"_qs, u"Docs/B.TXT"_qs, u"Docs/sub.txt/x.doc"_qs, u"Docs/sub.txt/deep/y"_qs}},
        PatternCase{"UpperCasePattern",
                    u"Docs/*.TXT",
                    false,
                    {u"Docs/a.txt"_qs, u"Docs/B.TXT"_qs, u"Docs/sub.txt/x.doc"_qs, u"Docs/sub.txt/deep/y"_qs}},
        PatternCase{"QuestionMark", u"Docs/?.*", false, {u"Docs/a.txt"_qs, u"Docs/B.TXT"_qs, u"Docs/c.doc"_qs}},
        PatternCase{"DotStarTakesNamesWithoutDot", u"Docs/no*.*", false, {u"Docs/noext"_qs}},
        PatternCase{"Everything",
                    u"Docs/*.*",
                    false,
                    {u"Docs/a.txt"_qs, u"Docs/B.TXT"_qs, u"Docs/c.doc"_qs, u"Docs/noext"_qs, u"Docs/sub.txt/x.doc"_qs,
                     u"Docs/sub.txt/deep/y"_qs, u"Docs/other/z.txt"_qs}},
        PatternCase{"NoMatch", u"Docs/*.pdf", true, {}}, PatternCase{"MissingFolder", u"Nowhere/*.txt", true, {}},
        PatternCase{"WildcardInFolderPart", u"Do*/a.txt", true, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ChildViewTest, ExistingNameWithAStarIsTakenAsItStands)
{
    MakeFile(u"Docs/a*b.txt"_qs);
    MakeFile(u"Docs/axb.txt"_qs);
    MakeFile(u"Docs/sub*/c.txt"_qs);
    // The name exists, so it is not treated as a pattern, which would have brought in axb.txt as
    // well. The same holds for the folder "sub*", which is expanded as a folder.
    view->AddPathToList(root + u"Docs/a*b.txt"_qs, false);
    view->AddPathToList(root + u"Docs/sub*"_qs, true);
    EXPECT_EQ(Rows(), (QStringList{root + u"Docs/a*b.txt"_qs, root + u"Docs/sub*"_qs, root + u"Docs/sub*/c.txt"_qs}));
}

TEST_F(ChildViewTest, LinkBackToAnOuterFolderIsNotFollowedAgain)
{
    MakeFile(u"Loop/a.txt"_qs);
    MakeFile(u"Loop/sub/b.txt"_qs);
    // The link closes a circle: Loop/sub/back leads to Loop again. Following it would list the
    // same files under ever longer paths, so the walk has to stop there, and the link gets no row
    // either.
    ASSERT_TRUE(QFile::link(root + u"Loop"_qs, root + u"Loop/sub/back"_qs));
    view->AddPathToList(root + u"Loop"_qs, true);
    EXPECT_EQ(SortedRows(), Abs({u"Loop"_qs, u"Loop/a.txt"_qs, u"Loop/sub/b.txt"_qs}));
}

TEST_F(ChildViewTest, IndexFollowsReplacedAndDeletedRows)
{
    view->AddPathToList(root + u"old"_qs, false);
    view->m_fileList.SetItemText(0, 0, root + u"new"_qs);  // as Reload does
    // Replacing the text frees the old path and takes the new one in the duplicate index. "old"
    // can therefore be added again as row 1, while "new" in the next call is a duplicate.
    view->AddPathToList(root + u"old"_qs, false);
    view->AddPathToList(root + u"new"_qs, false);
    EXPECT_EQ(Rows(), (QStringList{root + u"new"_qs, root + u"old"_qs}));

    view->m_fileList.DeleteItem(0);
    view->AddPathToList(root + u"new"_qs, false);
    EXPECT_EQ(Rows(), (QStringList{root + u"old"_qs, root + u"new"_qs}));
}

TEST_F(ChildViewTest, RowsInsertedDirectlyStillCountAsDuplicates)
{
    // A job file inserts rows as they come, duplicates included.
    view->m_fileList.InsertItem(0, root + u"a"_qs);
    view->m_fileList.InsertItem(1, root + u"a"_qs);
    // One of two equal rows goes, the other remains. The index has to keep the path until its last
    // row is gone, or the add below would bring in a second "a".
    view->m_fileList.DeleteItem(0);
    view->AddPathToList(root + u"a"_qs, false);
    EXPECT_EQ(Rows(), QStringList{root + u"a"_qs});
}

// --- List commands ----------------------------------------------------------------------------

TEST_F(ChildViewTest, RemoveDeletesTheSelectedRowsAndRefreshesPerRow)
{
    FillRows(5);
    view->m_fileList.SetItemSelected(1, true);
    view->m_fileList.SetItemSelected(3, true);
    EXPECT_TRUE(view->OnCmdMsg(ID_REMOVE_FROM_RENAME, CmdCode::Command, nullptr));
    EXPECT_EQ(Rows(), Abs({u"r0"_qs, u"r2"_qs, u"r4"_qs}));
    EXPECT_EQ(Rows()[1], root + u"r2"_qs);
    // One refresh is posted for each removed row, so two selected rows give two.
    EXPECT_EQ(host.posted, (QList<int>{ID_REFRESH_STATUS, ID_REFRESH_STATUS}));
    EXPECT_EQ(view->m_fileList.GetSelectedCount(), 0);
}

TEST_F(ChildViewTest, RemoveOfAdjacentBlocksKeepsTheOrder)
{
    FillRows(8);
    // Two blocks with a gap between them. Deleting a row shifts those behind it, so stale row
    // numbers would remove the wrong ones; r3, r4 and r7 must be left.
    for (int row : {0, 1, 2, 5, 6}) view->m_fileList.SetItemSelected(row, true);
    view->OnRemoveFromRename();
    EXPECT_EQ(Rows(), (QStringList{root + u"r3"_qs, root + u"r4"_qs, root + u"r7"_qs}));
    EXPECT_EQ(host.posted.size(), 5);
}

TEST_F(ChildViewTest, RemoveOfManyScatteredRowsKeepsTheOthersInOrder)
{
    FillRows(301);
    // Selects the even rows 0 to 300, which are 151 of 301. The 150 odd ones stay, so row n must
    // then hold r(2n+1), up to r299 in row 149.
    for (int row = 0; row < 301; row += 2) view->m_fileList.SetItemSelected(row, true);
    view->OnRemoveFromRename();
    ASSERT_EQ(view->m_fileList.GetItemCount(), 150);
    for (int row = 0; row < 150; ++row)
        ASSERT_EQ(view->m_fileList.GetItemText(row, 0), root + u"r"_qs + QString::number(2 * row + 1));
    EXPECT_EQ(host.posted.size(), 151);
    EXPECT_EQ(view->m_fileList.GetSelectedCount(), 0);
    view->AddPathToList(root + u"r0"_qs, false);  // removed rows left the index
    // r1 is still listed and gives nothing. Only r0 comes back, so the count rises from 150 to
    // 151.
    view->AddPathToList(root + u"r1"_qs, false);
    EXPECT_EQ(view->m_fileList.GetItemCount(), 151);
}

TEST_F(ChildViewTest, ClearEmptiesTheListWithOneRefresh)
{
    FillRows(3);
    EXPECT_TRUE(view->OnCmdMsg(ID_CLEAR_LIST, CmdCode::Command, nullptr));
    EXPECT_EQ(view->m_fileList.GetItemCount(), 0);
    // Unlike removal, clearing posts a single refresh however many rows there were.
    EXPECT_EQ(host.posted, QList<int>{ID_REFRESH_STATUS});
    view->AddPathToList(root + u"r0"_qs, false);  // the index is empty again too
    EXPECT_EQ(view->m_fileList.GetItemCount(), 1);
}

TEST_F(ChildViewTest, MoveKeepsOnlyThePathAndSelectsTheMovedRow)
{
    FillRows(3);
    view->m_fileList.SetItemText(1, 1, u"new name"_qs);
    view->m_fileList.SetItemText(1, 2, u"Preview OK"_qs);
    // The move acts on the selection mark, not on the selected rows.
    view->m_fileList.SetSelectionMark(1);
    view->OnCmdMsg(ID_MOVE_UP, CmdCode::Command, nullptr);
    EXPECT_EQ(Rows(), (QStringList{root + u"r1"_qs, root + u"r0"_qs, root + u"r2"_qs}));
    // Only the path travels with the row. The new name and the result text are dropped, so they
    // have to be produced again after a move.
    EXPECT_EQ(view->m_fileList.GetItemText(0, 1), QString());
    EXPECT_EQ(view->m_fileList.GetItemText(0, 2), QString());
    EXPECT_EQ(view->m_fileList.GetSelectionMark(), 0);
    EXPECT_TRUE(view->m_fileList.IsItemSelected(0));
    EXPECT_TRUE(host.posted.isEmpty());

    view->OnCmdMsg(ID_MOVE_UP, CmdCode::Command, nullptr);  // first row: nothing
    EXPECT_EQ(Rows()[0], root + u"r1"_qs);

    view->m_fileList.SetSelectionMark(2);
    view->OnCmdMsg(ID_MOVE_DOWN, CmdCode::Command, nullptr);  // last row: nothing
    EXPECT_EQ(Rows()[2], root + u"r2"_qs);

    view->m_fileList.SetSelectionMark(0);
    view->OnCmdMsg(ID_MOVE_DOWN, CmdCode::Command, nullptr);
    EXPECT_EQ(Rows()[1], root + u"r1"_qs);
    // The mark follows the moved row, so repeating the command keeps moving the same file.
    EXPECT_EQ(view->m_fileList.GetSelectionMark(), 1);
}

TEST_F(ChildViewTest, MoveWithoutSelectionMarkDoesNothing)
{
    FillRows(2);
    view->OnMoveDown();
    view->OnMoveUp();
    EXPECT_EQ(Rows()[0], root + u"r0"_qs);
}

TEST_F(ChildViewTest, OtherSelectedRowsKeepTheirSelectionWhenMoving)
{
    FillRows(4);
    view->m_fileList.SetItemSelected(0, true);
    view->m_fileList.SetSelectionMark(2);
    view->OnMoveUp();
    // Row 0 was selected beforehand and stays so; row 1 is selected because r2 has moved there.
    EXPECT_EQ(view->m_fileList.GetSelectedItems(), (QList<int>{0, 1}));
    EXPECT_EQ(view->m_fileList.GetItemText(1, 0), root + u"r2"_qs);
}

TEST_F(ChildViewTest, SelectAllAndInvertKeepTheSelectionMark)
{
    FillRows(5);
    // Setting the mark does not select the row: the first inversion turns {1} into {0, 2, 3, 4},
    // which includes row 3.
    view->m_fileList.SetSelectionMark(3);
    view->m_fileList.SetItemSelected(1, true);
    view->OnCmdMsg(ID_INVERT_SELECT, CmdCode::Command, nullptr);
    EXPECT_EQ(view->m_fileList.GetSelectedItems(), (QList<int>{0, 2, 3, 4}));
    view->OnCmdMsg(ID_INVERT_SELECT, CmdCode::Command, nullptr);
    EXPECT_EQ(view->m_fileList.GetSelectedItems(), (QList<int>{1}));
    view->OnCmdMsg(ID_SELECT_ALL, CmdCode::Command, nullptr);
    EXPECT_EQ(view->m_fileList.GetSelectedCount(), 5);
    view->OnCmdMsg(ID_INVERT_SELECT, CmdCode::Command, nullptr);
    EXPECT_EQ(view->m_fileList.GetSelectedCount(), 0);
    EXPECT_EQ(view->m_fileList.GetSelectionMark(), 3);

    view->OnMoveUp();  // acts on the row last clicked
    EXPECT_EQ(view->m_fileList.GetItemText(2, 0), root + u"r3"_qs);
}

TEST_F(ChildViewTest, CommandsOnAnEmptyListDoNothing)
{
    // The view reports these commands as handled even with nothing to act on, so they go no
    // further. A command that is not its own returns false.
    for (unsigned id : {ID_REMOVE_FROM_RENAME, ID_MOVE_UP, ID_MOVE_DOWN, ID_SELECT_ALL, ID_INVERT_SELECT})
        EXPECT_TRUE(view->OnCmdMsg(id, CmdCode::Command, nullptr));
    EXPECT_EQ(view->m_fileList.GetItemCount(), 0);
    EXPECT_TRUE(host.posted.isEmpty());
    EXPECT_FALSE(view->OnCmdMsg(ID_ADD_TO_RENAME, CmdCode::Command, nullptr));  // the frame's
}

TEST_F(ChildViewTest, ARowBecomingSelectedAndFocusedIsPreviewed)
{
    FillRows(3);
    auto* selection = view->m_fileList.selectionModel();
    // Moves the focus and selects the row in one step; a preview needs both.
    selection->setCurrentIndex(view->m_fileList.model()->index(1, 0),
                               QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    EXPECT_EQ(host.previewed, QStringList{root + u"r1"_qs});
    // Selecting other rows without moving the focus previews nothing new.
    view->m_fileList.SetItemSelected(2, true);
    EXPECT_EQ(host.previewed.size(), 1);
    // Removing an earlier row shifts the focused row but does not preview it again.
    view->m_fileList.DeleteItem(0);
    EXPECT_EQ(host.previewed.size(), 1);
}

// --- Drops ------------------------------------------------------------------------------------

TEST_F(ChildViewTest, DroppedFilesAreAddedWithTheOptionAndRefreshEach)
{
    MakeFile(u"Drop/a.txt"_qs);
    MakeFile(u"Drop/sub/b.txt"_qs);
    MakeFile(u"c.txt"_qs);
    host.addSubFolders = true;
    QMimeData data;
    // The web address is not a local file and is skipped without a row or a refresh. The other two
    // give four rows: c.txt, Drop and the two files below it.
    data.setUrls({QUrl::fromLocalFile(root + u"c.txt"_qs), QUrl(u"https://example.org/x"_qs),
                  QUrl::fromLocalFile(root + u"Drop"_qs)});
    EXPECT_TRUE(DragAndDrop(view.get(), &data));
    const QStringList rows = Rows();
    ASSERT_EQ(rows.size(), 4);
    EXPECT_EQ(rows[0], root + u"c.txt"_qs);
    EXPECT_EQ(rows[1], root + u"Drop"_qs);
    // Refreshes are counted per dropped path, not per row: two for four rows.
    EXPECT_EQ(host.posted, (QList<int>{ID_REFRESH_STATUS, ID_REFRESH_STATUS}));
}

TEST_F(ChildViewTest, DropOntoTheListItselfIsTaken)
{
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(root + u"x"_qs)});
    // The viewport is the child widget that gets mouse and drag events over the rows, so a drop
    // there has to be handled apart from one on the view itself.
    EXPECT_TRUE(DragAndDrop(view->m_fileList.viewport(), &data));
    EXPECT_EQ(Rows(), QStringList{root + u"x"_qs});
}

TEST_F(ChildViewTest, PanePathsAreTakenOnlyByTheList)
{
    MakeFile(u"P/sub/a"_qs);
    host.addSubFolders = true;
    std::unique_ptr<QMimeData> data(FileBrowserDrag::MakeMimeData({root + u"b"_qs, root + u"P"_qs, root + u"a"_qs}));

    // Neither the view around the list nor the column header takes pane data, and a refused drop
    // must leave no trace: no row and no status update.
    EXPECT_FALSE(DragAndDrop(view.get(), data.get()));
    EXPECT_FALSE(DragAndDrop(view->m_fileList.horizontalHeader(), data.get()));
    EXPECT_EQ(view->m_fileList.GetItemCount(), 0);
    EXPECT_EQ(host.statusUpdates, 0);

    EXPECT_TRUE(DragAndDrop(view->m_fileList.viewport(), data.get()));
    // Each path is expanded where it stands, so the file below P comes before "a". The whole drop
    // ends in one status update and posts no refresh.
    EXPECT_EQ(Rows(), (QStringList{root + u"b"_qs, root + u"P"_qs, root + u"P/sub/a"_qs, root + u"a"_qs}));
    EXPECT_EQ(host.statusUpdates, 1);
    EXPECT_TRUE(host.posted.isEmpty());
}

// --- Layout and the setting -------------------------------------------------------------------

TEST_F(ChildViewTest, RuleBuilderShowsOnlyInTheSecondStepWithTheSetting)
{
    // The view has to be shown first, because isVisible is false for a child as long as its parent
    // is hidden.
    view->show();
    const QRect client = view->contentsRect();
    struct Case {
        int step;
        int setting;
        bool builderShown;
    };
    // The builder appears only for step 1 together with setting 1. Step 0, step -1 and setting 0
    // each have to hide it and leave the whole area to the list.
    for (const Case& c : {Case{1, 1, true}, Case{0, 1, false}, Case{-1, 1, false}, Case{1, 0, false}}) {
        view->m_nRibbonStep = c.step;
        view->m_nShowRuleBuilder = c.setting;
        view->LayoutChildren(c.setting == 1);
        SCOPED_TRACE(c.step * 10 + c.setting);
        EXPECT_EQ(view->m_ruleBuilder.isVisible(), c.builderShown);
        EXPECT_TRUE(view->m_fileList.isVisible());
        if (c.builderShown) {
            const QRect builder = view->m_ruleBuilder.geometry();
            EXPECT_EQ(builder.topLeft(), client.topLeft());
            EXPECT_EQ(builder.width(), client.width());
            EXPECT_GT(builder.height(), 0);
            // QRect::bottom is the last row inside the rectangle, hence the + 1. In an area of
            // rows 0 to 599 with a builder on rows 0 to 199, the list starts at 200 and is 599 -
            // 199 = 400 high.
            EXPECT_EQ(view->m_fileList.geometry(),
                      QRect(client.left(), builder.bottom() + 1, client.width(), client.bottom() - builder.bottom()));
        } else {
            EXPECT_EQ(view->m_fileList.geometry(), client);
        }
    }
}

TEST_F(ChildViewTest, BuilderKeepsItsHeightWhenTheViewIsResized)
{
    view->show();
    view->m_nRibbonStep = 1;
    view->m_nShowRuleBuilder = 1;
    view->LayoutChildren(true);
    const int height = view->m_ruleBuilder.height();
    view->resize(1000, 700);
    // Lets the pending resize and layout events run before the sizes are read. The list has to
    // absorb the change in height, as the builder only gets wider.
    QApplication::processEvents();
    EXPECT_EQ(view->m_ruleBuilder.height(), height);
    EXPECT_EQ(view->m_ruleBuilder.width(), view->contentsRect().width());
    EXPECT_EQ(view->m_fileList.geometry().bottom(), view->contentsRect().bottom());
}

TEST_F(ChildViewTest, ToggleFlipsTheSettingWhichIsSavedAndReadBack)
{
    view->show();
    view->m_nRibbonStep = 0;
    CCmdUI ui(ID_VIEW_FILE_LIST);
    ASSERT_TRUE(view->OnCmdMsg(ID_VIEW_FILE_LIST, CmdCode::UpdateUI, &ui));
    // The check mark shows the setting, which SetUp stored as 1, and not whether the builder is
    // visible: it is hidden in step 0.
    EXPECT_EQ(ui.m_nCheck, 1);

    view->OnCmdMsg(ID_VIEW_FILE_LIST, CmdCode::Command,
                   nullptr);  // in step 1 the builder stays hidden, the setting changes
    EXPECT_EQ(view->m_nShowRuleBuilder, 0);
    EXPECT_FALSE(view->m_ruleBuilder.isVisible());
    CCmdUI cleared(ID_VIEW_FILE_LIST);
    ASSERT_TRUE(view->OnCmdMsg(ID_VIEW_FILE_LIST, CmdCode::UpdateUI, &cleared));
    EXPECT_EQ(cleared.m_nCheck, 0);

    view.reset();  // destruction writes the setting
    view = std::make_unique<CChildView>();
    EXPECT_EQ(view->m_nShowRuleBuilder, 0);
    // Switches the setting from 0 back to 1, so both values are seen to survive a view. These
    // later views have no host set; the toggle is called on one directly.
    view->OnViewRuleBuilder();
    view.reset();
    view = std::make_unique<CChildView>();
    EXPECT_EQ(view->m_nShowRuleBuilder, 1);
}

TEST_F(ChildViewTest, ColumnsHaveTheirHeadingsAndWidths)
{
    const auto* model = view->m_fileList.model();
    // Stops here if the count is off, because the loop indexes both arrays by column.
    ASSERT_EQ(model->columnCount(), 3);
    const char16_t* headings[] = {u"Files To Rename", u"New Files After Renaming", u"Renaming Result"};
    const int widths[] = {280, 280, 200};
    for (int column = 0; column < 3; ++column) {
        EXPECT_EQ(model->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString(),
                  QString::fromUtf16(headings[column]));
        EXPECT_EQ(view->m_fileList.columnWidth(column), widths[column]);
    }
}

}  // namespace
