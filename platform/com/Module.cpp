/*
 * Finds a module's path, folder, strings and other resources. Resources sit in a table that the
 * module carries, and LoadStringW searches it through FindResourceEntry. Paths come from the
 * module itself or, when only a code address is known, from the dynamic loader.
 */
#include "com/Module.h"

#include "com/Utf.h"
#include "support/Paths.h"

#include <climits>
#include <cstring>
#include <dlfcn.h>
#include <unistd.h>

namespace {

// Compares the text and not the pointers, so both must be NUL-terminated strings.
bool SameType(LPCWSTR a, LPCWSTR b) { return std::u16string_view(a) == std::u16string_view(b); }

}  // namespace

DWORD GetModuleFileNameW(HMODULE module, LPWSTR buffer, DWORD size)
{
    if (!module || !buffer || size == 0) return 0;
    const std::u16string path = support::BytesToWide(module->path);
    const DWORD copied = path.size() < size ? static_cast<DWORD>(path.size()) : size - 1;
    std::memcpy(buffer, path.data(), copied * sizeof(char16_t));
    buffer[copied] = 0;
    // A result below `size` means the path is whole: 10 units with size 11 return 10, while size 9
    // copies 8 and returns 9.
    return path.size() < size ? copied : size;
}

std::u16string GetModuleFileName(HMODULE module)
{
    return module ? support::BytesToWide(module->path) : std::u16string();
}

std::u16string GetModuleFolder(HMODULE module)
{
    const std::u16string path = GetModuleFileName(module);
    const size_t slash = path.rfind(u'/');
    // Keeps the slash so that a file name can be appended: "/opt/a.so" gives "/opt/".
    return slash == std::u16string::npos ? std::u16string() : path.substr(0, slash + 1);
}

const ResourceEntry* FindResourceEntry(HMODULE module, uint16_t id, LPCWSTR type)
{
    if (!module || !type) return nullptr;
    for (size_t i = 0; i < module->resourceCount; ++i) {
        const ResourceEntry& entry = module->resources[i];
        if (entry.id == id && SameType(entry.type, type)) return &entry;
    }
    return nullptr;
}

int LoadStringW(HINSTANCE module, UINT id, LPWSTR buffer, int bufferMax)
{
    if (id > 0xFFFF || !buffer || bufferMax <= 0) return 0;
    const ResourceEntry* entry = FindResourceEntry(module, static_cast<uint16_t>(id), RT_STRING);
    if (!entry) {
        buffer[0] = 0;
        return 0;
    }
    // The entry's size counts bytes and bounds the copy, so its text needs no NUL of its own.
    const size_t length = entry->size / sizeof(char16_t);
    const size_t copied = length < static_cast<size_t>(bufferMax) ? length : static_cast<size_t>(bufferMax) - 1;
    std::memcpy(buffer, entry->data, copied * sizeof(char16_t));
    buffer[copied] = 0;
    return static_cast<int>(copied);
}

std::string ModulePathOfAddress(const void* address)
{
    Dl_info info{};
    std::string path;
    if (::dladdr(address, &info) != 0 && info.dli_fname && info.dli_fname[0] != '\0') path = info.dli_fname;
    if (path.empty() || path.find('/') == std::string::npos) {
        // The program itself (or a bare name): ask the system for the executable. A path it cannot
        // give whole leaves the module without a path, never with a name relative to the working
        // folder.
        path.clear();
        std::string exe(PATH_MAX + 1, '\0');
        const ssize_t n = ::readlink("/proc/self/exe", exe.data(), exe.size());
        // readlink adds no NUL and cuts without an error, so a result that fills the buffer may be
        // incomplete and is refused.
        if (n > 0 && static_cast<size_t>(n) < exe.size() && exe[0] == '/') path.assign(exe, 0, static_cast<size_t>(n));
    }
    // Joined with the working directory at the time of the call: "./lib/a.so" in "/srv" gives
    // "/srv/lib/a.so".
    if (!path.empty() && path[0] != '/') {
        char cwd[PATH_MAX + 1];
        if (::getcwd(cwd, sizeof cwd))
            path = std::string(cwd) + '/' + (path.rfind("./", 0) == 0 ? path.substr(2) : path);
        else
            path.clear();
    }
    return path;
}
