// corvale-shellhost: drives context-menu extensions as the file manager does.
#include "ShellHost.h"

#include "com/Registry.h"
#include "com/Utf.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const char kUsage[] =
    "usage: corvale-shellhost register [LIBRARY]      register an extension for the current user\n"
    "       corvale-shellhost unregister [LIBRARY]    remove its registration\n"
    "       corvale-shellhost menu FILE...            print the context menu of the files\n"
    "       corvale-shellhost invoke [--wait] ITEM FILE...\n"
    "                                                 choose an item: its number, or its texts from\n"
    "                                                 the top joined by '>' (\"Corvale files>date>x\")\n"
    "       corvale-shellhost verb [--wait] VERB FILE...  invoke a verb such as \"Corvale\"\n"
    "LIBRARY defaults to CorvShell.so beside this program. --wait waits for the programs the\n"
    "extension starts.\n";

// The cast to unsigned makes a failure code, which is negative as a signed number, print as eight
// hex digits: E_FAIL gives "0x80004005". That takes 11 bytes with its NUL, so the buffer cannot
// cut it short.
std::string Hex(HRESULT hr)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%08X", static_cast<unsigned>(hr));
    return buf;
}

// CorvShell.so beside this program, by its full path; 0, or the errno when the program's own path
// cannot be read whole (a folder beyond what the system names), which leaves `library` empty.
int DefaultLibrary(std::string& library)
{
    library.clear();
    std::string exe(256, '\0');
    for (;;) {
        // readlink adds no NUL and gives no sign of a cut path, so a count equal to the buffer
        // size may mean that more was left. Only a smaller count is accepted: a path of 300 bytes
        // fills the first 256, is read again into 512 and is then trimmed to 300.
        const ssize_t n = ::readlink("/proc/self/exe", exe.data(), exe.size());
        if (n < 0) return errno;
        if (static_cast<size_t>(n) < exe.size()) {
            exe.resize(static_cast<size_t>(n));
            break;
        }
        // Bounds the doubling: a path that still fills a buffer of 1 MiB is given up.
        if (exe.size() >= (size_t{1} << 20)) return ENAMETOOLONG;
        exe.resize(exe.size() * 2);  // cut short: read it again with more room
    }
    if (!exe.starts_with('/')) return ENOENT;
    // The check for a leading '/' ensures that rfind finds one. The + 1 keeps the slash, so
    // "/opt/x/corvale-shellhost" becomes "/opt/x/CorvShell.so".
    library = exe.substr(0, exe.rfind('/') + 1) + "CorvShell.so";
    return 0;
}

// Returns the exit status of the program: 0 on success, 1 when the library cannot be located or
// its call fails, 2 for wrong usage. argc counts the program and the command too, so 3 means that
// a LIBRARY was given.
int Register(int argc, char** argv, bool unregister)
{
    if (argc > 3) {
        std::cerr << kUsage;
        return 2;
    }
    std::string library;
    if (argc == 3) {
        library = argv[2];
    } else if (const int error = DefaultLibrary(library); error != 0) {
        std::cerr << "corvale-shellhost: cannot find the folder of this program (/proc/self/exe: "
                  << std::strerror(error) << "); name the library: corvale-shellhost "
                  << (unregister ? "unregister" : "register") << " LIBRARY\n";
        return 1;
    }
    const HRESULT hr = shellhost::RegisterServer(library, unregister, std::cerr);
    const char* name = unregister ? "DllUnregisterServer" : "DllRegisterServer";
    if (FAILED(hr)) {
        std::cerr << name << " in " << shellhost::ShownBytes(library) << " failed: " << Hex(hr) << "\n";
        // A damaged or busy registry file is named with what is wrong with it.
        if ((static_cast<uint32_t>(hr) >> 16) == 0x8007u) {
            // 0x8007 in the upper half marks a failure that wraps a Win32 error, and HRESULT_CODE
            // takes that error from the lower half: 0x80070005 gives 5. An error without a text of
            // its own adds no second line.
            const std::string text = RegistryFailureText(HRESULT_CODE(hr));
            if (!text.empty()) std::cerr << "corvale-shellhost: " << shellhost::ShownBytes(text) << "\n";
        }
        return 1;
    }
    std::cout << name << " in " << shellhost::ShownBytes(library) << " succeeded.\n";
    return 0;
}

// The entries come as a flat list in which only the depth tells the nesting, shown as two spaces a
// level.
void PrintMenu(const std::vector<shellhost::MenuEntry>& entries)
{
    for (const shellhost::MenuEntry& entry : entries) {
        std::string line(static_cast<size_t>(entry.depth) * 2, ' ');
        if (entry.separator) {
            std::cout << line << "----------\n";
            continue;
        }
        // The number after '#' is the id that "invoke" accepts as ITEM.
        line += shellhost::Shown(entry.text) + "  #" + std::to_string(entry.id);
        if (entry.ownerDrawn)
            line += entry.iconWidth
                        ? "  [icon " + std::to_string(entry.iconWidth) + "x" + std::to_string(entry.iconHeight) + "]"
                        : "  [no icon]";
        if (!entry.verb.empty()) line += "  verb \"" + shellhost::Shown(entry.verb) + "\"";
        if (!entry.help.empty()) line += ": " + shellhost::Shown(entry.help);
        std::cout << line << "\n";
    }
}

// Waits until every program started from this process has ended.
void WaitForChildren()
{
    for (;;) {
        // -1 stands for any child, so each call reaps one, in whatever order they end. Once none
        // is left the call fails, which ends the loop; an interrupted call is just repeated.
        const pid_t pid = ::waitpid(-1, nullptr, 0);
        if (pid < 0 && errno == EINTR) continue;
        if (pid < 0) return;
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::cerr << kUsage;
        return 2;
    }
    const std::string command = argv[1];
    if (command == "register" || command == "unregister") return Register(argc, argv, command == "unregister");
    if (command != "menu" && command != "invoke" && command != "verb") {
        std::cerr << kUsage;
        return 2;
    }
    int next = 2;
    bool wait = false;
    std::string item;
    if (command != "menu") {
        // The option counts only directly after the command. Further on it is taken as the item or
        // as a file, and "menu" does not look for it at all.
        if (next < argc && std::string(argv[next]) == "--wait") wait = true, ++next;
        if (next >= argc) {
            std::cerr << kUsage;
            return 2;
        }
        item = argv[next++];
    }
    if (next >= argc) {
        std::cerr << kUsage;
        return 2;
    }
    std::vector<std::u16string> paths;
    for (int i = next; i < argc; ++i) paths.push_back(shellhost::AbsolutePath(argv[i]));

    int status = 0;
    {
        // The host lives only in this block, so it is destroyed before the wait below begins. The
        // returns inside the block leave without waiting.
        shellhost::ContextMenuHost host(std::cerr);
        if (!host.Open(paths)) {
            std::cerr << "corvale-shellhost: no context-menu item for this selection\n";
            return 1;
        }
        if (command == "menu") {
            PrintMenu(host.Entries());
        } else {
            HRESULT hr = E_FAIL;
            if (command == "verb") {
                hr = host.InvokeVerb(Utf8ToUtf16(item));
            } else {
                UINT id = 0;
                char* end = nullptr;
                const unsigned long number = std::strtoul(item.c_str(), &end, 10);
                // ITEM is an id only if strtoul used up the whole text: "12" is one, while "12>x"
                // stops at '>' and is looked up by its texts. An empty item would also stop at a
                // NUL, hence the separate test.
                if (!item.empty() && *end == '\0')
                    id = static_cast<UINT>(number);
                else if (!host.FindItem(Utf8ToUtf16(item), id)) {
                    std::cerr << "corvale-shellhost: no menu item \"" << shellhost::ShownBytes(item) << "\"\n";
                    return 1;
                }
                hr = host.InvokeId(id);
            }
            std::cout << "InvokeCommand: " << Hex(hr) << "\n";
            status = FAILED(hr) ? 1 : 0;
        }
    }
    // Shows the result at once, even when the wait below lasts as long as the started programs
    // run.
    std::cout.flush();
    if (wait) WaitForChildren();
    return status;
}
