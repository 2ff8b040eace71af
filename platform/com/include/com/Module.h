// Loaded modules: the instance handle of a library with its path and its resources.
#pragma once

#include "com/ComTypes.h"

#include <string>

// One resource of a module, found by type and numeric identifier.
struct ResourceEntry {
    LPCWSTR type;
    uint16_t id;
    const void* data;
    size_t size;
};

// Resource types.
inline constexpr char16_t RT_REGISTRY[] = u"REGISTRY";  // registrar script, UTF-8 text
inline constexpr char16_t RT_TYPELIB[] = u"TYPELIB";    // a TypeLibrary description (TypeLib.h)
inline constexpr char16_t RT_ICONFILE[] = u"ICON";      // an icon group in the .ico layout
inline constexpr char16_t RT_STRING[] = u"STRING";      // UTF-16 text without terminator
inline constexpr char16_t RT_VERSION[] = u"VERSION";    // file version text, UTF-8

// What an instance handle points to: the module's full path and its resources.
struct ModuleInstance {
    std::string path;  // native (UTF-8) full path
    const ResourceEntry* resources = nullptr;
    size_t resourceCount = 0;
};
using HINSTANCE = ModuleInstance*;
using HMODULE = ModuleInstance*;

inline constexpr DWORD DLL_PROCESS_DETACH = 0;
inline constexpr DWORD DLL_PROCESS_ATTACH = 1;

// The module's full path, cut to size - 1 characters and terminated as the system does;
// returns the characters copied (size when cut), 0 for a null module or buffer.
DWORD GetModuleFileNameW(HMODULE module, LPWSTR buffer, DWORD size);
// The module's full path, whatever its length.
std::u16string GetModuleFileName(HMODULE module);
// The folder of the module, up to and including its last "/".
std::u16string GetModuleFolder(HMODULE module);

const ResourceEntry* FindResourceEntry(HMODULE module, uint16_t id, LPCWSTR type);
// Copies string resource `id` as LoadStringW does; the characters copied, 0 when missing.
int LoadStringW(HINSTANCE module, UINT id, LPWSTR buffer, int bufferMax);

// Full path of the loaded object (shared library or program) that holds `address`; relative
// load paths are made absolute against the current folder. Empty when the system cannot tell it
// whole (a path beyond PATH_MAX), never a relative name.
std::string ModulePathOfAddress(const void* address);
