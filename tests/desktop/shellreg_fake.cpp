// A stand-in for the extension library: the registration exports that its build defines ask
// for, each recording its call and answering the result the test set.
#include <cstdint>
#include <cstring>
#include <string>

namespace {
// The exports append their names to one call log and return preset results. A test calls
// FakeShellReset first, lets the code under test call the exports, then reads the log through
// FakeShellCalls.
std::string g_calls;
int32_t g_register = 0;
int32_t g_canUnload = 0;
int32_t g_unregister = 0;

// Registering and then asking to unload leaves "DllRegisterServer;DllCanUnloadNow;", so the log
// shows order as well as number.
int32_t Record(const char* name, int32_t result)
{
    g_calls += name;
    g_calls += ';';
    return result;
}
}  // namespace

extern "C" {

// The pointer is valid only until the next recorded call or reset changes the string.
__attribute__((visibility("default"))) const char* FakeShellCalls() { return g_calls.c_str(); }

__attribute__((visibility("default"))) void FakeShellReset(int32_t registerResult, int32_t canUnloadResult,
                                                           int32_t unregisterResult)
{
    g_calls.clear();
    g_register = registerResult;
    g_canUnload = canUnloadResult;
    g_unregister = unregisterResult;
}

#ifdef FAKE_REGISTER
__attribute__((visibility("default"))) int32_t DllRegisterServer() { return Record("DllRegisterServer", g_register); }
#endif
#ifdef FAKE_CAN_UNLOAD
__attribute__((visibility("default"))) int32_t DllCanUnloadNow() { return Record("DllCanUnloadNow", g_canUnload); }
#endif
#ifdef FAKE_UNREGISTER
__attribute__((visibility("default"))) int32_t DllUnregisterServer()
{
    return Record("DllUnregisterServer", g_unregister);
}
#endif
#ifdef FAKE_GET_CLASS_OBJECT
__attribute__((visibility("default"))) int32_t DllGetClassObject(const void*, const void*, void** out)
{
    // Callers may pass null for the output.
    if (out) *out = nullptr;
    // This result is fixed; FakeShellReset does not change it.
    return Record("DllGetClassObject", static_cast<int32_t>(0x80040111u));
}
#endif
}
