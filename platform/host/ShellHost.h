// The host of context-menu extensions, as the file manager of Windows is: it finds the handlers
// registered for the selected items in the per-user registry, loads each handler's library and
// drives it through IShellExtInit and IContextMenu/2/3 (menu building, submenu opening,
// owner-drawn bitmaps, command strings), then invokes an item.
#pragma once

#include "com/ShellExtension.h"

#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

namespace shellhost {

// One item of the built menu, in display order.
struct MenuEntry {
    int depth = 0;
    UINT id = 0;
    std::u16string text;
    bool separator = false;
    bool submenu = false;
    bool ownerDrawn = false;  // its bitmap is drawn by the handler
    int iconWidth = 0;        // extent of what the handler drew, 0 when nothing
    int iconHeight = 0;
    std::u16string verb;  // GCS_VERBW of a top-level item
    std::u16string help;  // GCS_HELPTEXTW of a top-level item
};

class ContextMenuHost {
public:
    explicit ContextMenuHost(std::ostream& errors);
    ~ContextMenuHost();
    ContextMenuHost(const ContextMenuHost&) = delete;
    ContextMenuHost& operator=(const ContextMenuHost&) = delete;

    // Loads every handler registered for the selection, initialises it with the paths and lets it
    // add its items. False when no handler added anything.
    bool Open(const std::vector<std::u16string>& paths);
    // Opens every submenu as a user pointing at it would (the handlers fill them on
    // WM_INITMENUPOPUP), lets the handlers measure and draw their bitmaps, and lists the items.
    std::vector<MenuEntry> Entries();
    // The identifier of the item whose texts from the top are the parts of `path` ("a>b>c").
    bool FindItem(const std::u16string& path, UINT& id);
    // Invokes the item with this identifier through the handler that owns it.
    HRESULT InvokeId(UINT id);
    // Offers the verb to each handler until one takes it; E_FAIL when none does.
    HRESULT InvokeVerb(const std::u16string& verb);

private:
    struct Handler;
    Handler* OwnerOf(UINT id);
    void Walk(HMENU menu, int depth, std::vector<MenuEntry>* out);
    HRESULT SendMessage(Handler& handler, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
    HRESULT Invoke(Handler& handler, LPCSTR verbA, LPCWSTR verbW);

    std::ostream& m_errors;
    std::vector<Handler*> m_handlers;
    HMENU m_menu = nullptr;
    bool m_walked = false;
};

// Loads the library and runs DllRegisterServer (or DllUnregisterServer) as regsvr32 does.
HRESULT RegisterServer(const std::string& library, bool unregister, std::ostream& errors);

// A path or text as printed: control characters written "\xNN" (support::EscapeControls), so one
// item is one line and no terminal sequence passes through; other bytes are printed as they are.
std::string Shown(std::u16string_view text);
std::string ShownBytes(std::string_view bytes);

// The full path of a path given on the command line ("/"-separated, no trailing "/"), in the
// wide form that keeps every byte (support::BytesToWide).
std::u16string AbsolutePath(const std::string& path);

}  // namespace shellhost
