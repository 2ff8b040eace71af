// Names as the lists and panes show them, and the folder tree over names that are not UTF-8: a
// byte that is not UTF-8 and a control character show escaped ("\xNN"), so that two names
// differing in such a byte look different and every name stays on one line, while what is listed,
// opened and renamed stays the exact bytes.
#include "byte_names_fixture.h"

#include <QTimer>

#include <fcntl.h>
#include <unistd.h>

#include "engine/NPublicText.h"
#include "engine/NPublicFiles.h"

#include "panes/FileBrowser.h"
#include "panes/FileBrowserFs.h"
#include "panes/FileInfo.h"
#include "panes/FolderTree.h"
#include "panes/FolderTreeModel.h"
#include "PaneTestTools.h"

namespace {

TEST(ShownName, WritesControlsAndBytesThatAreNotUtf8AsHex)
{
    struct Case {
        const char* what;
        QString name;
        QString shown;
    } cases[] = {
        {"plain", u"a b.txt"_qs, u"a b.txt"_qs},
        {"letters beyond ASCII", u"caf\u00E9 \u4E2D.txt"_qs, u"caf\u00E9 \u4E2D.txt"_qs},
        {"a character beyond U+FFFF", u"\U0001F600.txt"_qs, u"\U0001F600.txt"_qs},
        {"SOH", u"\x01"_qs + u"a"_qs, u"\\x01a"_qs},
        {"line break and tab", u"two\nlines\t.txt"_qs, u"two\\x0Alines\\x09.txt"_qs},
        {"CR, DEL, a C1 control", u"a\rb\x7F"_qs + u"c\u0085"_qs, u"a\\x0Db\\x7Fc\\x85"_qs},
        {"NUL", u"a"_qs + QChar(0) + u"b"_qs, u"a\\x00b"_qs},
        // Bytes that are not UTF-8 travel as U+DC80..U+DCFF; each shows as its byte.
        {"byte FF", NPublic::PathFromBytes("report\xFF.TXT"), u"report\\xFF.TXT"_qs},
        {"byte 80", NPublic::PathFromBytes("a\x80"), u"a\\x80"_qs},
        {"Latin-1 e acute", NPublic::PathFromBytes("caf\xE9"), u"caf\\xE9"_qs},
        // A lone surrogate no name produces reads as the bytes it would write: U+FFFD.
        {"lone high surrogate", u"a"_qs + QChar(0xD800) + u"b"_qs, u"a\uFFFDb"_qs},
        {"lone surrogate below U+DC80", u"a"_qs + QChar(0xDC41), u"a\uFFFD"_qs},
        // A real backslash that would read as an escape is written as one; others stay.
        {"backslash before xFF", u"report\\xFF.TXT"_qs, u"report\\x5CxFF.TXT"_qs},
        {"backslash before u", u"a\\u202E"_qs, u"a\\x5Cu202E"_qs},
        {"other backslashes", u"C:\\dir\\"_qs, u"C:\\dir\\"_qs},
        // Characters that reorder or hide text show as their code.
        {"right-to-left override", u"rlo \u202Etxt.exe"_qs, u"rlo \\u202Etxt.exe"_qs},
        {"zero-width space", u"a\u200Bb"_qs, u"a\\u200Bb"_qs},
        {"marks, isolates, byte-order mark", u"\u200F\u2067\uFEFF\u061C"_qs, u"\\u200F\\u2067\\uFEFF\\u061C"_qs},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(FileBrowserFs::ShownName(c.name), c.shown);
    }
    // Two names that differ only in a byte that is not UTF-8 show differently.
    EXPECT_NE(FileBrowserFs::ShownName(NPublic::PathFromBytes("r\xFF")),
              FileBrowserFs::ShownName(NPublic::PathFromBytes("r\xFE")));
    // Nor do a byte and the text that spells its escape.
    EXPECT_NE(FileBrowserFs::ShownName(NPublic::PathFromBytes("r\xFF")), FileBrowserFs::ShownName(u"r\\xFF"_qs));
}

class ShownNamesTest : public ByteNameFixture {
protected:
    static QStringList Shown(const QAbstractItemModel* model, int column, const QModelIndex& parent = {})
    {
        QStringList texts;
        for (int row = 0; row < model->rowCount(parent); ++row)
            texts.append(model->index(row, column, parent).data().toString());
        return texts;
    }
    // The rows below `parent` in the tree, as exact bytes relative to the test folder.
    QList<QByteArray> TreeBytes(const QModelIndex& parent)
    {
        FolderTreeModel* model = Inside(frame).FolderTree()->Model();
        QList<QByteArray> names;
        for (int row = 0; row < model->rowCount(parent); ++row) {
            QByteArray bytes = NPublic::PathToBytes(model->FilePath(model->index(row, 0, parent)));
            if (bytes.startsWith(FolderBytes())) bytes.remove(0, FolderBytes().size());
            names.append(bytes);
        }
        return names;
    }
};

TEST_F(ShownNamesTest, ByteTwinsAndLineBreaksShowApartWhileTheExactNamesAreRenamed)
{
    const QByteArray names[] = {"report\xFF.TXT", "report\xFE.TXT", "two\nlines.txt"};
    const QString shown[] = {u"report\\xFF.TXT"_qs, u"report\\xFE.TXT"_qs, u"two\\x0Alines.txt"_qs};
    for (const QByteArray& name : names) Inside(frame).View()->AddPathToList(MakeRaw(name, name), false);

    // The list: column 0 shown escaped, the row's text exact.
    const QString shownFolder = FileBrowserFs::ShownName(m_folder);
    EXPECT_EQ(Shown(List().model(), 0),
              (QStringList{shownFolder + shown[0], shownFolder + shown[1], shownFolder + shown[2]}));
    EXPECT_EQ(RowBytes(), (QList<QByteArray>{names[0], names[1], names[2]}));

    // The file browser.
    CFileBrowser& browser = *Inside(frame).FileBrowser();
    ASSERT_TRUE(panetest::OpenFolder(browser, m_folder));
    EXPECT_EQ(Shown(browser.model(), 0), (QStringList{shown[1], shown[0], shown[2]}));  // listing order
    EXPECT_EQ(NPublic::PathToBytes(browser.GetItemPath(1)), FolderBytes() + names[0]);

    // The information pane's name line.
    for (int i = 0; i < 3; ++i) {
        const QString text = BuildFileInfoText(Inside(frame).Engine(), Wide(names[i]));
        EXPECT_TRUE(text.contains(u"\r\nName: "_qs + shown[i] + u"\r\n"_qs)) << text.toStdString();
    }

    // The new names show escaped as well; one holding a line break previews as the failure it
    // will be. The exact files are renamed.
    SetRules({u"FileName prefix \"new_\""_qs});
    const QString invalid = u"Rename failed, [22]Invalid argument"_qs;
    Command(ID_PREVIEW_RENAME);
    EXPECT_EQ(Shown(List().model(), 1),
              (QStringList{u"new_"_qs + shown[0], u"new_"_qs + shown[1], u"new_"_qs + shown[2]}));
    EXPECT_EQ(Column(2), (QStringList{u"Preview OK"_qs, u"Preview OK"_qs, invalid}));
    Command(ID_START_RENAME);
    EXPECT_EQ(Column(2), (QStringList{u"Rename success"_qs, u"Rename success"_qs, invalid}));
    EXPECT_EQ(RawContent("new_" + names[0]), names[0]);
    EXPECT_EQ(RawContent("new_" + names[1]), names[1]);
    EXPECT_EQ(RawContent(names[2]), names[2]);
}

TEST_F(ShownNamesTest, TheFolderTreeListsAndOpensFoldersByTheirBytes)
{
    MakeRawFolder("caf\xE9");
    MakeRawFolder("caf\xEF\xBF\xBD");  // what reading the other name as UTF-8 makes of it
    MakeRawFolder("cafe");
    MakeRaw("caf\xE9/inside.txt", "in");
    MakeRaw("caf\xEF\xBF\xBD/look-alike.txt", "other");
    MakeRaw("file.txt", "not a folder");

    CFolderTree& tree = *Inside(frame).FolderTree();
    FolderTreeModel* model = tree.Model();
    CFileBrowser& browser = *Inside(frame).FileBrowser();
    ASSERT_TRUE(tree.SelectPath(m_folder));
    const QModelIndex folder = tree.currentIndex();
    tree.expand(folder);
    ASSERT_TRUE(panetest::PumpUntil([&] { return model->rowCount(folder) == 3; }));

    // Every folder is listed, by its bytes, in the listing order of the other panes.
    QList<QByteArray> expected;
    QList<NPublic::FolderEntry> entries;
    ASSERT_EQ(NPublic::ListFolder(m_folder, entries), 0);
    for (const NPublic::FolderEntry& entry : entries)
        if (entry.isFolder) expected.append(NPublic::PathToBytes(entry.name));
    EXPECT_EQ(expected.size(), 3);
    EXPECT_EQ(TreeBytes(folder), expected);
    QStringList shown = Shown(model, 0, folder);
    shown.sort();
    EXPECT_EQ(shown, (QStringList{u"caf\\xE9"_qs, u"cafe"_qs, u"caf\uFFFD"_qs}));

    // Selecting it shows its own files in the browser; Add To Rename takes its exact path.
    const int row = static_cast<int>(expected.indexOf(QByteArray("caf\xE9")));
    tree.setCurrentIndex(model->index(row, 0, folder));
    EXPECT_EQ(NPublic::PathToBytes(tree.GetSelectedPath()), FolderBytes() + "caf\xE9");
    EXPECT_EQ(NPublic::PathToBytes(browser.GetCurrentFolder()), FolderBytes() + "caf\xE9/");
    ASSERT_TRUE(panetest::WaitListed(browser));
    ASSERT_EQ(browser.GetItemCount(), 1);
    EXPECT_EQ(NPublic::PathToBytes(browser.GetItemPath(0)), FolderBytes() + "caf\xE9/inside.txt");
    QApplication::setActiveWindow(frame);
    tree.setFocus();
    ASSERT_EQ(QApplication::focusWidget(), &tree);
    frame->OnCommand(ID_ADD_TO_RENAME);
    EXPECT_EQ(RowBytes(), QList<QByteArray>{"caf\xE9"});

    // Opened from the browser, such a folder is selected in the tree.
    MakeRawFolder("caf\xE9/sub\xFF");
    ASSERT_TRUE(panetest::PumpUntil([&] { return browser.GetItemCount() == 2; }));
    emit browser.activated(browser.model()->index(0, 0));
    EXPECT_EQ(NPublic::PathToBytes(tree.GetSelectedPath()), FolderBytes() + "caf\xE9/sub\xFF");
    EXPECT_EQ(tree.currentIndex().data().toString(), u"sub\\xFF"_qs);
}

TEST_F(ShownNamesTest, TheTreeAndTheBrowserFollowChangesInFoldersNamedByBytes)
{
    const QString raw = MakeRawFolder("dir\xFF");
    CFolderTree& tree = *Inside(frame).FolderTree();
    CFileBrowser& browser = *Inside(frame).FileBrowser();
    ASSERT_TRUE(tree.SelectPath(raw));
    tree.expand(tree.currentIndex());
    ASSERT_EQ(NPublic::PathToBytes(browser.GetCurrentFolder()), FolderBytes() + "dir\xFF/");
    ASSERT_TRUE(panetest::WaitListed(browser));
    ASSERT_EQ(browser.GetItemCount(), 0);

    // A folder and a file made inside it appear in both panes, a folder removed leaves the tree.
    MakeRawFolder("dir\xFF/new\xFE");
    MakeRaw("dir\xFF/file\xFE.txt", "x");
    const QPersistentModelIndex at(tree.currentIndex());
    EXPECT_TRUE(panetest::PumpUntil([&] { return TreeBytes(at) == QList<QByteArray>{"dir\xFF/new\xFE"}; }))
        << TreeBytes(at).size();
    EXPECT_TRUE(panetest::PumpUntil([&] { return browser.GetItemCount() == 2; })) << browser.GetItemCount();
    ASSERT_EQ(::rmdir((FolderBytes() + "dir\xFF/new\xFE").constData()), 0);
    EXPECT_TRUE(panetest::PumpUntil([&] { return TreeBytes(at).isEmpty(); }));
    EXPECT_TRUE(panetest::PumpUntil([&] { return browser.GetItemCount() == 1; }));
}

// A folder that never stops changing (a temporary folder beside the shown one, or the shown one
// itself) holds back neither the tree's refresh nor the browser's.
TEST_F(ShownNamesTest, AFolderThatKeepsChangingHoldsNoRefreshBack)
{
    const QString raw = MakeRawFolder("busy\xFF");
    CFolderTree& tree = *Inside(frame).FolderTree();
    CFileBrowser& browser = *Inside(frame).FileBrowser();
    ASSERT_TRUE(tree.SelectPath(raw));
    tree.expand(tree.currentIndex());
    const QPersistentModelIndex at(tree.currentIndex());

    // A file made and removed every 20 ms in the parent folder (watched by the tree) and in the
    // folder shown (watched by both panes).
    QTimer churn;
    int tick = 0;
    QObject::connect(&churn, &QTimer::timeout, [&] {
        for (const QByteArray& where : {FolderBytes() + "churn", FolderBytes() + "busy\xFF/churn"}) {
            const QByteArray path = where + QByteArray::number(tick % 2);
            if (tick % 4 < 2) {
                const int fd = ::open(path.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
                if (fd >= 0) ::close(fd);
            } else {
                ::unlink(path.constData());
            }
        }
        ++tick;
    });
    churn.start(20);

    MakeRawFolder("busy\xFF/new\xFE");
    EXPECT_TRUE(panetest::PumpUntil([&] { return TreeBytes(at) == QList<QByteArray>{"busy\xFF/new\xFE"}; }));
    ASSERT_EQ(::rmdir((FolderBytes() + "busy\xFF/new\xFE").constData()), 0);
    EXPECT_TRUE(panetest::PumpUntil([&] { return TreeBytes(at).isEmpty(); }));
    MakeRaw("busy\xFF/seen\xFE.txt", "x");
    const auto listsSeen = [&] {
        for (int i = 0; i < browser.GetItemCount(); ++i)
            if (NPublic::PathToBytes(browser.GetItemPath(i)).endsWith("seen\xFE.txt")) return true;
        return false;
    };
    EXPECT_TRUE(panetest::PumpUntil(listsSeen));
    churn.stop();
}

// A selected folder removed from disk, with its parent: the tree and the browser go to the nearest
// folder still there, not to a neighbour.
TEST_F(ShownNamesTest, AFolderThatVanishesGivesWayToItsNearestParent)
{
    MakeRawFolder("top\xFF");
    MakeRawFolder("top\xFF/a");
    MakeRawFolder("top\xFF/b");
    MakeRawFolder("top\xFF/b/inner");
    MakeRawFolder("top\xFF/c");
    CFolderTree& tree = *Inside(frame).FolderTree();
    CFileBrowser& browser = *Inside(frame).FileBrowser();
    ASSERT_TRUE(tree.SelectPath(m_folder + NPublic::PathFromBytes("top\xFF/a")));
    tree.expand(tree.currentIndex().parent());
    ASSERT_TRUE(tree.SelectPath(m_folder + NPublic::PathFromBytes("top\xFF/b/inner")));
    ASSERT_EQ(NPublic::PathToBytes(browser.GetCurrentFolder()), FolderBytes() + "top\xFF/b/inner/");

    ASSERT_EQ(::rmdir((FolderBytes() + "top\xFF/b/inner").constData()), 0);
    ASSERT_EQ(::rmdir((FolderBytes() + "top\xFF/b").constData()), 0);
    EXPECT_TRUE(panetest::PumpUntil(
        [&] { return NPublic::PathToBytes(tree.GetSelectedPath()) != FolderBytes() + "top\xFF/b/inner"; }));
    EXPECT_TRUE(panetest::PumpUntil([&] { return tree.Model()->rowCount(tree.currentIndex()) == 2; }));
    EXPECT_EQ(NPublic::PathToBytes(tree.GetSelectedPath()), FolderBytes() + "top\xFF");
    EXPECT_TRUE(panetest::PumpUntil([&] { return browser.GetItemCount() == 2; })) << browser.GetItemCount();
    EXPECT_EQ(NPublic::PathToBytes(browser.GetCurrentFolder()), FolderBytes() + "top\xFF/");
}

}  // namespace
