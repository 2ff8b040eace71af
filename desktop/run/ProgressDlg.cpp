/*
 * Shows a modal progress dialog on the user-interface thread and lets a worker thread drive its
 * controls. The Send methods go through SentCalls and block the worker until they are served, so
 * the user-interface thread may wait for a worker only in the two Serve loops, never with a plain
 * wait. A showing starts in OnInitDialog, which resets the bar and the text, and ends by Cancel or
 * Close. Cancel sets m_bAbort for the worker to read; nothing here clears it, so the owner does
 * that before showing the dialog again.
 */
#include "run/ProgressDlg.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFontMetrics>

#include <algorithm>
#include <climits>

#include "frame/Resource.h"

namespace {

// The dialog's layout in dialog units, converted through its font's metrics.
constexpr int kFontPoints = 10;
constexpr int kDialogWidth = 315, kDialogHeight = 91;
struct DialogRect {
    int x, y, cx, cy;
};
constexpr DialogRect kCancelRect{258, 70, 50, 14};
constexpr DialogRect kProgressRect{7, 37, 301, 19};
constexpr DialogRect kTextRect{8, 19, 299, 8};
// Longest pause between two rounds of serving, and so about the longest a worker's call waits for
// its turn in these loops.
constexpr int kServeWaitMs = 2;

const char kStatusText[] = "In progress, please wait ...";

// Converts dialog units to pixels: 4 horizontal units are one average character width of the font,
// 8 vertical units one character height.
class DialogUnits {
public:
    explicit DialogUnits(const QFont& font)
    {
        const QFontMetrics metrics(font);
        const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
        // The mean width of the 52 letters, rounded to the nearest pixel: an advance of 364 gives
        // 364 / 26 = 14, then 15 / 2 = 7. X(50) is then 50 * 7 / 4 = 87.
        m_baseX = (metrics.horizontalAdvance(letters) / 26 + 1) / 2;
        m_baseY = metrics.height();
    }
    int X(int units) const { return units * m_baseX / 4; }
    int Y(int units) const { return units * m_baseY / 8; }
    QRect Rect(const DialogRect& r) const { return QRect(X(r.x), Y(r.y), X(r.cx), Y(r.cy)); }

private:
    int m_baseX = 1;
    int m_baseY = 1;
};

}  // namespace

void SentCalls::ServeUntilFinished(QThread* worker)
{
    if (!worker) return;
    for (;;) {
        // Delivers only the calls queued for this object, so no clicks or keys are handled
        // meanwhile. Without it a worker blocked in Send would never end, and neither would this
        // wait.
        QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
        if (worker->wait(QDeadlineTimer(kServeWaitMs))) break;
    }
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
}

void SentCalls::ServeUntil(const std::function<bool()>& done)
{
    while (!done()) {
        QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
        // A call just served may have been the last one needed, so the question is repeated before
        // sleeping.
        if (done()) break;
        QThread::msleep(kServeWaitMs);
    }
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
}

ProgressDlg::ProgressDlg() : m_progressCtrl(this), m_statusText(this), m_cancelButton(this)
{
    setObjectName(QStringLiteral("progressDlg%1").arg(IDD_PROGRESS));
    setWindowTitle(QStringLiteral("In Progress"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    QFont dialogFont = font();
    dialogFont.setPointSize(kFontPoints);
    setFont(dialogFont);
    const DialogUnits units(dialogFont);
    setFixedSize(units.X(kDialogWidth), units.Y(kDialogHeight));

    m_cancelButton.setObjectName(QStringLiteral("cancel%1").arg(IDCANCEL));
    m_cancelButton.setText(QStringLiteral("Cancel"));
    m_cancelButton.setGeometry(units.Rect(kCancelRect));
    // Keeps the Enter key from pressing Cancel, which a dialog's push button would otherwise
    // allow.
    m_cancelButton.setAutoDefault(false);
    connect(&m_cancelButton, &QPushButton::clicked, this, [this] { OnBnClickedCancel(); });

    m_progressCtrl.setObjectName(QStringLiteral("progress%1").arg(IDC_PROGRESS));
    m_progressCtrl.setGeometry(units.Rect(kProgressRect));
    m_progressCtrl.setTextVisible(false);

    m_statusText.setObjectName(QStringLiteral("statusText%1").arg(IDC_STATUS_TEXT));
    m_statusText.setGeometry(units.Rect(kTextRect));
}

ProgressDlg::~ProgressDlg() = default;

void ProgressDlg::DoDataExchange()
{
    // The controls are bound for the life of the object; a showing starts them afresh.
    m_statusText.setText(QString::fromLatin1(kStatusText));
    SetRange(0, 100);
    SetPos(0);
}

bool ProgressDlg::OnInitDialog()
{
    DoDataExchange();
    if (!m_strDownloadUrl.isEmpty() && m_downloadThreadProc) {
        // The thread runs its own copy of the procedure, so a later change of the member does not
        // touch a running download.
        std::function<void(ProgressDlg*)> proc = m_downloadThreadProc;
        m_downloadThread.reset(QThread::create([this, proc] { proc(this); }));
        m_downloadThread->start();
    }
    return true;
}

int ProgressDlg::DoModal()
{
    OnInitDialog();
    setModal(true);
    exec();
    ++m_nShowing;
    return static_cast<int>(IDCANCEL);
}

void ProgressDlg::Open()
{
    OnInitDialog();
    setWindowModality(Qt::ApplicationModal);
    show();
}

void ProgressDlg::Close()
{
    // After a Cancel the dialog is already hidden, and only the showing number moves on, which
    // makes a Cancel still queued for it stale.
    if (isVisible()) QDialog::done(QDialog::Accepted);
    ++m_nShowing;
}

void ProgressDlg::OnBnClickedCancel()
{
    // The flag is set before the wait, because the download learns from it through OnProgress that
    // it should stop. The thread object is released only once the thread has ended, as QThread may
    // not be destroyed while running.
    m_bAbort = 1;
    if (m_downloadThread) {
        m_calls.ServeUntilFinished(m_downloadThread.get());
        m_downloadThread.reset();
    }
    // The base class is named explicitly: the override of reject calls this method and would
    // recurse without end.
    QDialog::reject();
}

void ProgressDlg::reject()
{
    // The Esc key and the close box.
    OnBnClickedCancel();
}

void ProgressDlg::PostCancel()
{
    // The showing is read before the abort flag: a Cancel that ends this showing sets the flag
    // before the next showing begins, so a Cancel posted too late is either not posted or stale.
    const unsigned showing = m_nShowing;
    if (m_bAbort) return;
    QMetaObject::invokeMethod(
        this,
        [this, showing] {
            if (showing == m_nShowing && isVisible()) OnBnClickedCancel();
        },
        Qt::QueuedConnection);
}

void ProgressDlg::SetRange(int lower, int upper)
{
    // The bounds are remembered as given even where the bar gets others: for 0 to 0 the bar is set
    // to 0 to 1, since Qt shows 0 to 0 as a busy indicator.
    m_nLower = lower;
    m_nUpper = upper;
    // The bar needs a non-empty range to draw a position at all.
    m_progressCtrl.setRange(lower, std::max(upper, lower + 1));
}

void ProgressDlg::SetPos(int pos)
{
    // Positions outside the range show as an empty or a full bar.
    m_progressCtrl.setValue(std::clamp(pos, m_progressCtrl.minimum(), m_progressCtrl.maximum()));
}

void ProgressDlg::SendSetRange(int lower, int upper)
{
    // Keeps the low 16 bits: 70000 becomes 4464 and -1 becomes 65535.
    const int lo = static_cast<int>(static_cast<uint16_t>(lower));
    const int hi = static_cast<int>(static_cast<uint16_t>(upper));
    m_calls.Send([this, lo, hi] { SetRange(lo, hi); });
}

void ProgressDlg::SendSetFullRange(int lower, int upper)
{
    m_calls.Send([this, lower, upper] { SetRange(lower, upper); });
}

void ProgressDlg::SendSetPos(int pos)
{
    m_calls.Send([this, pos] { SetPos(pos); });
}

void ProgressDlg::SendSetText(const QString& text)
{
    m_calls.Send([this, text] { m_statusText.setText(text); });
}

int32_t ProgressDlg::OnProgress(uint32_t progress, uint32_t maximum, uint32_t, const QString&)
{
    if (m_bAbort) return kProgressAbort;
    if (maximum != 0) {
        // Computed in double because progress * 100 would overflow 32 bits from 42949673 on; 1 of
        // 3 gives 33 after the cast. The cap at INT_MAX keeps that cast defined when progress far
        // exceeds the maximum, and SetPos then limits the value to the bar's range.
        const double percent = static_cast<double>(progress) * 100.0 / static_cast<double>(maximum);
        SendSetPos(static_cast<int>(std::min(percent, static_cast<double>(INT_MAX))));
    }
    return kProgressOk;
}
