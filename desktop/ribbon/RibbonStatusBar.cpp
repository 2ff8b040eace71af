/*
 * A status bar with two lists of text panes on a gradient in the look's colours. Main panes share
 * the free width on the left, and extended ones sit on the right over a slightly darker gradient.
 * Backgrounds follow the look at each repaint, but text colours change only through ApplyLook.
 */
#include "RibbonStatusBar.h"

#include <QLayout>
#include <QPainter>

#include "RibbonLook.h"

RibbonStatusBarPane::RibbonStatusBarPane(unsigned id, const QString& text, bool extended, QWidget* parent)
    : QLabel(text, parent), m_nID(id), m_bExtended(extended)
{
    setObjectName(QStringLiteral("statusPane%1").arg(id));
    setContentsMargins(6, 0, 8, 0);
    // Text that looks like markup is shown as it stands.
    setTextFormat(Qt::PlainText);
}

// The result tells the caller whether anything changed.
bool RibbonStatusBarPane::SetText(const QString& text)
{
    if (QLabel::text() == text) return false;
    setText(text);
    return true;
}

void RibbonStatusBarPane::paintEvent(QPaintEvent* event)
{
    const RibbonLook& look = RibbonLooks::Current();
    if (m_bExtended) {
        QPainter p(this);
        QLinearGradient g(0, 0, 0, height());
        g.setColorAt(0, look.statusTop.darker(106));
        g.setColorAt(1, look.statusBottom.darker(106));
        p.fillRect(rect(), g);
        p.setPen(look.statusBottom.darker(125));
        p.drawLine(0, 0, 0, height());
    }
    // The label draws its text last, over the background.
    QLabel::paintEvent(event);
}

RibbonStatusBar::RibbonStatusBar(QWidget* parent) : QStatusBar(parent)
{
    setSizeGripEnabled(true);
    setMinimumHeight(23);
}

void RibbonStatusBar::AddElement(RibbonStatusBarPane* pane)
{
    m_elements.append(pane);
    // Stretch 1 lets the main panes take the room the permanent ones leave.
    addWidget(pane, 1);
}

void RibbonStatusBar::AddExtendedElement(RibbonStatusBarPane* pane)
{
    m_extended.append(pane);
    addPermanentWidget(pane);
}

// value() gives a null pointer for an index outside the list.
RibbonStatusBarPane* RibbonStatusBar::GetElement(int index) const { return m_elements.value(index); }

RibbonStatusBarPane* RibbonStatusBar::GetExElement(int index) const { return m_extended.value(index); }

void RibbonStatusBar::ApplyLook()
{
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, RibbonLooks::Current().statusText);
    setPalette(pal);
    for (RibbonStatusBarPane* pane : m_elements + m_extended) pane->setPalette(pal);
    update();
}

void RibbonStatusBar::RecalcLayout()
{
    // Drops the cached sizes, so that changed pane texts are measured again.
    if (layout()) layout()->invalidate();
    updateGeometry();
}

void RibbonStatusBar::paintEvent(QPaintEvent* event)
{
    const RibbonLook& look = RibbonLooks::Current();
    {
        // The block ends this painter before the base class opens its own on the same widget.
        QPainter p(this);
        QLinearGradient g(0, 0, 0, height());
        g.setColorAt(0, look.statusTop);
        g.setColorAt(1, look.statusBottom);
        p.fillRect(rect(), g);
    }
    QStatusBar::paintEvent(event);
}
