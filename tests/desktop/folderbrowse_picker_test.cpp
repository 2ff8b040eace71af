// The folder picker driven as a user drives it: choosing, typing a new folder, cancelling.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeView>

#include <functional>

#include "panes/FolderBrowse.h"
#include "PaneTestTools.h"
#include "TestUtil.h"

namespace {

// Runs `action` on the folder browser once it is shown modally.
[[nodiscard]] std::unique_ptr<QTimer> WhenBrowserShown(std::function<void(QDialog*)> action)
{
    // The static_cast is unchecked, so the object name is what vouches for the type: a widget
    // named "folderBrowser" has to be a QDialog.
    return panetest::WhenModalShown([](QWidget* w) { return w->objectName() == u"folderBrowser"_qs; },
                                    [action](QWidget* w) { action(static_cast<QDialog*>(w)); });
}

// The three lookups go by object name or type and hand back null when nothing matches; callers use
// the result directly, so renaming a child in the dialog breaks every test here.
QLineEdit* Edit(QDialog* d) { return d->findChild<QLineEdit*>(QStringLiteral("folderEdit")); }
QLabel* Status(QDialog* d) { return d->findChild<QLabel*>(QStringLiteral("status")); }
QPushButton* Button(QDialog* d, QDialogButtonBox::StandardButton which)
{
    return d->findChild<QDialogButtonBox*>()->button(which);
}

class FolderBrowseTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString root() const { return dir.path(); }
};

// The texts are copied to locals inside the action, because the dialog can only be inspected while
// Browse is still running. They are compared after it returns.
TEST_F(FolderBrowseTest, OpensAtTheStartingFolderAndMirrorsTheSelection)
{
    QDir(root()).mkpath(u"a/b"_qs);
    const QString start = root() + u"/a"_qs;
    const QString inner = start + u"/b"_qs;
    QString seenTitle, seenStatus, seenEdit, afterStatus, afterEdit;
    // The watcher has to exist before Browse, which blocks until the dialog closes. It is held in
    // a local because destroying the unique_ptr would destroy the timer with it.
    auto watch = WhenBrowserShown([&](QDialog* d) {
        seenTitle = d->findChild<QLabel*>(QStringLiteral("title"))->text();
        seenStatus = Status(d)->text();
        seenEdit = Edit(d)->text();
        auto* tree = d->findChild<QTreeView*>(QStringLiteral("folderTree"));
        auto* model = qobject_cast<QFileSystemModel*>(tree->model());
        // Moving the current index from "a" to "a/b" must update both the label and the edit at
        // once, since they are read back on the next lines without any event processing.
        tree->setCurrentIndex(model->index(inner));
        afterStatus = Status(d)->text();
        afterEdit = Edit(d)->text();
        Button(d, QDialogButtonBox::Ok)->click();
    });
    QString path = start;
    EXPECT_TRUE(NFolderBrowse::Browse(QString(), nullptr, path));
    EXPECT_EQ(seenTitle, u"Please select folder:"_qs);
    EXPECT_EQ(seenStatus, start);
    EXPECT_EQ(seenEdit, start);
    EXPECT_EQ(afterStatus, inner);
    EXPECT_EQ(afterEdit, inner);
    EXPECT_EQ(path, inner);
    EXPECT_FALSE(NFolderBrowse::s_created);
}

// None of x, x/y and x/y/z exists beforehand, so OK has to create three levels. The typed text
// wins over the folder the dialog opened at.
TEST_F(FolderBrowseTest, TypedNestedFoldersAreCreatedAndReturnedAsTyped)
{
    const QString typed = root() + u"/x/y/z"_qs;
    auto watch = WhenBrowserShown([&](QDialog* d) {
        Edit(d)->setText(typed);
        Button(d, QDialogButtonBox::Ok)->click();
    });
    QString path = root();
    ASSERT_TRUE(NFolderBrowse::Browse(u"Destination"_qs, nullptr, path));
    EXPECT_EQ(path, typed);
    EXPECT_TRUE(QFileInfo(typed).isDir());
    EXPECT_TRUE(NFolderBrowse::s_created);
}

TEST_F(FolderBrowseTest, TypedExistingFolderIsChosenWithoutCreating)
{
    QDir(root()).mkpath(u"here"_qs);
    auto watch = WhenBrowserShown([&](QDialog* d) {
        // The trailing slash is deliberate: "here/" is typed and "here" must come back, with no
        // creation reported.
        Edit(d)->setText(root() + u"/here/"_qs);
        Button(d, QDialogButtonBox::Ok)->click();
    });
    QString path;
    ASSERT_TRUE(NFolderBrowse::Browse(QString(), nullptr, path));
    EXPECT_EQ(path, root() + u"/here"_qs);
    EXPECT_FALSE(NFolderBrowse::s_created);
}

// The start folder is the selected one, so "new/inner" resolves to root/new/inner and both levels
// are created there.
TEST_F(FolderBrowseTest, RelativeNameIsCreatedInsideTheSelectedFolder)
{
    auto watch = WhenBrowserShown([&](QDialog* d) {
        Edit(d)->setText(u"new/inner"_qs);
        Button(d, QDialogButtonBox::Ok)->click();
    });
    QString path = root();
    ASSERT_TRUE(NFolderBrowse::Browse(QString(), nullptr, path));
    EXPECT_EQ(path, root() + u"/new/inner"_qs);
    EXPECT_TRUE(QFileInfo(path).isDir());
}

TEST_F(FolderBrowseTest, FolderThatCannotBeCreatedKeepsTheBrowserOpen)
{
    // A file stands where a folder level would have to be.
    testutil::WriteFile(root() + u"/file"_qs, "x");
    bool stillOpen = false;
    auto watch = WhenBrowserShown([&](QDialog* d) {
        Edit(d)->setText(root() + u"/file/sub"_qs);
        Button(d, QDialogButtonBox::Ok)->click();
        // Visibility is read between the two clicks. Cancel is then needed to end the modal loop,
        // otherwise Browse would not return.
        stillOpen = d->isVisible();
        Button(d, QDialogButtonBox::Cancel)->click();
    });
    // A recognisable value shows that the in/out argument is left untouched when Browse returns
    // false.
    QString path = u"/unchanged"_qs;
    EXPECT_FALSE(NFolderBrowse::Browse(QString(), nullptr, path));
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(path, u"/unchanged"_qs);
}

TEST_F(FolderBrowseTest, CancelAfterAnEarlierCreationLeavesThePathUnchanged)
{
    auto watch = WhenBrowserShown([&](QDialog* d) {
        Edit(d)->setText(root() + u"/made"_qs);
        Button(d, QDialogButtonBox::Ok)->click();
    });
    QString first = root();
    ASSERT_TRUE(NFolderBrowse::Browse(QString(), nullptr, first));

    // Armed only after the first Browse has returned, because it matches the same object name and
    // could otherwise cancel the first dialog. The second run must also reset s_created, which the
    // first left set.
    auto cancel = WhenBrowserShown([](QDialog* d) { Button(d, QDialogButtonBox::Cancel)->click(); });
    QString second = u"/kept"_qs;
    EXPECT_FALSE(NFolderBrowse::Browse(QString(), nullptr, second));
    EXPECT_EQ(second, u"/kept"_qs);
    EXPECT_FALSE(NFolderBrowse::s_created);
}

TEST_F(FolderBrowseTest, EmptyStartingFolderSelectsNothing)
{
    // The "?" tells an action that never ran apart from an edit that was really empty.
    QString edit = u"?"_qs;
    auto watch = WhenBrowserShown([&](QDialog* d) {
        edit = Edit(d)->text();
        // OK with neither a selection nor a typed text does nothing.
        Button(d, QDialogButtonBox::Ok)->click();
        // Cancel is clicked only if OK left the dialog open. Had OK accepted, Browse would return
        // true and the expectation below would fail.
        if (d->isVisible()) Button(d, QDialogButtonBox::Cancel)->click();
    });
    QString path;
    EXPECT_FALSE(NFolderBrowse::Browse(QString(), nullptr, path));
    EXPECT_EQ(edit, QString());
    EXPECT_TRUE(path.isEmpty());
}

}  // namespace
