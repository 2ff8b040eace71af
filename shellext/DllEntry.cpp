// Load and unload of the shared library: the entry point learns where the library lies.
#include "CorvShellModule.h"

namespace {

ModuleInstance g_instance;

struct LibraryEntry {
    LibraryEntry()
    {
        g_instance = MakeCorvShellInstance(ModulePathOfAddress(reinterpret_cast<const void*>(&DllGetClassObject)));
        DllMain(&g_instance, DLL_PROCESS_ATTACH, nullptr);
    }
    ~LibraryEntry() { DllMain(&g_instance, DLL_PROCESS_DETACH, nullptr); }
} g_entry;

}  // namespace
