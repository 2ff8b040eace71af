// The per-user registry: HKEY_CURRENT_USER kept in one text file in the layout of an exported
// registry file, $XDG_CONFIG_HOME/corvale/HKEY_CURRENT_USER.reg (~/.config when unset). Every call
// reads the file; a change is written to a temporary file and renamed over it under a lock, so
// programs that share the registry see each other's changes and never a half-written file, and a
// reader never waits. A registry file that is a symbolic link is replaced where the link points,
// and the link stays. The lock is waited for at most kRegistryLockWait; a change that gets no lock
// in that time fails with ERROR_LOCK_VIOLATION. A writer that holds the lock first removes the
// temporary files that writers killed during a change left beside the file. Names and texts are stored as bytes: a byte that
// is not UTF-8 (the lone surrogate U+DC80 + byte, see support/Paths.h) is written as itself and
// reads back as the same surrogate.
// HKEY_CLASSES_ROOT reads HKEY_CURRENT_USER\Software\Classes (there is no machine part) and
// refuses writes, as the machine-wide classes do for a standard user. Names of keys and values
// ignore case. Value types: REG_SZ and REG_DWORD.
//
// The file lists a key when it has values or no subkeys; the levels above a listed key exist
// without being listed. A file that does not parse (a stray line, a key outside
// HKEY_CURRENT_USER or beyond the limits below) is damaged: every call then fails with
// ERROR_BADDB and the file is left as it is.
#pragma once

#include "com/ComTypes.h"

#include <chrono>
#include <string>
#include <string_view>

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
inline constexpr LSTATUS ERROR_LOCK_VIOLATION = 33;
inline constexpr LSTATUS ERROR_BADDB = 1009;

inline constexpr std::chrono::seconds kRegistryLockWait{5};

// Limits of a key path, as on Windows: a key name has at most 255 characters and a key lies at most
// 512 levels below HKEY_CURRENT_USER. A call that names a key beyond them, or a key name holding a
// line break, fails with ERROR_INVALID_PARAMETER.
inline constexpr size_t kRegistryMaxKeyName = 255;
inline constexpr size_t kRegistryMaxDepth = 512;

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

enum class RegistryAccess { Read, Write };

// Makes the registry calls of the calling thread, from construction to Commit, one change: the
// lock is held throughout, the file is read once, the calls work on that copy, and Commit writes
// it in one replacement, so other programs see the registry before or after, never between.
// Without Commit nothing is written. A read transaction takes no lock and fails every change with
// ERROR_ACCESS_DENIED: its calls all read one state of the registry. A failure to lock or read the
// registry fails every call made within. A transaction begun while another is open on the thread
// joins it (and is read-only when that one is); the outer one writes.
class RegistryTransaction {
public:
    explicit RegistryTransaction(RegistryAccess access = RegistryAccess::Write);
    ~RegistryTransaction();
    RegistryTransaction(const RegistryTransaction&) = delete;
    RegistryTransaction& operator=(const RegistryTransaction&) = delete;

    LSTATUS Commit();

private:
    bool m_broken = false;  // could not be begun (no memory)
};

// The native path of the file that holds HKEY_CURRENT_USER.
std::string RegistryFilePath();
// What a failure that lies in the registry file means, naming the file: for ERROR_BADDB the first
// damaged line and what was expected there (the file is read again), for ERROR_LOCK_VIOLATION the
// lock that was held too long, for ERROR_PATH_NOT_FOUND, ERROR_CANT_RESOLVE_FILENAME and
// ERROR_FILENAME_EXCED_RANGE the name on the way that cannot be followed and why (a link loop, a
// link into a missing folder; the way is looked at again), for ERROR_DISK_FULL the full disk.
// Empty for any other status.
std::string RegistryFailureText(LSTATUS status);
// Reads the text of a registry file and writes it back in the form a change would save; false,
// with `normalized` unchanged, when the text is damaged.
bool NormalizeRegistryText(std::string_view text, std::string& normalized);
