/*
 * Declines every word and leaves the caller's text untouched.
 */
#include "TextSources.h"

bool GetMediaSourceText(const QString&, const QString&, const SourceContext&, QString&)
{
    return false;
}
