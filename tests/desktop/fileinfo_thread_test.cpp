// The file-information worker: hand-over of the requested path, the last request winning, and
// ending with the pane, also while a build is in progress.
#include <gtest/gtest.h>

#include <QFile>
#include <QItemSelectionModel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSettings>
#include <QTemporaryDir>

#include <memory>

#include "frame/Corvale4App.h"
#include "panes/FileBrowser.h"
#include "panes/FileInfo.h"
#include "frame/MainFrame.h"
#include "MainFrameTestAccess.h"
#include "MediaFixture.h"
#include "PaneTestTools.h"
#include "TestUtil.h"

namespace {

const QString kReading = u"Reading file info ..."_qs;

// A line of the text as the edit gives it back (its line breaks are plain LF).
QString NameLine(const QString& name) { return u"\nName: "_qs + name + u"\n"_qs; }

// A pane as the frame sets it up: the edit, then requests as the selection changes.
class FileInfoThreadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        edit = std::make_unique<QPlainTextEdit>();
        display = std::make_unique<FileInfoDisplay>();
        display->m_edit = edit.get();
        for (int i = 0; i < 12; ++i) testutil::WriteFile(File(i), QByteArray(100 + i, 'x'));
    }

    QString File(int i) const { return dir.filePath(QStringLiteral("f%1.txt").arg(i)); }

    // What the frame does for a selection.
    void Select(const QString& path)
    {
        edit->setPlainText(kReading);
        display->RequestFile(path);
    }

    // Waits until the edit shows the text of `name`, the file last requested: once shown, no
    // other text can replace it. The edit's text then, whatever it is.
    QString ShownText(const QString& name)
    {
        // A generous bound: under the sanitizers the slow file alone takes several seconds.
        panetest::PumpUntil([&] { return edit->toPlainText().contains(NameLine(name)); }, 60000);
        return edit->toPlainText();
    }

    QTemporaryDir dir;
    std::unique_ptr<QPlainTextEdit> edit;
    std::unique_ptr<FileInfoDisplay> display;
};

TEST_F(FileInfoThreadTest, NothingIsBuiltBeforeTheFirstRequest)
{
    EXPECT_FALSE(display->Busy());
    display.reset();  // nothing to stop
}

TEST_F(FileInfoThreadTest, RequestedFileIsShown)
{
    Select(File(1));
    const QString text = ShownText(u"f1.txt"_qs);
    EXPECT_TRUE(text.startsWith(u"Available file properties for renaming:"_qs)) << text.toStdString();
    EXPECT_TRUE(text.contains(NameLine(u"f1.txt"_qs)));
    EXPECT_FALSE(display->Busy());
    // The worker lives on for the next request.
    Select(File(2));
    EXPECT_TRUE(ShownText(u"f2.txt"_qs).contains(NameLine(u"f2.txt"_qs)));
}

TEST_F(FileInfoThreadTest, LastOfQuickSelectionsWins)
{
    for (int i = 0; i < 12; ++i) Select(File(i));
    Select(File(3));
    Select(File(5));
    Select(File(3));
    const QString text = ShownText(u"f3.txt"_qs);
    EXPECT_TRUE(text.contains(NameLine(u"f3.txt"_qs))) << text.toStdString();
}

TEST_F(FileInfoThreadTest, SelectingTheShownFileAgainShowsItAgain)
{
    Select(File(2));
    ASSERT_TRUE(ShownText(u"f2.txt"_qs).contains(NameLine(u"f2.txt"_qs)));
    Select(File(2));
    EXPECT_EQ(edit->toPlainText(), kReading);
    EXPECT_TRUE(ShownText(u"f2.txt"_qs).contains(NameLine(u"f2.txt"_qs)));
}

// A file whose text takes a while to build: named .mp3 but without MPEG frames, so every
// one of the MP3 reads searches the whole file.
QString MakeSlowFile(const QTemporaryDir& dir)
{
    const QString path = dir.filePath(u"slow.mp3"_qs);
    EXPECT_TRUE(testutil::WriteFile(path, QByteArray(400 * 1024, '\0')));
    return path;
}

// Counts the worker's results as they are delivered on the user-interface thread: calls queued
// to a plain QObject, the pane's receiver.
class ResultsDelivered : public QObject {
public:
    ResultsDelivered() { QCoreApplication::instance()->installEventFilter(this); }
    ~ResultsDelivered() override { QCoreApplication::instance()->removeEventFilter(this); }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::MetaCall && watched->metaObject() == &QObject::staticMetaObject) ++count;
        return false;
    }

    int count = 0;
};

TEST_F(FileInfoThreadTest, TextOfAFileNoLongerSelectedIsDropped)
{
    QStringList shown;
    QObject::connect(edit.get(), &QPlainTextEdit::textChanged, [&] { shown.append(edit->toPlainText()); });
    const QString slow = MakeSlowFile(dir);
    panetest::OpenWatch reading(slow);
    Select(slow);
    ASSERT_TRUE(reading.WaitForOpen());
    // Selected while the slow file is being read: the text of f6.txt is the only one that may
    // show, and once it shows the worker is past the slow file.
    Select(File(6));
    const QString text = ShownText(u"f6.txt"_qs);
    EXPECT_TRUE(text.contains(NameLine(u"f6.txt"_qs))) << text.toStdString();
    for (const QString& t : shown) EXPECT_FALSE(t.contains(u"slow.mp3"_qs)) << t.toStdString();
}

TEST_F(FileInfoThreadTest, EndingWhileABuildRunsWaitsForIt)
{
    const QString slow = MakeSlowFile(dir);
    panetest::OpenWatch reading(slow);
    Select(slow);
    ASSERT_TRUE(reading.WaitForOpen());
    // The pane ends first; the edit may still be there, and no text reaches it later: the
    // worker has ended, so whatever it sent is among the events now waiting.
    display.reset();
    edit->setPlainText(u"closed"_qs);
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(edit->toPlainText(), u"closed"_qs);
}

TEST_F(FileInfoThreadTest, EditGoneBeforeThePaneEnds)
{
    const QString slow = MakeSlowFile(dir);
    panetest::OpenWatch reading(slow);
    Select(slow);
    ASSERT_TRUE(reading.WaitForOpen());
    edit.reset();
    // The finished text arrives for an edit that is gone.
    ResultsDelivered delivered;
    ASSERT_TRUE(panetest::PumpUntil([&] { return delivered.count > 0; }, 60000));
    display.reset();
    QCoreApplication::processEvents();
}

// The frame: a selection in the file browser feeds the pane, and closing the window while a
// text is being built ends the worker.
class FileInfoFrameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CCorvale4App::SetRegistryKey(u"Ombrelin"_qs);
        QSettings(u"Ombrelin"_qs, CCorvale4App::GetProfileName()).clear();
        ASSERT_TRUE(testutil::MakePicture(dir.filePath(u"shot.jpg"_qs), {u"-size"_qs, u"32x16"_qs, u"xc:green"_qs}));
        MakeSlowFile(dir);
        ASSERT_TRUE(CCorvale4App::InitInstance());
        frame = CCorvale4App::GetMainWnd();
        ASSERT_TRUE(panetest::OpenFolder(*Inside(frame).FileBrowser(), dir.path()));
    }

    void TearDown() override
    {
        if (frame) {
            frame->close();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        EXPECT_TRUE(frame.isNull());
        CCorvale4App::ExitInstance(0);
    }

    void SelectInBrowser(const QString& name)
    {
        CFileBrowser* browser = Inside(frame).FileBrowser();
        for (int row = 0; row < browser->GetItemCount(); ++row) {
            if (browser->GetItemPath(row) == dir.filePath(name)) {
                browser->selectionModel()->setCurrentIndex(
                    browser->model()->index(row, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
                return;
            }
        }
        ADD_FAILURE() << "not in the browser: " << name.toStdString() << " "
                      << browser->GetCurrentFolder().toStdString() << " " << browser->GetItemCount();
    }

    QTemporaryDir dir;
    QPointer<CMainFrame> frame;
};

TEST_F(FileInfoFrameTest, BrowserSelectionShowsTheInformationText)
{
    SelectInBrowser(u"shot.jpg"_qs);
    QPlainTextEdit* edit = Inside(frame).FileInfo().m_edit;
    EXPECT_EQ(edit->toPlainText(), kReading);
    EXPECT_EQ(Inside(frame).Picture()->m_imagePath, dir.filePath(u"shot.jpg"_qs));
    ASSERT_TRUE(panetest::PumpUntil([&] { return edit->toPlainText() != kReading; }));
    EXPECT_TRUE(edit->toPlainText().contains(u"\nResolution: 32x16\n"_qs)) << edit->toPlainText().toStdString();
}

TEST_F(FileInfoFrameTest, ClosingWhileReadingALargeFileEndsTheWorker)
{
    panetest::OpenWatch reading(dir.filePath(u"slow.mp3"_qs));
    SelectInBrowser(u"slow.mp3"_qs);
    ASSERT_TRUE(Inside(frame).FileInfo().Busy());
    ASSERT_TRUE(reading.WaitForOpen());
    frame->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(frame.isNull());
}

}  // namespace
