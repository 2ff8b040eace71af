// Type libraries as descriptions held in a module's resources, and their per-user registration
// keys under HKEY_CURRENT_USER\Software\Classes (TypeLib\{libid}\major.minor and
// Interface\{iid}), as the system's type-library registration writes them.
#pragma once

#include "com/ComTypes.h"
#include "com/Module.h"

enum SYSKIND { SYS_WIN16 = 0, SYS_WIN32 = 1, SYS_MAC = 2, SYS_WIN64 = 3 };

// Proxy and stub of automation interfaces (dual and oleautomation).
inline constexpr CLSID CLSID_PSOAInterface = {0x00020424, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

struct TypeLibInterface {
    IID iid;
    LPCWSTR name;
    LPCWSTR helpString;
    bool dual;
    bool oleAutomation;
    bool nonExtensible;
    const IID* base;  // the interface it derives from
};

struct TypeLibCoClass {
    CLSID clsid;
    LPCWSTR name;
    LPCWSTR helpString;
    bool creatable;
    const IID* defaultInterface;
};

struct TypeLibrary {
    GUID libid;
    LPCWSTR name;
    WORD majorVersion;
    WORD minorVersion;
    LPCWSTR helpString;
    LCID lcid;
    SYSKIND syskind;
    const TypeLibInterface* interfaces;
    size_t interfaceCount;
    const TypeLibCoClass* coclasses;
    size_t coclassCount;
};

// The type library resource `id` of the module, or null.
const TypeLibrary* LoadTypeLibResource(HMODULE module, uint16_t id);

// Writes the library's keys for the current user: fullPath is the file that holds it, helpDir
// its help folder (null: the folder of fullPath).
HRESULT RegisterTypeLibForUser(const TypeLibrary* library, LPCWSTR fullPath, LPCWSTR helpDir);
// Removes the version's keys and the interfaces registered with it; S_OK also when nothing of
// it was registered.
HRESULT UnRegisterTypeLibForUser(REFGUID libid, WORD majorVersion, WORD minorVersion, LCID lcid, SYSKIND syskind);
