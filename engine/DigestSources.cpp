#include "TextSources.h"

bool GetDigestSourceText(const QString&, const QString&, const SourceContext&, QString&)
{
    return false;
}
