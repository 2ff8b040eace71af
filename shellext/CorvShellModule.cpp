/*
 * Connects the C-style entry points a COM host calls to one module object, made on first use, that
 * knows the single class, its registry script and its type library. DllMain passes the instance
 * handle on to that object, and the class-object and registration exports turn exceptions into
 * E_UNEXPECTED.
 */
#include "CorvShellModule.h"

#include "CorvShell.h"
#include "CorvaleShell.h"
#include "com/ComObject.h"

CCorvShellModule::CCorvShellModule()
    : DllModule(ObjectEntry{&CLSID_CorvaleShell, &ClassFactory<CorvaleShell>::Create, IDR_CORVALESHELL}, IDR_TYPELIB)
{
    // Registration writes below HKEY_CURRENT_USER only.
    SetPerUserRegistration(true);
}

CCorvShellModule& CorvShellModule()
{
    // A function-local static is ready even when LibraryEntry calls DllMain during the library's
    // own static construction.
    static CCorvShellModule module;
    return module;
}

ModuleInstance MakeCorvShellInstance(const std::string& path)
{
    ModuleInstance instance;
    instance.path = path;
    // The call also fills resourceCount through its reference parameter.
    instance.resources = CorvShellResources(instance.resourceCount);
    return instance;
}

BOOL DllMain(HINSTANCE instance, DWORD reason, LPVOID) { return CorvShellModule().DllMain(instance, reason); }

namespace {

// The exports never let an exception reach the host.
template <class F>
HRESULT Guarded(F call)
{
    try {
        return call();
    } catch (...) {
        return E_UNEXPECTED;
    }
}

}  // namespace

HRESULT DllCanUnloadNow() { return CorvShellModule().DllCanUnloadNow(); }

HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv)
{
    return Guarded([&] { return CorvShellModule().DllGetClassObject(rclsid, riid, ppv); });
}

HRESULT DllRegisterServer()
{
    return Guarded([] { return CorvShellModule().DllRegisterServer(); });
}

HRESULT DllUnregisterServer()
{
    return Guarded([] { return CorvShellModule().DllUnregisterServer(); });
}
