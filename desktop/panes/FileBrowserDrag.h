// Paths dragged from the two browsing panes onto the file list. The drag carries the paths under
// a type of its own, so that only the file list takes them.
#pragma once

#include <QString>
#include <QStringList>

class QIcon;
class QMimeData;
class QWidget;

namespace FileBrowserDrag {

inline constexpr char kMimeType[] = "application/x-corvale-pane-paths";

QMimeData* MakeMimeData(const QStringList& paths);
bool HasPaths(const QMimeData* data);
QStringList Paths(const QMimeData* data);

// Drags `paths` from `source` with an image of `icon` and `label` held below right of the cursor.
void Start(QWidget* source, const QStringList& paths, const QIcon& icon, const QString& label);

}  // namespace FileBrowserDrag
