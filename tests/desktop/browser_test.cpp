#include "panes/FileBrowser.h"
#include "panes/FileBrowserDrag.h"
#include "panes/FolderTree.h"
#include "panes/FolderTreeModel.h"
#include "PaneTestTools.h"
#include "TestUtil.h"
#include "shell/ShellColumns.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QItemSelectionModel>
#include <QMimeData>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

// Reads the folder again at once, as a change on disk does after a short delay.
struct FileBrowserTestAccess {
    static void Reload(CFileBrowser& browser) { browser.Reload(); }
};

namespace {

class BrowserTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        root = m_dir.path() + u'/';
        for (const char16_t* name : {u"b.txt", u"A.txt", u"c.jpg", u".hidden"})
            ASSERT_TRUE(testutil::WriteFile(root + QString::fromUtf16(name), "x"));
        ASSERT_TRUE(QDir().mkpath(root + u"zfolder/inner"_qs));
        ASSERT_TRUE(QDir().mkpath(root + u"Afolder"_qs));
    }

    static QStringList Names(const CFileBrowser& browser)
    {
        QStringList names;
        for (int i = 0; i < browser.GetItemCount(); ++i) names.append(browser.GetItemPath(i).section(u'/', -1));
        return names;
    }

    void Select(CFileBrowser& browser, int row, QItemSelectionModel::SelectionFlags flags)
    {
        browser.selectionModel()->setCurrentIndex(browser.model()->index(row, 0), flags | QItemSelectionModel::Rows);
    }

    QTemporaryDir m_dir;
    QString root;
};

TEST_F(BrowserTest, ListsFoldersFirstThenFilesByNameWithoutHiddenEntries)
{
    CFileBrowser browser;
    ASSERT_TRUE(panetest::OpenFolder(browser, m_dir.path()));
    EXPECT_EQ(browser.GetCurrentFolder(), root);
    EXPECT_EQ(Names(browser), (QStringList{u"Afolder"_qs, u"zfolder"_qs, u"A.txt"_qs, u"b.txt"_qs, u"c.jpg"_qs}));
    EXPECT_EQ(browser.GetItemPath(2), root + u"A.txt"_qs);
    EXPECT_EQ(browser.GetItemPath(99), QString());
}

// Opening a folder never waits for its listing: it shows empty at once, its entries follow from
// the worker, and a folder opened meanwhile replaces it.
TEST_F(BrowserTest, AFolderOpensAtOnceAndItsEntriesFollow)
{
    CFileBrowser browser;
    ASSERT_TRUE(panetest::OpenFolder(browser, root + u"zfolder"_qs));
    ASSERT_EQ(browser.GetItemCount(), 1);
    ASSERT_TRUE(browser.DisplayFolder(root));
    EXPECT_EQ(browser.GetCurrentFolder(), root);
    EXPECT_TRUE(browser.IsListing());
    EXPECT_EQ(browser.GetItemCount(), 0);  // nothing of the folder shown before
    ASSERT_TRUE(panetest::WaitListed(browser));
    EXPECT_EQ(Names(browser), (QStringList{u"Afolder"_qs, u"zfolder"_qs, u"A.txt"_qs, u"b.txt"_qs, u"c.jpg"_qs}));

    ASSERT_TRUE(browser.DisplayFolder(root + u"Afolder"_qs));
    ASSERT_TRUE(browser.DisplayFolder(root + u"zfolder"_qs));
    ASSERT_TRUE(panetest::WaitListed(browser));
    panetest::PumpUntil([] { return false; }, 200);  // time for a late listing to come back
    EXPECT_EQ(browser.GetCurrentFolder(), root + u"zfolder/"_qs);
    EXPECT_EQ(Names(browser), QStringList{u"inner"_qs});
}

TEST_F(BrowserTest, ColumnsAreThoseOfTheShellColumnProvider)
{
    CFileBrowser browser;
    ASSERT_TRUE(panetest::OpenFolder(browser, root));
    const QStringList titles = shell::ColumnTitles(root);
    ASSERT_EQ(browser.model()->columnCount(), titles.size());
    for (int column = 0; column < titles.size(); ++column)
        EXPECT_EQ(browser.model()->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString(), titles[column]);
    const QStringList values = shell::ColumnValues(root + u"A.txt"_qs);
    // The values are read off the user-interface thread and filled in when they arrive.
    const auto shown = [&] {
        for (int column = 0; column < values.size(); ++column)
            if (browser.model()->index(2, column).data().toString() != values[column]) return false;
        return true;
    };
    panetest::PumpUntil(shown);
    for (int column = 0; column < values.size(); ++column)
        EXPECT_EQ(browser.model()->index(2, column).data().toString(), values[column]) << column;
}

TEST_F(BrowserTest, MissingFolderLeavesTheListAsItWas)
{
    CFileBrowser browser;
    ASSERT_TRUE(panetest::OpenFolder(browser, root));
    EXPECT_FALSE(browser.DisplayFolder(root + u"missing"_qs));
    EXPECT_FALSE(browser.DisplayFolder(root + u"A.txt"_qs));
    EXPECT_EQ(browser.GetCurrentFolder(), root);
    EXPECT_EQ(browser.GetItemCount(), 5);
}

TEST_F(BrowserTest, SelectionIsReportedAndReadInListOrder)
{
    CFileBrowser browser;
    ASSERT_TRUE(panetest::OpenFolder(browser, root));
    QList<int> reported;
    QObject::connect(&browser, &CFileBrowser::ItemSelectedFocused, [&](int item) { reported.append(item); });
    Select(browser, 4, QItemSelectionModel::ClearAndSelect);
    Select(browser, 2, QItemSelectionModel::Select);
    Select(browser, 0, QItemSelectionModel::Select);
    EXPECT_EQ(reported, (QList<int>{4, 2, 0}));
    EXPECT_EQ(browser.GetSelectedItems(), (QList<int>{0, 2, 4}));
    EXPECT_EQ(browser.GetSelectedPaths(), (QStringList{root + u"Afolder"_qs, root + u"A.txt"_qs, root + u"c.jpg"_qs}));

    // Focus moving to a row without selecting it reports nothing.
    browser.selectionModel()->setCurrentIndex(browser.model()->index(1, 0), QItemSelectionModel::NoUpdate);
    EXPECT_EQ(reported.size(), 3);
}

TEST_F(BrowserTest, OpeningAFolderShowsItAndTellsTheTree)
{
    CFileBrowser browser;
    ASSERT_TRUE(panetest::OpenFolder(browser, root));
    QStringList opened;
    QObject::connect(&browser, &CFileBrowser::FolderOpened, [&](const QString& folder) { opened.append(folder); });
    emit browser.activated(browser.model()->index(3, 0));  // a file: nothing
    emit browser.activated(browser.model()->index(1, 0));
    EXPECT_EQ(browser.GetCurrentFolder(), root + u"zfolder/"_qs);
    ASSERT_TRUE(panetest::WaitListed(browser));
    EXPECT_EQ(Names(browser), QStringList{u"inner"_qs});
    EXPECT_EQ(opened, QStringList{root + u"zfolder"_qs});
    emit browser.activated(QModelIndex());
    EXPECT_EQ(opened.size(), 1);
}

TEST_F(BrowserTest, ChangesOnDiskAreShownWithTheSelectionKept)
{
    CFileBrowser browser;
    ASSERT_TRUE(panetest::OpenFolder(browser, root));
    Select(browser, 3, QItemSelectionModel::ClearAndSelect);  // b.txt
    ASSERT_TRUE(testutil::WriteFile(root + u"a0.txt"_qs, "x"));
    QElapsedTimer clock;
    clock.start();
    while (browser.GetItemCount() != 6 && clock.elapsed() < 60000)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    ASSERT_EQ(browser.GetItemCount(), 6);
    EXPECT_EQ(browser.GetSelectedPaths(), QStringList{root + u"b.txt"_qs});
}

// Waits for the browser to show `count` items after a change on disk.
bool WaitForCount(const CFileBrowser& browser, int count)
{
    return panetest::PumpUntil([&] { return browser.GetItemCount() == count; }, 60000);
}

TEST_F(BrowserTest, AReloadKeepsALargeSelectionAsOneRangePerRun)
{
    // 3,000 files besides the test's own.
    const QString big = root + u"big/"_qs;
    ASSERT_TRUE(QDir().mkpath(big));
    constexpr int kFiles = 3000;
    for (int i = 0; i < kFiles; ++i)
        ASSERT_TRUE(testutil::WriteFile(big + u"f%1.txt"_qs.arg(i, 4, 10, QChar(u'0')), ""));
    CFileBrowser browser;
    ASSERT_TRUE(panetest::OpenFolder(browser, big));
    ASSERT_EQ(browser.GetItemCount(), kFiles);

    // Every row selected (Ctrl+A): a new file among them leaves two runs.
    browser.selectAll();
    const QStringList all = browser.GetSelectedPaths();
    ASSERT_EQ(all.size(), kFiles);
    ASSERT_TRUE(testutil::WriteFile(big + u"f1500a.txt"_qs, ""));
    ASSERT_TRUE(WaitForCount(browser, kFiles + 1));
    EXPECT_EQ(browser.GetSelectedPaths(), all);
    EXPECT_EQ(browser.selectionModel()->selection().size(), 2);

    // Scattered runs of selected rows keep their rows, one range each.
    QItemSelection runs;
    const int lastColumn = browser.model()->columnCount() - 1;
    int expectedRuns = 0;
    for (int row = 0; row + 3 <= browser.GetItemCount(); row += 7, ++expectedRuns)
        runs.select(browser.model()->index(row, 0), browser.model()->index(row + 2, lastColumn));
    browser.selectionModel()->select(runs, QItemSelectionModel::ClearAndSelect);
    const QStringList scattered = browser.GetSelectedPaths();
    ASSERT_EQ(scattered.size(), 3 * expectedRuns);
    ASSERT_TRUE(QFile::remove(big + u"f1500a.txt"_qs));
    ASSERT_TRUE(testutil::WriteFile(big + u"zz.txt"_qs, ""));  // last, not selected
    ASSERT_TRUE(panetest::PumpUntil([&] { return browser.GetItemPath(kFiles) == big + u"zz.txt"_qs; }, 60000));
    ASSERT_EQ(browser.GetItemCount(), kFiles + 1);
    // The rows after the file removed moved up; the selection follows the names.
    EXPECT_EQ(browser.GetSelectedPaths(), scattered);
    int keptRuns = 0;
    const QList<int> rows = browser.GetSelectedItems();
    for (qsizetype i = 0; i < rows.size(); ++i) keptRuns += i == 0 || rows[i] != rows[i - 1] + 1;
    EXPECT_EQ(keptRuns, expectedRuns);
    EXPECT_EQ(browser.selectionModel()->selection().size(), expectedRuns);
}

// The folder is read on a worker; the window goes on meanwhile, and what it did wins.
TEST_F(BrowserTest, WhatTheUserDidWhileTheFolderWasReadIsKept)
{
    CFileBrowser browser;
    ASSERT_TRUE(panetest::OpenFolder(browser, root));
    Select(browser, 3, QItemSelectionModel::ClearAndSelect);  // b.txt
    ASSERT_TRUE(testutil::WriteFile(root + u"a0.txt"_qs, "x"));
    FileBrowserTestAccess::Reload(browser);
    Select(browser, 4, QItemSelectionModel::ClearAndSelect);  // c.jpg, chosen before the list is read
    ASSERT_TRUE(panetest::PumpUntil([&] { return browser.GetItemCount() == 6; }));
    EXPECT_EQ(browser.GetSelectedPaths(), QStringList{root + u"c.jpg"_qs});
    EXPECT_EQ(browser.currentIndex().row(), browser.GetSelectedItems().value(0, -1));

    // A folder opened while the one before is read shows, and stays.
    ASSERT_TRUE(testutil::WriteFile(root + u"a1.txt"_qs, "x"));
    FileBrowserTestAccess::Reload(browser);
    ASSERT_TRUE(panetest::OpenFolder(browser, root + u"zfolder"_qs));
    panetest::PumpUntil([] { return false; }, 500);  // time for a late reading to come back
    EXPECT_EQ(browser.GetCurrentFolder(), root + u"zfolder/"_qs);
    EXPECT_EQ(Names(browser), QStringList{u"inner"_qs});
}

TEST_F(BrowserTest, FolderTreeShowsFoldersOnlyAndDrivesTheBrowser)
{
    CFolderTree tree;
    CFileBrowser browser;
    tree.SetRelatedList(&browser);
    EXPECT_FALSE(tree.SelectPath(root + u"A.txt"_qs));
    ASSERT_TRUE(tree.SelectPath(root + u"zfolder"_qs));
    EXPECT_EQ(tree.GetSelectedPath(), root + u"zfolder"_qs);
    EXPECT_EQ(browser.GetCurrentFolder(), root + u"zfolder/"_qs);
    ASSERT_TRUE(panetest::WaitListed(browser));

    // Opening a folder in the browser selects it in the tree.
    emit browser.activated(browser.model()->index(0, 0));
    EXPECT_EQ(tree.GetSelectedPath(), root + u"zfolder/inner"_qs);

    // Files never appear in the tree.
    const QModelIndex parent = tree.currentIndex().parent().parent();
    ASSERT_TRUE(parent.isValid());
    QElapsedTimer clock;
    clock.start();
    while (tree.model()->rowCount(parent) < 2 && clock.elapsed() < 60000)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    QStringList children;
    for (int row = 0; row < tree.model()->rowCount(parent); ++row)
        children.append(tree.model()->index(row, 0, parent).data().toString());
    children.sort();
    EXPECT_EQ(children, (QStringList{u"Afolder"_qs, u"zfolder"_qs}));
}

// A folder's sub-folders are read on the worker when the tree asks for them; one without any
// loses its expander once read.
TEST_F(BrowserTest, TheTreeReadsSubFoldersOnTheWorker)
{
    CFolderTree tree;
    FolderTreeModel* model = tree.Model();
    const QModelIndex at = model->IndexOf(m_dir.path());
    ASSERT_TRUE(at.isValid());
    EXPECT_TRUE(model->hasChildren(at));
    ASSERT_TRUE(model->canFetchMore(at));
    model->fetchMore(at);
    EXPECT_FALSE(model->canFetchMore(at));  // asked once
    EXPECT_EQ(model->rowCount(at), 0);
    ASSERT_TRUE(panetest::PumpUntil([&] { return model->rowCount(at) == 2; }));
    EXPECT_EQ(model->index(0, 0, at).data().toString(), u"Afolder"_qs);
    EXPECT_EQ(model->index(1, 0, at).data().toString(), u"zfolder"_qs);

    const QModelIndex empty = model->index(0, 0, at);
    model->fetchMore(empty);
    ASSERT_TRUE(panetest::PumpUntil([&] { return !model->hasChildren(empty); }));
    EXPECT_FALSE(model->canFetchMore(empty));

    // A folder made afterwards is read on the worker as well.
    ASSERT_TRUE(QDir().mkpath(root + u"Bfolder"_qs));
    ASSERT_TRUE(panetest::PumpUntil([&] { return model->rowCount(at) == 3; }));
    EXPECT_EQ(model->index(1, 0, at).data().toString(), u"Bfolder"_qs);
}

// The program selects a folder before its parent is read: it shows at once, and once the parent's
// folders come from the worker they take their listing order with the selection kept on its folder.
TEST_F(BrowserTest, AFolderSelectedBeforeItsParentIsReadKeepsTheSelection)
{
    ASSERT_TRUE(QDir().mkpath(root + u"Mfolder"_qs));
    CFolderTree tree;
    CFileBrowser browser;
    tree.SetRelatedList(&browser);
    FolderTreeModel* model = tree.Model();
    ASSERT_TRUE(tree.SelectPath(root + u"zfolder"_qs));
    ASSERT_TRUE(tree.SelectPath(root + u"Afolder"_qs));
    const QModelIndex parent = tree.currentIndex().parent();
    EXPECT_EQ(model->rowCount(parent), 2);  // the two selected, before the folder is read
    EXPECT_EQ(tree.GetSelectedPath(), root + u"Afolder"_qs);

    ASSERT_TRUE(panetest::PumpUntil([&] { return model->rowCount(parent) == 3; }));
    QStringList names;
    for (int row = 0; row < model->rowCount(parent); ++row)
        names.append(model->index(row, 0, parent).data().toString());
    EXPECT_EQ(names, (QStringList{u"Afolder"_qs, u"Mfolder"_qs, u"zfolder"_qs}));
    EXPECT_EQ(tree.GetSelectedPath(), root + u"Afolder"_qs);
    EXPECT_EQ(tree.currentIndex().row(), 0);
    EXPECT_EQ(browser.GetCurrentFolder(), root + u"Afolder/"_qs);
}

TEST(BrowserDrag, PathsRoundTripInOrder)
{
    const QStringList paths{u"/b/x y"_qs, u"/a/ü"_qs};
    std::unique_ptr<QMimeData> data(FileBrowserDrag::MakeMimeData(paths));
    EXPECT_TRUE(FileBrowserDrag::HasPaths(data.get()));
    EXPECT_FALSE(data->hasUrls());  // other programs are not offered the drag
    EXPECT_EQ(FileBrowserDrag::Paths(data.get()), paths);
    QMimeData other;
    other.setText(u"/a"_qs);
    EXPECT_FALSE(FileBrowserDrag::HasPaths(&other));
    EXPECT_TRUE(FileBrowserDrag::Paths(&other).isEmpty());
}

}  // namespace
