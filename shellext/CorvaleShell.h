// CorvaleShell: the context-menu handler. It adds "Corvale files" to the file manager's menu;
// the submenu holds "Open with Corvale", a separator and one submenu per rule category listing
// the favourite rule files whose names contain the category word. Choosing an entry hands the
// selection to Corvale4 or to cvcmd (InvokeCommand).
#pragma once

#include "CorvShell.h"
#include "com/ComObject.h"
#include "com/ShellExtension.h"

#include <map>
#include <string>
#include <unordered_map>
#include <vector>

class CorvaleShell : public ComObjectRoot,
                     public IShellExtInit,
                     public IContextMenu3,
                     public DispatchImpl<ICorvaleShell> {
public:
    CorvaleShell() = default;
    CorvaleShell(const CorvaleShell&) = delete;
    CorvaleShell& operator=(const CorvaleShell&) = delete;

    HRESULT FinalConstruct();
    void FinalRelease();
    // Interface map: ICorvaleShell, IShellExtInit, IContextMenu, IContextMenu2, IContextMenu3, IDispatch.
    static IUnknown* FindInterface(CorvaleShell* self, REFIID riid);

    // IShellExtInit
    HRESULT Initialize(PCIDLIST_ABSOLUTE pidlFolder, IDataObject* pdtobj, HKEY hkeyProgID) override;
    // IContextMenu
    HRESULT QueryContextMenu(HMENU hmenu, UINT indexMenu, UINT idCmdFirst, UINT idCmdLast, UINT uFlags) override;
    HRESULT InvokeCommand(CMINVOKECOMMANDINFO* pici) override;
    HRESULT GetCommandString(UINT_PTR idCmd, UINT uType, UINT* pReserved, CHAR* pszName, UINT cchMax) override;
    // IContextMenu2
    HRESULT HandleMenuMsg(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
    // IContextMenu3
    HRESULT HandleMenuMsg2(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT* plResult) override;

    // Appends the names of the rule files in folder + "/favorite" whose names contain the
    // category word (any case), in the order of the folder listing, skipping names already
    // listed (exact comparison), folders and symbolic links.
    static void FindFavoriteRuleFiles(const std::u16string& category, const std::u16string& folder,
                                      std::vector<std::u16string>& names);
    // Position of `part` in `text` at or after `start`, both lower-cased; -1 when absent, for a
    // null part, a negative start or a start beyond the text.
    static int ContainsNoCase(const std::u16string& text, const char16_t* part, int start);

    // Offsets of the fixed items from the first command identifier.
    static constexpr UINT kOffsetMenu = 0;
    static constexpr UINT kOffsetOpen = 1;
    static constexpr UINT kOffsetSeparator = 2;
    static constexpr UINT kOffsetFirstFavorite = 3;
    static constexpr UINT kMaxCommands = 300;

private:
    void BuildFavoriteMenu(UINT* pNextId, UINT idCmdFirst);
    void OpenWithCorvale();
    void RunFavorite(const std::u16string& name);

    std::u16string m_selectedPaths;  // each selected path followed by "\r\n"
    HMENU m_hSubMenu = nullptr;
    std::unordered_map<std::u16string, HMENU> m_categoryMenus;
    std::map<UINT, std::u16string> m_favoriteNames;  // command offset to favourite name
    std::vector<std::u16string> m_categories;
    UINT m_idCmdFirst = 0;
    UINT m_idCmdLimit = 0;
    bool m_pathWithLineBreak = false;  // a selected path holds "\r\n" and cannot be listed
};

// The folder of this library, ending in "/".
std::u16string GetLibraryFolder();
