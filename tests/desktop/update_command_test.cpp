// The "Online Update" command of the main frame, against a local update server: the answer,
// the user's choice, and the download through the frame's progress dialog.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QTimer>

#include <atomic>

#include "frame/Corvale4App.h"
#include "online/Download.h"
#include "frame/MainFrame.h"
#include "MainFrameTestAccess.h"
#include "MessageBoxCapture.h"
#include "frame/Resource.h"
#include "update_fixture.h"

namespace {

using testutil::CannedResponse;
using testutil::MessageBoxCapture;

std::atomic<int> g_exitCalls{0};

// Takes the place of ending the process, so the test program lives on after the setup is started
// and can count the calls.
void RecordExit(int) { ++g_exitCalls; }

// Runs the real frame against a local server that offers both the update answer and the setup
// files. The settings and the exit function are in place before the frame is created.
class UpdateCommandTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(env.IsValid());
        // Starts each test from empty program settings, so nothing stored by an earlier one has an
        // effect.
        QSettings(u"Ombrelin"_qs, CCorvale4App::GetProfileName()).clear();
        env.Set(u"Update Server"_qs, server.BaseUrl() + u"cv/"_qs);
        env.Set(u"Setup Download"_qs, server.BaseUrl() + u"dl/setup.sh"_qs);
        env.TrustTestPublisher();
        // The download needs the script and its detached signature, so both are served from the
        // test data.
        for (const QString& name : {u"setup.sh"_qs, u"setup.sh.p7s"_qs})
            server.Set(u"/dl/"_qs + name, CannedResponse{200, testutil::ReadFile(env.DataFile(name))});
        g_exitCalls = 0;
        SetExitProcessFunction(&RecordExit);
        ASSERT_TRUE(CCorvale4App::InitInstance());
        frame = CCorvale4App::GetMainWnd();
    }
    void TearDown() override
    {
        if (frame) {
            frame->close();
            // A deferred delete waits for an event loop, and none is running here. Delivering it
            // by hand destroys the closed frame before ExitInstance.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            CCorvale4App::ExitInstance(0);
        }
        // Done even when no frame was created, so that RecordExit does not stay installed after
        // the test.
        SetExitProcessFunction(nullptr);
    }

    testutil::TestHttpServer server;
    testutil::UpdateTestEnvironment env;
    // Becomes null by itself when the frame is destroyed, which is what TearDown checks.
    QPointer<CMainFrame> frame;
};

TEST_F(UpdateCommandTest, YesDownloadsVerifiesAndStartsTheSetup)
{
    server.Set(u"/cv/update.php"_qs, CannedResponse{200, "<update>Corvale Pro 4.6 is available."});
    bool dialogShown = false;
    QTimer poll;
    // Runs while OnCommand is still busy below. It notes that the dialog was seen, waits for the
    // exit call, and then presses Cancel, because RecordExit returns and the dialog is still open
    // at that point.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        dialogShown = dialogShown || Inside(frame).UpdateProgress().isVisible();
        if (g_exitCalls == 0 || !Inside(frame).UpdateProgress().isVisible()) return;
        poll.stop();
        Inside(frame).UpdateProgress().findChild<QPushButton*>(u"cancel%1"_qs.arg(IDCANCEL))->click();
    });
    poll.start(10);
    MessageBoxCapture capture({QMessageBox::Yes});
    frame->OnCommand(ID_UPDATE);

    ASSERT_EQ(capture.boxes.size(), 1);
    EXPECT_EQ(capture.boxes[0].caption, u"Update now?"_qs);
    EXPECT_EQ(capture.boxes[0].text, u"Corvale Pro 4.6 is available."_qs);
    EXPECT_TRUE(dialogShown);
    EXPECT_EQ(g_exitCalls, 1);
    ASSERT_EQ(server.requests.size(), 3);
    EXPECT_TRUE(server.requests[0].startsWith(u"/cv/update.php?pd=Corvale%20Pro&pdc=CVP&ver=4.51&RND="_qs));
    // The version is appended to the address of the setup only; the signature is requested without
    // it.
    EXPECT_EQ(server.requests.mid(1), (QStringList{u"/dl/setup.sh?4.5.1.1"_qs, u"/dl/setup.sh.p7s"_qs}));
    EXPECT_EQ(Inside(frame).UpdateProgress().m_strDownloadUrl, server.BaseUrl() + u"dl/setup.sh"_qs);
    QElapsedTimer clock;
    clock.start();
    // The setup runs as a process of its own and leaves this file behind when it has run. The wait
    // ends as soon as the file appears and gives up after a minute.
    while (!QFile::exists(env.Temp(u"setup.sh.ran"_qs)) && clock.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_TRUE(QFile::exists(env.Temp(u"setup.sh.ran"_qs)));
}

TEST_F(UpdateCommandTest, NoOrNoUpdateDownloadsNothing)
{
    const struct {
        QByteArray reply;
        QMessageBox::StandardButton answer;
        QString caption;
    } cases[] = {
        {"<update>Corvale Pro 4.6 is available.", QMessageBox::No, u"Update now?"_qs},
        {"<noupdate>You are using the latest version.", QMessageBox::Ok, u"Update"_qs},
        {"<html>502 Bad Gateway</html>", QMessageBox::Ok, u"Connection error"_qs},
    };
    for (const auto& c : cases) {
        // Emptied so that the count below covers one case: a single request means that the query
        // went out and no download followed.
        server.requests.clear();
        server.Set(u"/cv/update.php"_qs, CannedResponse{200, c.reply});
        MessageBoxCapture capture({c.answer});
        frame->OnCommand(ID_UPDATE);
        ASSERT_EQ(capture.boxes.size(), 1);
        EXPECT_EQ(capture.boxes[0].caption, c.caption);
        EXPECT_EQ(server.requests.size(), 1);
        EXPECT_FALSE(Inside(frame).UpdateProgress().isVisible());
    }
    // Checked after the loop, so it covers all three replies.
    EXPECT_EQ(g_exitCalls, 0);
}

}  // namespace
