/*
 * Answers false for every word and leaves the text untouched.
 */
#include "TextSources.h"

bool GetContentSourceText(const QString&, const QString&, const SourceContext&, QString&)
{
    return false;
}
