#include "TextSources.h"

bool GetBasicSourceText(const QString&, const QString&, const SourceContext&, QString&)
{
    return false;
}
