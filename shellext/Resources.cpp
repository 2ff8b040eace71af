// The library's resources.
#include "CorvShell.h"
#include "CorvShellModule.h"
#include "com/TypeLib.h"

#include <cstddef>

// Embedded at build time from CorvShell.rgs and resources/CorvShell.ico.
extern const unsigned char kCorvShellRgs[];
extern const size_t kCorvShellRgsSize;
extern const unsigned char kCorvShellIco[];
extern const size_t kCorvShellIcoSize;

namespace {

// The entry counts in kTypeLibrary are written by hand, so a new row here or in kCoClasses needs
// its count raised as well.
const TypeLibInterface kInterfaces[] = {
    {IID_ICorvaleShell, u"ICorvaleShell", u"ICorvaleShell Interface", true, true, true, &IID_IDispatch},
};
const TypeLibCoClass kCoClasses[] = {
    {CLSID_CorvaleShell, u"CorvaleShell", u"CorvaleShell Class", true, &IID_ICorvaleShell},
};
// Handed out by address as the RT_TYPELIB resource: its data is this structure with its pointers,
// not a serialized type library.
const TypeLibrary kTypeLibrary = {LIBID_CorvShellLib,
                                  u"CorvShellLib",
                                  1,
                                  0,
                                  u"CorvShell 1.0 Type Library",
                                  0,
                                  sizeof(void*) == 8 ? SYS_WIN64 : SYS_WIN32,
                                  kInterfaces,
                                  1,
                                  kCoClasses,
                                  1};

constexpr char16_t kProjectName[] = u"CorvShell";
constexpr char kVersion[] = "4.5.1.1";

}  // namespace

const ResourceEntry* CorvShellResources(size_t& count)
{
    // Static, because callers keep the pointer: MakeCorvShellInstance stores it in the module
    // instance. Text sizes are in bytes without the ending NUL, so "CorvShell" counts 18 and the
    // version string 7.
    static const ResourceEntry resources[] = {
        {RT_REGISTRY, IDR_CORVALESHELL, kCorvShellRgs, kCorvShellRgsSize},
        {RT_TYPELIB, IDR_TYPELIB, &kTypeLibrary, sizeof kTypeLibrary},
        {RT_ICONFILE, IDI_CORVSHELL, kCorvShellIco, kCorvShellIcoSize},
        {RT_STRING, IDS_PROJNAME, kProjectName, sizeof kProjectName - sizeof(char16_t)},
        {RT_VERSION, IDR_VERSION, kVersion, sizeof kVersion - 1},
    };
    // Taken from the array itself, so a new row is counted without further change.
    count = sizeof resources / sizeof resources[0];
    return resources;
}
