// Component-object basics in plain C++: the integer types, result codes, GUIDs and the base
// interfaces (IUnknown, IClassFactory, IDispatch) with the Windows method order, so that a host
// and a library built apart can call each other through the vtables alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

using BYTE = uint8_t;
using WORD = uint16_t;
using DWORD = uint32_t;
using UINT = uint32_t;
using ULONG = uint32_t;
using LONG = int32_t;
using INT = int32_t;
using BOOL = int32_t;
using HRESULT = int32_t;
using LSTATUS = int32_t;
using LCID = uint32_t;
using DISPID = int32_t;
using UINT_PTR = uintptr_t;
using ULONG_PTR = uintptr_t;
using LONG_PTR = intptr_t;
using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;
using CHAR = char;
using WCHAR = char16_t;  // UTF-16 code unit, as on Windows
using LPSTR = char*;
using LPCSTR = const char*;
using LPWSTR = char16_t*;
using LPCWSTR = const char16_t*;
using LPVOID = void*;

inline constexpr BOOL TRUE = 1;
inline constexpr BOOL FALSE = 0;
inline constexpr UINT MAX_PATH = 260;

// Result codes.
inline constexpr HRESULT S_OK = 0;
// Positive, so SUCCEEDED accepts it. Code that must tell it from S_OK has to compare the value, as
// with the answer of DllCanUnloadNow.
inline constexpr HRESULT S_FALSE = 1;
// The failure codes have the top bit set, so the cast makes them negative, and that sign is what
// SUCCEEDED and FAILED test.
inline constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001u);
inline constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
inline constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003u);
inline constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
inline constexpr HRESULT E_UNEXPECTED = static_cast<HRESULT>(0x8000FFFFu);
// This code, E_OUTOFMEMORY and E_INVALIDARG equal HRESULT_FROM_WIN32 of the Windows errors 5, 14
// and 87, so a converted system error compares equal to them.
inline constexpr HRESULT E_ACCESSDENIED = static_cast<HRESULT>(0x80070005u);
inline constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
inline constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
inline constexpr HRESULT CLASS_E_NOAGGREGATION = static_cast<HRESULT>(0x80040110u);
inline constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = static_cast<HRESULT>(0x80040111u);
inline constexpr HRESULT DISP_E_UNKNOWNNAME = static_cast<HRESULT>(0x80020006u);
inline constexpr HRESULT DISP_E_MEMBERNOTFOUND = static_cast<HRESULT>(0x80020003u);
inline constexpr HRESULT DISP_E_EXCEPTION = static_cast<HRESULT>(0x80020009u);
inline constexpr HRESULT DISP_E_BADINDEX = static_cast<HRESULT>(0x8002000Bu);
inline constexpr HRESULT TYPE_E_REGISTRYACCESS = static_cast<HRESULT>(0x8002801Cu);

// Windows error codes used by the registry and process start.
inline constexpr LSTATUS ERROR_SUCCESS = 0;
inline constexpr LSTATUS ERROR_FILE_NOT_FOUND = 2;
inline constexpr LSTATUS ERROR_PATH_NOT_FOUND = 3;
inline constexpr LSTATUS ERROR_ACCESS_DENIED = 5;
inline constexpr LSTATUS ERROR_INVALID_HANDLE = 6;
inline constexpr LSTATUS ERROR_NOT_ENOUGH_MEMORY = 8;
inline constexpr LSTATUS ERROR_BAD_FORMAT = 11;
inline constexpr LSTATUS ERROR_OUTOFMEMORY = 14;
inline constexpr LSTATUS ERROR_WRITE_FAULT = 29;
inline constexpr LSTATUS ERROR_DISK_FULL = 112;
inline constexpr LSTATUS ERROR_INVALID_PARAMETER = 87;
inline constexpr LSTATUS ERROR_FILENAME_EXCED_RANGE = 206;
inline constexpr LSTATUS ERROR_MORE_DATA = 234;
inline constexpr LSTATUS ERROR_NO_MORE_ITEMS = 259;
inline constexpr LSTATUS ERROR_KEY_HAS_CHILDREN = 1020;
inline constexpr LSTATUS ERROR_CANT_RESOLVE_FILENAME = 1921;

inline constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
inline constexpr bool FAILED(HRESULT hr) { return hr < 0; }
// Packs severity into bit 31, facility from bit 16 and code into the low bits: (1, 7, 5) gives
// 0x80070005. The fields are not masked, so a code above 0xFFFF would spill into the facility.
inline constexpr HRESULT MAKE_HRESULT(uint32_t severity, uint32_t facility, uint32_t code)
{
    return static_cast<HRESULT>((severity << 31) | (facility << 16) | code);
}
// Drops severity and facility: 0x80070005 gives 5.
inline constexpr uint32_t HRESULT_CODE(HRESULT hr) { return static_cast<uint32_t>(hr) & 0xFFFFu; }
// Zero and negative values pass through, so ERROR_SUCCESS becomes S_OK and a failed HRESULT
// converted twice stays the same. A positive error keeps its low 16 bits: 1020 (0x3FC) becomes
// 0x800703FC.
inline constexpr HRESULT HRESULT_FROM_WIN32(LSTATUS error)
{
    return error <= 0 ? static_cast<HRESULT>(error)
                      : static_cast<HRESULT>((static_cast<uint32_t>(error) & 0xFFFFu) | 0x80070000u);
}
inline constexpr uint32_t SEVERITY_SUCCESS = 0;

// Resource and command identifiers carried in a pointer (MAKEINTRESOURCE, IS_INTRESOURCE).
inline constexpr bool IS_INTRESOURCE(uintptr_t value) { return (value >> 16) == 0; }
// The result is a number in pointer form and must not be dereferenced; test a name with
// IS_INTRESOURCE before reading it as text.
inline LPCWSTR MAKEINTRESOURCEW(uint16_t id) { return reinterpret_cast<LPCWSTR>(static_cast<uintptr_t>(id)); }
inline LPCSTR MAKEINTRESOURCEA(uint16_t id) { return reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(id)); }
inline constexpr WORD LOWORD(uintptr_t value) { return static_cast<WORD>(value & 0xFFFFu); }

// The fields fill 16 bytes without padding. Their order is shared with separately built code and
// with the brace initializers below, so it must not change.
struct GUID {
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];
};
using IID = GUID;
using CLSID = GUID;
using REFIID = const IID&;
using REFCLSID = const CLSID&;
using REFGUID = const GUID&;

// Compares by value, because host and library may each hold their own copy of an identifier at a
// different address.
inline bool operator==(const GUID& a, const GUID& b)
{
    if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
    for (int i = 0; i < 8; ++i)
        if (a.Data4[i] != b.Data4[i]) return false;
    return true;
}

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" in upper case, as the registry shows it.
std::u16string GuidToString(REFGUID guid);
// Parses the braced form (any case); false when the text is not one.
bool GuidFromString(std::u16string_view text, GUID& guid);

// Interface identities of the system.
inline constexpr IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr IID IID_IClassFactory = {0x00000001, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr IID IID_IDispatch = {0x00020400, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr IID IID_NULL = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};

// Each virtual method takes the next vtable slot, and derived interfaces continue after these
// three. Adding, removing or reordering one would make separately built callers reach the wrong
// method.
struct IUnknown {
    // On success the caller receives a counted reference and owes one Release.
    virtual HRESULT QueryInterface(REFIID riid, void** ppvObject) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    // Protected, so deleting through an interface pointer does not compile; non-virtual, so no
    // destructor slot enters the vtable.
    ~IUnknown() = default;  // objects end through Release
};

struct IClassFactory : IUnknown {
    // A non-null pUnkOuter asks for aggregation, which ClassFactory answers with
    // CLASS_E_NOAGGREGATION.
    virtual HRESULT CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppvObject) = 0;
    // Calls must balance: in ClassFactory each TRUE adds a module lock that only a later FALSE
    // takes away.
    virtual HRESULT LockServer(BOOL fLock) = 0;

protected:
    ~IClassFactory() = default;
};

// Automation types the extension never looks into.
struct ITypeInfo;
// Declared but not defined here, so pointers to these types can be passed on while their contents
// stay out of reach.
struct DISPPARAMS;
struct VARIANT;
struct EXCEPINFO;
// DispatchImpl writes this value for every requested name before it returns DISP_E_UNKNOWNNAME, so
// the caller's array is filled even on failure.
inline constexpr DISPID DISPID_UNKNOWN = -1;

// The four methods follow the IUnknown slots, so a dual interface's own methods start at the
// eighth slot.
struct IDispatch : IUnknown {
    virtual HRESULT GetTypeInfoCount(UINT* pctinfo) = 0;
    virtual HRESULT GetTypeInfo(UINT iTInfo, LCID lcid, ITypeInfo** ppTInfo) = 0;
    virtual HRESULT GetIDsOfNames(REFIID riid, LPWSTR* rgszNames, UINT cNames, LCID lcid, DISPID* rgDispId) = 0;
    virtual HRESULT Invoke(DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags, DISPPARAMS* pDispParams,
                           VARIANT* pVarResult, EXCEPINFO* pExcepInfo, UINT* puArgErr) = 0;

protected:
    ~IDispatch() = default;
};

// Thread locale, kept per thread as the system does.
inline constexpr LCID LOCALE_SYSTEM_DEFAULT = 0x800;
// Read this before a temporary change and hand the value back afterwards, since SetThreadLocale
// returns a BOOL and not the previous locale.
LCID GetThreadLocale();
BOOL SetThreadLocale(LCID locale);
