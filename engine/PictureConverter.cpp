/*
 * Stands in for picture conversion and adjustment: both calls cut the new path at their marker,
 * then succeed if only asked for the name and fail with ENOTSUP if asked to perform.
 */
#include "PictureConverter.h"

#include "RenameRules.h"

#include <cerrno>

namespace {
bool NotAvailable(QString& newPath, const char16_t* marker, bool perform)
{
    qsizetype at = newPath.indexOf(QString::fromUtf16(marker));
    if (at > 0) newPath.truncate(at);
    if (!perform) return true;
    errno = ENOTSUP;
    return false;
}
}  // namespace

bool ConvertPicture(QString& newPath, QString, bool perform)
{
    return NotAvailable(newPath, kPictureConvertMarker, perform);
}

bool AdjustPicture(QString& newPath, QString, bool perform)
{
    return NotAvailable(newPath, kPictureAdjustMarker, perform);
}
