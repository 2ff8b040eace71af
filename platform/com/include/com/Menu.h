// Menus with the Windows functions: handles to popup menus whose items carry an identifier,
// a text, a submenu and a bitmap. A handle stays safe to pass after its menu was destroyed (the
// call then fails), also between a host and a library that each hold their own copy of this
// code. A menu is used by one thread at a time.
#pragma once

#include "com/ComTypes.h"

#include <string>

using HMENU = struct HMENU__*;
using HBITMAP = struct HBITMAP__*;

// The item's bitmap is drawn by its owner through WM_MEASUREITEM and WM_DRAWITEM.
inline HBITMAP const HBMMENU_CALLBACK = reinterpret_cast<HBITMAP>(static_cast<intptr_t>(-1));

inline constexpr UINT MF_STRING = 0x0000;
inline constexpr UINT MF_BYCOMMAND = 0x0000;
inline constexpr UINT MF_GRAYED = 0x0001;
inline constexpr UINT MF_DISABLED = 0x0002;
inline constexpr UINT MF_CHECKED = 0x0008;
inline constexpr UINT MF_POPUP = 0x0010;
inline constexpr UINT MF_BYPOSITION = 0x0400;
inline constexpr UINT MF_SEPARATOR = 0x0800;

inline constexpr UINT MFT_STRING = 0x0000;
inline constexpr UINT MFT_SEPARATOR = 0x0800;

inline constexpr UINT MIIM_STATE = 0x0001;
inline constexpr UINT MIIM_ID = 0x0002;
inline constexpr UINT MIIM_SUBMENU = 0x0004;
inline constexpr UINT MIIM_DATA = 0x0020;
inline constexpr UINT MIIM_STRING = 0x0040;
inline constexpr UINT MIIM_BITMAP = 0x0080;
inline constexpr UINT MIIM_FTYPE = 0x0100;

struct MENUITEMINFOW {
    UINT cbSize;
    UINT fMask;
    UINT fType;
    UINT fState;
    UINT wID;
    HMENU hSubMenu;
    HBITMAP hbmpChecked;
    HBITMAP hbmpUnchecked;
    ULONG_PTR dwItemData;
    LPWSTR dwTypeData;
    UINT cch;
    HBITMAP hbmpItem;
};

HMENU CreatePopupMenu();
// Destroys the menu and, through its items, every submenu it holds.
BOOL DestroyMenu(HMENU menu);
BOOL IsMenu(HMENU menu);

// Inserts before the item at `position` (MF_BYPOSITION; -1 or a position past the end appends)
// or before the item whose identifier is `position`. With MF_POPUP, idNewItem is the submenu.
BOOL InsertMenuW(HMENU menu, UINT position, UINT flags, UINT_PTR idNewItem, LPCWSTR newItem);
BOOL InsertMenuItemW(HMENU menu, UINT item, BOOL byPosition, const MENUITEMINFOW* info);

int GetMenuItemCount(HMENU menu);              // -1 for an invalid handle
UINT GetMenuItemID(HMENU menu, int position);  // 0xFFFFFFFF for an item with a submenu
HMENU GetSubMenu(HMENU menu, int position);
BOOL GetMenuItemInfoW(HMENU menu, UINT item, BOOL byPosition, MENUITEMINFOW* info);
// Copies the item's text (bufferMax - 1 characters at most); a null buffer gives the length.
int GetMenuStringW(HMENU menu, UINT item, LPWSTR buffer, int bufferMax, UINT flags);

// The item's text, whatever its length.
std::u16string GetMenuItemText(HMENU menu, int position);
