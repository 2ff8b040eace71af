/*
 * Finds the origin of a source word in the rule grammar's table and lets it choose who produces
 * the text: a reader family or the basic sources. An unknown word gives an empty text.
 */
#include "TextSources.h"

#include "ReaderModule.h"
#include "engine/RuleGrammar.h"

#include <stdexcept>

void CheckWorkingNameLength(qsizetype length)
{
    if (length > kMaxWorkingNameLength) throw std::length_error("working name too long");
}

QString GetSourceText(const QString& word, const QString& param, const SourceContext& ctx)
{
    const RuleGrammar::SourceRow* source = RuleGrammar::FindSource(word);
    if (!source) return QString();
    QString text;
    ReaderFamily family;
    const bool answered = ReaderFamilyOf(source->origin, family) ? Readers(family).sourceText(word, param, ctx, text)
                                                                 : GetBasicSourceText(word, param, ctx, text);
    // Whatever a declining source left in the text is dropped.
    if (!answered) return QString();
    CheckWorkingNameLength(text.size());
    return text;
}

bool SourceReadsFile(QStringView word)
{
    const RuleGrammar::SourceRow* source = RuleGrammar::FindSource(word);
    return source && RuleGrammar::ReadsFile(source->origin);
}
