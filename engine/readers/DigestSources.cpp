/*
 * Supplies checksum texts of a file for the rule words that ask for them, reached through the
 * function pointer in the module table entry that DigestReaders hands out.
 */
#include "Digest.h"
#include "engine/RuleGrammar.h"
#include "ReaderTables.h"
#include "TextSources.h"

bool GetDigestSourceText(const QString& word, const QString&, const SourceContext& ctx, QString& text)
{
    using RuleGrammar::Source;
    using RuleGrammar::Word;
    if (word == Word(Source::FileCrc32))
        text = GetFileCrc32(ctx.originalPath);
    else if (word == Word(Source::FileMd5))
        text = GetFileMd5(ctx.originalPath);
    else if (word == Word(Source::FileSha1))
        text = GetFileSha1(ctx.originalPath);
    else if (word == Word(Source::FileSha256))
        text = GetFileSha256(ctx.originalPath);
    else
        return false;
    // A recognised word counts as handled whatever text its digest function returned.
    return true;
}

const ReaderModule& DigestReaders()
{
    static constexpr ReaderModule kReaders{ReaderFamily::Digest, GetDigestSourceText, nullptr, nullptr};
    return kReaders;
}
