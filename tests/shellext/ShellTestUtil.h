// Helpers of the extension's tests: a library folder with favourites and stand-in programs, a
// handler made through the library's exports, and its menu read back as text.
#pragma once

#include "CorvShell.h"
#include "CorvShellModule.h"
#include "CorvaleShell.h"
#include "TestUtil.h"
#include "com/DataObject.h"
#include "com/Draw.h"
#include "com/ShellExtension.h"
#include "com/Utf.h"
#include "support/ErrorLog.h"
#include "support/Paths.h"

#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace shelltest {

inline std::u16string U16(const QString& text)
{
    return std::u16string(reinterpret_cast<const char16_t*>(text.utf16()), size_t(text.size()));
}
inline QString Q(const std::u16string& text)
{
    return QString(reinterpret_cast<const QChar*>(text.data()), qsizetype(text.size()));
}

// The data folder of the test run (XDG_DATA_HOME + "Corvale4/").
inline QString DataFolder() { return Q(support::BytesToWide(support::AppDataFolder())) + u"Corvale4/"_qs; }

inline QString ErrorLog()
{
    return QString::fromUtf8(testutil::ReadFile(QString::fromStdString(support::ErrorLogPath())));
}
inline void ClearErrorLog() { QFile::remove(QString::fromStdString(support::ErrorLogPath())); }

// Waits until every program this test process started has ended.
inline void WaitForChildren()
{
    for (;;) {
        const pid_t pid = ::waitpid(-1, nullptr, 0);
        if (pid < 0 && errno == EINTR) continue;
        if (pid < 0) return;
    }
}

// A stand-in program that writes its arguments, NUL-separated, to <name>.args beside it, where
// its standard output goes to <name>.out, and (for Corvale4) what the hand-over file held at its
// start to <name>.handover.
inline bool WriteRecorder(const QString& folder, const QString& name)
{
    const QString script =
        u"#!/bin/sh\n"
        "here=$(dirname \"$0\")\n"
        "out=$(readlink /proc/$$/fd/1); echo \"$out\" > \"$here/%1.out\"\n"
        "cat \"$XDG_DATA_HOME/Corvale4/Corv.cv\" > \"$here/%1.handover\" 2>/dev/null\n"
        "for a in \"$@\"; do printf '%s\\000' \"$a\"; done > \"$here/%1.args.tmp\"\n"
        "mv \"$here/%1.args.tmp\" \"$here/%1.args\"\n"_qs.arg(name);
    const QString path = folder + u'/' + name;
    if (!testutil::WriteFile(path, script.toUtf8())) return false;
    return QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// The recorded arguments, or an empty list with `ran` false when the program did not run.
inline QStringList RecordedArgs(const QString& folder, const QString& name, bool* ran = nullptr)
{
    const QString path = folder + u'/' + name + u".args"_qs;
    if (ran) *ran = QFile::exists(path);
    QStringList args;
    const QByteArray bytes = testutil::ReadFile(path);
    qsizetype start = 0;
    for (qsizetype nul = bytes.indexOf('\0'); nul >= 0; nul = bytes.indexOf('\0', start)) {
        args.append(QString::fromUtf8(bytes.mid(start, nul - start)));
        start = nul + 1;
    }
    return args;
}

// An empty favourite rule file (the menu looks only at names).
inline bool AddFavorite(const QString& folder, const QString& fileName)
{
    return testutil::WriteFile(folder + u"/favorite/"_qs + fileName, QByteArray("\0\0", 2));
}

// The library module pointed at a library file in `folder`, for as long as the object lives.
class LibraryAt {
public:
    explicit LibraryAt(const QString& folder)
        : m_instance(MakeCorvShellInstance((folder + u"/CorvShell.so"_qs).toStdString()))
    {
        DllMain(&m_instance, DLL_PROCESS_ATTACH, nullptr);
    }
    ~LibraryAt() { DllMain(&m_instance, DLL_PROCESS_DETACH, nullptr); }
    LibraryAt(const LibraryAt&) = delete;
    LibraryAt& operator=(const LibraryAt&) = delete;

private:
    ModuleInstance m_instance;
};

inline IDataObject* Selection(const std::vector<QString>& paths)
{
    std::vector<std::u16string> wide;
    for (const QString& path : paths) wide.push_back(U16(path));
    return CreateDropFilesDataObject(wide);
}

// A data object without a file list: GetData fails, or throws as a broken host component might.
struct StubDataObject final : IDataObject {
    explicit StubDataObject(bool throws) : m_throws(throws) {}
    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
    HRESULT GetData(FORMATETC*, STGMEDIUM*) override
    {
        if (m_throws) throw std::runtime_error("broken data object");
        return DV_E_FORMATETC;
    }
    HRESULT GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
    HRESULT QueryGetData(FORMATETC*) override { return DV_E_FORMATETC; }
    HRESULT GetCanonicalFormatEtc(FORMATETC*, FORMATETC*) override { return E_NOTIMPL; }
    HRESULT SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
    HRESULT EnumFormatEtc(DWORD, IEnumFORMATETC**) override { return E_NOTIMPL; }
    HRESULT DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override { return OLE_E_ADVISENOTSUPPORTED; }
    HRESULT DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
    HRESULT EnumDAdvise(IEnumSTATDATA**) override { return OLE_E_ADVISENOTSUPPORTED; }

private:
    bool m_throws;
};

// A handler made through DllGetClassObject, initialised with the paths; released at the end.
class Handler {
public:
    explicit Handler(const std::vector<QString>& paths)
    {
        IClassFactory* factory = nullptr;
        EXPECT_EQ(DllGetClassObject(CLSID_CorvaleShell, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
        if (!factory) return;
        EXPECT_EQ(factory->CreateInstance(nullptr, IID_IContextMenu3, reinterpret_cast<void**>(&menu)), S_OK);
        factory->Release();
        if (!menu) return;
        IShellExtInit* init = nullptr;
        menu->QueryInterface(IID_IShellExtInit, reinterpret_cast<void**>(&init));
        IDataObject* data = Selection(paths);
        EXPECT_EQ(init->Initialize(nullptr, data, nullptr), S_OK);
        data->Release();
        init->Release();
    }
    ~Handler()
    {
        if (host) DestroyMenu(host);
        if (menu) menu->Release();
    }
    Handler(const Handler&) = delete;
    Handler& operator=(const Handler&) = delete;

    // QueryContextMenu on a fresh host menu; the identifiers reserved.
    HRESULT Query(UINT first = 100, UINT last = 0x7FFF, UINT flags = CMF_NORMAL)
    {
        if (host) DestroyMenu(host);
        host = CreatePopupMenu();
        m_first = first;
        return menu->QueryContextMenu(host, 0, first, last, flags);
    }
    // The submenu of "Corvale files", opened (WM_INITMENUPOPUP) once.
    HMENU Open()
    {
        const HMENU sub = GetSubMenu(host, 0);
        LRESULT result = -1;
        EXPECT_EQ(menu->HandleMenuMsg2(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(sub), 0, &result), S_OK);
        EXPECT_EQ(result, 0);
        return sub;
    }
    UINT first() const { return m_first; }

    // Invokes a command offset (8-bit structure, as most hosts send).
    HRESULT InvokeOffset(UINT offset)
    {
        CMINVOKECOMMANDINFO info = {};
        info.cbSize = sizeof info;
        info.lpVerb = MAKEINTRESOURCEA(static_cast<WORD>(offset));
        return menu->InvokeCommand(&info);
    }

    IContextMenu3* menu = nullptr;
    HMENU host = nullptr;

private:
    UINT m_first = 0;
};

// The text and identifier of each item of a menu.
struct Item {
    QString text;
    UINT id;
    bool operator==(const Item&) const = default;
};
inline void PrintTo(const Item& item, std::ostream* os) { *os << item.text.toStdString() << " #" << item.id; }

inline std::vector<Item> Items(HMENU menu)
{
    std::vector<Item> items;
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
        MENUITEMINFOW info = {};
        info.cbSize = sizeof info;
        info.fMask = MIIM_ID;
        GetMenuItemInfoW(menu, UINT(i), TRUE, &info);
        items.push_back({Q(GetMenuItemText(menu, i)), info.wID});
    }
    return items;
}

// The favourite names under one category of the opened submenu, in menu order.
inline QStringList Favorites(HMENU sub, const QString& category)
{
    QStringList names;
    for (int i = 0; i < GetMenuItemCount(sub); ++i)
        if (Q(GetMenuItemText(sub, i)) == category)
            for (const Item& item : Items(GetSubMenu(sub, i))) names.append(item.text);
    return names;
}

}  // namespace shelltest
