// The file manager's extension interfaces: IShellExtInit and IContextMenu, IContextMenu2 and
// IContextMenu3 with the Windows method order, and the structures and flags they use.
#pragma once

#include "com/ComTypes.h"
#include "com/DataObject.h"
#include "com/Menu.h"
#include "com/Registry.h"

using HWND = struct HWND__*;
// Left incomplete, so code can pass it on by pointer but not look inside; ContextMenuHost::Open
// passes null for it.
struct ITEMIDLIST;
using PCIDLIST_ABSOLUTE = const ITEMIDLIST*;

inline constexpr IID IID_IShellExtInit = {0x000214E8, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr IID IID_IContextMenu = {0x000214E4, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr IID IID_IContextMenu2 = {0x000214F4, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr IID IID_IContextMenu3 = {0xBCFCE0A0, 0xEC17, 0x11D0, {0x8D, 0x10, 0x00, 0xA0, 0xC9, 0x0F, 0x27, 0x19}};

// QueryContextMenu flags.
inline constexpr UINT CMF_NORMAL = 0x00000000;
inline constexpr UINT CMF_DEFAULTONLY = 0x00000001;
inline constexpr UINT CMF_VERBSONLY = 0x00000002;
inline constexpr UINT CMF_EXPLORE = 0x00000004;
inline constexpr UINT CMF_NOVERBS = 0x00000008;

// GetCommandString request types.
inline constexpr UINT GCS_VERBA = 0x00000000;
inline constexpr UINT GCS_HELPTEXTA = 0x00000001;
inline constexpr UINT GCS_VALIDATEA = 0x00000002;
// Each wide request is the ANSI one with the value 4 added: 0, 1 and 2 become 4, 5 and 6.
inline constexpr UINT GCS_VERBW = 0x00000004;
inline constexpr UINT GCS_HELPTEXTW = 0x00000005;
inline constexpr UINT GCS_VALIDATEW = 0x00000006;

// InvokeCommand mask bits.
inline constexpr DWORD CMIC_MASK_UNICODE = 0x00004000;

struct CMINVOKECOMMANDINFO {
    DWORD cbSize;
    DWORD fMask;
    HWND hwnd;
    LPCSTR lpVerb;  // a command offset (IS_INTRESOURCE) or a verb
    LPCSTR lpParameters;
    LPCSTR lpDirectory;
    INT nShow;
    DWORD dwHotKey;
    void* hIcon;
};

// Begins with the members of CMINVOKECOMMANDINFO in the same order, because the host fills this
// structure and passes it cast to the short one; cbSize tells the handler which it got. A change
// to the order or types of the shared part breaks that cast.
struct CMINVOKECOMMANDINFOEX {
    DWORD cbSize;
    DWORD fMask;
    HWND hwnd;
    LPCSTR lpVerb;
    LPCSTR lpParameters;
    LPCSTR lpDirectory;
    INT nShow;
    DWORD dwHotKey;
    void* hIcon;
    LPCSTR lpTitle;
    LPCWSTR lpVerbW;
    LPCWSTR lpParametersW;
    LPCWSTR lpDirectoryW;
    LPCWSTR lpTitleW;
    POINT ptInvoke;
};

struct IShellExtInit : IUnknown {
    virtual HRESULT Initialize(PCIDLIST_ABSOLUTE pidlFolder, IDataObject* pdtobj, HKEY hkeyProgID) = 0;

protected:
    // Protected and not virtual: an object ends through Release, a delete through the interface
    // does not compile, and no destructor takes a slot in the method table.
    ~IShellExtInit() = default;
};

struct IContextMenu : IUnknown {
    // On success the code part of the result is the number of identifiers used up from idCmdFirst
    // on; the host starts the next handler's range after them.
    virtual HRESULT QueryContextMenu(HMENU hmenu, UINT indexMenu, UINT idCmdFirst, UINT idCmdLast, UINT uFlags) = 0;
    virtual HRESULT InvokeCommand(CMINVOKECOMMANDINFO* pici) = 0;
    // pszName is CHAR* for both kinds of request; for the wide ones it points to 16-bit
    // characters, and cchMax counts characters, not bytes.
    virtual HRESULT GetCommandString(UINT_PTR idCmd, UINT uType, UINT* pReserved, CHAR* pszName, UINT cchMax) = 0;

protected:
    ~IContextMenu() = default;
};

struct IContextMenu2 : IContextMenu {
    virtual HRESULT HandleMenuMsg(UINT uMsg, WPARAM wParam, LPARAM lParam) = 0;

protected:
    ~IContextMenu2() = default;
};

struct IContextMenu3 : IContextMenu2 {
    virtual HRESULT HandleMenuMsg2(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT* plResult) = 0;

protected:
    ~IContextMenu3() = default;
};

// The four exports of an in-process server.
using DllCanUnloadNowFn = HRESULT (*)();
using DllGetClassObjectFn = HRESULT (*)(REFCLSID, REFIID, void**);
using DllRegisterServerFn = HRESULT (*)();
using DllUnregisterServerFn = HRESULT (*)();
