// "image", "shell_details" and "office_word_doc": picture information, shell detail columns and
// the words of a document.
#include "ReaderTables.h"
#include "TextSources.h"

#include "engine/FilePropReader.h"
#include "engine/ImageInfo.h"
#include "engine/RuleGrammar.h"
#include "engine/TextUtil.h"
#include "PictureConverter.h"
#include "WordDocument.h"

#include <climits>

namespace {

using namespace RuleGrammar;

// "the first word", "the first N words", "the last word", "the last N words": the signed count, or
// 0 when the parameter names none.
int WordCount(const QString& param)
{
    auto countAfter = [&](qsizetype prefixLength) -> int {
        const QString rest = param.mid(prefixLength);
        const qsizetype blank = rest.indexOf(u' ');
        if (blank < 1) return 0;
        return static_cast<int>(TextUtil::StrToLong(rest.left(blank)));
    };
    if (param == kFirstWord) return 1;
    if (param.startsWith(kFirstWordsPrefix)) return countAfter(kFirstWordsPrefix.size());
    if (param == kLastWord) return -1;
    if (param.startsWith(kLastWordsPrefix)) {
        const int count = countAfter(kLastWordsPrefix.size());
        return count == INT_MIN ? count : -count;  // the lowest count has no negation
    }
    return 0;
}

}  // namespace

bool GetMediaSourceText(const QString& word, const QString& param, const SourceContext& ctx, QString& text)
{
    if (word == Word(Source::Image)) {
        text = GetImageProperty(ctx.originalPath, param);
        return true;
    }
    if (word == Word(Source::ShellDetails)) {
        text.clear();
        FilePropReader reader;
        if (reader.Read(ctx.originalPath)) {
            for (const auto& item : reader.m_details.Items()) {
                if (item.first == param) {
                    text = item.second;
                    break;
                }
            }
        }
        return true;
    }
    if (word == Word(Source::OfficeWordDoc)) {
        const int n = WordCount(param);
        text = n != 0 ? GetWordDocumentWords(ctx.originalPath, n) : QString();
        return true;
    }
    return false;
}

namespace {

bool GetMediaReaderText(const QString& word, const QString& param, const SourceContext& ctx, QString& text)
{
    return GetMp3SourceText(word, param, ctx, text) || GetMediaSourceText(word, param, ctx, text);
}

}  // namespace

const ReaderModule& MediaReaders()
{
    static constexpr ReaderModule kReaders{ReaderFamily::Media, GetMediaReaderText, ConvertPicture, AdjustPicture};
    return kReaders;
}
