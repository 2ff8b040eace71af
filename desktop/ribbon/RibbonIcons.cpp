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

// The SVG file (:/ribbon/icons/<name>.svg, drawn in 32 × 32) of each image index; the indexes
// not listed stay empty.
struct ImageFile {
    int index;
    const char* name;
};
constexpr ImageFile kImageFiles[] = {
    {0, "theme"},
    {1, "user-manual"},
    {2, "about"},
    {4, "website"},
    {6, "online-update"},
    {7, "technical-support"},
    {8, "send-error-report"},
    {9, "open-error-report"},
    {11, "add-to-rename"},
    {12, "remove-from-list"},
    {13, "start-renaming"},
    {15, "clear-file-list"},
    {16, "undo-renaming"},
    {19, "move-up"},
    {20, "move-down"},
    {21, "reload-file-list"},
    {22, "exit"},
    {23, "rule-category"},
    {25, "select-all"},
    {26, "invert-selection"},
    {27, "preview-renaming"},
    {28, "save-profile"},
    {29, "load-profile"},
};

QPixmap MakeStrip(int size)
{
    InitRibbonResources();
    QPixmap strip(size * RibbonIcons::kImageCount, size);
    strip.fill(Qt::transparent);
    QPainter p(&strip);
    for (const ImageFile& file : kImageFiles) {
        // A drawing that reaches past its square is cut there, not left on its neighbour.
        const QRect slot(file.index * size, 0, size, size);
        p.setClipRect(slot);
        QSvgRenderer svg(QStringLiteral(":/ribbon/icons/%1.svg").arg(QLatin1String(file.name)));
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
