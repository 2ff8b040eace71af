// The error report by e-mail with its fallback, the error-log viewer and the web links, with
// recording stand-ins for xdg-email and xdg-open on PATH.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QFile>
#include <QMessageBox>
#include <QPointer>
#include <QSettings>

#include "Corvale4App.h"
#include "ErrorReport.h"
#include "MainFrame.h"
#include "NPublic.h"
#include "PaneTestTools.h"
#include "Resource.h"
#include "TestUtil.h"

namespace {

const QString kSubject = u"Error report from Corvale Pro"_qs;
const QString kFallback =
    u"Corvale Pro can't send the error report automatically through your email client. Please send the error "
    u"report using our web support https://www.ombrelin.com/support.htm. Thank you"_qs;

QString LogPath()
{
    return NPublic::GetDataFolder() + u"ErrorLog.txt"_qs;
}

QString LogText()
{
    return QString::fromUtf8(testutil::ReadFile(LogPath()));
}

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
    EXPECT_EQ(tools.Calls(u"xdg-email"_qs),
              (QList<QStringList>{{u"--subject"_qs, kSubject, u"--attach"_qs, LogPath(),
                                   u"mailto:support@ombrelin.com"_qs}}));
    EXPECT_TRUE(tools.Calls(u"xdg-open"_qs).isEmpty());
    EXPECT_TRUE(boxText.isEmpty());
    EXPECT_FALSE(LogText().contains(u"Unable to"_qs));
}

TEST_F(ErrorReportTest, FailingMailClientOpensTheLogAndShowsTheFallback)
{
    panetest::FakeOpenTools tools;
    tools.SetExitCode(u"xdg-email"_qs, 3);
    EXPECT_FALSE(Report());
    EXPECT_EQ(tools.Calls(u"xdg-email"_qs).size(), 1);
    EXPECT_EQ(tools.Calls(u"xdg-open"_qs), QList<QStringList>{{LogPath()}});
    EXPECT_TRUE(LogText().contains(u"] Unable to send the error report via email: 3.\r\n"_qs)) << LogText().toStdString();
    EXPECT_EQ(boxCaption, CCorvale4App::GetProfileName());
    EXPECT_EQ(boxText, kFallback);
    EXPECT_EQ(boxButtons, QMessageBox::Ok);
}

TEST_F(ErrorReportTest, MissingMailProgramLeadsToTheSameFallback)
{
    panetest::FakeOpenTools tools(false);
    EXPECT_FALSE(Report());
    EXPECT_EQ(tools.Calls(u"xdg-open"_qs), QList<QStringList>{{LogPath()}});
    EXPECT_TRUE(LogText().contains(u"] Unable to load xdg-email.\r\n"_qs)) << LogText().toStdString();
    EXPECT_EQ(boxText, kFallback);
}

TEST_F(ErrorReportTest, AddressesAreSettings)
{
    CCorvale4App::WriteProfileString(u"Workspace"_qs, u"SupportEmailAddress"_qs, u"desk@example.org"_qs);
    CCorvale4App::WriteProfileString(u"Workspace"_qs, u"SupportPageAddress"_qs, u"https://example.org/help"_qs);
    panetest::FakeOpenTools tools;
    tools.SetExitCode(u"xdg-email"_qs, 1);
    EXPECT_FALSE(Report());
    ASSERT_EQ(tools.Calls(u"xdg-email"_qs).size(), 1);
    EXPECT_EQ(tools.Calls(u"xdg-email"_qs)[0].constLast(), u"mailto:desk@example.org"_qs);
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
    frame->OnCommand(ID_WEBSITE);
    frame->OnCommand(ID_SUPPORT);
    frame->OnCommand(IDHELP);
    frame->OnCommand(ID_OPEN_ERROR_REPORT);
    EXPECT_EQ(tools.Calls(u"xdg-open"_qs),
              (QList<QStringList>{{u"https://www.ombrelin.com/"_qs},
                                  {u"https://www.ombrelin.com/support.htm"_qs},
                                  {u"https://www.ombrelin.com/corvale/cv4help.htm"_qs},
                                  {LogPath()}}));
}

TEST_F(ErrorCommandTest, ReportCommandMailsTheLog)
{
    panetest::FakeOpenTools tools;
    frame->OnCommand(ID_REPORT_ERROR);
    ASSERT_EQ(tools.Calls(u"xdg-email"_qs).size(), 1);
    EXPECT_EQ(tools.Calls(u"xdg-email"_qs)[0][3], LogPath());
}

TEST_F(ErrorCommandTest, FailingBrowserIsLoggedAndNothingShows)
{
    panetest::FakeOpenTools tools;
    tools.SetExitCode(u"xdg-open"_qs, 4);
    frame->OnCommand(ID_SUPPORT);
    EXPECT_TRUE(LogText().contains(
        u"] (OpenUrl) ShellExecute failed on URL: https://www.ombrelin.com/support.htm, error: 4.\r\n"_qs));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

}  // namespace
