#include "TextSources.h"

bool GetMp3SourceText(const QString&, const QString&, const SourceContext&, QString&)
{
    return false;
}
