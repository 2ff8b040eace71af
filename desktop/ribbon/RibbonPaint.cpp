/*
 * Builds a line that fades out at both ends and the outline of a tab, for other ribbon code to
 * draw.
 */
#include "RibbonPaint.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPen>

namespace RibbonPaint {

void FadingLine(QPainter& p, QPointF from, QPointF to, const QColor& color, qreal solid)
{
    QLinearGradient g(from, to);
    QColor clear = color;
    clear.setAlpha(0);
    // With `solid` 0.2 the colour is full from 20 to 80 percent of the length; with 0.5 it is full
    // only at the middle.
    g.setColorAt(0, clear);
    g.setColorAt(solid, color);
    g.setColorAt(1 - solid, color);
    g.setColorAt(1, clear);
    p.setPen(QPen(QBrush(g), 1));
    p.drawLine(from, to);
}

QPainterPath TabShape(const QRectF& r, bool closed)
{
    QPainterPath path;
    path.moveTo(r.bottomLeft());
    path.lineTo(r.left(), r.top() + 3);
    // The corner itself is the control point, which rounds it over 3 pixels.
    path.quadTo(r.topLeft(), QPointF(r.left() + 3, r.top()));
    path.lineTo(r.right() - 3, r.top());
    path.quadTo(r.topRight(), QPointF(r.right(), r.top() + 3));
    path.lineTo(r.bottomRight());
    if (closed) path.closeSubpath();
    return path;
}

}  // namespace RibbonPaint
