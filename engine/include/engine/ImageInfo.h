// Size, file format and pixel format of a picture, named as GDI+ names them.
#pragma once

#include <QString>

// "resolution" gives "WIDTHxHEIGHT" ("0x0" for a file that is no loadable picture), "format" the
// format's name ("JPEG", "PNG", "GIF", "BMP", "TIFF", "Icon", ...), "colors" the pixel format's
// name ("24bppRGB", "8bppIndexed", ...). Any other word, and a name there is none for, gives "".
QString GetImageProperty(QString path, QString property);
