#include "TextSources.h"

#include "ReaderModule.h"

#include <stdexcept>

void CheckWorkingNameLength(qsizetype length)
{
    if (length > kMaxWorkingNameLength) throw std::length_error("working name too long");
}

QString GetSourceText(const QString& word, const QString& param, const SourceContext& ctx)
{
    QString text;
    ReaderFamily family;
    if (GetBasicSourceText(word, param, ctx, text) ||
        (ReaderFamilyOfWord(word, family) && Readers(family).sourceText(word, param, ctx, text))) {
        CheckWorkingNameLength(text.size());
        return text;
    }
    return QString();
}

bool SourceReadsFile(const QString& word)
{
    ReaderFamily family;
    return BasicSourceReadsFile(word) || ReaderFamilyOfWord(word, family);
}
