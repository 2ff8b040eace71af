/*
 * Serves the entry points of a COM library from one module object: load and unload notices, the
 * class factory and registration. The module constructed last is the current one. Its factory is
 * made at the first request and kept until unload or destruction. Registering and unregistering
 * share one path: a wrapper that sets the thread's locale calls UpdateRegistry, which runs the
 * registry script and then the type library step in one transaction.
 */
#include "com/DllModule.h"

#include "com/Registrar.h"
#include "com/Registry.h"
#include "com/TypeLib.h"
#include "support/ErrorLog.h"
#include "support/Paths.h"

#include <new>
#include <string>

namespace {

DllModule* g_current = nullptr;

}  // namespace

DllModule::DllModule(ObjectEntry entry, uint16_t typeLibrary) : m_entry(entry), m_typeLibrary(typeLibrary)
{
    g_current = this;
}

DllModule::~DllModule()
{
    if (m_classObject) m_classObject->Release();
    if (g_current == this) g_current = nullptr;
}

// Needs a living module, since the pointer is followed without a check.
DllModule& DllModule::Current() { return *g_current; }

BOOL DllModule::DllMain(HINSTANCE instance, DWORD reason)
{
    if (reason == DLL_PROCESS_ATTACH) {
        m_instance = instance;
    } else if (reason == DLL_PROCESS_DETACH) {
        std::lock_guard<std::mutex> lock(m_classObjectLock);
        if (m_classObject) m_classObject->Release();
        // Cleared so that the destructor does not release the same reference again.
        m_classObject = nullptr;
    }
    return TRUE;
}

HRESULT DllModule::DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv)
{
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (!(rclsid == *m_entry.clsid)) return CLASS_E_CLASSNOTAVAILABLE;
    IClassFactory* factory = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_classObjectLock);
        // Made under the lock so that two first callers share one factory. After a failure the
        // pointer stays null and the next call tries again. The module keeps its own reference,
        // and QueryInterface gives the caller another.
        if (!m_classObject) m_classObject = m_entry.createClassObject();
        factory = m_classObject;
    }
    if (!factory) return E_OUTOFMEMORY;
    return factory->QueryInterface(riid, ppv);
}

HRESULT DllModule::UpdateRegistry(bool doRegister)
{
    const ResourceEntry* script = FindResourceEntry(m_instance, m_entry.registryScript, RT_REGISTRY);
    // 1814 becomes 0x80070716, so a missing resource also meets the 0x8007 test in
    // UpdateRegistryKeepingLocale.
    if (!script) return HRESULT_FROM_WIN32(1814);  // ERROR_RESOURCE_NAME_NOT_FOUND
    const TypeLibrary* library = LoadTypeLibResource(m_instance, m_typeLibrary);
    if (!library) return HRESULT_FROM_WIN32(1814);
    const std::u16string modulePath = GetModuleFileName(m_instance);
    // A library whose own path is unknown registers nothing rather than a name that is not its own.
    if (!modulePath.starts_with(u'/')) return E_UNEXPECTED;
    const std::vector<RegistrarReplacement> replacements = {{u"MODULE", modulePath}, {u"APPID", u""}};
    // The script and the type library are one change: another program reading the registry
    // meanwhile finds the registration whole or not at all.
    RegistryTransaction transaction;
    HRESULT hr = RunRegistryScript(std::string_view(static_cast<const char*>(script->data), script->size), replacements,
                                   doRegister, m_perUser);
    if (FAILED(hr)) return hr;
    if (doRegister)
        hr = RegisterTypeLibForUser(library, modulePath.c_str(), nullptr);
    else
        hr = UnRegisterTypeLibForUser(library->libid, library->majorVersion, library->minorVersion, library->lcid,
                                      library->syskind);
    if (FAILED(hr)) return hr;
    const LSTATUS status = transaction.Commit();
    return status == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(status);
}

HRESULT DllModule::UpdateRegistryKeepingLocale(bool doRegister)
{
    const LCID saved = GetThreadLocale();
    SetThreadLocale(LOCALE_SYSTEM_DEFAULT);
    // This value stands when an allocation throws. The catch ends the exception here so that the
    // thread's locale is still put back.
    HRESULT hr = E_OUTOFMEMORY;
    try {
        hr = UpdateRegistry(doRegister);
    } catch (const std::bad_alloc&) {}
    SetThreadLocale(saved);
    // A registry file that is damaged or held by another program is named in the error log.
    if ((static_cast<uint32_t>(hr) >> 16) == 0x8007u) {
        // HRESULT_CODE takes the low 16 bits, so 0x80070716 gives 1814 again. An empty text leaves
        // the log alone.
        const std::string text = RegistryFailureText(HRESULT_CODE(hr));
        if (!text.empty())
            support::WriteErrorLog(doRegister ? u"(DllRegisterServer) %s" : u"(DllUnregisterServer) %s",
                                   support::BytesToWide(text));
    }
    return hr;
}

HRESULT DllModule::DllRegisterServer() { return UpdateRegistryKeepingLocale(true); }
HRESULT DllModule::DllUnregisterServer() { return UpdateRegistryKeepingLocale(false); }
