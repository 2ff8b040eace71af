// Downloads into files and the setup download through the progress dialog, against a local
// HTTP server: progress, cancel, the signature check, and the start of the setup program.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QTimer>

#include <atomic>
#include <cerrno>
#include <vector>

#include "online/Download.h"
#include "engine/NPublicFiles.h"
#include "engine/NPublicLog.h"
#include "run/ProgressDlg.h"
#include "frame/Resource.h"
#include "TestUtil.h"
#include "update_fixture.h"

namespace {

using testutil::CannedResponse;

// Drives URLDownloadToFile directly and DownloadNewVersionThread behind a modal ProgressDlg, both
// against an HTTP server living in the test process. The server answers through Qt signals, so a
// request is served only while events of the test's thread are processed. For the setup tests,
// ServeSetup registers the routes, then Download runs the dialog and returns a snapshot taken just
// before Cancel. The tests compare that snapshot with the server's request list, the files in the
// private temporary folder and the error log. The fixture replaces the process exit with
// RecordExit, so a started setup shows as a count and a code.
std::atomic<int> g_exitCalls{0};
std::atomic<int> g_exitCode{-1};

// Returns to its caller, unlike a real exit, so the download thread can still finish and be
// observed. The code is stored before the count goes up, so whoever sees the new count also sees
// its code.
void RecordExit(int code)
{
    g_exitCode = code;
    ++g_exitCalls;
}

QByteArray Fixture(const QString& name) { return testutil::ReadFile(testutil::UpdateTestEnvironment::DataFile(name)); }

// Tests the condition before the clock, so one that already holds succeeds without processing any
// events. Between tests it runs pending events in slices of about 10 ms, which keeps timers and
// the server alive; it gives up once more than `ms` milliseconds have passed.
bool WaitFor(const std::function<bool()>& done, int ms = 10000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// Finds the button by its object name, "cancel" followed by the value of IDCANCEL. Without such a
// button nothing is clicked, and the dialog stays open.
void PressCancel(ProgressDlg& dlg)
{
    if (auto* cancel = dlg.findChild<QPushButton*>(u"cancel%1"_qs.arg(IDCANCEL))) cancel->click();
}

class DownloadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here makes GoogleTest skip the test body, so no download runs without
        // its private folder.
        ASSERT_TRUE(env.IsValid());
        env.TrustTestPublisher();
        // The counters are globals and would carry over from the test before. The code starts at
        // -1 so that it can't be mistaken for the 0 of a successful end.
        g_exitCalls = 0;
        g_exitCode = -1;
        SetExitProcessFunction(&RecordExit);
    }
    void TearDown() override { SetExitProcessFunction(nullptr); }

    QString Temp(const QString& name) const { return env.Temp(name); }
    QString SetupUrl() const { return server.BaseUrl() + u"files/setup.sh"_qs; }
    // A null signature leaves the .p7s route unset, so the server answers 404 for it; an empty but
    // non-null one would be served with status 200.
    void ServeSetup(const QByteArray& program, const QByteArray& signature)
    {
        server.Set(u"/files/setup.sh"_qs, CannedResponse{200, program});
        if (!signature.isNull()) server.Set(u"/files/setup.sh.p7s"_qs, CannedResponse{200, signature});
    }

    // What the dialog showed when the download thread had ended.
    struct Run {
        // The defaults stay only if the poll never took its snapshot; -1 lies outside the 0 to 100
        // range the tests expect.
        bool threadEnded = false;
        bool openAfterThread = false;
        QString text;
        int pos = -1;
        int lower = -1;
        int upper = -1;
    };

    // Shows the progress dialog for a download of `url` until its thread has ended, then
    // presses Cancel, as the user does.
    Run Download(const QString& url)
    {
        ProgressDlg dlg;
        dlg.m_bAbort = 0;
        dlg.m_strDownloadUrl = url;
        dlg.m_downloadThreadProc = [](ProgressDlg* d) { DownloadNewVersionThread(d); };
        Run run;
        QElapsedTimer clock;
        clock.start();
        QTimer poll;
        // DoModal blocks, so the dialog can only be watched from a timer that its event loop runs.
        // That is also why the timer is started before DoModal.
        QObject::connect(&poll, &QTimer::timeout, [&] {
            // DownloadThread() can still be null on early ticks, before the dialog has a thread.
            const bool ended = dlg.DownloadThread() && dlg.DownloadThread()->isFinished();
            // After 10 seconds the snapshot is taken anyway, with threadEnded false, so a hanging
            // download fails the test instead of being waited for without end.
            if (!ended && clock.elapsed() < 10000) return;
            poll.stop();
            // Must come before PressCancel: cancelling closes the dialog, and isVisible() would
            // then no longer tell whether it had stayed open by itself.
            run = {
                ended,           dlg.isVisible(), dlg.m_statusText.text(), dlg.m_progressCtrl.value(), dlg.RangeLower(),
                dlg.RangeUpper()};
            PressCancel(dlg);
        });
        poll.start(10);
        dlg.DoModal();
        // The thread works on a pointer to `dlg`, which dies at the end of this function, so the
        // dialog must have let go of the thread by now.
        EXPECT_EQ(dlg.DownloadThread(), nullptr);
        return run;
    }

    static QStringList ErrorLogLines() { return testutil::UpdateTestEnvironment::ErrorLogLines(); }

    testutil::TestHttpServer server;
    testutil::UpdateTestEnvironment env;
};

// ---------------------------------------------------------------------------------------------
// Download into a file

TEST_F(DownloadTest, DownloadReportsProgressUpToTheSize)
{
    const QByteArray body(200000, 'x');
    server.Set(u"/big"_qs, CannedResponse{200, body});
    std::vector<std::pair<uint64_t, uint64_t>> calls;
    const QString file = Temp(u"big"_qs);
    EXPECT_EQ(URLDownloadToFile(server.BaseUrl() + u"big"_qs, file,
                                [&](uint64_t done, uint64_t total) {
                                    // Returning true lets the transfer go on; false aborts it, as
                                    // the next test shows.
                                    calls.emplace_back(done, total);
                                    return true;
                                }),
              S_DOWNLOAD_OK);
    EXPECT_EQ(testutil::ReadFile(file), body);
    ASSERT_GE(calls.size(), 2u);
    // The first report comes before anything is known about the file, so both the bytes done and
    // the total are 0.
    EXPECT_EQ(calls.front(), std::make_pair(uint64_t(0), uint64_t(0)));
    EXPECT_EQ(calls.back(), std::make_pair(uint64_t(body.size()), uint64_t(body.size())));
}

TEST_F(DownloadTest, DownloadEndsWithTheResultOfItsFailure)
{
    server.Set(u"/a"_qs, CannedResponse{200, "abc"});
    QString closedUrl;
    {
        // Listens only long enough to get a port number. When the block ends the port is closed
        // again, so connecting to closedUrl is refused.
        testutil::TestHttpServer closed;
        closedUrl = closed.BaseUrl();
    }
    const QString file = Temp(u"f"_qs);
    EXPECT_EQ(URLDownloadToFile(server.BaseUrl() + u"none"_qs, file), E_DOWNLOAD_NOT_FOUND);
    EXPECT_EQ(URLDownloadToFile(closedUrl + u"a"_qs, file), E_DOWNLOAD_CANNOT_CONNECT);
    // The callback refuses at the first report, which precedes the request. The last recorded
    // target is therefore still "/none"; the attempt on the closed port never reached this server.
    EXPECT_EQ(URLDownloadToFile(server.BaseUrl() + u"a"_qs, file, [](uint64_t, uint64_t) { return false; }),
              E_DOWNLOAD_ABORT);
    EXPECT_TRUE(server.requests.endsWith(u"/none"_qs)) << "an abort before the start sends nothing";
    // System errors come back as 0x80070000 with errno in the low bits: ENOENT is 2, which gives
    // 0x80070002, negative as an int32_t.
    EXPECT_EQ(URLDownloadToFile(server.BaseUrl() + u"a"_qs, Temp(u"no/such/folder"_qs)),
              static_cast<int32_t>(0x80070000u | ENOENT));
}

TEST_F(DownloadTest, DownloadNeverWritesThroughALink)
{
    server.Set(u"/a"_qs, CannedResponse{200, "downloaded"});
    const QString victim = Temp(u"victim"_qs);
    ASSERT_TRUE(testutil::WriteFile(victim, "keep"));
    // The link points at an existing file, so following it would overwrite the victim. The
    // download must fail with ELOOP instead and leave the content alone.
    ASSERT_TRUE(QFile::link(victim, Temp(u"link"_qs)));
    EXPECT_EQ(URLDownloadToFile(server.BaseUrl() + u"a"_qs, Temp(u"link"_qs)),
              static_cast<int32_t>(0x80070000u | ELOOP));
    EXPECT_EQ(testutil::ReadFile(victim), QByteArray("keep"));
    // An existing file of the user is replaced.
    EXPECT_EQ(URLDownloadToFile(server.BaseUrl() + u"a"_qs, victim), S_DOWNLOAD_OK);
    EXPECT_EQ(testutil::ReadFile(victim), QByteArray("downloaded"));
}

// ---------------------------------------------------------------------------------------------
// Setup download

TEST_F(DownloadTest, SignedSetupIsStartedAndTheProgramEnds)
{
    const QByteArray program = Fixture(u"setup.sh"_qs);
    ServeSetup(program, Fixture(u"setup.sh.p7s"_qs));
    // An older download is replaced.
    ASSERT_TRUE(testutil::WriteFile(Temp(u"setup.sh"_qs), "#!/bin/sh\nexit 1\n"));

    const Run run = Download(SetupUrl());
    EXPECT_TRUE(run.threadEnded);
    EXPECT_EQ(g_exitCalls, 1);
    EXPECT_EQ(g_exitCode, 0);
    // The version query goes with the program only. TestHttpServer records targets with their
    // query but drops it when looking up the route. The order also shows that the signature is
    // fetched after the program.
    EXPECT_EQ(server.requests, (QStringList{u"/files/setup.sh?4.5.1.1"_qs, u"/files/setup.sh.p7s"_qs}));
    EXPECT_EQ(run.text, u"Downloading new version ..."_qs);
    EXPECT_EQ(run.lower, 0);
    EXPECT_EQ(run.upper, 100);
    EXPECT_EQ(run.pos, 100);
    EXPECT_EQ(testutil::ReadFile(Temp(u"setup.sh"_qs)), program);
    // The signature file is needed only for the check and doesn't outlive it.
    EXPECT_FALSE(QFile::exists(Temp(u"setup.sh.p7s"_qs)));
    // The setup program ran: it leaves a mark beside itself.
    EXPECT_TRUE(WaitFor([&] { return QFile::exists(Temp(u"setup.sh.ran"_qs)); }));
    EXPECT_TRUE(ErrorLogLines().isEmpty());
}

TEST_F(DownloadTest, SetupThatFailsItsSignatureCheckIsDeletedAndNotStarted)
{
    const QByteArray program = Fixture(u"setup.sh"_qs);
    const struct {
        const char* name;
        QByteArray program;
        QByteArray signature;  // null: no signature on the server
    } cases[] = {
        {"another publisher", program, Fixture(u"setup.sh.other.p7s"_qs)},
        {"publisher's name from an untrusted issuer", program, Fixture(u"setup.sh.rogue.p7s"_qs)},
        {"certificate not for code signing", program, Fixture(u"setup.sh.mailer.p7s"_qs)},
        {"tampered program", program + "echo tampered\n", Fixture(u"setup.sh.p7s"_qs)},
        {"no signature", program, QByteArray()},
        {"not a signature", program, QByteArray("<html>moved</html>")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this, the genuine signature served for "tampered program" would still be there
        // in "no signature", where it matches the untouched program. It also restarts the request
        // count.
        server.Clear();
        ServeSetup(c.program, c.signature);
        // Each case must add exactly one line, so the log starts empty every time.
        NPublic::DeleteFileIfExists(NPublic::GetErrorLogPath());
        const Run run = Download(SetupUrl());
        EXPECT_TRUE(run.threadEnded);
        EXPECT_TRUE(run.openAfterThread) << "the dialog waits for Cancel";
        // The count isn't reset between cases, so 0 here covers all the cases run so far.
        EXPECT_EQ(g_exitCalls, 0);
        // Holds for "no signature" too, since a request answered with 404 is recorded as well.
        EXPECT_EQ(server.requests.size(), 2);
        EXPECT_FALSE(QFile::exists(Temp(u"setup.sh"_qs)));
        EXPECT_FALSE(QFile::exists(Temp(u"setup.sh.p7s"_qs)));
        const QStringList lines = ErrorLogLines();
        ASSERT_EQ(lines.size(), 1);
        EXPECT_TRUE(
            lines[0].contains(u"(DownloadNewVersionThread) Signature check failed on "_qs + Temp(u"setup.sh"_qs)))
            << lines[0].toStdString();
    }
    // One wait after all cases gives a wrongly started program 300 ms to leave its mark; false, a
    // timeout, is the wanted result.
    EXPECT_FALSE(WaitFor([&] { return QFile::exists(Temp(u"setup.sh.ran"_qs)); }, 300));
}

TEST_F(DownloadTest, FailedSetupDownloadLeavesTheDialogOpenQuietly)
{
    // No route is set, so the program itself gets 404. The signature is then never requested, and
    // nothing is logged.
    const Run run = Download(SetupUrl());
    EXPECT_TRUE(run.threadEnded);
    EXPECT_TRUE(run.openAfterThread);
    EXPECT_EQ(run.text, u"Downloading new version ..."_qs);
    EXPECT_EQ(server.requests, QStringList{u"/files/setup.sh?4.5.1.1"_qs});
    EXPECT_EQ(g_exitCalls, 0);
    EXPECT_TRUE(ErrorLogLines().isEmpty());
}

TEST_F(DownloadTest, CancelAbortsTheTransferAndTheProgramGoesOn)
{
    // The stalled response announces 100000 bytes but sends 50000, so progress stops at 50 percent
    // and the transfer can't end by itself.
    server.Set(u"/files/setup.sh"_qs, CannedResponse{200, QByteArray(100000, 'x'), true});
    // Download() can't be used here, because it presses Cancel only after the thread has ended or
    // its time is up.
    ProgressDlg dlg;
    dlg.m_bAbort = 0;
    dlg.m_strDownloadUrl = SetupUrl();
    dlg.m_downloadThreadProc = [](ProgressDlg* d) { DownloadNewVersionThread(d); };
    int posAtCancel = -1;
    QElapsedTimer clock;
    clock.start();
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        // Half of the file has arrived and the rest never comes.
        if (dlg.m_progressCtrl.value() < 50) return;
        poll.stop();
        posAtCancel = dlg.m_progressCtrl.value();
        PressCancel(dlg);
    });
    poll.start(10);
    dlg.DoModal();
    EXPECT_EQ(posAtCancel, 50);
    // Shows that Cancel ended the transfer promptly, with half of the body still outstanding.
    EXPECT_LT(clock.elapsed(), 10000);
    EXPECT_EQ(dlg.DownloadThread(), nullptr);
    EXPECT_EQ(server.requests, QStringList{u"/files/setup.sh?4.5.1.1"_qs});
    EXPECT_EQ(g_exitCalls, 0);
}

TEST_F(DownloadTest, AddressWithoutSlashNamesTheFileByTheWholeAddress)
{
    ASSERT_TRUE(testutil::WriteFile(Temp(u"setup.bin"_qs), "older download"));
    const Run run = Download(u"setup.bin"_qs);
    EXPECT_TRUE(run.threadEnded);
    // Only the old content has to be gone, whether the file was removed or overwritten. That
    // proves the whole address "setup.bin" was taken as the file name.
    EXPECT_NE(testutil::ReadFile(Temp(u"setup.bin"_qs)), QByteArray("older download"));
    EXPECT_EQ(g_exitCalls, 0);
}

}  // namespace
