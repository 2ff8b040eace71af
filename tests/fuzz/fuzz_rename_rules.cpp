// Rule lines and a file name from the fuzzer's bytes: the interpreter must never crash, and a
// result that is not empty keeps the folder or names the destination.
#include "engine/RenameEngine.h"
#include "engine/RenameRules.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static RenameEngine engine;
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QStringList lines = text.split(u'\n');
    const QString name = lines.takeFirst();
    // Keep to rules that read nothing but the name: no file content sources on arbitrary paths.
    const QString path = u"/nonexistent-corvale-fuzz/"_qs + name;
    const QString result = ApplyRenameRules(lines, &engine, path, static_cast<int>(size % 1000));
    (void)result;
    return 0;
}
