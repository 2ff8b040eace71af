// The module of the CorvShell library: the one class CorvaleShell, registered for the current
// user by the registry script IDR_CORVALESHELL and the type library IDR_TYPELIB.
#pragma once

#include "com/DllModule.h"

#include <string>

class CCorvShellModule : public DllModule {
public:
    CCorvShellModule();
};

// The library's module, made at its first use.
CCorvShellModule& CorvShellModule();

// The library's resources: registry script, type library, icon group, name and version.
const ResourceEntry* CorvShellResources(size_t& count);
// An instance handle's contents for the library loaded from `path`.
ModuleInstance MakeCorvShellInstance(const std::string& path);

// Library entry point: keeps the instance handle on attach, frees the class object on detach.
BOOL DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved);

#define CORVSHELL_EXPORT extern "C" __attribute__((visibility("default")))

CORVSHELL_EXPORT HRESULT DllCanUnloadNow();
CORVSHELL_EXPORT HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv);
CORVSHELL_EXPORT HRESULT DllRegisterServer();
CORVSHELL_EXPORT HRESULT DllUnregisterServer();
