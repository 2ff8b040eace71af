/*
 * Draws the tab of one ribbon category and reports presses on it. Hover is tracked here from the
 * enter and leave events, while the active state comes from outside through SetActive. A press
 * only emits clicked(), so the tab keeps its look until its owner answers by calling SetActive.
 */
#include "RibbonTab.h"

#include <QEnterEvent>
#include <QPainter>
#include <QPainterPath>

#include "RibbonCategory.h"
#include "RibbonLook.h"
#include "RibbonMetrics.h"
#include "RibbonPaint.h"

using namespace RibbonMetrics;
using RibbonPaint::TabShape;

RibbonTab::RibbonTab(RibbonCategory* category, QWidget* parent) : QWidget(parent), m_pCategory(category)
{
    setAttribute(Qt::WA_Hover);
    setObjectName(QStringLiteral("ribbonTab"));
}

void RibbonTab::SetActive(bool active)
{
    m_bActive = active;
    update();
}

QSize RibbonTab::sizeHint() const
{
    // The 26 pixels leave 13 on each side of the centred name: a 60 pixel name gives 86.
    return QSize(QFontMetrics(font()).horizontalAdvance(m_pCategory->GetName()) + 26, kTabRowHeight);
}

void RibbonTab::paintEvent(QPaintEvent*)
{
    const RibbonLook& look = RibbonLooks::Current();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half pixel insets put the 1 pixel outline on pixel centres, which keeps it sharp under
    // antialiasing.
    const QRectF r = QRectF(rect()).adjusted(0.5, 2.5, -0.5, 1);
    if (m_bActive || m_bHover) {
        const QPainterPath path = TabShape(r, false);
        p.setPen(QPen(m_bActive ? look.tabBorder : look.tabBorder.lighter(115), 1));
        p.setBrush(m_bActive ? RibbonLooks::Vertical(r, look.tabActive, look.bodyTop) : QBrush(look.tabHover));
        p.drawPath(path);
    }
    p.setPen(m_bActive ? look.text : look.tabText);
    p.setFont(font());
    p.drawText(rect().adjusted(0, 3, 0, 0), Qt::AlignCenter, m_pCategory->GetName());
}

void RibbonTab::enterEvent(QEnterEvent* event)
{
    m_bHover = true;
    update();
    QWidget::enterEvent(event);
}

void RibbonTab::leaveEvent(QEvent* event)
{
    m_bHover = false;
    update();
    QWidget::leaveEvent(event);
}

void RibbonTab::mousePressEvent(QMouseEvent*) { emit clicked(); }
