// The application object: the profile, the recent-job list and the recent-job command.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSettings>

#include "frame/ChildView.h"
#include "frame/Corvale4App.h"
#include "frame/MainFrame.h"
#include "MainFrameTestAccess.h"
#include "online/ErrorReport.h"
#include "online/UpdateCheck.h"
#include "frame/Resource.h"
#include "jobs/RecentFileList.h"
#include "TestUtil.h"

namespace {

// Runs the application object against a real settings file and compares what its objects hold in
// memory with what the profile holds. The fixture names the profile and empties it before each of
// its tests, so the tests share one file but no values. Some work on a recent list alone. Others
// put entries in the profile, start the application, act through its main window, close that
// window and then call the exit step, which is when the recent list reaches the profile.
class AppTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CCorvale4App::SetRegistryKey(u"Ombrelin"_qs);
        Settings().clear();
    }

    // QSettings can be neither copied nor moved, so this return works only because the object is
    // built directly in the caller. Objects on the same file within one process see each other's
    // changes at once.
    static QSettings Settings() { return QSettings(u"Ombrelin"_qs, CCorvale4App::GetProfileName()); }

    // Counts from 1 as the stored keys do, while the list counts from 0: list[0] is File1. A
    // missing key gives an empty string.
    static QString Recent(int n)
    {
        QSettings settings = Settings();
        settings.beginGroup(u"Recent File List"_qs);
        return settings.value(QStringLiteral("File%1").arg(n)).toString();
    }
};

TEST_F(AppTest, ProfileLivesUnderTheMakerAndTheProgramFileName)
{
    EXPECT_EQ(CCorvale4App::GetProfileName(), u"desktop_tests"_qs);
    // A QSettings made without arguments finds its file through these two names.
    EXPECT_EQ(QCoreApplication::organizationName(), u"Ombrelin"_qs);
    EXPECT_EQ(QCoreApplication::applicationName(), u"desktop_tests"_qs);
    // The settings that each part reads and writes where it uses them are the profile's.
    EXPECT_EQ(QSettings().fileName(), Settings().fileName());
    EXPECT_EQ(QSettings().format(), Settings().format());
}

TEST_F(AppTest, RecentListPutsTheNewestFirstWithoutDuplicates)
{
    CRecentFileList list(u"Recent File List"_qs, u"File%d"_qs, 3, 30);
    list.Add(u"/jobs/a.cvn"_qs);
    list.Add(u"/jobs/b.cvn"_qs);
    list.Add(u"/jobs/A.CVN"_qs);  // the same file moves up
    // Paths are matched without regard to case, but the spelling added last is the one kept.
    EXPECT_EQ(list[0], u"/jobs/A.CVN"_qs);
    EXPECT_EQ(list[1], u"/jobs/b.cvn"_qs);
    EXPECT_EQ(list[2], QString());
    list.Add(u"/jobs/c.cvn"_qs);
    list.Add(u"/jobs/d.cvn"_qs);
    // With three slots, adding c and d turns A, b into d, c, A, and b falls off the end.
    EXPECT_EQ(list.GetSize(), 3);
    EXPECT_EQ(list[0], u"/jobs/d.cvn"_qs);
    EXPECT_EQ(list[2], u"/jobs/A.CVN"_qs);
    list.Remove(0);
    EXPECT_EQ(list[0], u"/jobs/c.cvn"_qs);
    EXPECT_EQ(list[2], QString());

    list.WriteList();
    EXPECT_EQ(Recent(1), u"/jobs/c.cvn"_qs);
    EXPECT_EQ(Recent(2), u"/jobs/A.CVN"_qs);
    EXPECT_EQ(Recent(3), QString());
    // A second list starts with nothing from the first, so its entries can only have come from the
    // profile.
    CRecentFileList again(u"Recent File List"_qs, u"File%d"_qs, 3, 30);
    again.ReadList();
    EXPECT_EQ(again[0], u"/jobs/c.cvn"_qs);
    EXPECT_EQ(again[1], u"/jobs/A.CVN"_qs);
}

TEST_F(AppTest, RecentDisplayNamesKeepTheFileName)
{
    CRecentFileList list(u"Recent File List"_qs, u"File%d"_qs, 3, 30);
    list.Add(u"/a/short.cvn"_qs);
    list.Add(u"/home/someone/documents/batches/holiday.cvn"_qs);
    list.Add(u"/x/a-file-name-much-longer-than-thirty.cvn"_qs);
    EXPECT_EQ(list.GetDisplayName(2), u"/a/short.cvn"_qs);
    // The full path has 43 characters. Dropping only "batches" would still leave 39, so
    // "documents" goes too, which gives 29.
    EXPECT_EQ(list.GetDisplayName(1), u"/home/someone/.../holiday.cvn"_qs);
    EXPECT_LE(list.GetDisplayName(1).size(), 30);
    // The name alone has 39 characters, over the limit of 30, yet it is shown whole and only the
    // folders are dropped.
    EXPECT_EQ(list.GetDisplayName(0), u"a-file-name-much-longer-than-thirty.cvn"_qs);
}

TEST_F(AppTest, StartReadsTheRecentJobsAndExitWritesThem)
{
    QSettings settings = Settings();
    settings.setValue(u"Recent File List/File1"_qs, u"/jobs/missing.cvn"_qs);
    settings.setValue(u"Recent File List/File2"_qs, u"/jobs/other.cvn"_qs);
    settings.sync();

    ASSERT_TRUE(CCorvale4App::InitInstance());
    QPointer<CMainFrame> frame = CCorvale4App::GetMainWnd();
    ASSERT_TRUE(frame);
    CRecentFileList* list = CCorvale4App::GetRecentFileList();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ((*list)[0], u"/jobs/missing.cvn"_qs);
    EXPECT_EQ((*list)[1], u"/jobs/other.cvn"_qs);

    // A recent job whose file is gone changes nothing and keeps its entry.
    frame->OnCommand(ID_FILE_MRU_FILE1);
    EXPECT_EQ(Inside(frame).View()->m_fileList.GetItemCount(), 0);
    EXPECT_EQ((*list)[0], u"/jobs/missing.cvn"_qs);
    // The tenth recent command is enabled although only two entries are filled.
    EXPECT_TRUE(frame->QueryCmdUI(ID_FILE_MRU_FILE1 + 9).m_bEnabled);

    list->Add(u"/jobs/new.cvn"_qs);
    frame->close();
    // No event loop runs here, so the window's deferred deletion has to be delivered by hand
    // before the pointer can turn null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(frame.isNull());
    EXPECT_EQ(Recent(1), u"/jobs/missing.cvn"_qs);  // written at exit, not before
    EXPECT_EQ(CCorvale4App::ExitInstance(3), 3);
    EXPECT_EQ(Recent(1), u"/jobs/new.cvn"_qs);
    EXPECT_EQ(Recent(2), u"/jobs/missing.cvn"_qs);
    EXPECT_EQ(Recent(3), u"/jobs/other.cvn"_qs);
}

// The settings file as earlier builds left it: every part reads it where it uses it, and what
// they write back keeps its form (numbers stay numbers, sections and keys keep their names).
TEST_F(AppTest, SettingsOfAnEarlierBuildAreReadAndKeptInTheirForm)
{
    const QString path = Settings().fileName();
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // Written as raw bytes rather than through QSettings, so that the test itself fixes the
        // escapes and the bare numbers.
        const QByteArray text =
            "[Recent%20File%20List]\n"
            "File1=/jobs/a.cvn\n"
            "File2=/jobs/b.cvn\n"
            "\n"
            "[Workspace]\n"
            "Add%20Sub%20Folders=1\n"
            "ApplicationLook=" +
            QByteArray::number(ID_VIEW_APPLOOK_OFF_2007_AQUA) +
            "\n"
            "Enable%20Shell%20Dll=0\n"
            "Show%20Picture%20Preview=0\n"
            "ShowRuleBuilder=0\n"
            "Update%20Server=https://updates.example.org/corvale/\n"
            "View%20File%20Info=0\n"
            "WebSiteAddress=https://www.example.org/\n";
        ASSERT_EQ(file.write(text), text.size());
    }

    ASSERT_TRUE(CCorvale4App::InitInstance());
    QPointer<CMainFrame> frame = CCorvale4App::GetMainWnd();
    ASSERT_TRUE(frame);
    EXPECT_EQ(Inside(frame).AppLook(), ID_VIEW_APPLOOK_OFF_2007_AQUA);
    EXPECT_TRUE(frame->AddSubFolders());
    EXPECT_FALSE(Inside(frame).EnableShellDll());
    EXPECT_FALSE(Inside(frame).ShowPicturePreview());
    EXPECT_FALSE(Inside(frame).ShowFileInfo());
    EXPECT_EQ(Inside(frame).View()->m_nShowRuleBuilder, 0);
    EXPECT_EQ(GetUpdateServerAddress(), u"https://updates.example.org/corvale/"_qs);
    EXPECT_EQ(ErrorReport::WebSiteAddress(), u"https://www.example.org/"_qs);
    CRecentFileList* list = CCorvale4App::GetRecentFileList();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ((*list)[0], u"/jobs/a.cvn"_qs);
    EXPECT_EQ((*list)[1], u"/jobs/b.cvn"_qs);

    // The new entry pushes the two stored ones down, so a and b are expected as File2 and File3
    // after exit.
    list->Add(u"/jobs/c.cvn"_qs);
    frame->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(frame.isNull());
    CCorvale4App::ExitInstance(0);

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Whole lines are compared because reading through QSettings would hide a change of form, such
    // as 1 becoming true. Their order is not checked.
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (const char* line :
         {"[Workspace]", "Add%20Sub%20Folders=1", "Enable%20Shell%20Dll=0", "Show%20Picture%20Preview=0",
          "View%20File%20Info=0", "ShowRuleBuilder=0", "Update%20Server=https://updates.example.org/corvale/",
          "[Recent%20File%20List]", "File1=/jobs/c.cvn", "File2=/jobs/a.cvn", "File3=/jobs/b.cvn"})
        EXPECT_TRUE(lines.contains(line)) << line;
    EXPECT_TRUE(lines.contains("ApplicationLook=" + QByteArray::number(ID_VIEW_APPLOOK_OFF_2007_AQUA)));
}

TEST(MainWindowTitle, IsTheProductAndVersion) { EXPECT_EQ(GetMainWindowTitle(), u"Corvale Pro Version 4.51"_qs); }

}  // namespace
