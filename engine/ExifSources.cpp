/*
 * Answers false for every word, leaving the text as it was.
 */
#include "TextSources.h"

bool GetExifSourceText(const QString&, const QString&, const SourceContext&, QString&)
{
    return false;
}
