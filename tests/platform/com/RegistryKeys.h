// Keys made and opened in the per-user registry by the registry tests.
#pragma once

#include "com/Registry.h"

#include <string>

namespace testutil {

// Creates `path` under HKEY_CURRENT_USER; the key is handed back through `out`, or closed.
inline LSTATUS CreateUserKey(const std::u16string& path, HKEY* out = nullptr)
{
    HKEY key = nullptr;
    const LSTATUS status =
        RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
    if (out)
        *out = key;
    else if (key)
        RegCloseKey(key);
    return status;
}

// Opens `path` under HKEY_CURRENT_USER for reading and closes it again.
inline LSTATUS OpenUserKey(const std::u16string& path)
{
    HKEY key = nullptr;
    const LSTATUS status = RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key);
    if (key) RegCloseKey(key);
    return status;
}

}  // namespace testutil
