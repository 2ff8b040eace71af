#include "RibbonIcons.h"
#include "RibbonLook.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>

// Every image is drawn in a 32 × 32 space and scaled to the strip's size.
namespace {

QColor C(unsigned rgb)
{
    return QColor::fromRgb(rgb);
}

QBrush Ball(const QRectF& r, QColor light, QColor dark)
{
    QRadialGradient g(r.center() - QPointF(r.width() / 5, r.height() / 5), r.width() * 0.7);
    g.setColorAt(0, light);
    g.setColorAt(1, dark);
    return g;
}

// A sheet of paper with a folded corner and text lines.
void Document(QPainter& p, const QRectF& r, bool lines = true)
{
    const qreal fold = r.width() * 0.3;
    QPainterPath path;
    path.moveTo(r.topLeft());
    path.lineTo(r.right() - fold, r.top());
    path.lineTo(r.right(), r.top() + fold);
    path.lineTo(r.bottomRight());
    path.lineTo(r.bottomLeft());
    path.closeSubpath();
    p.setPen(QPen(C(0x7A8696), 1));
    p.setBrush(RibbonLooks::Vertical(r, C(0xFFFFFF), C(0xE4E9F0)));
    p.drawPath(path);
    QPainterPath corner;
    corner.moveTo(r.right() - fold, r.top());
    corner.lineTo(r.right() - fold, r.top() + fold);
    corner.lineTo(r.right(), r.top() + fold);
    p.setBrush(C(0xD3DAE4));
    p.drawPath(corner);
    if (!lines)
        return;
    p.setPen(QPen(C(0x9AAABF), 1.4));
    for (qreal y = r.top() + fold + 3; y < r.bottom() - 3; y += 3.5)
        p.drawLine(QPointF(r.left() + 3, y), QPointF(r.right() - 3, y));
}

// A round badge at the lower right with a drawing inside.
void Badge(QPainter& p, const QPointF& c, qreal radius, QColor light, QColor dark)
{
    const QRectF r(c.x() - radius, c.y() - radius, 2 * radius, 2 * radius);
    p.setPen(QPen(dark.darker(130), 1));
    p.setBrush(Ball(r, light, dark));
    p.drawEllipse(r);
}

void Plus(QPainter& p, const QPointF& c, qreal arm, qreal width)
{
    p.setPen(QPen(Qt::white, width, Qt::SolidLine, Qt::FlatCap));
    p.drawLine(QPointF(c.x() - arm, c.y()), QPointF(c.x() + arm, c.y()));
    p.drawLine(QPointF(c.x(), c.y() - arm), QPointF(c.x(), c.y() + arm));
}

void Cross(QPainter& p, const QPointF& c, qreal arm, qreal width, QColor color = Qt::white)
{
    p.setPen(QPen(color, width, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(c.x() - arm, c.y() - arm), QPointF(c.x() + arm, c.y() + arm));
    p.drawLine(QPointF(c.x() - arm, c.y() + arm), QPointF(c.x() + arm, c.y() - arm));
}

// A thick arrow pointing up (dir -1) or down (dir 1), centred on x.
void VerticalArrow(QPainter& p, qreal x, qreal top, qreal bottom, int dir, QColor light, QColor dark)
{
    const qreal head = (bottom - top) * 0.5;
    const qreal half = 9;
    const qreal shaft = 4.5;
    QPainterPath path;
    if (dir < 0) {
        path.moveTo(x, top);
        path.lineTo(x + half, top + head);
        path.lineTo(x + shaft, top + head);
        path.lineTo(x + shaft, bottom);
        path.lineTo(x - shaft, bottom);
        path.lineTo(x - shaft, top + head);
        path.lineTo(x - half, top + head);
    } else {
        path.moveTo(x, bottom);
        path.lineTo(x + half, bottom - head);
        path.lineTo(x + shaft, bottom - head);
        path.lineTo(x + shaft, top);
        path.lineTo(x - shaft, top);
        path.lineTo(x - shaft, bottom - head);
        path.lineTo(x - half, bottom - head);
    }
    path.closeSubpath();
    p.setPen(QPen(dark.darker(125), 1));
    p.setBrush(RibbonLooks::Vertical(QRectF(x - half, top, 2 * half, bottom - top), light, dark));
    p.drawPath(path);
}

// A curved arrow around `c`; `from` and `span` in degrees (counter-clockwise positive).
void CurvedArrow(QPainter& p, const QPointF& c, qreal radius, qreal from, qreal span, QColor color,
                 qreal width)
{
    const QRectF r(c.x() - radius, c.y() - radius, 2 * radius, 2 * radius);
    QPainterPath arc;
    arc.arcMoveTo(r, from);
    arc.arcTo(r, from, span);
    p.setPen(QPen(color, width, Qt::SolidLine, Qt::FlatCap));
    p.setBrush(Qt::NoBrush);
    p.drawPath(arc);
    // Head at the end of the arc, pointing along it.
    const qreal end = (from + span) * M_PI / 180.0;
    const QPointF tip(c.x() + radius * std::cos(end), c.y() - radius * std::sin(end));
    const qreal sign = span > 0 ? 1 : -1;
    const QPointF tangent(-std::sin(end) * sign, -std::cos(end) * sign);
    const QPointF normal(std::cos(end), -std::sin(end));
    const qreal h = width * 1.9;
    QPainterPath head;
    head.moveTo(tip + tangent * h);
    head.lineTo(tip + normal * h);
    head.lineTo(tip - normal * h);
    head.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawPath(head);
}

void Globe(QPainter& p, const QRectF& r)
{
    p.setPen(QPen(C(0x1F5C9E), 1));
    p.setBrush(Ball(r, C(0x9FD3FF), C(0x2E76C7)));
    p.drawEllipse(r);
    // Land.
    p.setPen(Qt::NoPen);
    p.setBrush(C(0x5DB043));
    QPainterPath land;
    land.moveTo(r.left() + r.width() * 0.22, r.top() + r.height() * 0.25);
    land.cubicTo(r.left() + r.width() * 0.45, r.top() + r.height() * 0.12,
                 r.left() + r.width() * 0.55, r.top() + r.height() * 0.42,
                 r.left() + r.width() * 0.38, r.top() + r.height() * 0.55);
    land.cubicTo(r.left() + r.width() * 0.30, r.top() + r.height() * 0.62,
                 r.left() + r.width() * 0.12, r.top() + r.height() * 0.45,
                 r.left() + r.width() * 0.22, r.top() + r.height() * 0.25);
    p.drawPath(land);
    QPainterPath land2;
    land2.moveTo(r.left() + r.width() * 0.62, r.top() + r.height() * 0.55);
    land2.cubicTo(r.left() + r.width() * 0.85, r.top() + r.height() * 0.50,
                  r.left() + r.width() * 0.85, r.top() + r.height() * 0.80,
                  r.left() + r.width() * 0.62, r.top() + r.height() * 0.85);
    land2.cubicTo(r.left() + r.width() * 0.55, r.top() + r.height() * 0.75,
                  r.left() + r.width() * 0.55, r.top() + r.height() * 0.62,
                  r.left() + r.width() * 0.62, r.top() + r.height() * 0.55);
    p.drawPath(land2);
    // Meridian and parallels.
    p.setPen(QPen(QColor(255, 255, 255, 120), 0.9));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(r.adjusted(r.width() * 0.3, 0, -r.width() * 0.3, 0));
    p.drawLine(QPointF(r.left(), r.center().y()), QPointF(r.right(), r.center().y()));
}

void Folder(QPainter& p, bool open)
{
    p.setPen(QPen(C(0xB07D18), 1));
    p.setBrush(RibbonLooks::Vertical(QRectF(2, 6, 28, 22), C(0xF2C55C), C(0xD99B25)));
    QPainterPath back;
    back.moveTo(2.5, 27.5);
    back.lineTo(2.5, 7.5);
    back.lineTo(11, 7.5);
    back.lineTo(13.5, 10.5);
    back.lineTo(27.5, 10.5);
    back.lineTo(27.5, 27.5);
    back.closeSubpath();
    p.drawPath(back);
    Document(p, QRectF(7, 4, 17, 17), true);
    p.setPen(QPen(C(0xB07D18), 1));
    p.setBrush(RibbonLooks::Vertical(QRectF(2, 13, 28, 15), C(0xFFE08A), C(0xF0B73F)));
    QPainterPath front;
    if (open) {
        front.moveTo(2.5, 27.5);
        front.lineTo(7.5, 14.5);
        front.lineTo(30.5, 14.5);
        front.lineTo(26.5, 27.5);
    } else {
        front.moveTo(2.5, 27.5);
        front.lineTo(2.5, 14.5);
        front.lineTo(27.5, 14.5);
        front.lineTo(27.5, 27.5);
    }
    front.closeSubpath();
    p.drawPath(front);
}

void Floppy(QPainter& p)
{
    const QRectF body(3.5, 3.5, 25, 25);
    QPainterPath path;
    path.moveTo(body.topLeft());
    path.lineTo(body.right() - 4, body.top());
    path.lineTo(body.right(), body.top() + 4);
    path.lineTo(body.bottomRight());
    path.lineTo(body.bottomLeft());
    path.closeSubpath();
    p.setPen(QPen(C(0x1D3E73), 1));
    p.setBrush(RibbonLooks::Vertical(body, C(0x4F86D1), C(0x22539C)));
    p.drawPath(path);
    p.setPen(QPen(C(0x8D9BB0), 1));
    p.setBrush(RibbonLooks::Vertical(QRectF(8, 3.5, 16, 10), C(0xFFFFFF), C(0xDCE3EC)));
    p.drawRect(QRectF(8, 3.5, 15, 10));
    p.setPen(Qt::NoPen);
    p.setBrush(C(0x22539C));
    p.drawRect(QRectF(18, 5.5, 3, 6));
    p.setPen(QPen(C(0x6F7F96), 1));
    p.setBrush(RibbonLooks::Vertical(QRectF(7, 17, 18, 11), C(0xF4F6F9), C(0xC9D2DE)));
    p.drawRect(QRectF(7.5, 17.5, 17, 11));
    p.setPen(QPen(C(0x9AA8BB), 1));
    p.drawLine(QPointF(10, 21), QPointF(22, 21));
    p.drawLine(QPointF(10, 24.5), QPointF(22, 24.5));
}

void Envelope(QPainter& p, const QRectF& r)
{
    p.setPen(QPen(C(0x8A7A4E), 1));
    p.setBrush(RibbonLooks::Vertical(r, C(0xFFFBEA), C(0xEFE2B8)));
    p.drawRect(r);
    QPainterPath flap;
    flap.moveTo(r.topLeft());
    flap.lineTo(r.center().x(), r.top() + r.height() * 0.55);
    flap.lineTo(r.topRight());
    p.setBrush(Qt::NoBrush);
    p.drawPath(flap);
}

void WarningTriangle(QPainter& p, const QRectF& r)
{
    QPainterPath tri;
    tri.moveTo(r.center().x(), r.top());
    tri.lineTo(r.bottomRight());
    tri.lineTo(r.bottomLeft());
    tri.closeSubpath();
    p.setPen(QPen(C(0xA66B00), 1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(RibbonLooks::Vertical(r, C(0xFFE45C), C(0xF2A900)));
    p.drawPath(tri);
    p.setPen(QPen(C(0x3A2A00), r.width() / 7, Qt::SolidLine, Qt::RoundCap));
    const qreal x = r.center().x();
    p.drawLine(QPointF(x, r.top() + r.height() * 0.35), QPointF(x, r.top() + r.height() * 0.65));
    p.drawPoint(QPointF(x, r.top() + r.height() * 0.83));
}

void CheckMark(QPainter& p, const QPointF& at, qreal s, QColor color)
{
    p.setPen(QPen(color, s / 3.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    QPainterPath path;
    path.moveTo(at.x(), at.y() + s * 0.5);
    path.lineTo(at.x() + s * 0.35, at.y() + s * 0.85);
    path.lineTo(at.x() + s, at.y());
    p.drawPath(path);
}

// A row of a list: a check box, then a text line.
void ListRow(QPainter& p, qreal y, bool checked, bool selected)
{
    if (selected) {
        p.setPen(Qt::NoPen);
        p.setBrush(C(0xCDE3FA));
        p.drawRect(QRectF(4, y - 1, 24, 8));
    }
    p.setPen(QPen(C(0x5A6C85), 1));
    p.setBrush(C(0xFFFFFF));
    p.drawRect(QRectF(5.5, y, 6, 6));
    if (checked)
        CheckMark(p, QPointF(6.5, y + 0.5), 5, C(0x1E8F1E));
    p.setPen(QPen(C(0x5F7595), 1.6));
    p.drawLine(QPointF(14, y + 3), QPointF(27, y + 3));
}

void DrawImage(QPainter& p, int index)
{
    switch (index) {
    case 0: {  // Theme: a painter's palette.
        QPainterPath pal;
        pal.addEllipse(QRectF(2.5, 5.5, 27, 22));
        QPainterPath hole;
        hole.addEllipse(QRectF(19, 17, 6, 5));
        p.setPen(QPen(C(0x8B6A3A), 1));
        p.setBrush(RibbonLooks::Vertical(QRectF(2, 5, 28, 23), C(0xF6E2BC), C(0xD9B47A)));
        p.drawPath(pal.subtracted(hole));
        const QColor dots[] = {C(0xE53935), C(0x1E88E5), C(0x43A047), C(0xFDD835), C(0x8E24AA)};
        const QPointF at[] = {{9, 12}, {15.5, 10}, {22, 11.5}, {8, 19.5}, {13.5, 22}};
        for (int i = 0; i < 5; ++i) {
            p.setPen(QPen(dots[i].darker(140), 0.8));
            p.setBrush(dots[i]);
            p.drawEllipse(at[i], 2.8, 2.8);
        }
        break;
    }
    case 1: {  // User manual: a blue book with a question mark.
        p.setPen(QPen(C(0x1A3F7A), 1));
        p.setBrush(RibbonLooks::Vertical(QRectF(5, 3, 22, 26), C(0x4E8DE0), C(0x1F4F9A)));
        p.drawRoundedRect(QRectF(6.5, 3.5, 20, 25), 2, 2);
        p.setBrush(C(0xF5F5F0));
        p.drawRect(QRectF(8.5, 25, 18, 3.5));
        p.setPen(Qt::NoPen);
        p.setBrush(C(0x163A70));
        p.drawRect(QRectF(6.5, 3.5, 3, 21.5));
        QFont f(QStringLiteral("DejaVu Sans"));
        f.setPixelSize(17);
        f.setBold(true);
        p.setFont(f);
        p.setPen(Qt::white);
        p.drawText(QRectF(9, 4, 17, 20), Qt::AlignCenter, QStringLiteral("?"));
        break;
    }
    case 2: {  // About: an information sign.
        Badge(p, QPointF(16, 16), 13, C(0x7DB8F5), C(0x1B5EB5));
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawEllipse(QPointF(16, 9.5), 2.4, 2.4);
        p.drawRoundedRect(QRectF(13.8, 13.5, 4.4, 11.5), 1.5, 1.5);
        break;
    }
    case 4:  // Website.
        Globe(p, QRectF(3, 3, 26, 26));
        break;
    case 6: {  // Online update: a globe with a download arrow.
        Globe(p, QRectF(1, 1, 22, 22));
        VerticalArrow(p, 22, 12, 30, 1, C(0x7ED957), C(0x2E8B22));
        break;
    }
    case 7: {  // Technical support: a life buoy.
        const QRectF r(3, 3, 26, 26);
        p.setPen(QPen(C(0x9E2A22), 1));
        p.setBrush(Ball(r, C(0xFF8A80), C(0xD32F2F)));
        QPainterPath ring;
        ring.addEllipse(r);
        QPainterPath inner;
        inner.addEllipse(QRectF(10, 10, 12, 12));
        p.drawPath(ring.subtracted(inner));
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        for (int i = 0; i < 4; ++i) {
            QPainterPath seg;
            seg.moveTo(16, 16);
            seg.arcTo(r, 45 + 90 * i - 14, 28);
            seg.closeSubpath();
            p.drawPath(seg.subtracted(inner));
        }
        p.setPen(QPen(C(0x9E2A22), 1));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QRectF(10, 10, 12, 12));
        break;
    }
    case 8: {  // Send error report: a letter with a warning.
        Envelope(p, QRectF(2.5, 6.5, 24, 17));
        WarningTriangle(p, QRectF(15, 15, 16, 15));
        break;
    }
    case 9: {  // Open error report: the log with a warning.
        Document(p, QRectF(4.5, 1.5, 20, 26));
        WarningTriangle(p, QRectF(14, 15, 17, 16));
        break;
    }
    case 11: {  // Add to rename.
        Document(p, QRectF(4.5, 1.5, 20, 26));
        Badge(p, QPointF(23, 23), 8, C(0x8BE36B), C(0x2E8B22));
        Plus(p, QPointF(23, 23), 4.5, 2.6);
        break;
    }
    case 12: {  // Remove from list.
        Document(p, QRectF(4.5, 1.5, 20, 26));
        Badge(p, QPointF(23, 23), 8, C(0xFF8A80), C(0xC62828));
        p.setPen(QPen(Qt::white, 2.6, Qt::SolidLine, Qt::FlatCap));
        p.drawLine(QPointF(18.5, 23), QPointF(27.5, 23));
        break;
    }
    case 13: {  // Start renaming: go.
        Badge(p, QPointF(16, 16), 13.5, C(0x9BEA76), C(0x2A8A1E));
        QPainterPath tri;
        tri.moveTo(12.5, 8.5);
        tri.lineTo(24, 16);
        tri.lineTo(12.5, 23.5);
        tri.closeSubpath();
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawPath(tri);
        break;
    }
    case 15: {  // Clear file list: an emptied list.
        p.setPen(QPen(C(0x7A8696), 1));
        p.setBrush(RibbonLooks::Vertical(QRectF(3, 3, 24, 26), C(0xFFFFFF), C(0xE4E9F0)));
        p.drawRect(QRectF(3.5, 3.5, 23, 25));
        p.setPen(QPen(C(0xB7C3D3), 1.6));
        for (qreal y = 8; y < 27; y += 4)
            p.drawLine(QPointF(7, y), QPointF(23, y));
        Badge(p, QPointF(23, 23), 8, C(0xFF8A80), C(0xC62828));
        Cross(p, QPointF(23, 23), 3.3, 2.4);
        break;
    }
    case 16:  // Undo renaming.
        CurvedArrow(p, QPointF(17, 18), 10, -60, 220, C(0x1F5FB8), 4.5);
        break;
    case 19:  // Move up.
        VerticalArrow(p, 16, 3, 29, -1, C(0x7DB8F5), C(0x1B5EB5));
        break;
    case 20:  // Move down.
        VerticalArrow(p, 16, 3, 29, 1, C(0x7DB8F5), C(0x1B5EB5));
        break;
    case 21:  // Reload file list: two arrows in a circle.
        CurvedArrow(p, QPointF(16, 16), 11, 20, 150, C(0x2E8B22), 4);
        CurvedArrow(p, QPointF(16, 16), 11, 200, 150, C(0x2E8B22), 4);
        break;
    case 22: {  // Exit.
        Badge(p, QPointF(16, 16), 13, C(0xFF8A80), C(0xC62828));
        Cross(p, QPointF(16, 16), 6, 3.6);
        break;
    }
    case 23: {  // Rule category: a filter funnel.
        QPainterPath funnel;
        funnel.moveTo(3, 5);
        funnel.lineTo(29, 5);
        funnel.lineTo(19, 17);
        funnel.lineTo(19, 28);
        funnel.lineTo(13, 24);
        funnel.lineTo(13, 17);
        funnel.closeSubpath();
        p.setPen(QPen(C(0x1D3E73), 1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(RibbonLooks::Vertical(QRectF(3, 5, 26, 23), C(0x7DB8F5), C(0x1B5EB5)));
        p.drawPath(funnel);
        break;
    }
    case 25:  // Select all.
        p.setPen(QPen(C(0x7A8696), 1));
        p.setBrush(C(0xFFFFFF));
        p.drawRect(QRectF(2.5, 2.5, 27, 27));
        ListRow(p, 6, true, true);
        ListRow(p, 13.5, true, true);
        ListRow(p, 21, true, true);
        break;
    case 26:  // Invert selection.
        p.setPen(QPen(C(0x7A8696), 1));
        p.setBrush(C(0xFFFFFF));
        p.drawRect(QRectF(2.5, 2.5, 27, 27));
        ListRow(p, 6, true, true);
        ListRow(p, 13.5, false, false);
        ListRow(p, 21, true, true);
        break;
    case 27: {  // Preview renaming: a magnifier over a page.
        Document(p, QRectF(3.5, 1.5, 19, 25));
        p.setPen(QPen(C(0x5B4A2E), 4.5, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(22, 22), QPointF(29, 29));
        p.setPen(QPen(C(0x4A5A70), 2.2));
        p.setBrush(QColor(190, 225, 255, 170));
        p.drawEllipse(QPointF(17, 17), 7, 7);
        break;
    }
    case 28:  // Save to profile.
        Floppy(p);
        break;
    case 29:  // Load profile.
        Folder(p, true);
        break;
    default:
        break;
    }
}

QPixmap MakeStrip(int size)
{
    QPixmap strip(size * RibbonIcons::kImageCount, size);
    strip.fill(Qt::transparent);
    QPainter p(&strip);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    for (int i = 0; i < RibbonIcons::kImageCount; ++i) {
        p.save();
        p.translate(i * size, 0);
        p.setClipRect(0, 0, size, size);
        p.scale(size / 32.0, size / 32.0);
        DrawImage(p, i);
        p.restore();
    }
    return strip;
}

}  // namespace

namespace RibbonIcons {

const QPixmap& Strip(bool large)
{
    static const QPixmap small = MakeStrip(kSmallSize);
    static const QPixmap big = MakeStrip(kLargeSize);
    return large ? big : small;
}

QPixmap Image(int index, bool large)
{
    if (index < 0 || index >= kImageCount)
        return QPixmap();
    const int size = large ? kLargeSize : kSmallSize;
    return Strip(large).copy(index * size, 0, size, size);
}

}  // namespace RibbonIcons
