#include "RibbonIcons.h"

#include <QPainter>
#include <QSvgRenderer>

// Registers the library's resources, which a static library cannot do by itself.
static void InitRibbonResources()
{
    static const bool done = [] {
        Q_INIT_RESOURCE(ribbon);
        return true;
    }();
    (void)done;
}

namespace {

QPixmap MakeStrip(int size)
{
    InitRibbonResources();
    QPixmap strip(size * RibbonIcons::kImageCount, size);
    strip.fill(Qt::transparent);
    QPainter p(&strip);
    for (int index = 0; index < RibbonIcons::kImageCount; ++index) {
        // The files are drawn in 32 × 32; a drawing that reaches past its square is cut there, not
        // left on its neighbour.
        const QRect slot(index * size, 0, size, size);
        p.setClipRect(slot);
        QSvgRenderer svg(QStringLiteral(":/ribbon/icons/%1.svg").arg(QLatin1String(RibbonIcons::kImageFiles[index])));
        svg.render(&p, QRectF(slot));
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
    if (index < 0 || index >= kImageCount) return QPixmap();
    const int size = large ? kLargeSize : kSmallSize;
    return Strip(large).copy(index * size, 0, size, size);
}

}  // namespace RibbonIcons
