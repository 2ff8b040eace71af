#include "frame/HandOverFile.h"

#include "engine/NPublicText.h"

namespace HandOverFile {

QStringList Parse(const QByteArray& bytes)
{
    QStringList paths;
    const qsizetype nul = bytes.indexOf('\0');
    const QByteArrayView text = nul < 0 ? QByteArrayView(bytes) : QByteArrayView(bytes).first(nul);
    // CR LF never occurs inside a UTF-8 sequence, so the bytes are split before they are decoded:
    // each entry keeps the exact bytes of its name.
    qsizetype start = 0;
    for (qsizetype end = text.indexOf("\r\n", start); end >= 0; end = text.indexOf("\r\n", start)) {
        paths.append(NPublic::PathFromBytes(text.sliced(start, end - start)));
        start = end + 2;
    }
    return paths;
}

}  // namespace HandOverFile
