/*
 * Packs file paths into the data of a drag and unpacks them again at the drop. Start gets its data
 * from MakeMimeData and runs the drag; a receiver asks HasPaths and then reads the list back, in
 * the same order, with Paths. They all share kMimeType, so data of another type gives an empty
 * list.
 */
#include "panes/FileBrowserDrag.h"

#include <QDrag>
#include <QFontMetrics>
#include <QIcon>
#include <QMimeData>
#include <QPainter>
#include <QPixmap>
#include <QWidget>

#include "engine/NPublicText.h"

namespace FileBrowserDrag {

QMimeData* MakeMimeData(const QStringList& paths)
{
    auto* data = new QMimeData;
    // Each path as its exact bytes, ended by a NUL, which no path holds.
    QByteArray bytes;
    for (const QString& path : paths) {
        bytes += NPublic::PathToBytes(path);
        bytes += '\0';
    }
    data->setData(QString::fromLatin1(kMimeType), bytes);
    return data;
}

bool HasPaths(const QMimeData* data) { return data && data->hasFormat(QString::fromLatin1(kMimeType)); }

QStringList Paths(const QMimeData* data)
{
    QStringList paths;
    if (!HasPaths(data)) return paths;
    const QByteArray bytes = data->data(QString::fromLatin1(kMimeType));
    // The NUL after the last path leaves an empty last piece, dropped here: "a" NUL "b" NUL splits
    // into three pieces and gives two paths.
    for (const QByteArray& path : bytes.split('\0'))
        if (!path.isEmpty()) paths.append(NPublic::PathFromBytes(path));
    return paths;
}

void Start(QWidget* source, const QStringList& paths, const QIcon& icon, const QString& label)
{
    if (paths.isEmpty()) return;
    const QFontMetrics metrics = source->fontMetrics();
    const int iconSize = 16;
    QPixmap image(iconSize + 4 + metrics.horizontalAdvance(label) + 2, std::max(iconSize, metrics.height()));
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        icon.paint(&painter, QRect(0, (image.height() - iconSize) / 2, iconSize, iconSize));
        painter.setPen(source->palette().color(QPalette::Text));
        painter.drawText(QRect(iconSize + 4, 0, image.width(), image.height()), Qt::AlignVCenter, label);
    }
    auto* drag = new QDrag(source);
    // The drag takes ownership of the data, and Qt deletes the drag itself once it is over.
    drag->setMimeData(MakeMimeData(paths));
    drag->setPixmap(image);
    drag->setHotSpot(QPoint(-10, -18));
    drag->exec(Qt::CopyAction);
}

}  // namespace FileBrowserDrag
