// The small modal dialog with a progress bar and a Cancel button, shown while another thread
// works: a renaming run drives the bar and closes the dialog when it is done; a download is
// started by the dialog itself and reports its progress through OnProgress.
#pragma once

#include <QDialog>
#include <QLabel>
#include <QMetaObject>
#include <QObject>
#include <QProgressBar>
#include <QPushButton>
#include <QString>
#include <QThread>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <type_traits>

// Calls that a worker thread makes on the user-interface thread and waits for: each is a
// blocking queued call, served by whatever event loop runs there (a modal dialog's), or by
// ServeUntilFinished while the user-interface thread waits for the worker's end.
class SentCalls : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Runs `call` on the object's thread and returns its result; on that thread itself, at once.
    template <class F>
    std::invoke_result_t<F&> Send(F call)
    {
        using Result = std::invoke_result_t<F&>;
        if (QThread::currentThread() == thread()) return call();
        if constexpr (std::is_void_v<Result>) {
            QMetaObject::invokeMethod(this, std::move(call), Qt::BlockingQueuedConnection);
        } else {
            Result result{};
            QMetaObject::invokeMethod(this, std::move(call), Qt::BlockingQueuedConnection, &result);
            return result;
        }
    }

    // Serves the calls sent to this object, and only those, until `worker` has ended.
    void ServeUntilFinished(QThread* worker);
    // The same until `done` answers true (asked between calls, at least every few milliseconds).
    void ServeUntil(const std::function<bool()>& done);
};

class ProgressDlg : public QDialog {
    Q_OBJECT
public:
    // Results of OnProgress: go on, or cancel the download.
    static constexpr int32_t kProgressOk = 0;
    static constexpr int32_t kProgressAbort = static_cast<int32_t>(0x80004004u);

    ProgressDlg();
    ~ProgressDlg() override;

    // Shows the dialog modally; returns when it has ended (always IDCANCEL).
    int DoModal();
    // Shows the dialog modally and returns at once, for a caller that serves the event loop
    // itself; Close() ends that showing (Cancel ends it as well, setting m_bAbort).
    void Open();
    void Close();

    // The download's progress callback, called on the download thread: kProgressAbort once
    // Cancel was pressed; otherwise moves the bar to progress * 100 / maximum (nothing when the
    // maximum is 0) and returns kProgressOk. The status code and text are not used.
    int32_t OnProgress(uint32_t progress, uint32_t maximum, uint32_t statusCode, const QString& statusText);

    // What a worker thread sends to the dialog's controls (blocking; served by the modal loop).
    void SendSetRange(int lower, int upper);      // both bounds 16-bit, as the bar keeps them
    void SendSetFullRange(int lower, int upper);  // the bounds as given, beyond 16 bits too
    void SendSetPos(int pos);                     // the bar repaints at once when its picture changes
    void SendSetText(const QString& text);        // the text line
    // Posts the Cancel command to the dialog's current (or next) showing, which it closes as the
    // Cancel button does; nothing once Cancel has been pressed.
    void PostCancel();

    SentCalls& Calls() { return m_calls; }

    // The Esc key and the close box: the Cancel command.
    void reject() override;

    // The progress bar's range as last set (lower, upper).
    int RangeLower() const { return m_nLower; }
    int RangeUpper() const { return m_nUpper; }

    // Address to download from; empty when the dialog only shows progress.
    QString m_strDownloadUrl;
    // The procedure of the download thread, run with the dialog when m_strDownloadUrl is set;
    // set by the owner of the download.
    std::function<void(ProgressDlg*)> m_downloadThreadProc;
    // The download thread started by OnInitDialog; null when there is none.
    QThread* DownloadThread() const { return m_downloadThread.get(); }
    QProgressBar m_progressCtrl;
    QLabel m_statusText;
    // Set by Cancel, read by the working thread.
    std::atomic<uint8_t> m_bAbort{0};

protected:
    void DoDataExchange();
    bool OnInitDialog();
    void OnBnClickedCancel();

private:
    void SetRange(int lower, int upper);
    void SetPos(int pos);

    QPushButton m_cancelButton;
    SentCalls m_calls;
    std::unique_ptr<QThread> m_downloadThread;
    int m_nLower = 0;
    int m_nUpper = 100;
    // Number of the current (or next) showing, so that a Cancel posted for an earlier showing
    // closes no later one.
    std::atomic<unsigned> m_nShowing{0};
};
