// The renaming run of the main window: Preview and Start, the renaming thread's per-row loop,
// and the path helpers that the run, Undo and Reload share. The CMainFrame members of the run
// are defined in RenameRun.cpp.
#pragma once

#include <QString>
#include <QStringList>

class QWidget;

// Text of column 1 for a changed row: the new name alone when the file stays in its folder
// (exact comparison of the two folders), otherwise the whole new path.
QString MakeDisplayName(const QString& newPath, const QString& oldPath);

// The path without its last component: "/a/b.txt" gives "/a", "/b.txt" gives "/", "b.txt" "".
QString RemoveFileSpec(const QString& path);
// The last component of a path: the text after its last "/" (a trailing "/" stays with it).
QString StripPath(const QString& path);
// `folder` and `name` joined by exactly one "/"; an empty name gives the folder itself.
QString PathAppend(const QString& folder, const QString& name);

// A message box with an OK button and the application's name as caption.
void ShowAppMessage(QWidget* parent, const QString& text);
