// The per-user registry: HKEY_CURRENT_USER kept in one text file in the layout of an exported
// registry file, $XDG_CONFIG_HOME/corvale/HKEY_CURRENT_USER.reg (~/.config when unset). Every call
// reads the file; a change is written to a temporary file and renamed over it under a lock, so
// programs that share the registry see each other's changes and never a half-written file.
// HKEY_CLASSES_ROOT reads HKEY_CURRENT_USER\Software\Classes (there is no machine part) and
// refuses writes, as the machine-wide classes do for a standard user. Names of keys and values
// ignore case. Value types: REG_SZ and REG_DWORD.
#pragma once

#include "com/ComTypes.h"

#include <string>

using HKEY = struct RegistryKey*;
using REGSAM = DWORD;

inline HKEY const HKEY_CLASSES_ROOT = reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000000u));
inline HKEY const HKEY_CURRENT_USER = reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000001u));
inline HKEY const HKEY_LOCAL_MACHINE = reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000002u));

inline constexpr DWORD REG_NONE = 0;
inline constexpr DWORD REG_SZ = 1;
inline constexpr DWORD REG_DWORD = 4;
inline constexpr DWORD REG_CREATED_NEW_KEY = 1;
inline constexpr DWORD REG_OPENED_EXISTING_KEY = 2;
inline constexpr REGSAM KEY_READ = 0x20019;
inline constexpr REGSAM KEY_WRITE = 0x20006;
inline constexpr REGSAM KEY_ALL_ACCESS = 0xF003F;
inline constexpr LSTATUS ERROR_BADDB = 1009;

LSTATUS RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD reserved, LPWSTR keyClass, DWORD options, REGSAM access,
                        void* security, HKEY* result, DWORD* disposition);
LSTATUS RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD options, REGSAM access, HKEY* result);
LSTATUS RegCloseKey(HKEY key);
// A null or empty name is the key's default value.
LSTATUS RegSetValueExW(HKEY key, LPCWSTR name, DWORD reserved, DWORD type, const BYTE* data, DWORD size);
LSTATUS RegQueryValueExW(HKEY key, LPCWSTR name, DWORD* reserved, DWORD* type, BYTE* data, DWORD* size);
LSTATUS RegDeleteValueW(HKEY key, LPCWSTR name);
// Deletes a key without subkeys (ERROR_ACCESS_DENIED when it has some), with its values.
LSTATUS RegDeleteKeyW(HKEY key, LPCWSTR subKey);
// Deletes the subkey with everything below it; a null subKey empties the key itself.
LSTATUS RegDeleteTreeW(HKEY key, LPCWSTR subKey);
LSTATUS RegEnumKeyExW(HKEY key, DWORD index, LPWSTR name, DWORD* nameLength, DWORD* reserved, LPWSTR keyClass,
                      DWORD* classLength, void* lastWriteTime);
LSTATUS RegQueryInfoKeyW(HKEY key, LPWSTR keyClass, DWORD* classLength, DWORD* reserved, DWORD* subKeys,
                         DWORD* maxSubKeyLength, DWORD* maxClassLength, DWORD* values, DWORD* maxValueNameLength,
                         DWORD* maxValueLength, DWORD* securityDescriptor, void* lastWriteTime);

// A REG_SZ value as text; ERROR_FILE_NOT_FOUND when the key or value is missing.
LSTATUS RegGetString(HKEY key, LPCWSTR subKey, LPCWSTR name, std::u16string& value);
// Sets a REG_SZ value of the key.
LSTATUS RegSetString(HKEY key, LPCWSTR name, const std::u16string& value);

// The native path of the file that holds HKEY_CURRENT_USER.
std::string RegistryFilePath();
