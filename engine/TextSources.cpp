#include "TextSources.h"

#include <stdexcept>

void CheckWorkingNameLength(qsizetype length)
{
    if (length > kMaxWorkingNameLength) throw std::length_error("working name too long");
}

QString GetSourceText(const QString& word, const QString& param, const SourceContext& ctx)
{
    using Source = bool (*)(const QString&, const QString&, const SourceContext&, QString&);
    static constexpr Source kSources[] = {GetBasicSourceText, GetDigestSourceText, GetExifSourceText, GetMp3SourceText,
                                          GetMediaSourceText};
    QString text;
    for (Source source : kSources)
        if (source(word, param, ctx, text)) {
            CheckWorkingNameLength(text.size());
            return text;
        }
    return QString();
}
