// Picture conversion ("?piccon") and adjustment ("?picadj") of the interpreter's picture marker.
#pragma once

#include <QString>

// Cuts the marker and its parameters off `newPath` and gives it the picture's new name. With `perform`
// the converted or adjusted picture is written under that name; the source stays in place and an
// existing file is never written over. False on failure, with errno set.
bool ConvertPicture(QString& newPath, QString sourcePath, bool perform);
bool AdjustPicture(QString& newPath, QString sourcePath, bool perform);
