// Shapes that several parts of the ribbon draw.
#pragma once

#include <QColor>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>

class QPainter;

namespace RibbonPaint {

// A vertical line in `color` that fades out towards both ends; full from `solid` of its length.
void FadingLine(QPainter& p, QPointF from, QPointF to, const QColor& color, qreal solid);

// A tab with rounded upper corners, open at the bottom unless `closed`.
QPainterPath TabShape(const QRectF& r, bool closed);

}  // namespace RibbonPaint
