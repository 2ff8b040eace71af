#include "TextSources.h"

QString GetSourceText(const QString& word, const QString& param, const SourceContext& ctx)
{
    QString text;
    if (GetBasicSourceText(word, param, ctx, text)) return text;
    if (GetContentSourceText(word, param, ctx, text)) return text;
    return QString();
}
