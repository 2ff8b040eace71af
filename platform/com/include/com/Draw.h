// Owner drawing: the window messages a menu's owner answers, an RGBA drawing surface standing for
// a device context, and icons loaded from a module's icon group and drawn onto a surface.
#pragma once

#include "com/ComTypes.h"
#include "com/Module.h"

#include <vector>

using HWND = struct HWND__*;
using HANDLE = void*;

struct RECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
};

// A drawing surface of width × height pixels, each 0xAARRGGBB (straight alpha), row by row.
struct DrawSurface {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
};
using HDC = DrawSurface*;

HDC CreateSurfaceDC(int width, int height);  // transparent; null when it cannot be made
BOOL DeleteDC(HDC dc);
uint32_t GetSurfacePixel(HDC dc, int x, int y);  // 0 outside the surface

struct IconImage;
using HICON = IconImage*;

inline constexpr UINT IMAGE_ICON = 1;
inline constexpr UINT LR_DEFAULTCOLOR = 0x0000;
inline constexpr UINT DI_MASK = 0x0001;
inline constexpr UINT DI_IMAGE = 0x0002;
inline constexpr UINT DI_NORMAL = 0x0003;

// Loads icon group `name` (MAKEINTRESOURCEW) of the module at cx × cy pixels: the image of that
// size, else the nearest one scaled. Returns an HICON as a handle, or null.
HANDLE LoadImageW(HINSTANCE module, LPCWSTR name, UINT type, int cx, int cy, UINT flags);
// Draws the icon at (x, y) scaled to cx × cy (0: its own size), blended over the surface.
BOOL DrawIconEx(HDC dc, int x, int y, HICON icon, int cx, int cy, UINT step, void* brush, UINT flags);
BOOL DestroyIcon(HICON icon);
int IconWidth(HICON icon);
int IconHeight(HICON icon);

// Messages a context-menu handler sees through IContextMenu2/3.
inline constexpr UINT WM_DRAWITEM = 0x002B;
inline constexpr UINT WM_MEASUREITEM = 0x002C;
inline constexpr UINT WM_INITMENUPOPUP = 0x0117;
inline constexpr UINT WM_MENUCHAR = 0x0120;

inline constexpr UINT ODT_MENU = 1;
inline constexpr UINT ODA_DRAWENTIRE = 0x0001;
inline constexpr UINT ODS_SELECTED = 0x0001;

struct MEASUREITEMSTRUCT {
    UINT CtlType;
    UINT CtlID;
    UINT itemID;
    UINT itemWidth;
    UINT itemHeight;
    ULONG_PTR itemData;
};

struct DRAWITEMSTRUCT {
    UINT CtlType;
    UINT CtlID;
    UINT itemID;
    UINT itemAction;
    UINT itemState;
    HWND hwndItem;
    HDC hDC;
    RECT rcItem;
    ULONG_PTR itemData;
};

inline constexpr LPARAM MAKELPARAM(WORD low, WORD high)
{
    return static_cast<LPARAM>(static_cast<uint32_t>(low) | (static_cast<uint32_t>(high) << 16));
}
