// Any bytes as the global block of a dropped-file list: DragQueryFileW reads only inside the
// block, its names fit in the block, and asking for them in any order gives the same names.
#include "com/DataObject.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::u16string NameAt(HDROP drop, UINT index)
{
    const UINT length = DragQueryFileW(drop, index, nullptr, 0);
    std::u16string name(length + 1, u'x');
    if (DragQueryFileW(drop, index, name.data(), length + 1) != length || name[length] != 0) std::abort();
    name.resize(length);
    if (length == 0 || name.find(u'\0') != std::u16string::npos) std::abort();
    // A buffer too small for the name gets its start, terminated.
    char16_t small[3] = {u'x', u'x', u'x'};
    const UINT cut = DragQueryFileW(drop, index, small, 3);
    if (cut != (length < 3 ? length : 2) || small[cut] != 0 || name.compare(0, cut, small, cut) != 0) std::abort();
    return name;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const HGLOBAL block = GlobalAlloc(GMEM_FIXED, size);
    if (!block) return 0;
    auto* bytes = static_cast<unsigned char*>(GlobalLock(block));
    if (size) std::memcpy(bytes, data, size);
    const auto drop = reinterpret_cast<HDROP>(bytes);

    const UINT count = DragQueryFileW(drop, 0xFFFFFFFFu, nullptr, 0);
    std::vector<std::u16string> names;
    size_t units = 0;
    for (UINT i = 0; i < count; ++i) {
        names.push_back(NameAt(drop, i));
        units += names.back().size() + 1;
    }
    if (units * 2 > size) std::abort();
    if (DragQueryFileW(drop, count, nullptr, 0) != 0) std::abort();
    // Backwards, then every other one: the same names.
    for (UINT i = count; i-- > 0;)
        if (NameAt(drop, i) != names[i]) std::abort();
    for (UINT i = 1; i < count; i += 2)
        if (NameAt(drop, i) != names[i]) std::abort();

    GlobalUnlock(block);
    GlobalFree(block);
    return 0;
}
