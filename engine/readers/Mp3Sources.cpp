/*
 * Supplies the text for the two MP3 tag sources, which share one set of parameters: header values
 * and genre have their own readers, others are looked up as ID3 frames.
 */
#include "engine/Mp3Reader.h"
#include "engine/RenameEngine.h"
#include "engine/RuleGrammar.h"
#include "TextSources.h"

bool GetMp3SourceText(const QString& word, const QString& param, const SourceContext& ctx, QString& text)
{
    using RuleGrammar::Mp3HeaderProperty;
    using RuleGrammar::Source;
    using RuleGrammar::Word;
    // False leaves `text` untouched, so GetMediaReaderText can try the other sources.
    if (word != Word(Source::Mp3TagV1) && word != Word(Source::Mp3TagV2)) return false;
    if (param == Word(Mp3HeaderProperty::Genre)) {
        text = GetMp3Genre(ctx.originalPath);
    } else if (param == Word(Mp3HeaderProperty::BitRate)) {
        text = GetMp3BitRate(ctx.originalPath);
    } else if (param == Word(Mp3HeaderProperty::Frequency)) {
        text = GetMp3Frequency(ctx.originalPath);
    } else {
        ID3_FrameID frame = ID3FID_NOFRAME;
        // Without an engine or a known frame the text is empty, yet the word counts as handled.
        text = ctx.engine && ctx.engine->LookupId3Frame(param, frame) ? GetId3FrameText(ctx.originalPath, frame)
                                                                      : QString();
    }
    return true;
}
