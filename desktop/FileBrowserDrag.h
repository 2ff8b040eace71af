// Paths dragged from the two browsing panes onto the file list. The drag carries the paths under
// a type of its own, so that only the file list takes them.
#pragma once

#include <QString>
#include <QStringList>

class QMimeData;

namespace FileBrowserDrag {

inline constexpr char kMimeType[] = "application/x-corvale-pane-paths";

QMimeData* MakeMimeData(const QStringList& paths);
bool HasPaths(const QMimeData* data);
QStringList Paths(const QMimeData* data);

}  // namespace FileBrowserDrag
