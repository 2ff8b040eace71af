/*
 * Draws the key tips as small boxes on a child widget that covers the whole ribbon. ShowTips
 * stores the list, lays the overlay over its parent and raises it; paintEvent then places one box
 * for each visible target. The overlay shares its parent's origin, so positions mapped to the
 * parent can be drawn as they are.
 */
#include "RibbonKeyTips.h"

#include <QPainter>

#include "RibbonApplicationMenu.h"
#include "RibbonElements.h"
#include "RibbonLook.h"
#include "RibbonTab.h"

RibbonKeyTips::RibbonKeyTips(QWidget* ribbon) : QWidget(ribbon)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    hide();
}

void RibbonKeyTips::ShowTips(const QList<Tip>& tips)
{
    m_tips = tips;
    // The size is taken only here, so a ribbon resized while tips are showing needs another
    // ShowTips.
    setGeometry(parentWidget()->rect());
    raise();
    show();
    update();
}

void RibbonKeyTips::paintEvent(QPaintEvent*)
{
    const RibbonLook& look = RibbonLooks::Current();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QFont f = font();
    f.setPointSizeF(f.pointSizeF() * 0.9);
    p.setFont(f);
    const QFontMetrics fm(f);
    for (const Tip& tip : m_tips) {
        if (!tip.target->isVisible()) continue;
        const QRect target(tip.target->mapTo(parentWidget(), QPoint(0, 0)), tip.target->size());
        const int w = qMax(fm.horizontalAdvance(tip.keys) + 8, 16);
        const int h = fm.height() + 2;
        QPoint at;
        // Tabs, the application button and large buttons carry the tip centred across their bottom
        // edge; other targets have it near the lower left corner, reaching slightly below them.
        if (qobject_cast<RibbonTab*>(tip.target) || qobject_cast<RibbonApplicationButton*>(tip.target) ||
            (qobject_cast<RibbonElement*>(tip.target) &&
             static_cast<RibbonElement*>(tip.target)->GetMode() == RibbonElement::Mode::Large))
            at = QPoint(target.center().x() - w / 2, target.bottom() - h / 2);
        else
            at = QPoint(target.left() + 4, target.bottom() - h + 4);
        const QRectF box(at.x() + 0.5, at.y() + 0.5, w, h);
        p.setPen(QPen(QColor(0x767676), 1));
        p.setBrush(RibbonLooks::Vertical(box, look.keyTipBack, look.keyTipBack.darker(108)));
        p.drawRoundedRect(box, 2, 2);
        p.setPen(look.keyTipText);
        p.drawText(box, Qt::AlignCenter, tip.keys);
    }
}
