/*
 * Registers and unregisters the shell extension by loading its library into this process and
 * calling its exported entry points. Both operations hold the library in a local object that
 * reports a failed load itself, so callers just return false, and that unloads it on every return
 * path. Other failures appear in a message box over the owner window.
 */
#include "frame/ShellRegistration.h"

#include <QCoreApplication>
#include <QMessageBox>

#include <cerrno>
#include <cstdint>
#include <dlfcn.h>

#include "engine/NPublicText.h"
#include "engine/NPublicFolders.h"
#include "engine/NPublicFiles.h"
#include "engine/NPublicLog.h"

namespace {

using ExportFn = int32_t (*)();
constexpr int32_t S_OK_RESULT = 0;

void ShowMessage(QWidget* owner, const QString& text)
{
    QMessageBox box(QMessageBox::NoIcon, QCoreApplication::applicationName(), text, QMessageBox::Ok, owner);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

// The library loaded for the life of the object; null with a message when it cannot be loaded.
class Library {
public:
    Library(QWidget* owner, const QString& path)
    {
        // Cleared so that a stale value is not taken for the load's error. If it stays 0, the file
        // check supplies the code: its own error, else ENOENT for a missing file or ENOEXEC for
        // one that exists but would not load.
        errno = 0;
        // RTLD_NOW makes unresolved symbols fail here rather than in the middle of a later call.
        m_handle = ::dlopen(NPublic::PathToBytes(path).constData(), RTLD_NOW | RTLD_LOCAL);
        if (!m_handle) {
            int code = errno;
            // The loader's own account of the failure, which no error code carries.
            const char* reason = ::dlerror();
            bool exists = false;
            if (code == 0) code = NPublic::FileExists(path, exists);
            if (code == 0) code = exists ? ENOEXEC : ENOENT;
            NPublic::WriteErrorLog(u"(ShellRegistration) Cannot load %s: %s", path, reason ? reason : "");
            ShowMessage(owner, NPublic::FormatPrintf(u"Can not load file \"%s\", Error ID:%d", {path, code}));
        }
    }
    ~Library()
    {
        if (m_handle) ::dlclose(m_handle);
    }
    // A copy would close the same handle twice.
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    explicit operator bool() const { return m_handle != nullptr; }
    // Null when the export is absent. Check the object first, since dlsym may treat a null handle
    // as a search of the global scope; the pointer is valid only while this object lives.
    ExportFn Find(const char* name) const { return reinterpret_cast<ExportFn>(::dlsym(m_handle, name)); }

private:
    void* m_handle = nullptr;
};

}  // namespace

namespace ShellRegistration {

QString GetLibraryPath() { return NPublic::GetProgramFolder() + u"CorvShell.so"_qs; }

bool Register(QWidget* owner, const QString& libraryPath)
{
    Library library(owner, libraryPath);
    if (!library) return false;
    const ExportFn registerServer = library.Find("DllRegisterServer");
    if (!registerServer) {
        ShowMessage(owner, u"Shell DLL register error!"_qs);
        return false;
    }
    const int32_t hr = registerServer();
    if (hr < 0) ShowMessage(owner, NPublic::FormatPrintf(u"Shell DLL register failed! Error: %d", {hr}));
    return true;
}

bool Unregister(QWidget* owner, const QString& libraryPath)
{
    Library library(owner, libraryPath);
    if (!library) return false;
    if (const ExportFn canUnloadNow = library.Find("DllCanUnloadNow")) {
        // Compared with zero rather than tested for a negative value, because "not now" is
        // conventionally S_FALSE, which is 1.
        if (canUnloadNow() != S_OK_RESULT) {
            ShowMessage(owner, u"Please close all the \"Windows Explorer\" window and try again."_qs);
            return false;
        }
    } else {
        ShowMessage(owner, u"Shell DLL unLoad entry point get error!"_qs);
    }
    const ExportFn unregisterServer = library.Find("DllUnregisterServer");
    if (!unregisterServer) {
        ShowMessage(owner, u"Shell DLL unregister entry point get error!"_qs);
        return false;
    }
    const int32_t hr = unregisterServer();
    if (hr != S_OK_RESULT) {
        ShowMessage(owner, NPublic::FormatPrintf(u"Shell DLL unregister failed! Error %d", {hr}));
        return false;
    }
    return true;
}

}  // namespace ShellRegistration
