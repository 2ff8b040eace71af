// Any bytes read as the per-user registry file either parse or are refused as damaged; what
// parses writes back to a text that parses to that same text.
#include "com/Registry.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string normal;
    if (NormalizeRegistryText(text, normal)) {
        std::string again;
        if (!NormalizeRegistryText(normal, again) || again != normal) std::abort();
    }
    return 0;
}
