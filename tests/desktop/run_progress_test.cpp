// The progress dialog on its own: the download's progress callback, Cancel while a worker
// thread still sends to the dialog, and the 16-bit range of the bar.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <memory>

#include "run/ProgressDlg.h"
#include "frame/Resource.h"
#include "TestUtil.h"

namespace {

// Runs `work` on a thread of its own while the calling thread serves the dialog's sent calls.
void OnWorker(ProgressDlg& dlg, std::function<void()> work)
{
    std::unique_ptr<QThread> worker(QThread::create(std::move(work)));
    worker->start();
    dlg.Calls().ServeUntilFinished(worker.get());
}

TEST(ProgressDlgTest, ProgressIsAPercentageOfTheMaximum)
{
    ProgressDlg dlg;
    struct Case {
        uint32_t progress, maximum;
        int position;
    } cases[] = {{3000, 4000, 75}, {1, 3, 33}, {0, 10, 0}, {4000, 4000, 100}, {0xFFFFFFFFu, 0xFFFFFFFFu, 100}};
    for (const Case& c : cases) {
        int32_t result = -1;
        OnWorker(dlg, [&] { result = dlg.OnProgress(c.progress, c.maximum, 0, QString()); });
        EXPECT_EQ(result, ProgressDlg::kProgressOk);
        EXPECT_EQ(dlg.m_progressCtrl.value(), c.position) << c.progress << " of " << c.maximum;
    }
}

TEST(ProgressDlgTest, AnUnknownSizeNeverMovesTheBarAndTooMuchShowsItFull)
{
    ProgressDlg dlg;
    OnWorker(dlg, [&] { dlg.OnProgress(40, 100, 0, QString()); });
    OnWorker(dlg, [&] { dlg.OnProgress(5000, 0, 0, QString()); });
    EXPECT_EQ(dlg.m_progressCtrl.value(), 40);
    OnWorker(dlg, [&] { dlg.OnProgress(300, 100, 0, QString()); });
    EXPECT_EQ(dlg.m_progressCtrl.value(), dlg.m_progressCtrl.maximum());
}

TEST(ProgressDlgTest, AfterCancelTheDownloadIsAborted)
{
    ProgressDlg dlg;
    const int before = dlg.m_progressCtrl.value();
    dlg.m_bAbort = 1;
    int32_t result = 0;
    OnWorker(dlg, [&] { result = dlg.OnProgress(1, 2, 0, QString()); });
    EXPECT_EQ(result, ProgressDlg::kProgressAbort);
    EXPECT_EQ(dlg.m_progressCtrl.value(), before);
}

TEST(ProgressDlgTest, TheRangeKeepsSixteenBits)
{
    ProgressDlg dlg;
    OnWorker(dlg, [&] { dlg.SendSetRange(0, 70000); });
    EXPECT_EQ(dlg.RangeUpper(), 4464);
    EXPECT_EQ(dlg.m_progressCtrl.maximum(), 4464);
    OnWorker(dlg, [&] { dlg.SendSetPos(5000); });
    EXPECT_EQ(dlg.m_progressCtrl.value(), 4464);
}

TEST(ProgressDlgTest, CancelWaitsForTheDownloadThreadWhileItStillSends)
{
    ProgressDlg dlg;
    std::atomic<int> sends{0};
    std::atomic<bool> ended{false};
    // A download that keeps sending to the dialog until it is aborted.
    dlg.m_downloadThreadProc = [&](ProgressDlg* d) {
        d->SendSetText(u"Downloading"_qs);
        while (d->OnProgress(static_cast<uint32_t>(sends % 100), 100, 0, QString()) == ProgressDlg::kProgressOk)
            ++sends;
        d->SendSetText(u"Stopped"_qs);
        ended = true;
    };
    dlg.m_strDownloadUrl = u"https://example.invalid/setup"_qs;
    dlg.m_bAbort = 0;
    QTimer::singleShot(0, &dlg, [&] {
        // Cancel once the download is under way.
        while (sends < 20) QCoreApplication::sendPostedEvents(&dlg.Calls(), QEvent::MetaCall);
        dlg.findChild<QPushButton*>(u"cancel%1"_qs.arg(IDCANCEL))->click();
    });
    dlg.DoModal();
    EXPECT_TRUE(ended);
    EXPECT_EQ(dlg.DownloadThread(), nullptr);
    EXPECT_EQ(dlg.m_bAbort, 1);
    EXPECT_EQ(dlg.m_statusText.text(), u"Stopped"_qs);

    // The next use only shows progress: no address, no download.
    ended = false;
    dlg.m_strDownloadUrl.clear();
    dlg.m_bAbort = 0;
    QTimer::singleShot(0, &dlg, [&] {
        EXPECT_EQ(dlg.DownloadThread(), nullptr);
        EXPECT_EQ(dlg.m_statusText.text(), u"In progress, please wait ..."_qs);
        dlg.PostCancel();
    });
    dlg.DoModal();
    EXPECT_FALSE(ended);
    EXPECT_EQ(dlg.m_bAbort, 1);
}

TEST(ProgressDlgTest, ACancelPostedForAnEarlierShowingClosesNoLaterOne)
{
    ProgressDlg dlg;
    // The worker posts its Cancel just as the user presses Escape.
    QTimer::singleShot(0, &dlg, [&] {
        dlg.PostCancel();
        dlg.reject();
    });
    dlg.DoModal();
    EXPECT_EQ(dlg.m_bAbort, 1);

    dlg.m_bAbort = 0;
    bool stillShown = false;
    QTimer::singleShot(100, &dlg, [&] {
        stillShown = dlg.isVisible();
        dlg.reject();
    });
    dlg.DoModal();
    EXPECT_TRUE(stillShown);
}

TEST(ProgressDlgTest, ACancelPostedBeforeTheShowingClosesIt)
{
    ProgressDlg dlg;
    dlg.m_bAbort = 0;
    OnWorker(dlg, [&] { dlg.PostCancel(); });
    dlg.DoModal();
    EXPECT_EQ(dlg.m_bAbort, 1);
    EXPECT_FALSE(dlg.isVisible());
}

}  // namespace
