// Undo and Reload of the renaming run, working from the file list's rows after a run: column 0
// the path before the run, column 1 the new name, and the row's result. RenameRun::Undo and
// RenameRun::Reload are defined in UndoReload.cpp.
#pragma once

#include <QString>

// The new path of a row: column 1 as it stands when it holds a "/", else column 1 in the folder
// of column 0 (an empty column 1 gives that folder itself).
QString RowNewPath(const QString& oldPath, const QString& newName);
