// Saving a whole file (job files, rule files) on the exact bytes of its path: written beside the
// target and renamed over it only once complete, so that a failed save leaves an earlier file as
// it was.
#pragma once

#include <QByteArray>
#include <QString>

namespace WholeFileSave {

// 0, or the errno of the failure. An existing target that the user may not write is left alone
// (EACCES), as is anything but a regular file. A link is saved through: the file it names is
// replaced and the link stays.
int Replace(const QString& path, const QByteArray& bytes);

// Whether a failed save got as far as writing: the file could be created, but its contents did
// not fit or could not be stored. Every other error means it could not be created at all.
bool WriteFailed(int error);

// The message for a failed save of `path`, a `kind` such as "batch file": whether it could not be
// created or not be written completely, and why.
QString FailureText(const QString& kind, const QString& path, int error);

// Where a Save or Open dialog starts: `lastFolder` when it is set, else the user's folder of this
// program in the data folder (the program's own folder is not the user's to write).
QString DialogStartFolder(const QString& lastFolder);

// The folder of a chosen file, to start the next dialog in.
QString FolderOf(const QString& path);

}  // namespace WholeFileSave
