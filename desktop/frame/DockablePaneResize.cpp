/*
 * Wraps one child widget in a movable dock pane that passes a close to its handler first and
 * repaints the child after a resize.
 */
#include "frame/DockablePaneResize.h"

#include <QCloseEvent>

CDockablePaneResize::CDockablePaneResize(const QString& caption, unsigned id, QWidget* parent)
    : QDockWidget(caption, parent), m_nID(id)
{
    // QMainWindow saves and restores dock layouts by object name, so each pane's id must be
    // unique.
    setObjectName(QStringLiteral("pane%1").arg(id));
    setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable);
    setAllowedAreas(Qt::AllDockWidgetAreas);
}

void CDockablePaneResize::SetChild(QWidget* child) { setWidget(child); }

void CDockablePaneResize::closeEvent(QCloseEvent* event)
{
    if (m_onClose && !m_onClose(this)) {
        event->ignore();
        return;
    }
    QDockWidget::closeEvent(event);
}

void CDockablePaneResize::resizeEvent(QResizeEvent* event)
{
    QDockWidget::resizeEvent(event);
    if (QWidget* child = widget()) {
        child->update();
        update();
    }
}
