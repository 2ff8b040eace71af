/*
 * Finds a type library in a module's resources and writes or removes its per-user registration
 * under Software\Classes. Registering builds the whole list of keys and values first, then writes
 * them one at a time through SetKey. Unregistering works back from the registry: it finds the
 * interfaces whose TypeLib key names the library and version, deletes them, and only then deletes
 * the version's own key. Both directions build the version text with the same helper, because the
 * match is made on that text.
 */
#include "com/TypeLib.h"

#include "com/Registry.h"

#include <cstdio>
#include <new>
#include <string>
#include <vector>

namespace {

// Lowercase hexadecimal without prefix or padding: 0x409 gives "409" and 0 gives "0".
std::u16string Hex(uint32_t value)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "%x", value);
    return std::u16string(buf, buf + std::char_traits<char>::length(buf));
}

// Both parts are hexadecimal, so version 1.10 becomes the key name "1.a".
std::u16string VersionText(WORD major, WORD minor) { return Hex(major) + u"." + Hex(minor); }

LPCWSTR PlatformName(SYSKIND kind)
{
    switch (kind) {
    case SYS_WIN16: return u"win16";
    case SYS_MAC: return u"mac";
    case SYS_WIN64: return u"win64";
    default: return u"win32";
    }
}

// Creates the key below HKEY_CURRENT_USER\Software\Classes and sets its default value.
LSTATUS SetKey(const std::u16string& path, LPCWSTR name, const std::u16string& value)
{
    HKEY key = nullptr;
    LSTATUS status = RegCreateKeyExW(HKEY_CURRENT_USER, (u"Software\\Classes\\" + path).c_str(), 0, nullptr, 0,
                                     KEY_ALL_ACCESS, nullptr, &key, nullptr);
    if (status != ERROR_SUCCESS) return status;
    status = RegSetString(key, name, value);
    RegCloseKey(key);
    return status;
}

}  // namespace

const TypeLibrary* LoadTypeLibResource(HMODULE module, uint16_t id)
{
    const ResourceEntry* entry = FindResourceEntry(module, id, RT_TYPELIB);
    // The resource data is used in place as a TypeLibrary, so an entry of a different size is
    // refused. The result points at the entry's data, not at a copy.
    return entry && entry->size == sizeof(TypeLibrary) ? static_cast<const TypeLibrary*>(entry->data) : nullptr;
}

HRESULT RegisterTypeLibForUser(const TypeLibrary* library, LPCWSTR fullPath, LPCWSTR helpDir)
{
    if (!library || !fullPath) return E_INVALIDARG;
    try {
        const std::u16string libid = GuidToString(library->libid);
        const std::u16string version =
            u"TypeLib\\" + libid + u"\\" + VersionText(library->majorVersion, library->minorVersion);
        std::u16string folder = helpDir ? std::u16string(helpDir) : std::u16string(fullPath);
        // Without a help directory, the folder of fullPath is used: "/opt/app/lib.so" gives
        // "/opt/app", and a path without a slash gives an empty value.
        if (!helpDir) {
            const size_t slash = folder.rfind(u'/');
            folder = slash == std::u16string::npos ? std::u16string() : folder.substr(0, slash);
        }
        struct Entry {
            std::u16string path;
            LPCWSTR name;
            std::u16string value;
        };
        // A null name sets the key's default value. For version 1.0, lcid 0x409 and SYS_WIN64, the
        // third path ends in "\1.0\409\win64" and holds fullPath.
        std::vector<Entry> entries = {
            {version, nullptr, library->helpString ? library->helpString : library->name},
            {version + u"\\FLAGS", nullptr, u"0"},
            {version + u"\\" + Hex(library->lcid) + u"\\" + PlatformName(library->syskind), nullptr, fullPath},
            {version + u"\\HELPDIR", nullptr, folder},
        };
        for (size_t i = 0; i < library->interfaceCount; ++i) {
            const TypeLibInterface& itf = library->interfaces[i];
            const std::u16string key = u"Interface\\" + GuidToString(itf.iid);
            entries.push_back({key, nullptr, itf.name});
            // Only dual or OLE automation interfaces are pointed at the shared PSOAInterface
            // proxy; others get no proxy keys here.
            if (itf.dual || itf.oleAutomation) {
                entries.push_back({key + u"\\ProxyStubClsid", nullptr, GuidToString(CLSID_PSOAInterface)});
                entries.push_back({key + u"\\ProxyStubClsid32", nullptr, GuidToString(CLSID_PSOAInterface)});
            }
            entries.push_back({key + u"\\TypeLib", nullptr, libid});
            // Unregistering compares this value, together with the libid above, to decide whether
            // the interface belongs to the library.
            entries.push_back(
                {key + u"\\TypeLib", u"Version", VersionText(library->majorVersion, library->minorVersion)});
        }
        for (const Entry& entry : entries) {
            const LSTATUS status = SetKey(entry.path, entry.name, entry.value);
            if (status != ERROR_SUCCESS)
                return status == ERROR_ACCESS_DENIED ? TYPE_E_REGISTRYACCESS : HRESULT_FROM_WIN32(status);
        }
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT UnRegisterTypeLibForUser(REFGUID libid, WORD majorVersion, WORD minorVersion, LCID, SYSKIND)
{
    try {
        const std::u16string libidText = GuidToString(libid);
        const std::u16string versionText = VersionText(majorVersion, minorVersion);
        HKEY classes = nullptr;
        LSTATUS status = RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Classes", 0, KEY_ALL_ACCESS, &classes);
        // With no classes key there is nothing to remove, which counts as success.
        if (status == ERROR_FILE_NOT_FOUND) return S_OK;
        if (status != ERROR_SUCCESS) return HRESULT_FROM_WIN32(status);

        // Interfaces that name this library and version.
        std::vector<std::u16string> interfaces;
        HKEY interfaceRoot = nullptr;
        // When the Interface key can't be opened, status is still ERROR_SUCCESS from the open
        // above, so the library's own keys are still removed.
        if (RegOpenKeyExW(classes, u"Interface", 0, KEY_READ, &interfaceRoot) == ERROR_SUCCESS) {
            // Matching names are only collected here and deleted after the loop, since deleting a
            // subkey during the enumeration would shift the indexes and skip entries.
            for (DWORD index = 0;; ++index) {
                char16_t name[256];
                DWORD length = 256;
                if (RegEnumKeyExW(interfaceRoot, index, name, &length, nullptr, nullptr, nullptr, nullptr) !=
                    ERROR_SUCCESS)
                    break;
                const std::u16string typeLibKey = std::u16string(name) + u"\\TypeLib";
                std::u16string owner, version;
                if (RegGetString(interfaceRoot, typeLibKey.c_str(), nullptr, owner) == ERROR_SUCCESS &&
                    RegGetString(interfaceRoot, typeLibKey.c_str(), u"Version", version) == ERROR_SUCCESS) {
                    GUID ownerGuid;
                    // The owner is compared as a GUID but the version as exact text, so an
                    // interface now registered for another version of the library is kept.
                    if (GuidFromString(owner, ownerGuid) && ownerGuid == libid && version == versionText)
                        interfaces.push_back(name);
                }
            }
            for (const std::u16string& name : interfaces) {
                status = RegDeleteTreeW(interfaceRoot, name.c_str());
                // A key that is already gone counts as deleted. Any other failure leaves the loop
                // with status set, which keeps the library's keys in place below.
                if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND) break;
                status = ERROR_SUCCESS;
            }
            RegCloseKey(interfaceRoot);
        }
        if (status == ERROR_SUCCESS) {
            const std::u16string libKey = u"TypeLib\\" + libidText;
            status = RegDeleteTreeW(classes, (libKey + u"\\" + versionText).c_str());
            if (status == ERROR_FILE_NOT_FOUND) status = ERROR_SUCCESS;
            // The library's key goes once no version is left below it.
            if (status == ERROR_SUCCESS) {
                // RegDeleteKeyW refuses a key that has subkeys with ERROR_ACCESS_DENIED. Here that
                // means another version is still registered, so it isn't an error.
                const LSTATUS removed = RegDeleteKeyW(classes, libKey.c_str());
                if (removed != ERROR_SUCCESS && removed != ERROR_FILE_NOT_FOUND && removed != ERROR_ACCESS_DENIED)
                    status = removed;
            }
        }
        RegCloseKey(classes);
        return HRESULT_FROM_WIN32(status);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}
