// Any bytes given to the string-array reader either load or fail cleanly; what loads writes back
// to bytes that load to the same array.
#include "engine/StringArchive.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    StringArchive::Reader reader(bytes);
    QStringList array;
    if (reader.ReadStringArray(array)) {
        QStringList again;
        StringArchive::Reader second(StringArchive::StoreStringArray(array));
        if (!second.ReadStringArray(again) || again != array) std::abort();
    }
    return 0;
}
