// Picture conversion ("?piccon") and adjustment ("?picadj") of the interpreter's picture marker.
#pragma once

#include <QByteArray>
#include <QString>

// Cuts the marker and its parameters off `newPath` and gives it the picture's new name. With `perform`
// the converted or adjusted picture is written under that name; the source stays in place and an
// existing file is never written over, and nothing is written under a name that NewPathError
// (RenameRules.h) refuses (EINVAL). Returns 0, or the errno of the failure; an exception fails the same way.
//
// Conversion parameters: a format word (JPG, GIF, BMP, TIFF, PNG), optionally followed by further words,
// " quality " and a number (the JPEG quality): "JPG JPG picture quality 70". The new extension is the
// lower-cased format word.
int ConvertPicture(QString& newPath, QString sourcePath, bool perform);

// Adjustment parameters: "Size 50%", "Size 800*600", "Rotate 90 degree" (90, 180, 270; clockwise),
// "Flip Horizontal", "Flip Vertical". The name gets a mark before its extension ("a[400x300].jpg") and
// the picture keeps the format of the source's extension. A new size whose 32-bit bitmap would exceed
// the limit pictures are decoded within is not written (ENOMEM).
int AdjustPicture(QString& newPath, QString sourcePath, bool perform);

// Looks an image encoder up by its MIME type ("image/png"). Gives the encoder's index in the list of
// installed encoders and its identifier (the writer's format name, such as "png"), or -1 when none
// matches exactly.
int FindImageEncoder(const QString& mimeType, QByteArray& encoderId);
