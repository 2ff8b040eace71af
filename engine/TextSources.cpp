#include "TextSources.h"

QString GetSourceText(const QString& word, const QString& param, const SourceContext& ctx)
{
    using Source = bool (*)(const QString&, const QString&, const SourceContext&, QString&);
    static constexpr Source kSources[] = {GetBasicSourceText, GetDigestSourceText, GetExifSourceText,
                                          GetMp3SourceText, GetMediaSourceText};
    QString text;
    for (Source source : kSources)
        if (source(word, param, ctx, text)) return text;
    return QString();
}
