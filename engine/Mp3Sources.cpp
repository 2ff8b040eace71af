/*
 * Fills in text for two MP3 tag words, which give identical results, from the file at the
 * context's original path.
 */
#include "Mp3Reader.h"
#include "RenameEngine.h"
#include "TextSources.h"

bool GetMp3SourceText(const QString& word, const QString& param, const SourceContext& ctx, QString& text)
{
    if (word != u"mp3tagv1" && word != u"mp3tagv2") return false;
    if (param == u"Genre") {
        text = GetMp3Genre(ctx.originalPath);
    } else if (param == u"BitRate") {
        text = GetMp3BitRate(ctx.originalPath);
    } else if (param == u"Frequency") {
        text = GetMp3Frequency(ctx.originalPath);
    } else {
        ID3_FrameID frame = ID3FID_NOFRAME;
        // Without an engine, or when the lookup fails, the text is cleared.
        text = ctx.engine && ctx.engine->LookupId3Frame(param, frame) ? GetId3FrameText(ctx.originalPath, frame)
                                                                      : QString();
    }
    // True even for empty text: the word was recognised.
    return true;
}
