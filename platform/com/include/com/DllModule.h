// The module of an in-process server: its instance handle, the lock count that tells the host
// whether the library may be unloaded, the cached class object of its one class, and its
// registration through a registry script and a type library in its resources.
#pragma once

#include "com/ComTypes.h"
#include "com/Module.h"

#include <atomic>
#include <mutex>

class DllModule {
public:
    // The class the module serves: its identity, how its class object is made, and the
    // resource identifier of its registry script.
    struct ObjectEntry {
        const CLSID* clsid;
        IClassFactory* (*createClassObject)();
        uint16_t registryScript;
    };

    DllModule(ObjectEntry entry, uint16_t typeLibrary);
    virtual ~DllModule();
    DllModule(const DllModule&) = delete;
    DllModule& operator=(const DllModule&) = delete;

    // The one module of this library (or program).
    static DllModule& Current();

    // Library entry point: keeps the instance handle on attach, frees the class object on detach.
    BOOL DllMain(HINSTANCE instance, DWORD reason);
    HINSTANCE GetModuleInstance() const { return m_instance; }

    LONG Lock() { return ++m_lockCount; }
    LONG Unlock() { return --m_lockCount; }

    HRESULT DllCanUnloadNow() const { return m_lockCount == 0 ? S_OK : S_FALSE; }
    HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv);
    // Per-user registration or unregistration of the script and the type library; the thread
    // locale is set to LOCALE_SYSTEM_DEFAULT meanwhile and restored in every case.
    HRESULT DllRegisterServer();
    HRESULT DllUnregisterServer();

    // Registration for the current user only ("HKCR" of the script is the user's classes).
    void SetPerUserRegistration(bool perUser) { m_perUser = perUser; }

private:
    HRESULT UpdateRegistry(bool doRegister);
    HRESULT UpdateRegistryKeepingLocale(bool doRegister);

    ObjectEntry m_entry;
    uint16_t m_typeLibrary;
    HINSTANCE m_instance = nullptr;
    std::atomic<LONG> m_lockCount{0};
    std::mutex m_classObjectLock;
    IClassFactory* m_classObject = nullptr;
    bool m_perUser = false;
};
