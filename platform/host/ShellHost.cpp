/*
 * Builds one popup menu out of the items that registered shell extensions add for a set of paths,
 * then lists it, searches it and invokes from it. Open comes first: it reads the handlers from one
 * registry snapshot, loads their libraries and records which range of identifiers each handler
 * took. OwnerOf turns an identifier back into its handler, and menu messages, command strings and
 * InvokeId all rest on that. Submenus may stay empty until they are opened, so the lookups and
 * invocations first walk the whole menu once, which m_walked remembers. RegisterServer works apart
 * from this and loads a library just for one call.
 */
#include "ShellHost.h"

#include "com/Draw.h"
#include "com/Utf.h"
#include "support/Paths.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <dlfcn.h>
#include <map>
#include <ostream>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace shellhost {

namespace {

// Starting at 1 keeps identifier 0 out of the handlers' ranges, so an item with identifier 0 has
// no owner.
constexpr UINT kFirstId = 1;
constexpr UINT kLastId = 0x7FFF;

// A path as the system takes it: every byte of a name comes back, valid UTF-8 or not.
std::string NativePath(const std::u16string& path) { return support::WideToBytes(path); }

// Libraries stay loaded until the host ends, as a file manager keeps its extensions.
struct Library {
    // A library that loaded but lacks the export has a handle and a null getClassObject, so
    // callers test getClassObject.
    void* handle = nullptr;
    DllGetClassObjectFn getClassObject = nullptr;
};

// Returns the cached entry when the same path text was loaded before. A failed dlopen is not
// cached, so the next request tries and reports again; a library without the export is cached and
// reported once.
Library LoadLibrary(const std::u16string& path, std::ostream& errors)
{
    static std::map<std::u16string, Library> loaded;
    auto it = loaded.find(path);
    if (it != loaded.end()) return it->second;
    Library library;
    // RTLD_NOW makes an unresolved symbol fail here, with a reason to print, instead of in the
    // middle of a handler call. RTLD_LOCAL keeps one extension's symbols from resolving those of
    // another.
    library.handle = ::dlopen(NativePath(path).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library.handle) {
        // dlerror clears its message when read, so it is called once and the pointer kept.
        const char* reason = ::dlerror();
        errors << "corvale-shellhost: cannot load " << Shown(path) << ": "
               << ShownBytes(reason ? reason : "unknown error") << "\n";
        return library;
    }
    library.getClassObject = reinterpret_cast<DllGetClassObjectFn>(::dlsym(library.handle, "DllGetClassObject"));
    if (!library.getClassObject) errors << "corvale-shellhost: " << Shown(path) << " has no DllGetClassObject\n";
    loaded[path] = library;
    return library;
}

// Says what a registry failure that lies in the registry file means; false for any other failure.
bool ReportRegistryFailure(LSTATUS status, std::ostream& errors)
{
    // The text is empty for success and for plain results such as a missing key, so callers can
    // pass in any status and treat true as "stop reading".
    const std::string text = RegistryFailureText(status);
    if (text.empty()) return false;
    errors << "corvale-shellhost: " << ShownBytes(text) << "\n";
    return true;
}

// Orders by raw bytes, which is not the order of the printed form. It only serves to find
// duplicates; the order of the handlers comes from the vector.
struct GuidOrder {
    bool operator()(const GUID& a, const GUID& b) const { return std::memcmp(&a, &b, sizeof(GUID)) < 0; }
};

// Adds the class identities of the context-menu handlers under one class key, in name order, each
// once (`seen` holds those added). False when the registry file cannot be read (damaged): nothing
// more is asked of it then.
bool HandlersOf(const char16_t* classKey, std::vector<CLSID>& clsids, std::set<CLSID, GuidOrder>& seen,
                std::ostream& errors)
{
    HKEY handlers = nullptr;
    const std::u16string path = std::u16string(classKey) + u"\\shellex\\ContextMenuHandlers";
    const LSTATUS status = RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &handlers);
    // A class without a handler key is normal and counts as readable with nothing added.
    if (status != ERROR_SUCCESS) return !ReportRegistryFailure(status, errors);
    bool readable = true;
    for (DWORD index = 0; readable; ++index) {
        // Room for the longest key name, 255 characters, and the terminator. The length is set
        // anew in each round because the call overwrites it with the length of the name found.
        char16_t name[256];
        DWORD length = 256;
        LSTATUS read = RegEnumKeyExW(handlers, index, name, &length, nullptr, nullptr, nullptr, nullptr);
        if (read != ERROR_SUCCESS) {
            // The end of the list also arrives here as a status other than success; it has no
            // failure text, so the result stays true.
            readable = !ReportRegistryFailure(read, errors);
            break;
        }
        std::u16string value;
        GUID clsid;
        read = RegGetString(handlers, name, nullptr, value);
        if (ReportRegistryFailure(read, errors)) readable = false;
        // The identity is normally the subkey's default value. When that is missing or no GUID,
        // the subkey's own name is tried, which covers handlers registered as a key named "{...}"
        // with no value.
        const bool found = (read == ERROR_SUCCESS && GuidFromString(value, clsid)) || GuidFromString(name, clsid);
        // insert reports false for an identity already met, so a handler registered under two
        // classes is loaded once, at its first place.
        if (readable && found && seen.insert(clsid).second) clsids.push_back(clsid);
    }
    RegCloseKey(handlers);
    return readable;
}

bool IsFolder(const std::u16string& path)
{
    struct stat st;
    // stat follows links, so a link to a folder counts as a folder. A path that cannot be examined
    // counts as not a folder.
    return ::stat(NativePath(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

// One handler in the menu, with its own reference in each non-null pointer; at most one of menu2
// and menu3 is set. It owns the identifiers from first to first + count - 1: with first 1 and
// count 3 these are 1 to 3, and the next handler starts at 4.
struct ContextMenuHost::Handler {
    CLSID clsid{};
    IContextMenu* menu = nullptr;
    IContextMenu2* menu2 = nullptr;
    IContextMenu3* menu3 = nullptr;
    UINT first = 0;
    UINT count = 0;
};

ContextMenuHost::ContextMenuHost(std::ostream& errors) : m_errors(errors) {}

ContextMenuHost::~ContextMenuHost()
{
    // The menu goes first, then the handlers, as the file manager does after a menu closes.
    if (m_menu) DestroyMenu(m_menu);
    // Each pointer came from its own QueryInterface call and so needs its own Release, even where
    // they lead to the same object.
    for (Handler* handler : m_handlers) {
        if (handler->menu3) handler->menu3->Release();
        if (handler->menu2) handler->menu2->Release();
        if (handler->menu) handler->menu->Release();
        delete handler;
    }
}

bool ContextMenuHost::Open(const std::vector<std::u16string>& paths)
{
    if (paths.empty()) return false;
    const bool allFolders = std::all_of(paths.begin(), paths.end(), IsFolder);
    const bool anyFolder = std::any_of(paths.begin(), paths.end(), IsFolder);
    // The handlers and their libraries, read from one state of the registry: a registration
    // changing meanwhile is seen whole or not at all.
    std::vector<std::pair<CLSID, std::u16string>> registered;
    {
        // Lives only in this block. Calls on this thread join an open transaction, so a handler
        // that changed the registry while this one was open would get ERROR_ACCESS_DENIED; the
        // block therefore ends before any library is loaded.
        RegistryTransaction snapshot(RegistryAccess::Read);
        std::vector<CLSID> clsids;
        std::set<CLSID, GuidOrder> seen;
        // Files only: "*", then AllFilesystemObjects. Folders only: Folder, then
        // AllFilesystemObjects. A mix of both: AllFilesystemObjects alone. The && chain stops at
        // the first unreadable registry, so the failure is reported once.
        if ((anyFolder || HandlersOf(u"*", clsids, seen, m_errors)) &&
            (!allFolders || HandlersOf(u"Folder", clsids, seen, m_errors)))
            HandlersOf(u"AllFilesystemObjects", clsids, seen, m_errors);
        for (const CLSID& clsid : clsids) {
            std::u16string library;
            const std::u16string key = u"CLSID\\" + GuidToString(clsid) + u"\\InprocServer32";
            const LSTATUS status = RegGetString(HKEY_CLASSES_ROOT, key.c_str(), nullptr, library);
            // Only the reading ends here; handlers already collected are still loaded below.
            if (ReportRegistryFailure(status, m_errors)) break;
            if (status != ERROR_SUCCESS || library.empty())
                m_errors << "corvale-shellhost: handler " << Shown(GuidToString(clsid)) << " names no library\n";
            else
                registered.emplace_back(clsid, library);
        }
    }

    // One data object serves all handlers. Open drops its reference at the end, so by COM's rules
    // a handler that keeps the object holds its own.
    IDataObject* data = CreateDropFilesDataObject(paths);
    if (!data) return false;
    m_menu = CreatePopupMenu();
    UINT nextId = kFirstId;
    for (const auto& [clsid, library] : registered) {
        const Library loaded = LoadLibrary(library, m_errors);
        if (!loaded.getClassObject) continue;
        IClassFactory* factory = nullptr;
        HRESULT hr = loaded.getClassObject(clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory));
        if (FAILED(hr) || !factory) {
            m_errors << "corvale-shellhost: no class object for " << Shown(GuidToString(clsid)) << "\n";
            continue;
        }
        IShellExtInit* init = nullptr;
        // Asks for IShellExtInit first because the handler must know the selection before it is
        // asked for menu items.
        hr = factory->CreateInstance(nullptr, IID_IShellExtInit, reinterpret_cast<void**>(&init));
        factory->Release();
        if (FAILED(hr) || !init) continue;
        auto* handler = new Handler;
        handler->clsid = clsid;
        if (SUCCEEDED(init->Initialize(nullptr, data, nullptr)))
            init->QueryInterface(IID_IContextMenu, reinterpret_cast<void**>(&handler->menu));
        init->Release();
        // A null menu stands for both a failed Initialize and an object without IContextMenu;
        // either way the handler is dropped.
        if (!handler->menu) {
            delete handler;
            continue;
        }
        // IContextMenu3 includes the methods of IContextMenu2, so the older interface is asked for
        // only when the newer one is missing.
        handler->menu->QueryInterface(IID_IContextMenu3, reinterpret_cast<void**>(&handler->menu3));
        if (!handler->menu3)
            handler->menu->QueryInterface(IID_IContextMenu2, reinterpret_cast<void**>(&handler->menu2));
        // The current item count is the insert position, so each handler's items go below those of
        // the handlers before it.
        hr = handler->menu->QueryContextMenu(m_menu, static_cast<UINT>(GetMenuItemCount(m_menu)), nextId, kLastId,
                                             CMF_NORMAL);
        handler->first = nextId;
        // The low 16 bits of a successful result are the number of identifiers used: a result of 3
        // with nextId 1 gives the range 1 to 3 and moves nextId to 4. A handler with count 0 stays
        // in the list: it owns no item, yet InvokeVerb still offers it verbs.
        handler->count = SUCCEEDED(hr) ? HRESULT_CODE(hr) : 0;
        nextId += handler->count;
        m_handlers.push_back(handler);
    }
    data->Release();
    return GetMenuItemCount(m_menu) > 0;
}

// Compares the distance from first, which cannot wrap once id >= first holds. With first 4 and
// count 2, identifier 5 has distance 1 and matches, while 6 has distance 2 and does not.
ContextMenuHost::Handler* ContextMenuHost::OwnerOf(UINT id)
{
    for (Handler* handler : m_handlers)
        if (id >= handler->first && id - handler->first < handler->count) return handler;
    return nullptr;
}

// Only the IContextMenu3 method can hand back a result; on the other ways *result keeps what the
// caller put there.
HRESULT ContextMenuHost::SendMessage(Handler& handler, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    if (handler.menu3) return handler.menu3->HandleMenuMsg2(message, wParam, lParam, result);
    if (handler.menu2) return handler.menu2->HandleMenuMsg(message, wParam, lParam);
    return E_NOTIMPL;
}

// Lists depth first: an item is added before the items of its submenu, whose depth is one greater.
void ContextMenuHost::Walk(HMENU menu, int depth, std::vector<MenuEntry>* out)
{
    const int count = GetMenuItemCount(menu);
    for (int position = 0; position < count; ++position) {
        MENUITEMINFOW info = {};
        info.cbSize = sizeof info;
        info.fMask = MIIM_ID | MIIM_SUBMENU | MIIM_FTYPE | MIIM_BITMAP;
        if (!GetMenuItemInfoW(menu, static_cast<UINT>(position), TRUE, &info)) continue;
        MenuEntry entry;
        entry.depth = depth;
        entry.id = info.wID;
        entry.text = GetMenuItemText(menu, position);
        entry.separator = (info.fType & MFT_SEPARATOR) != 0;
        entry.submenu = info.hSubMenu != nullptr;
        // Null for an identifier outside all ranges; such an item is listed without messages,
        // icon, verb or help, but its submenu is still walked.
        Handler* owner = OwnerOf(info.wID);
        if (owner && info.hbmpItem == HBMMENU_CALLBACK) {
            entry.ownerDrawn = true;
            MEASUREITEMSTRUCT measure = {ODT_MENU, 0, info.wID, 0, 0, 0};
            LRESULT result = 0;
            SendMessage(*owner, WM_MEASUREITEM, 0, reinterpret_cast<LPARAM>(&measure), &result);
            // The measured size is raised to at least 1, so a handler that ignores the message
            // still gets a surface, 33 by 1. A measured 16 by 16 gives 48 by 16; the extra width
            // shows drawing beyond the measured extent.
            const int width = static_cast<int>(std::max<UINT>(measure.itemWidth, 1)) + 32;
            const int height = static_cast<int>(std::max<UINT>(measure.itemHeight, 1));
            if (HDC dc = CreateSurfaceDC(width, height)) {
                DRAWITEMSTRUCT draw = {ODT_MENU, 0, info.wID, ODA_DRAWENTIRE, 0, nullptr, dc, {0, 0, width, height}, 0};
                SendMessage(*owner, WM_DRAWITEM, 0, reinterpret_cast<LPARAM>(&draw), &result);
                int left = INT_MAX, top = INT_MAX, right = -1, bottom = -1;
                // Finds the smallest rectangle around all pixels whose top byte is not zero, so
                // the reported size is what was drawn, not what was measured.
                for (int y = 0; y < height; ++y)
                    for (int x = 0; x < width; ++x)
                        if (GetSurfacePixel(dc, x, y) >> 24) {
                            left = std::min(left, x), right = std::max(right, x);
                            top = std::min(top, y), bottom = std::max(bottom, y);
                        }
                // right is still -1 when nothing was drawn, and the sizes then stay 0. Both edges
                // are inclusive: columns 2 to 17 give a width of 16.
                if (right >= 0) entry.iconWidth = right - left + 1, entry.iconHeight = bottom - top + 1;
                DeleteDC(dc);
            }
        }
        if (owner && depth == 0 && !entry.separator) {
            char16_t buffer[512];
            // Handlers know their commands by offset, not by menu identifier: identifier 5 in a
            // range starting at 4 is command 1.
            const UINT_PTR offset = info.wID - owner->first;
            // The size is 512 characters of 16 bits although the pointer is cast to CHAR*. The
            // buffer is not initialised, so it is read only after success.
            if (SUCCEEDED(
                    owner->menu->GetCommandString(offset, GCS_VERBW, nullptr, reinterpret_cast<CHAR*>(buffer), 512)))
                entry.verb = buffer;
            if (SUCCEEDED(owner->menu->GetCommandString(offset, GCS_HELPTEXTW, nullptr, reinterpret_cast<CHAR*>(buffer),
                                                        512)))
                entry.help = buffer;
        }
        if (out) out->push_back(entry);
        if (info.hSubMenu) {
            // The submenu opens: its owner may fill it now.
            if (owner) {
                LRESULT result = 0;
                SendMessage(*owner, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(info.hSubMenu),
                            MAKELPARAM(static_cast<WORD>(position), FALSE), &result);
            }
            // Must follow the message above: the recursive call counts the submenu's items on
            // entry and would miss those the handler adds on opening.
            Walk(info.hSubMenu, depth + 1, out);
        }
    }
}

// Walks anew on each call, so handlers receive the measure, draw and open messages again.
std::vector<MenuEntry> ContextMenuHost::Entries()
{
    std::vector<MenuEntry> entries;
    if (m_menu) Walk(m_menu, 0, &entries);
    m_walked = true;
    return entries;
}

// Goes down one level per part: "Tools>Zip" finds "Tools" in the top menu, then "Zip" in its
// submenu. Texts must match exactly, the first of equal texts wins, and a text containing '>'
// cannot be reached. On false, id is unchanged.
bool ContextMenuHost::FindItem(const std::u16string& path, UINT& id)
{
    if (!m_walked) Entries();
    HMENU menu = m_menu;
    size_t start = 0;
    for (;;) {
        const size_t end = path.find(u'>', start);
        const std::u16string part =
            path.substr(start, end == std::u16string::npos ? std::u16string::npos : end - start);
        const int count = GetMenuItemCount(menu);
        int found = -1;
        for (int position = 0; position < count && found < 0; ++position)
            if (GetMenuItemText(menu, position) == part) found = position;
        if (found < 0) return false;
        if (end == std::u16string::npos) {
            MENUITEMINFOW info = {};
            info.cbSize = sizeof info;
            info.fMask = MIIM_ID;
            GetMenuItemInfoW(menu, static_cast<UINT>(found), TRUE, &info);
            id = info.wID;
            return true;
        }
        menu = GetSubMenu(menu, found);
        // The path names a further level, but this item has no submenu.
        if (!menu) return false;
        start = end + 1;
    }
}

// Passes the command in both the ANSI and the wide member, so a handler may read either; the mask
// says that the wide one is filled.
HRESULT ContextMenuHost::Invoke(Handler& handler, LPCSTR verbA, LPCWSTR verbW)
{
    CMINVOKECOMMANDINFOEX info = {};
    info.cbSize = sizeof info;
    info.fMask = CMIC_MASK_UNICODE;
    info.lpVerb = verbA;
    info.lpVerbW = verbW;
    info.nShow = 1;  // SW_SHOWNORMAL
    return handler.menu->InvokeCommand(reinterpret_cast<CMINVOKECOMMANDINFO*>(&info));
}

HRESULT ContextMenuHost::InvokeId(UINT id)
{
    if (!m_walked) Entries();
    Handler* owner = OwnerOf(id);
    if (!owner) return E_INVALIDARG;
    // A pointer whose value fits in 16 bits is read as a command offset instead of a text, so the
    // offset itself travels in the verb members: identifier 5 with first 4 is sent as the pointer
    // value 1.
    const WORD offset = static_cast<WORD>(id - owner->first);
    return Invoke(*owner, MAKEINTRESOURCEA(offset), MAKEINTRESOURCEW(offset));
}

// Asks the handlers in menu order and stops at the first success. Any failure, even from a handler
// that knows the verb, moves on to the next.
HRESULT ContextMenuHost::InvokeVerb(const std::u16string& verb)
{
    if (!m_walked) Entries();
    // Lone surrogates become '?' in this copy; the wide text passed beside it stays exact.
    const std::string verbA = Utf16ToUtf8(verb);
    for (Handler* handler : m_handlers) {
        const HRESULT hr = Invoke(*handler, verbA.c_str(), verb.c_str());
        if (SUCCEEDED(hr)) return hr;
    }
    return E_FAIL;
}

HRESULT RegisterServer(const std::string& library, bool unregister, std::ostream& errors)
{
    // dlopen searches the system's library folders for a name without a slash; the full path makes
    // "x.so" mean the file in the current folder.
    const std::string path = NativePath(AbsolutePath(library));
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* reason = ::dlerror();
        errors << "corvale-shellhost: cannot load " << ShownBytes(path) << ": "
               << ShownBytes(reason ? reason : "unknown error") << "\n";
        return E_FAIL;
    }
    const char* name = unregister ? "DllUnregisterServer" : "DllRegisterServer";
    // Both exports have the same signature, so one function type serves for either name.
    auto entry = reinterpret_cast<DllRegisterServerFn>(::dlsym(handle, name));
    if (!entry) {
        errors << "corvale-shellhost: " << ShownBytes(path) << " has no " << name << "\n";
        ::dlclose(handle);
        return E_FAIL;
    }
    const HRESULT hr = entry();
    ::dlclose(handle);
    return hr;
}

std::string Shown(std::u16string_view text)
{
    std::string out;
    support::AppendEscapedBytes(out, text);
    return out;
}

// Widening first lets bytes that are not UTF-8 pass through the same escaping as texts.
std::string ShownBytes(std::string_view bytes) { return Shown(support::BytesToWide(bytes)); }

// Works on the text alone: "." and ".." parts and links stay as they are. In /home/u, "a/b/"
// becomes /home/u/a/b and an empty path becomes /home/u; the root "/" keeps its slash.
std::u16string AbsolutePath(const std::string& path)
{
    std::string full = path;
    if (full.empty() || full[0] != '/') {
        char cwd[PATH_MAX + 1];
        if (::getcwd(cwd, sizeof cwd)) full = std::string(cwd) + (full.empty() ? "" : "/" + full);
    }
    while (full.size() > 1 && full.back() == '/') full.pop_back();
    return support::BytesToWide(full);
}

}  // namespace shellhost
