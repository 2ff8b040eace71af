// File names that are not UTF-8 through the desktop program: adding them to the list directly,
// through a wildcard, a folder and a drop, renaming and undoing, job files, the recent-file list,
// the hand-over file and the picture preview. Each such name sits beside the name a UTF-8
// conversion would make of it, and that other file must never be touched.
#include "byte_names_fixture.h"
#include "engine/NPublicText.h"
#include "engine/NPublicFolders.h"
#include "engine/NPublicFiles.h"

#include <QDialogButtonBox>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>

#include "panes/FileBrowserDrag.h"
#include "panes/FileInfo.h"
#include "panes/FileBrowserFs.h"
#include "panes/Favorites.h"
#include "panes/FolderBrowse.h"
#include "frame/HandOverFile.h"
#include "jobs/JobFile.h"
#include "jobs/RecentFileList.h"
#include "MediaFixture.h"
#include "PaneTestTools.h"
#include "panes/PicturePreview.h"
#include "PreviewShot.h"

namespace {

// Rule line handed to SetRules. It only puts text in front, so the bytes of the old name must come
// back unchanged behind "new_".
const QString kPrefixRule = u"FileName prefix \"new_\""_qs;

// Delivers a drag over `target` and drops it there, as the drag manager does.
void DragAndDrop(QWidget* target, const QMimeData* data)
{
    // The enter event has to come first: Qt hands a drop to the widget that accepted the enter, so
    // a lone drop event would reach nobody. sendEvent delivers at once and takes no ownership, so
    // both events can live on the stack and `data` stays with the caller.
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
}

class ByteNamesTest : public ByteNameFixture {
protected:
    void Add(const QString& path, bool recurse) { Inside(frame).View()->AddPathToList(path, recurse); }
};

TEST_F(ByteNamesTest, AddPathToListKeepsTheExactBytes)
{
    MakeRaw(kRawName, "raw");
    MakeRaw(kLookAlike, "look-alike");
    MakeRaw("plain.dat", "plain");
    const QString rawFolder = MakeRawFolder("dir\xFF");
    // EF BF BD is the UTF-8 form of U+FFFD, the character a decoder puts in place of a byte such
    // as FF. A path that went through a UTF-8 conversion would therefore land in this folder and
    // list other.TXT instead of a.TXT.
    MakeRawFolder("dir\xEF\xBF\xBD");
    MakeRaw("dir\xFF/a.TXT", "a");
    MakeRaw("dir\xFF/b\xFF.TXT", "b");
    MakeRaw("dir\xEF\xBF\xBD/other.TXT", "other");

    struct Case {
        const char* what;
        QString path;
        bool recurse;
        // Expected rows in list order, as raw bytes without the path of the test folder.
        QList<QByteArray> rows;
    } cases[] = {
        {"the name itself", Wide(kRawName), false, {kRawName}},
        {"a wildcard, entries in name order", Wide("*.TXT"), false, {kRawName, kLookAlike}},
        {"a wildcard in the folder with the name",
         Wide("dir\xFF/*.TXT"),
         false,
         {"dir\xFF/a.TXT", "dir\xFF/b\xFF.TXT"}},
        {"a folder with its files", rawFolder, true, {"dir\xFF", "dir\xFF/a.TXT", "dir\xFF/b\xFF.TXT"}},
        {"a folder as one row", rawFolder, false, {"dir\xFF"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from an empty list, since a path that is already listed gives no second
        // row and would hide what the case itself adds.
        List().DeleteAllItems();
        Add(c.path, c.recurse);
        EXPECT_EQ(RowBytes(), c.rows);
    }

    // Both names of a pair are rows of their own.
    List().DeleteAllItems();
    Add(Wide(kRawName), false);
    Add(Wide(kLookAlike), false);
    // Repeats the first add and must give nothing: three calls, two rows. Duplicates are thus
    // recognised by the exact name, which keeps the look-alike apart but not the repeat.
    Add(Wide(kRawName), false);
    EXPECT_EQ(RowBytes(), (QList<QByteArray>{kRawName, kLookAlike}));
}

TEST_F(ByteNamesTest, DropsCarryTheExactBytes)
{
    MakeRaw(kRawName, "raw");
    MakeRaw(kLookAlike, "look-alike");

    // From a file manager: the name percent-encoded byte by byte.
    auto* fromOutside = new QMimeData;
    // The URI list is written as raw text because the URL must hold %FF, a byte that is not valid
    // UTF-8 on its own. "/" is excluded from the encoding so that the separators of the folder
    // path survive.
    fromOutside->setData(
        u"text/uri-list"_qs,
        "file://" + QUrl::toPercentEncoding(QString::fromLatin1(FolderBytes()), "/") + "report%FF.TXT\r\n");
    DragAndDrop(Inside(frame).View(), fromOutside);
    EXPECT_EQ(RowBytes(), QList<QByteArray>{kRawName});
    delete fromOutside;

    // From the browsing panes.
    List().DeleteAllItems();
    // The look-alike goes first here, so the check below also shows that the rows keep the order
    // of the dragged paths. This data is dropped on the list's viewport, not on the view around
    // it.
    QMimeData* fromPane = FileBrowserDrag::MakeMimeData({Wide(kLookAlike), Wide(kRawName)});
    DragAndDrop(List().viewport(), fromPane);
    EXPECT_EQ(RowBytes(), (QList<QByteArray>{kLookAlike, kRawName}));
    delete fromPane;
}

TEST_F(ByteNamesTest, RunAndUndoActOnTheNamedFileOnly)
{
    MakeRaw(kRawName, "raw");
    MakeRaw(kLookAlike, "look-alike");
    Inside(frame).View()->AddPathToList(Wide(kRawName), false);
    SetRules({kPrefixRule});

    // The look-alike exists before the run, so a wrong conversion would find a real file to rename
    // and not fail by itself. That is why the four content checks cover both old and both new
    // names.
    Command(ID_START_RENAME);
    EXPECT_EQ(Column(2), QStringList{u"Rename success"_qs});
    EXPECT_EQ(RawContent("new_" + kRawName), "raw");
    EXPECT_EQ(RawContent(kRawName), "<missing>");
    EXPECT_EQ(RawContent(kLookAlike), "look-alike");
    EXPECT_EQ(RawContent("new_" + kLookAlike), "<missing>");

    // Undo has to find the file by the exact bytes of its new name and give back the exact bytes
    // of the old one. The look-alike is read again because a restore to the converted name would
    // overwrite it.
    Command(ID_UNDO_RENAME);
    EXPECT_EQ(Column(2), QStringList{u"Undo successfully"_qs});
    EXPECT_EQ(RawContent(kRawName), "raw");
    EXPECT_EQ(RawContent("new_" + kRawName), "<missing>");
    EXPECT_EQ(RawContent(kLookAlike), "look-alike");

    // Reload finds the file under its exact name again.
    Command(ID_RELOAD_FILELIST);
    EXPECT_EQ(RowBytes(), QList<QByteArray>{kRawName});
}

TEST_F(ByteNamesTest, JobFilesAndTheRecentListKeepTheNames)
{
    MakeRaw(kRawName, "raw");
    MakeRaw(kLookAlike, "look-alike");
    Inside(frame).View()->AddPathToList(Wide(kRawName), false);
    SetRules({kPrefixRule});
    Command(ID_START_RENAME);
    ASSERT_EQ(RawContent("new_" + kRawName), "raw");

    // The job file's own name is not UTF-8 either; its look-alike holds another batch.
    const QByteArray otherBatch = StoreJobFile(JobFileData{{Wide(kLookAlike)}, {}, {}, {}, 0});
    MakeRaw("batch\xEF\xBF\xBD.cvn", otherBatch);
    const QString jobPath = Wide("batch\xFF.cvn");
    ASSERT_TRUE(frame->Jobs().Save(jobPath));
    EXPECT_EQ(RawContent("batch\xEF\xBF\xBD.cvn"), otherBatch);

    // After a restart the batch comes back through the recent-file list.
    frame->close();
    // The pending deferred deletes are delivered here by hand because no event loop is running to
    // do it. The old `frame` pointer must not be used after this, which is why it is fetched again
    // once InitInstance has run.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    CCorvale4App::ExitInstance(0);
    ASSERT_TRUE(CCorvale4App::InitInstance());
    frame = CCorvale4App::GetMainWnd();
    ASSERT_EQ((*CCorvale4App::GetRecentFileList())[0], jobPath);
    frame->OnCmdMsg(ID_FILE_MRU_FILE1, CmdCode::Command, nullptr);

    EXPECT_EQ(RowBytes(), QList<QByteArray>{kRawName});
    // Column 1 holds the new name. It must come back from the job file with its exact bytes, since
    // the undo below has to find the renamed file by it.
    EXPECT_EQ(NPublic::PathToBytes(List().GetItemText(0, 1)), "new_" + kRawName);
    ASSERT_TRUE(UndoEnabled());
    Command(ID_UNDO_RENAME);
    EXPECT_EQ(RawContent(kRawName), "raw");
    EXPECT_EQ(RawContent(kLookAlike), "look-alike");
}

TEST_F(ByteNamesTest, HandOverFileNamesAreTheirBytes)
{
    const QByteArray cafe("caf\xC3\xA9.txt");
    const QByteArray folder = FolderBytes();
    // Three entries end in CR LF and the last one, "cut", does not. Only ended entries count, so
    // Parse returns three paths. The café name is valid UTF-8 and must still come out as ordinary
    // text beside the raw one.
    const QByteArray bytes =
        folder + kRawName + "\r\n" + folder + kLookAlike + "\r\n" + folder + cafe + "\r\n" + folder + "cut";
    EXPECT_EQ(HandOverFile::Parse(bytes), (QStringList{Wide(kRawName), Wide(kLookAlike), m_folder + u"café.txt"_qs}));
    // The explicit length 7 carries the bytes past the embedded zero, where a plain literal would
    // end after "a\r\n". Parse stops at the zero: "a" is returned and "b" is not, although it has
    // its own line end.
    EXPECT_EQ(HandOverFile::Parse(folder + QByteArray("a\r\n\0b\r\n", 7)), QStringList{Wide("a")});

    frame->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    CCorvale4App::ExitInstance(0);
    const QString handOver = NPublic::GetDataFolder() + u"Corv.cv"_qs;
    // The file must be written between ExitInstance and InitInstance, because it is the start of
    // the program that reads it.
    ASSERT_TRUE(testutil::WriteFile(handOver, bytes));
    ASSERT_TRUE(CCorvale4App::InitInstance());
    frame = CCorvale4App::GetMainWnd();
    EXPECT_EQ(RowBytes(), (QList<QByteArray>{kRawName, kLookAlike, cafe}));
    // Starts as true so that the false expected below has to come from the call. Startup removes
    // the hand-over file after taking its names.
    bool exists = true;
    EXPECT_EQ(NPublic::FileExists(handOver, exists), 0);
    EXPECT_FALSE(exists);
}

TEST_F(ByteNamesTest, ShownNamesMapBackToOneEntryOrNone)
{
    MakeRaw("a\xFF", "");
    MakeRaw("b\xFF", "");
    MakeRaw("b\xEF\xBF\xBD", "");
    MakeRaw("c\xEF\xBF\xBD", "");
    // A shown name has U+FFFD wherever a byte could not be decoded, so several entries on disk can
    // share one shown name.
    const QString fffd = QString(QChar::ReplacementCharacter);
    struct Case {
        const char* what;
        QString shown;
        // Lets the last part of the path name something that does not exist yet. With it, "d" plus
        // U+FFFD is taken literally and becomes the bytes 64 EF BF BD; without it the same name is
        // refused.
        bool lastMayBeNew;
        bool resolves;
        QByteArray exact;
    } cases[] = {
        {"one raw name", m_folder + u'a' + fffd, false, true, "a\xFF"},
        {"two names show alike", m_folder + u'b' + fffd, false, false, {}},
        {"a real U+FFFD", m_folder + u'c' + fffd, false, true, "c\xEF\xBF\xBD"},
        {"nothing of that name", m_folder + u'd' + fffd, false, false, {}},
        {"a new name to save", m_folder + u'd' + fffd, true, true, "d\xEF\xBF\xBD"},
        {"no U+FFFD", m_folder + u"plain"_qs, false, true, "plain"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A preset value shows that a refusal leaves the output alone. For "b" plus U+FFFD both
        // b\xFF and b\xEF\xBF\xBD fit, so the call returns false and `exact` stays "unchanged".
        // "plain" resolves without existing, as it holds no U+FFFD to look up.
        QString exact = u"unchanged"_qs;
        EXPECT_EQ(FileBrowserFs::ResolveShownPath(c.shown, exact, c.lastMayBeNew), c.resolves);
        if (c.resolves)
            EXPECT_EQ(NPublic::PathToBytes(exact), FolderBytes() + c.exact);
        else
            EXPECT_EQ(exact, u"unchanged"_qs);
    }
}

TEST_F(ByteNamesTest, TheFolderPickerGivesTheNamedFolderOrRefuses)
{
    MakeRawFolder("solo\xFF");
    MakeRawFolder("dir\xFF");
    MakeRawFolder("dir\xEF\xBF\xBD");
    const QString fffd = QString(QChar::ReplacementCharacter);

    // The picker shows names as UTF-8; the edit field holds what it shows.
    const auto choose = [&](const QString& shown, QString* status) {
        // The watcher has to be set up before Browse, which blocks until the dialog closes; the
        // handler runs while it is open. `watch` must stay alive for that time.
        auto watch = panetest::WhenModalShown([](QWidget* w) { return w->objectName() == u"folderBrowser"_qs; },
                                              [&](QWidget* d) {
                                                  d->findChild<QLineEdit*>(u"folderEdit"_qs)->setText(shown);
                                                  auto* buttons = d->findChild<QDialogButtonBox*>();
                                                  buttons->button(QDialogButtonBox::Ok)->click();
                                                  *status = d->findChild<QLabel*>(u"status"_qs)->text();
                                                  // A refused choice leaves the dialog open, and
                                                  // Browse would then not return. Cancel ends it, and
                                                  // `choose` gives an empty string.
                                                  if (d->isVisible())
                                                      buttons->button(QDialogButtonBox::Cancel)->click();
                                              });
        QString path = m_folder;
        return NFolderBrowse::Browse(QString(), nullptr, path) ? path : QString();
    };
    QString status;
    EXPECT_EQ(NPublic::PathToBytes(choose(m_folder + u"solo"_qs + fffd, &status)), FolderBytes() + "solo\xFF");

    // dir\xFF and dir\xEF\xBF\xBD are shown alike, so the picker must not choose between them.
    EXPECT_EQ(choose(m_folder + u"dir"_qs + fffd, &status), QString());
    EXPECT_TRUE(status.contains(u"cannot be told apart"_qs)) << status.toStdString();
    EXPECT_FALSE(NFolderBrowse::s_created);
}

TEST_F(ByteNamesTest, RuleFilesAreListedAndSavedByTheirBytes)
{
    const QByteArray lines = StringArchive::StoreStringArray({u"FileName uppercase all"_qs});
    MakeRaw("rule\xFF.cvr", lines);
    const QByteArray otherLines = StringArchive::StoreStringArray({u"FileName lowercase all"_qs});
    MakeRaw("rule\xEF\xBF\xBD.cvr", otherLines);
    QStringList names = Favorites::EnumerateRuleFiles(m_folder);
    QList<QByteArray> bytes;
    for (const QString& name : names) bytes.append(NPublic::PathToBytes(name));
    // Bare names, the raw one first although FF is the greater byte, so the expected order is not
    // that of a byte comparison.
    EXPECT_EQ(bytes, (QList<QByteArray>{"rule\xFF.cvr", "rule\xEF\xBF\xBD.cvr"}));

    // Listed as favourites, each loads its own file.
    QListWidget favorites;
    Favorites::FillList(&favorites, names, u"all"_qs, QString());
    ASSERT_EQ(favorites.count(), 2);
    RuleBuilder& builder = Inside(frame).View()->m_ruleBuilder;
    for (int i = 0; i < 2; ++i) {
        // Leaves exactly one row selected, so the rule lines found in the builder can only come
        // from that file.
        for (int j = 0; j < 2; ++j) favorites.item(j)->setSelected(i == j);
        Favorites::LoadSelected(&favorites, m_folder, builder);
        EXPECT_EQ(builder.GetRuleLines(),
                  QStringList{i == 0 ? u"FileName uppercase all"_qs : u"FileName lowercase all"_qs});
    }

    // Saved under a name that is not UTF-8, beside its look-alike.
    builder.m_saveFileName = [&](const QString&) { return Wide("saved\xFF.cvr"); };
    MakeRaw("saved\xEF\xBF\xBD.cvr", "keep");
    builder.OnSaveRule();
    // The last pass of the loop loaded the lowercase rule, so the builder saves the bytes of
    // `otherLines`, not those of `lines`.
    EXPECT_EQ(RawContent("saved\xFF.cvr"), otherLines);
    EXPECT_EQ(RawContent("saved\xEF\xBF\xBD.cvr"), "keep");
}

TEST_F(ByteNamesTest, TheInformationPaneDescribesTheNamedFile)
{
    const QString picture = PathOf(u"pic.png"_qs);
    ASSERT_TRUE(testutil::MakePicture(picture, {u"-size"_qs, u"10x20"_qs, u"xc:red"_qs}));
    QByteArray bytes;
    ASSERT_EQ(NPublic::ReadWholeFile(picture, bytes), 0);
    ASSERT_FALSE(bytes.isEmpty());
    // The picture is made under a plain name and its bytes are copied to the raw one. The
    // look-alike is no picture, so a resolution in the text proves that the named file was read.
    MakeRaw("pic\xFF.png", bytes);
    MakeRaw("pic\xEF\xBF\xBD.png", "not a picture");

    const QString text = BuildFileInfoText(Inside(frame).Engine(), Wide("pic\xFF.png"));
    EXPECT_TRUE(text.contains(u"Resolution: 10x20\r\n"_qs)) << text.toStdString();
}

TEST_F(ByteNamesTest, ThePreviewPaintsTheNamedPicture)
{
    const QString red = PathOf(u"red.png"_qs);
    ASSERT_TRUE(testutil::MakePicture(red, {u"-size"_qs, u"20x20"_qs, u"xc:red"_qs}));
    QByteArray picture;
    ASSERT_EQ(NPublic::ReadWholeFile(red, picture), 0);
    ASSERT_FALSE(picture.isEmpty());
    MakeRaw("pic\xFF.png", picture);
    MakeRaw("pic\xEF\xBF\xBD.png", "not a picture");

    // The content decides the format, also when the name's extension says otherwise.
    MakeRaw("png\xFF.jpg", picture);
    for (const QByteArray& name : {QByteArray("pic\xFF.png"), QByteArray("png\xFF.jpg")}) {
        SCOPED_TRACE(name.constData());
        RKPicStatic control;
        control.resize(40, 40);
        control.m_imagePath = Wide(name);
        const QImage image = testutil::ShownPicture(control);
        // The middle of the 40x40 control. A 20x20 picture painted unscaled in the top left corner
        // would cover pixels 0 to 19 only and miss it.
        EXPECT_EQ(image.pixel(20, 20), qRgb(255, 0, 0));
    }
}

}  // namespace
