/*
 * Gives the digest text of the file at the context's original path for four exact words; any other
 * word returns false with `text` unchanged and no file read.
 */
#include "Digest.h"
#include "TextSources.h"

bool GetDigestSourceText(const QString& word, const QString&, const SourceContext& ctx, QString& text)
{
    if (word == u"file_crc32_code")
        text = GetFileCrc32(ctx.originalPath);
    else if (word == u"file_md5_hash")
        text = GetFileMd5(ctx.originalPath);
    else if (word == u"file_sha1_hash")
        text = GetFileSha1(ctx.originalPath);
    else if (word == u"file_sha256_hash")
        text = GetFileSha256(ctx.originalPath);
    else
        return false;
    return true;
}
