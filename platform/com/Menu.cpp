/*
 * Keeps popup menus as lists of items in memory, reached through handles that notice when their
 * menu is gone. A handle joins the object's address with its generation; Resolve checks it before
 * a public function touches the items, and destroying a menu raises the generation so that older
 * handles stop matching. Both insert functions build an item and pass it to Insert, and the query
 * functions find it again by position or, in some cases, by id. A sub-menu belongs to the menu it
 * was inserted into and is destroyed with it.
 */
#include "com/Menu.h"

#include <cstring>
#include <mutex>
#include <new>
#include <vector>

namespace {

constexpr uint32_t kMenuMagic = 0x554E454Du;  // "MENU"
constexpr int kTagShift = 48;
constexpr uintptr_t kPointerMask = (uintptr_t(1) << kTagShift) - 1;

// A set subMenu makes the item a popup, which lookups by id pass over. The bitmap and data are
// only stored and handed back, not freed here.
struct MenuItem {
    UINT id = 0;
    UINT type = MFT_STRING;
    UINT state = 0;
    HMENU subMenu = nullptr;
    std::u16string text;
    HBITMAP bitmap = nullptr;
    ULONG_PTR data = 0;
};

// Menu objects are never given back to the allocator: a destroyed one waits for reuse with a new
// generation, so an old handle still points at a menu object and is told apart by its tag.
struct MenuObject {
    uint32_t magic = kMenuMagic;
    uint16_t generation = 0;
    bool alive = false;
    std::vector<MenuItem> items;
};

// The pool lives as long as the process, also past static destruction.
struct MenuPool {
    // Guards the two lists below but not the items of a menu, so calls that use the same menu must
    // take turns.
    std::mutex lock;
    std::vector<MenuObject*> all;  // keeps every object reachable
    std::vector<MenuObject*> free;
};
MenuPool& Pool()
{
    static MenuPool* pool = new MenuPool;
    return *pool;
}

static_assert(sizeof(uintptr_t) == 8, "menu handles carry a tag in the upper pointer bits");

// The address fills the low 48 bits and the generation the upper 16: generation 2 at
// 0x7F0000001000 gives 0x00027F0000001000.
HMENU MakeHandle(MenuObject* menu)
{
    return reinterpret_cast<HMENU>(reinterpret_cast<uintptr_t>(menu) | (uintptr_t(menu->generation) << kTagShift));
}

// Null for a null handle, a destroyed menu or an object since reused under a new generation. The
// object is read before the tags are compared, so any other handle must have come from MakeHandle.
MenuObject* Resolve(HMENU handle)
{
    const uintptr_t value = reinterpret_cast<uintptr_t>(handle);
    auto* menu = reinterpret_cast<MenuObject*>(value & kPointerMask);
    if (!menu || menu->magic != kMenuMagic || !menu->alive) return nullptr;
    if (uint16_t(value >> kTagShift) != menu->generation) return nullptr;
    return menu;
}

HMENU NewMenu()
{
    try {
        MenuPool& pool = Pool();
        std::lock_guard<std::mutex> lock(pool.lock);
        MenuObject* menu = nullptr;
        if (!pool.free.empty()) {
            menu = pool.free.back();
            pool.free.pop_back();
        } else {
            // With the room reserved first, the push_back below cannot throw and lose the new
            // object. `free` gets room for all objects as well, so Retire needs no memory to take
            // one back.
            pool.all.reserve(pool.all.size() + 1);
            pool.free.reserve(pool.all.size() + 1);
            menu = new MenuObject;
            if (reinterpret_cast<uintptr_t>(menu) & ~kPointerMask) {
                delete menu;  // no room for the tag
                return nullptr;
            }
            pool.all.push_back(menu);
        }
        menu->alive = true;
        return MakeHandle(menu);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// Expects `alive` to be cleared already. The generation rises before the object enters the free
// list, so NewMenu cannot hand it out under its old tag.
void Retire(MenuObject* menu)
{
    menu->items.clear();
    menu->items.shrink_to_fit();
    ++menu->generation;
    MenuPool& pool = Pool();
    std::lock_guard<std::mutex> lock(pool.lock);
    try {
        pool.free.push_back(menu);
    } catch (const std::bad_alloc&) {
        // Not reused; it stays a dead menu for good.
    }
}

// Index of the item, or -1.
int FindItem(MenuObject* menu, UINT item, bool byPosition)
{
    if (byPosition) return item < menu->items.size() ? static_cast<int>(item) : -1;
    // The first match wins. Popups are skipped because InsertMenuW leaves their id at 0, which
    // would otherwise answer a search for 0.
    for (size_t i = 0; i < menu->items.size(); ++i)
        if (!menu->items[i].subMenu && menu->items[i].id == item) return static_cast<int>(i);
    return -1;
}

// Places the item in front of the one named. A position past the end appends, so 0xFFFFFFFF adds
// at the end; an id that is not found fails and leaves the menu as it was.
BOOL Insert(MenuObject* menu, UINT position, bool byPosition, MenuItem&& item)
{
    try {
        size_t at = menu->items.size();
        if (byPosition) {
            if (position < menu->items.size()) at = position;
        } else {
            const int found = FindItem(menu, position, false);
            if (found < 0) return FALSE;
            at = static_cast<size_t>(found);
        }
        menu->items.insert(menu->items.begin() + static_cast<std::ptrdiff_t>(at), std::move(item));
        return TRUE;
    } catch (const std::bad_alloc&) {
        return FALSE;
    }
}

}  // namespace

HMENU CreatePopupMenu() { return NewMenu(); }

BOOL DestroyMenu(HMENU handle)
{
    MenuObject* menu = Resolve(handle);
    if (!menu) return FALSE;
    // Cleared before the sub-menus are visited, so a menu that contains itself ends the recursion,
    // as Resolve no longer finds it. A sub-menu destroyed earlier is passed over in the same way.
    menu->alive = false;
    for (MenuItem& item : menu->items)
        if (item.subMenu) DestroyMenu(item.subMenu);
    Retire(menu);
    return TRUE;
}

BOOL IsMenu(HMENU handle) { return Resolve(handle) ? TRUE : FALSE; }

// idNewItem is a command id or, with MF_POPUP, the handle of a living menu. When the call fails,
// that sub-menu still belongs to the caller.
BOOL InsertMenuW(HMENU handle, UINT position, UINT flags, UINT_PTR idNewItem, LPCWSTR newItem)
{
    MenuObject* menu = Resolve(handle);
    if (!menu) return FALSE;
    try {
        MenuItem item;
        if (flags & MF_SEPARATOR) {
            item.type = MFT_SEPARATOR;
            item.id = static_cast<UINT>(idNewItem);
        } else {
            if (newItem) item.text = newItem;
            if (flags & MF_POPUP) {
                item.subMenu = reinterpret_cast<HMENU>(idNewItem);
                if (!Resolve(item.subMenu)) return FALSE;
            } else {
                item.id = static_cast<UINT>(idNewItem);
            }
        }
        // Keeps just these state bits; other flags say what to insert and where.
        item.state = flags & (MF_GRAYED | MF_DISABLED | MF_CHECKED);
        return Insert(menu, position, (flags & MF_BYPOSITION) != 0, std::move(item));
    } catch (const std::bad_alloc&) {
        return FALSE;
    }
}

BOOL InsertMenuItemW(HMENU handle, UINT position, BOOL byPosition, const MENUITEMINFOW* info)
{
    MenuObject* menu = Resolve(handle);
    if (!menu || !info) return FALSE;
    try {
        MenuItem item;
        // Of the type bits only the separator bit is kept. A field whose mask bit is off keeps its
        // MenuItem default.
        if (info->fMask & MIIM_FTYPE) item.type = info->fType & MFT_SEPARATOR;
        if (info->fMask & MIIM_STATE) item.state = info->fState;
        if (info->fMask & MIIM_ID) item.id = info->wID;
        if (info->fMask & MIIM_SUBMENU) {
            // A null sub-menu is accepted and gives a plain item; a handle to a dead menu fails
            // the call.
            if (info->hSubMenu && !Resolve(info->hSubMenu)) return FALSE;
            item.subMenu = info->hSubMenu;
        }
        if ((info->fMask & MIIM_STRING) && info->dwTypeData) item.text = info->dwTypeData;
        if (info->fMask & MIIM_BITMAP) item.bitmap = info->hbmpItem;
        if (info->fMask & MIIM_DATA) item.data = info->dwItemData;
        return Insert(menu, position, byPosition != FALSE, std::move(item));
    } catch (const std::bad_alloc&) {
        return FALSE;
    }
}

int GetMenuItemCount(HMENU handle)
{
    MenuObject* menu = Resolve(handle);
    return menu ? static_cast<int>(menu->items.size()) : -1;
}

// Returns 0xFFFFFFFF for a popup too, even when an id was stored with it, so the result alone does
// not tell a popup from a bad position.
UINT GetMenuItemID(HMENU handle, int position)
{
    MenuObject* menu = Resolve(handle);
    if (!menu || position < 0 || static_cast<size_t>(position) >= menu->items.size()) return 0xFFFFFFFFu;
    const MenuItem& item = menu->items[static_cast<size_t>(position)];
    return item.subMenu ? 0xFFFFFFFFu : item.id;
}

HMENU GetSubMenu(HMENU handle, int position)
{
    MenuObject* menu = Resolve(handle);
    if (!menu || position < 0 || static_cast<size_t>(position) >= menu->items.size()) return nullptr;
    return menu->items[static_cast<size_t>(position)].subMenu;
}

BOOL GetMenuItemInfoW(HMENU handle, UINT position, BOOL byPosition, MENUITEMINFOW* info)
{
    MenuObject* menu = Resolve(handle);
    if (!menu || !info) return FALSE;
    const int index = FindItem(menu, position, byPosition != FALSE);
    if (index < 0) return FALSE;
    const MenuItem& item = menu->items[static_cast<size_t>(index)];
    if (info->fMask & MIIM_FTYPE) info->fType = item.type;
    if (info->fMask & MIIM_STATE) info->fState = item.state;
    if (info->fMask & MIIM_ID) info->wID = item.id;
    if (info->fMask & MIIM_SUBMENU) info->hSubMenu = item.subMenu;
    if (info->fMask & MIIM_BITMAP) info->hbmpItem = item.bitmap;
    if (info->fMask & MIIM_DATA) info->dwItemData = item.data;
    if (info->fMask & MIIM_STRING) {
        // Without a buffer cch receives the length less the NUL, so the next call must pass one
        // more. A text of 5 units needs cch 6; with cch 4 it is cut to 3 units and cch becomes 3.
        if (!info->dwTypeData || info->cch == 0) {
            info->cch = static_cast<UINT>(item.text.size());
        } else {
            const size_t copied = item.text.size() < info->cch ? item.text.size() : info->cch - 1;
            std::memcpy(info->dwTypeData, item.text.data(), copied * sizeof(char16_t));
            info->dwTypeData[copied] = 0;
            info->cch = static_cast<UINT>(copied);
        }
    }
    return TRUE;
}

// Returns the full length when there is no buffer, else the units copied, both without the NUL. 0
// means a failed lookup or an empty text.
int GetMenuStringW(HMENU handle, UINT position, LPWSTR buffer, int bufferMax, UINT flags)
{
    MenuObject* menu = Resolve(handle);
    if (!menu) return 0;
    const int index = FindItem(menu, position, (flags & MF_BYPOSITION) != 0);
    if (index < 0) return 0;
    const std::u16string& text = menu->items[static_cast<size_t>(index)].text;
    if (!buffer || bufferMax <= 0) return static_cast<int>(text.size());
    const size_t copied =
        text.size() < static_cast<size_t>(bufferMax) ? text.size() : static_cast<size_t>(bufferMax) - 1;
    std::memcpy(buffer, text.data(), copied * sizeof(char16_t));
    buffer[copied] = 0;
    return static_cast<int>(copied);
}

// Returns a copy, which stays valid when the menu changes; a bad handle or position gives an empty
// string.
std::u16string GetMenuItemText(HMENU handle, int position)
{
    MenuObject* menu = Resolve(handle);
    if (!menu || position < 0 || static_cast<size_t>(position) >= menu->items.size()) return std::u16string();
    return menu->items[static_cast<size_t>(position)].text;
}
