// The error report by e-mail with its fallback, the error-log viewer and the web links, with
// recording stand-ins for xdg-email and xdg-open on PATH. The tools are started detached, so a
// call is seen in the stand-in's record once the stand-in has run.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QFile>
#include <QMessageBox>
#include <QPointer>
#include <QSettings>
#include <QTemporaryDir>

#include <csignal>
#include <sys/types.h>

#include "frame/Corvale4App.h"
#include "online/ErrorReport.h"
#include "frame/MainFrame.h"
#include "engine/NPublicText.h"
#include "engine/NPublicFolders.h"
#include "engine/NPublicLog.h"
#include "PaneTestTools.h"
#include "frame/Resource.h"
#include "TestUtil.h"

namespace {

// Waits until `tool` has been called `count` times.
bool AwaitCalls(const panetest::FakeOpenTools& tools, const QString& tool, int count)
{
    return panetest::PumpUntil([&] { return tools.Calls(tool).size() >= count; });
}

// Puts stand-ins for xdg-open and xdg-email first and alone on PATH that record their start,
// stay a few seconds (as a browser or mail client would) and then record their end. A caller
// that waited for them would see them ended; on destruction the ones still running are ended.
class LingeringOpenTools {
public:
    LingeringOpenTools() : m_oldPath(qgetenv("PATH"))
    {
        for (const QString& tool : {u"xdg-open"_qs, u"xdg-email"_qs}) {
            const QString path = m_dir.filePath(tool);
            testutil::WriteFile(path,
                                "#!/bin/sh\n"
                                "d=\"${0%/*}\"; n=\"${0##*/}\"\n"
                                "echo $$ >> \"$d/$n.started\"\n"
                                "/bin/sleep 5\n"
                                "echo $$ >> \"$d/$n.ended\"\n");
            QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        qputenv("PATH", NPublic::PathToBytes(m_dir.path()));
    }
    ~LingeringOpenTools()
    {
        qputenv("PATH", m_oldPath);
        for (const QString& tool : {u"xdg-open"_qs, u"xdg-email"_qs})
            for (const QByteArray& line : Lines(tool + u".started"_qs)) {
                const pid_t pid = static_cast<pid_t>(line.toInt());
                if (pid <= 0) continue;
                ::kill(-pid, SIGKILL);  // its session: the script and its sleep
                ::kill(pid, SIGKILL);
            }
    }
    LingeringOpenTools(const LingeringOpenTools&) = delete;
    LingeringOpenTools& operator=(const LingeringOpenTools&) = delete;

    // Waits until `tool` has started `count` times.
    bool AwaitStarted(const QString& tool, int count = 1) const
    {
        return panetest::PumpUntil([&] { return Lines(tool + u".started"_qs).size() >= count; });
    }
    bool Ended(const QString& tool) const { return !Lines(tool + u".ended"_qs).isEmpty(); }

private:
    QList<QByteArray> Lines(const QString& name) const
    {
        QList<QByteArray> lines = testutil::ReadFile(m_dir.filePath(name)).split('\n');
        lines.removeAll(QByteArray());
        return lines;
    }

    QByteArray m_oldPath;
    QTemporaryDir m_dir;
};

const QString kSubject = u"Error report from Corvale Pro"_qs;
const QString kFallback =
    u"Corvale Pro can't send the error report automatically through your email client. Please send the error "
    u"report using our web support https://www.ombrelin.com/support.htm. Thank you"_qs;

QString LogPath() { return NPublic::GetDataFolder() + u"ErrorLog.txt"_qs; }

QString LogText() { return QString::fromUtf8(testutil::ReadFile(LogPath())); }

class ErrorReportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CCorvale4App::SetRegistryKey(u"Ombrelin"_qs);
        QSettings(u"Ombrelin"_qs, CCorvale4App::GetProfileName()).clear();
        QFile::remove(LogPath());
        NPublic::WriteErrorLog(u"something went wrong");
    }

    // Runs the report; the fallback message box, when one shows, is answered with OK.
    bool Report()
    {
        auto watch = panetest::WhenModalShown([](QWidget* w) { return qobject_cast<QMessageBox*>(w) != nullptr; },
                                              [this](QWidget* w) {
                                                  auto* box = static_cast<QMessageBox*>(w);
                                                  boxCaption = box->windowTitle();
                                                  boxText = box->text();
                                                  boxButtons = box->standardButtons();
                                                  box->button(QMessageBox::Ok)->click();
                                              });
        return ErrorReport::SendErrorReport(nullptr);
    }

    QString boxCaption, boxText;
    QMessageBox::StandardButtons boxButtons;
};

TEST_F(ErrorReportTest, MailCommandAttachesTheLogForSupport)
{
    EXPECT_EQ(ErrorReport::MailCommand(u"/d/ErrorLog.txt"_qs, u"help@example.org"_qs),
              (QStringList{u"xdg-email"_qs, u"--subject"_qs, kSubject, u"--attach"_qs, u"/d/ErrorLog.txt"_qs,
                           u"mailto:help@example.org"_qs}));
    // A recipient can never pass for an option.
    EXPECT_EQ(ErrorReport::MailCommand(u"/d/x"_qs, u"--body=x"_qs).constLast(), u"mailto:--body=x"_qs);
}

TEST_F(ErrorReportTest, MailClientTakesTheReport)
{
    panetest::FakeOpenTools tools;
    EXPECT_TRUE(Report());
    ASSERT_TRUE(AwaitCalls(tools, u"xdg-email"_qs, 1));
    EXPECT_EQ(tools.Calls(u"xdg-email"_qs), (QList<QStringList>{{u"--subject"_qs, kSubject, u"--attach"_qs, LogPath(),
                                                                 u"mailto:support@ombrelin.com"_qs}}));
    EXPECT_TRUE(tools.Calls(u"xdg-open"_qs).isEmpty());
    EXPECT_TRUE(boxText.isEmpty());
    EXPECT_FALSE(LogText().contains(u"Unable to"_qs));
}

TEST_F(ErrorReportTest, MailClientStillOpenDoesNotHoldTheReport)
{
    // The mail client keeps running while its message window is open: the report is handed
    // over and the call returns without waiting for it.
    LingeringOpenTools tools;
    EXPECT_TRUE(Report());
    ASSERT_TRUE(tools.AwaitStarted(u"xdg-email"_qs));
    EXPECT_FALSE(tools.Ended(u"xdg-email"_qs));
    EXPECT_TRUE(boxText.isEmpty());
    EXPECT_FALSE(LogText().contains(u"Unable to"_qs));
}

TEST_F(ErrorReportTest, FailingMailClientIsNotWaitedFor)
{
    // Its verdict comes after the call has returned: the report counts as handed over.
    panetest::FakeOpenTools tools;
    tools.SetExitCode(u"xdg-email"_qs, 3);
    EXPECT_TRUE(Report());
    ASSERT_TRUE(AwaitCalls(tools, u"xdg-email"_qs, 1));
    EXPECT_TRUE(tools.Calls(u"xdg-open"_qs).isEmpty());
    EXPECT_TRUE(boxText.isEmpty());
}

TEST_F(ErrorReportTest, MissingMailProgramOpensTheLogAndShowsTheFallback)
{
    panetest::FakeOpenTools tools(false);
    EXPECT_FALSE(Report());
    ASSERT_TRUE(AwaitCalls(tools, u"xdg-open"_qs, 1));
    EXPECT_EQ(tools.Calls(u"xdg-open"_qs), QList<QStringList>{{LogPath()}});
    EXPECT_TRUE(LogText().contains(u"] Unable to load xdg-email.\r\n"_qs)) << LogText().toStdString();
    EXPECT_EQ(boxCaption, CCorvale4App::GetProfileName());
    EXPECT_EQ(boxText, kFallback);
    EXPECT_EQ(boxButtons, QMessageBox::Ok);
}

TEST_F(ErrorReportTest, AddressesAreSettings)
{
    QSettings().setValue(u"Workspace/SupportEmailAddress"_qs, u"desk@example.org"_qs);
    QSettings().setValue(u"Workspace/SupportPageAddress"_qs, u"https://example.org/help"_qs);
    {
        panetest::FakeOpenTools tools;
        EXPECT_TRUE(Report());
        ASSERT_TRUE(AwaitCalls(tools, u"xdg-email"_qs, 1));
        EXPECT_EQ(tools.Calls(u"xdg-email"_qs)[0].constLast(), u"mailto:desk@example.org"_qs);
    }
    panetest::FakeOpenTools noMail(false);
    EXPECT_FALSE(Report());
    EXPECT_TRUE(boxText.endsWith(u"web support https://example.org/help. Thank you"_qs));
}

// The frame's commands.
class ErrorCommandTest : public ErrorReportTest {
protected:
    void SetUp() override
    {
        ErrorReportTest::SetUp();
        ASSERT_TRUE(CCorvale4App::InitInstance());
        frame = CCorvale4App::GetMainWnd();
    }
    void TearDown() override
    {
        frame->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        CCorvale4App::ExitInstance(0);
    }
    QPointer<CMainFrame> frame;
};

TEST_F(ErrorCommandTest, WebLinksAndTheLogViewerOpenTheirTargets)
{
    panetest::FakeOpenTools tools;
    int calls = 0;
    // One at a time, so that the stand-ins record in the order of the commands.
    for (int command : {ID_WEBSITE, ID_SUPPORT, IDHELP, ID_OPEN_ERROR_REPORT}) {
        frame->OnCommand(command);
        ASSERT_TRUE(AwaitCalls(tools, u"xdg-open"_qs, ++calls)) << command;
    }
    EXPECT_EQ(tools.Calls(u"xdg-open"_qs), (QList<QStringList>{{u"https://www.ombrelin.com/"_qs},
                                                               {u"https://www.ombrelin.com/support.htm"_qs},
                                                               {u"https://www.ombrelin.com/corvale/cv4help.htm"_qs},
                                                               {LogPath()}}));
}

TEST_F(ErrorCommandTest, ReportCommandMailsTheLog)
{
    panetest::FakeOpenTools tools;
    frame->OnCommand(ID_REPORT_ERROR);
    ASSERT_TRUE(AwaitCalls(tools, u"xdg-email"_qs, 1));
    EXPECT_EQ(tools.Calls(u"xdg-email"_qs)[0][3], LogPath());
}

TEST_F(ErrorCommandTest, BrowserStillOpenDoesNotHoldTheWindow)
{
    LingeringOpenTools tools;
    // Each command returns while the browsers it started are still open.
    for (int command : {ID_WEBSITE, ID_SUPPORT, IDHELP}) frame->OnCommand(command);
    ASSERT_TRUE(tools.AwaitStarted(u"xdg-open"_qs, 3));
    EXPECT_FALSE(tools.Ended(u"xdg-open"_qs));
    EXPECT_FALSE(LogText().contains(u"(OpenUrl)"_qs));
}

TEST_F(ErrorCommandTest, MissingBrowserIsLoggedAndNothingShows)
{
    QTemporaryDir empty;
    const QByteArray oldPath = qgetenv("PATH");
    qputenv("PATH", NPublic::PathToBytes(empty.path()));
    frame->OnCommand(ID_SUPPORT);
    qputenv("PATH", oldPath);
    EXPECT_TRUE(LogText().contains(
        u"] (OpenUrl) ShellExecute failed on URL: https://www.ombrelin.com/support.htm, error: 2.\r\n"_qs))
        << LogText().toStdString();
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

}  // namespace
