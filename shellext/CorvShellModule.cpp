#include "CorvShellModule.h"

#include "CorvShell.h"
#include "CorvaleShell.h"
#include "com/ComObject.h"

CCorvShellModule::CCorvShellModule()
    : DllModule(LIBID_CorvShellLib, ObjectEntry{&CLSID_CorvaleShell, &ClassFactory<CorvaleShell>::Create, IDR_CORVALESHELL},
                IDR_TYPELIB)
{
}

CCorvShellModule& CorvShellModule()
{
    static CCorvShellModule module;
    return module;
}

ModuleInstance MakeCorvShellInstance(const std::string& path)
{
    ModuleInstance instance;
    instance.path = path;
    instance.resources = CorvShellResources(instance.resourceCount);
    return instance;
}

BOOL DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    return CorvShellModule().DllMain(instance, reason);
}

// The exports never let an exception reach the host.

HRESULT DllCanUnloadNow()
{
    return CorvShellModule().DllCanUnloadNow();
}

HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv)
{
    try {
        return CorvShellModule().DllGetClassObject(rclsid, riid, ppv);
    } catch (...) {
        return E_UNEXPECTED;
    }
}

HRESULT DllRegisterServer()
{
    try {
        CorvShellModule().SetPerUserRegistration(true);
        return CorvShellModule().DllRegisterServer();
    } catch (...) {
        return E_UNEXPECTED;
    }
}

HRESULT DllUnregisterServer()
{
    try {
        CorvShellModule().SetPerUserRegistration(true);
        return CorvShellModule().DllUnregisterServer();
    } catch (...) {
        return E_UNEXPECTED;
    }
}
