/*
 * Keeps the window alive during a long step on the file list. Serve() posts the work to the worker
 * thread and waits in a nested event loop until the result's delivery quits it, while InSlices()
 * goes through rows on the calling thread and lets events run between blocks. Both mark the step
 * busy and hold back input outside the progress dialog. The work asks StepControl whether to stop
 * and reports its progress there.
 */
#include "work/ListStep.h"

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace {

constexpr int kReportMs = 100;
// A slice of list updates longer than this lets the window serve its events.
constexpr int kSliceMs = 20;

bool IsUserInput(const QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::ContextMenu:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::InputMethod: return true;
    // The window manager's close box, not the program's own closing.
    case QEvent::Close: return event->spontaneous();
    default: return false;
    }
}

}  // namespace

// Holds back the user's input to every window but the progress dialog while it lives, as a
// modal dialog does, without hiding or greying anything.
class ListStep::InputHold : public QObject {
public:
    explicit InputHold(const QWidget& dialog) : m_dialog(dialog) { qApp->installEventFilter(this); }
    ~InputHold() override { qApp->removeEventFilter(this); }
    InputHold(const InputHold&) = delete;
    InputHold& operator=(const InputHold&) = delete;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!IsUserInput(event)) return false;
        if (const auto* widget = qobject_cast<const QWidget*>(watched); widget && widget->window() == &m_dialog)
            return false;
        // Input reaches the native window before the widget inside it, so both have to pass or the
        // dialog's own buttons would be dead.
        if (const auto* window = qobject_cast<const QWindow*>(watched); window && window == m_dialog.windowHandle())
            return false;
        return true;
    }

private:
    const QWidget& m_dialog;
};

bool StepControl::Stopped() const
{
    if (m_step.m_onCheck) m_step.m_onCheck();
    return m_step.m_progress.m_bAbort != 0 || m_token();
}

void StepControl::Report(int64_t done, int64_t total) const
{
    if (total <= 0) return;
    // The first report finds no valid timer, so it passes and sets the range; later ones within
    // kReportMs are dropped, so a fast loop does not flood the dialog. 300 of 1200 rows puts the
    // bar at 25.
    if (m_lastReport.isValid() && !m_lastReport.hasExpired(kReportMs)) return;
    if (!m_lastReport.isValid()) m_step.m_progress.SendSetFullRange(0, 100);
    m_lastReport.start();
    m_step.m_progress.SendSetPos(static_cast<int>(done * 100 / total));
}

ListStep::ListStep()
    : m_worker(&m_progress, [this](bool&) {
          if (m_loop) m_loop->quit();
      })
{}

ListStep::~ListStep() = default;

bool ListStep::Serve(const std::function<bool(const latest::StopToken&)>& work)
{
    if (m_busy) return false;
    m_busy = true;
    // An abort left from an earlier cancelled step would make Stopped() true at the first check.
    m_progress.m_bAbort = 0;
    m_progress.m_strDownloadUrl.clear();
    const InputHold hold(m_progress);
    QEventLoop loop;
    QTimer show;
    show.setSingleShot(true);
    QObject::connect(&show, &QTimer::timeout, &loop, [this] {
        // Work whose result is back before m_showAfterMs shows no dialog.
        if (m_worker.Busy()) m_progress.Open();
    });
    m_worker.Post(work);
    show.start(m_showAfterMs);
    // The answer comes back through the event loop only, so it cannot come before exec().
    m_loop = &loop;
    if (m_worker.Busy()) loop.exec();
    m_loop = nullptr;
    show.stop();
    m_progress.Close();
    m_busy = false;
    return true;
}

void ListStep::InSlices(int count, const std::function<void(int from, int to)>& slice)
{
    const bool wasBusy = m_busy;
    // Serve() refuses to start while this is set, so an event handled between slices cannot begin
    // another step. The former value is put back at the end, as the caller may be busy already.
    m_busy = true;
    const InputHold hold(m_progress);
    QElapsedTimer clock;
    clock.start();
    for (int from = 0; from < count;) {
        const int to = from + std::min(kBlockRows, count - from);
        slice(from, to);
        from = to;
        if (from < count && clock.hasExpired(kSliceMs)) {
            QCoreApplication::processEvents();
            clock.restart();
        }
    }
    m_busy = wasBusy;
}
