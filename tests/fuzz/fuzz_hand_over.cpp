// Any bytes given to the hand-over reader give entries that map back to exactly the bytes they
// came from: the entries joined with CR LF are the text up to its last CR LF (before any NUL).
#include "frame/HandOverFile.h"
#include "engine/NPublicText.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QStringList entries = HandOverFile::Parse(bytes);
    QByteArray joined;
    for (const QString& entry : entries) {
        const QByteArray name = NPublic::PathToBytes(entry);
        if (name.contains('\0') || name.contains("\r\n")) std::abort();
        joined += name + "\r\n";
    }
    const qsizetype nul = bytes.indexOf('\0');
    const QByteArray text = nul < 0 ? bytes : bytes.left(nul);
    const qsizetype last = text.lastIndexOf("\r\n");
    if (joined != (last < 0 ? QByteArray() : text.left(last + 2))) std::abort();
    return 0;
}
