/*
 * Implements the menu side of a shell extension: it gathers the selected paths, adds one submenu
 * to the host's menu and fills it with favourite rule files. The host calls Initialize first, then
 * QueryContextMenu, which reserves a range of command identifiers. The rule files are looked up
 * only when a popup is about to open, through HandleMenuMsg2 and BuildFavoriteMenu. The selection,
 * the identifier range and the map from offset to favourite name stay in the object, where
 * InvokeCommand uses them to carry out the chosen command.
 */
#include "CorvaleShell.h"

#include "CorvShellModule.h"
#include "com/Draw.h"
#include "com/StrSafe.h"
#include "com/Utf.h"
#include "support/ErrorLog.h"
#include "support/Paths.h"
#include "support/RuleCategories.h"

#include <algorithm>
#include <clocale>
#include <cwctype>
#include <dirent.h>
#include <fcntl.h>
#include <locale.h>
#include <sys/stat.h>

namespace {

constexpr char16_t kMenuText[] = u"Corvale files";
constexpr char16_t kOpenText[] = u"Open with Corvale";
constexpr char kVerbA[] = "Corvale";
constexpr char16_t kVerbW[] = u"Corvale";
constexpr char kHelpA[] = "Rename selected files with Corvale.";
constexpr char16_t kHelpW[] = u"Rename selected files with Corvale.";
constexpr int kIconSize = 16;

// Lower case of one UTF-16 unit by the Unicode simple mapping, without touching the host's locale.
char16_t Lower(char16_t c)
{
    // ASCII needs no locale: 'A' (65) becomes 'a' (97), and anything else below 0x80 stays as it
    // is.
    if (c < 0x80) return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c;
    // Half of a surrogate pair has no case of its own, so characters beyond U+FFFF compare
    // exactly.
    if (c >= 0xD800 && c <= 0xDFFF) return c;
    // Made once and kept for the life of the process. Where the system has no such locale, only
    // ASCII letters are folded.
    static const locale_t utf8 = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    if (!utf8) return c;
    const wint_t lower = ::towlower_l(static_cast<wint_t>(c), utf8);
    // A result that does not fit one unit is dropped for the original. ToLower therefore keeps the
    // length, and ContainsNoCase can return positions that hold for the unlowered text.
    return lower <= 0xFFFF && (lower < 0xD800 || lower > 0xDFFF) ? static_cast<char16_t>(lower) : c;
}

std::u16string ToLower(std::u16string text)
{
    for (char16_t& c : text) c = Lower(c);
    return text;
}

// A selected path that is the root of the file system.
bool HoldsRoot(const std::u16string& paths)
{
    // Each path ends in "\r\n", so the root is a lone "/" at the very start or right after the
    // previous path's line feed. "/home/" does not match, because an "e" stands before its last
    // slash.
    return paths.rfind(u"/\r\n", 0) == 0 || paths.find(u"\n/\r\n") != std::u16string::npos;
}

}  // namespace

std::u16string GetLibraryFolder() { return GetModuleFolder(CorvShellModule().GetModuleInstance()); }

HRESULT CorvaleShell::FinalConstruct()
{
    m_hSubMenu = nullptr;
    m_categories.assign(support::kRuleCategories.begin(), support::kRuleCategories.end());
    return S_OK;
}

void CorvaleShell::FinalRelease()
{
    // The category menus go before the submenu they hang in. Emptying the map and resetting the
    // handle keeps a second call from destroying a menu twice.
    for (auto& [word, menu] : m_categoryMenus) DestroyMenu(menu);
    m_categoryMenus.clear();
    m_favoriteNames.clear();
    if (m_hSubMenu) DestroyMenu(m_hSubMenu);
    m_hSubMenu = nullptr;
}

IUnknown* CorvaleShell::FindInterface(CorvaleShell* self, REFIID riid)
{
    // COM requires the same IUnknown pointer at every query for one object. The class inherits
    // IUnknown along several paths, so the ICorvaleShell one is fixed here.
    if (riid == IID_IUnknown || riid == IID_ICorvaleShell) return static_cast<ICorvaleShell*>(self);
    if (riid == IID_IShellExtInit) return static_cast<IShellExtInit*>(self);
    if (riid == IID_IContextMenu) return static_cast<IContextMenu*>(static_cast<IContextMenu3*>(self));
    if (riid == IID_IContextMenu2) return static_cast<IContextMenu2*>(static_cast<IContextMenu3*>(self));
    if (riid == IID_IContextMenu3) return static_cast<IContextMenu3*>(self);
    if (riid == IID_IDispatch) return static_cast<IDispatch*>(static_cast<ICorvaleShell*>(self));
    return nullptr;
}

HRESULT CorvaleShell::Initialize(PCIDLIST_ABSOLUTE, IDataObject* pdtobj, HKEY)
{
    if (!pdtobj) return E_FAIL;
    FORMATETC format = {CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM medium = {TYMED_HGLOBAL, nullptr, nullptr};
    // The medium goes back whatever happens below.
    struct MediumGuard {
        STGMEDIUM* medium = nullptr;
        ~MediumGuard()
        {
            if (medium) ReleaseStgMedium(medium);
        }
    } guard;
    try {
        // A selection without file paths is no error: the path list gains nothing, and with an
        // empty list QueryContextMenu adds no item. The guard is armed only after GetData
        // succeeds, so an unfilled medium is never released.
        if (FAILED(pdtobj->GetData(&format, &medium))) return S_OK;
        guard.medium = &medium;
        const HDROP drop = static_cast<HDROP>(GlobalLock(medium.hGlobal));
        if (drop) {
            // The index 0xFFFFFFFF asks for the number of files instead of a name.
            const UINT count = DragQueryFileW(drop, 0xFFFFFFFFu, nullptr, 0);
            for (UINT i = 0; i < count; ++i) {
                // The whole path, however long: a path cut short would name another file.
                std::u16string path(DragQueryFileW(drop, i, nullptr, 0) + 1, u'\0');
                // The length query leaves out the ending NUL, hence the extra unit. For "/a" it
                // gives 2, the buffer holds 3, and the copy returns 2, which cuts the NUL off
                // again.
                path.resize(DragQueryFileW(drop, i, path.data(), static_cast<UINT>(path.size())));
                if (path.empty()) continue;
                // Such a path would look like two entries in the list, so OpenWithCorvale and
                // RunFavorite refuse the whole selection once this is set.
                if (path.find(u"\r\n") != std::u16string::npos) m_pathWithLineBreak = true;
                m_selectedPaths += path;
                m_selectedPaths += u"\r\n";
            }
            GlobalUnlock(medium.hGlobal);
        }
    } catch (...) {
        support::WriteErrorLog(u"Error caught in CorvaleShell::Initialize.");
    }
    return S_OK;
}

HRESULT CorvaleShell::QueryContextMenu(HMENU hmenu, UINT indexMenu, UINT idCmdFirst, UINT idCmdLast, UINT uFlags)
{
    try {
        // A success code of 0 tells the host that no identifiers were used.
        if (uFlags & (CMF_DEFAULTONLY | CMF_VERBSONLY | CMF_NOVERBS)) return MAKE_HRESULT(SEVERITY_SUCCESS, 0, 0);
        if (m_selectedPaths.empty() || HoldsRoot(m_selectedPaths)) return MAKE_HRESULT(SEVERITY_SUCCESS, 0, 0);
        m_idCmdFirst = idCmdFirst;
        // The submenu is made once per object; a later call hangs the same one into the host's
        // menu.
        if (!m_hSubMenu) {
            m_hSubMenu = CreatePopupMenu();
            InsertMenuW(m_hSubMenu, 0xFFFFFFFFu, MF_BYPOSITION | MF_STRING, idCmdFirst + kOffsetOpen, kOpenText);
            InsertMenuW(m_hSubMenu, 0xFFFFFFFFu, MF_BYPOSITION | MF_SEPARATOR, idCmdFirst + kOffsetSeparator, nullptr);
        }
        // A local copy, because dwTypeData wants a writable pointer; it must live until
        // InsertMenuItemW returns.
        std::u16string text = kMenuText;
        MENUITEMINFOW item = {};
        item.cbSize = sizeof item;
        item.fMask = MIIM_ID | MIIM_SUBMENU | MIIM_STRING | MIIM_BITMAP;
        item.wID = idCmdFirst + kOffsetMenu;
        item.hSubMenu = m_hSubMenu;
        item.dwTypeData = text.data();
        item.cch = static_cast<UINT>(text.size());
        // Makes the owner of the menu ask for the icon through WM_MEASUREITEM and WM_DRAWITEM,
        // answered in HandleMenuMsg2.
        item.hbmpItem = HBMMENU_CALLBACK;
        InsertMenuItemW(hmenu, indexMenu, TRUE, &item);
        // At most kMaxCommands identifiers, and none past what the host allows.
        const uint64_t limit = std::min<uint64_t>(uint64_t(idCmdFirst) + kMaxCommands, idCmdLast);
        // The limit is exclusive and never below the first identifier. With idCmdFirst 1000 and
        // idCmdLast 32767 it is 1300; with idCmdLast 1100 it is 1100. The 64-bit sum cannot wrap.
        m_idCmdLimit = static_cast<UINT>(std::max<uint64_t>(limit, idCmdFirst));
        // The whole range is claimed now, although the favourites get their identifiers only
        // later, when the submenu is filled.
        return MAKE_HRESULT(SEVERITY_SUCCESS, 0, m_idCmdLimit - idCmdFirst);
    } catch (...) {
        support::WriteErrorLog(u"Error caught in CorvaleShell::QueryContextMenu.");
        return MAKE_HRESULT(SEVERITY_SUCCESS, 0, 0);
    }
}

HRESULT CorvaleShell::GetCommandString(UINT_PTR idCmd, UINT uType, UINT*, CHAR* pszName, UINT cchMax)
{
    // idCmd is an offset, not an identifier. Before QueryContextMenu has set a range both members
    // are 0, so every offset is refused.
    if (uint64_t(m_idCmdFirst) + idCmd >= m_idCmdLimit) return E_INVALIDARG;
    switch (uType) {
    // Every offset in the range gives the same verb and help text. cchMax counts characters of the
    // requested width, and a buffer that is too small yields the copy function's error.
    case GCS_VERBA: return StringCchCopyA(pszName, cchMax, kVerbA);
    case GCS_HELPTEXTA: return StringCchCopyA(pszName, cchMax, kHelpA);
    case GCS_VERBW: return StringCchCopyW(reinterpret_cast<LPWSTR>(pszName), cchMax, kVerbW);
    case GCS_HELPTEXTW: return StringCchCopyW(reinterpret_cast<LPWSTR>(pszName), cchMax, kHelpW);
    default: return E_INVALIDARG;
    }
}

HRESULT CorvaleShell::HandleMenuMsg(UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    LRESULT result = 0;
    return HandleMenuMsg2(uMsg, wParam, lParam, &result);
}

HRESULT CorvaleShell::HandleMenuMsg2(UINT uMsg, WPARAM, LPARAM lParam, LRESULT* plResult)
{
    try {
        switch (uMsg) {
        case WM_INITMENUPOPUP: {
            // Offsets 0 to 2 belong to the fixed items, so favourites and categories count from 3.
            UINT nextId = m_idCmdFirst + kOffsetFirstFavorite;
            BuildFavoriteMenu(&nextId, m_idCmdFirst);
            if (plResult) *plResult = 0;
            break;
        }
        case WM_MEASUREITEM: {
            auto* measure = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
            if (measure) {
                // The height is only ever raised, so a taller row keeps its size.
                measure->itemWidth += 2;
                if (measure->itemHeight < kIconSize) measure->itemHeight = kIconSize;
                if (plResult) *plResult = TRUE;
            }
            break;
        }
        case WM_DRAWITEM: {
            auto* draw = reinterpret_cast<DRAWITEMSTRUCT*>(lParam);
            if (draw && draw->CtlType == ODT_MENU) {
                auto icon = static_cast<HICON>(LoadImageW(CorvShellModule().GetModuleInstance(),
                                                          MAKEINTRESOURCEW(IDI_CORVSHELL), IMAGE_ICON, kIconSize,
                                                          kIconSize, LR_DEFAULTCOLOR));
                if (icon) {
                    // Centres the icon in the row: from top 10 to bottom 34 there are 24 pixels,
                    // so it starts at 10 + (24 - 16) / 2 = 14.
                    const int top = draw->rcItem.top + (draw->rcItem.bottom - draw->rcItem.top - kIconSize) / 2;
                    DrawIconEx(draw->hDC, 2, top, icon, kIconSize, kIconSize, 0, nullptr, DI_NORMAL);
                    // The icon is loaded anew for each drawing and has to be freed each time.
                    DestroyIcon(icon);
                    if (plResult) *plResult = TRUE;
                }
            }
            break;
        }
        default: break;
        }
    } catch (...) {
        support::WriteErrorLog(u"Error caught in CorvaleShell::HandleMenuMsg2, WM_DRAWITEM.");
    }
    return S_OK;
}

void CorvaleShell::BuildFavoriteMenu(UINT* pNextId, UINT idCmdFirst)
{
    try {
        // The submenu starts with two items, so a third means the categories are already in.
        // Further popup messages then change nothing.
        if (!m_hSubMenu || GetMenuItemCount(m_hSubMenu) >= 3) return;
        m_favoriteNames.clear();
        const std::u16string libraryFolder = GetLibraryFolder();
        const std::string appData = support::AppDataFolder();
        const std::u16string dataFolder =
            appData.empty() ? std::u16string() : support::BytesToWide(appData + "Corvale4/");
        for (const std::u16string& word : m_categories) {
            // Every category item needs an identifier of its own below the limit.
            if (*pNextId >= m_idCmdLimit) break;
            auto existing = m_categoryMenus.find(word);
            if (existing != m_categoryMenus.end()) {
                DestroyMenu(existing->second);
                m_categoryMenus.erase(existing);
            }
            const HMENU categoryMenu = CreatePopupMenu();
            // Stored before anything is put into it, so FinalRelease can destroy it even if a
            // later step throws.
            m_categoryMenus[word] = categoryMenu;

            std::vector<std::u16string> names;
            // The library's own rules come first. A file of the same name in the user's data
            // folder is not listed again.
            FindFavoriteRuleFiles(word, libraryFolder, names);
            FindFavoriteRuleFiles(word, dataFolder, names);
            bool cut = false;
            for (const std::u16string& name : names) {
                // With limit 1300, a favourite may take 1298 because 1299 remains. At 1299 the
                // loop stops, and the category item gets that identifier.
                if (*pNextId + 1 >= m_idCmdLimit) {
                    cut = true;  // keep the last identifier for the category item
                    break;
                }
                const std::u16string text = name.size() >= 4 ? name.substr(0, name.size() - 4) : std::u16string();
                // Keyed by offset, since InvokeCommand receives an offset: identifier 1003 with
                // first identifier 1000 is stored under 3.
                m_favoriteNames[*pNextId - idCmdFirst] = text;
                InsertMenuW(categoryMenu, 0xFFFFFFFFu, MF_BYPOSITION | MF_STRING, *pNextId, text.c_str());
                ++*pNextId;
            }
            std::u16string caption = word;
            MENUITEMINFOW item = {};
            item.cbSize = sizeof item;
            item.fMask = MIIM_ID | MIIM_SUBMENU | MIIM_STRING;
            item.wID = *pNextId;
            item.hSubMenu = categoryMenu;
            item.dwTypeData = caption.data();
            item.cch = static_cast<UINT>(caption.size());
            InsertMenuItemW(m_hSubMenu, 0xFFFFFFFFu, TRUE, &item);
            ++*pNextId;
            if (cut) break;
        }
    } catch (...) {
        support::WriteErrorLog(u"Error caught in CorvaleShell::BuildFavoriteMenu.");
    }
}

void CorvaleShell::FindFavoriteRuleFiles(const std::u16string& category, const std::u16string& folder,
                                         std::vector<std::u16string>& names)
{
    if (folder.empty()) return;
    // Marks where this folder's names begin, so the sort below leaves those of an earlier folder
    // in place.
    const size_t first = names.size();
    const std::string favorites = support::WideToBytes(folder + u"/favorite");
    DIR* dir = ::opendir(favorites.c_str());
    if (!dir) return;
    struct DirCloser {
        DIR* dir;
        ~DirCloser() { ::closedir(dir); }
    } closer{dir};
    while (const dirent* entry = ::readdir(dir)) {
        const std::u16string name = support::BytesToWide(entry->d_name);
        // "*.cvr", matched without regard to case as the file system of the rule files does.
        if (name.size() < 4 || ToLower(name.substr(name.size() - 4)) != u".cvr") continue;
        struct stat st;
        if (::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (S_ISDIR(st.st_mode) || S_ISLNK(st.st_mode)) continue;
        if (ContainsNoCase(name, category.c_str(), 0) < 0) continue;
        // Looks through the names of earlier folders too. The comparison is exact, so "a.cvr" and
        // "A.cvr" are both kept.
        if (std::find(names.begin(), names.end(), name) != names.end()) continue;
        names.push_back(name);
    }
    // Name order, as every folder is listed: without regard to case, then exactly.
    std::sort(names.begin() + static_cast<std::ptrdiff_t>(first), names.end(),
              [](const std::u16string& a, const std::u16string& b) {
                  // The exact comparison breaks ties between names that differ only in case, so
                  // the order does not depend on what readdir returns first.
                  const std::u16string la = ToLower(a), lb = ToLower(b);
                  return la != lb ? la < lb : a < b;
              });
}

int CorvaleShell::ContainsNoCase(const std::u16string& text, const char16_t* part, int start)
{
    // A start equal to the length is allowed; only an empty part is found there.
    if (!part || start < 0 || static_cast<size_t>(start) > text.size()) return -1;
    const size_t found = ToLower(text).find(ToLower(part), static_cast<size_t>(start));
    return found == std::u16string::npos ? -1 : static_cast<int>(found);
}
