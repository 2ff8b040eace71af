#include "com/Process.h"

#include "com/Utf.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <new>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// Started processes not yet collected.
std::mutex g_childLock;
std::vector<pid_t>& Children()
{
    static auto* children = new std::vector<pid_t>;
    return *children;
}

void CollectFinished()
{
    std::lock_guard<std::mutex> lock(g_childLock);
    std::vector<pid_t>& children = Children();
    for (size_t i = 0; i < children.size();) {
        const pid_t done = ::waitpid(children[i], nullptr, WNOHANG);
        if (done == children[i] || (done < 0 && errno == ECHILD))
            children.erase(children.begin() + static_cast<std::ptrdiff_t>(i));
        else
            ++i;
    }
}

INT ErrorFromErrno(int error)
{
    switch (error) {
    case ENOENT: return SE_ERR_FNF;
    case ENOTDIR: return SE_ERR_PNF;
    case EACCES:
    case EPERM: return SE_ERR_ACCESSDENIED;
    case ENOMEM:
    case E2BIG: return SE_ERR_OOM;
    case ENOEXEC: return ERROR_BAD_FORMAT;
    default: return 0;
    }
}

HINSTANCE Result(INT value) { return reinterpret_cast<HINSTANCE>(static_cast<intptr_t>(value)); }

}  // namespace

std::vector<std::u16string> SplitCommandLine(std::u16string_view text)
{
    std::vector<std::u16string> args;
    size_t i = 0;
    const size_t n = text.size();
    for (;;) {
        while (i < n && (text[i] == u' ' || text[i] == u'\t')) ++i;
        if (i >= n) break;
        std::u16string arg;
        bool quoted = false;
        while (i < n) {
            const char16_t c = text[i];
            if (!quoted && (c == u' ' || c == u'\t')) break;
            if (c == u'\\') {
                size_t backslashes = 0;
                while (i < n && text[i] == u'\\') ++backslashes, ++i;
                if (i < n && text[i] == u'"') {
                    arg.append(backslashes / 2, u'\\');
                    if (backslashes % 2) {
                        arg += u'"';
                        ++i;
                    }
                } else {
                    arg.append(backslashes, u'\\');
                }
                continue;
            }
            if (c == u'"') {
                if (quoted && i + 1 < n && text[i + 1] == u'"') {
                    arg += u'"';
                    i += 2;
                    continue;
                }
                quoted = !quoted;
                ++i;
                continue;
            }
            arg += c;
            ++i;
        }
        args.push_back(std::move(arg));
    }
    return args;
}

std::u16string QuoteArgument(std::u16string_view argument)
{
    std::u16string out = u"\"";
    size_t backslashes = 0;
    for (char16_t c : argument) {
        if (c == u'\\') {
            ++backslashes;
            continue;
        }
        if (c == u'"') {
            out.append(backslashes * 2 + 1, u'\\');
        } else {
            out.append(backslashes, u'\\');
        }
        backslashes = 0;
        out += c;
    }
    out.append(backslashes * 2, u'\\');
    out += u'"';
    return out;
}

HINSTANCE ShellExecuteW(HWND, LPCWSTR verb, LPCWSTR file, LPCWSTR parameters, LPCWSTR directory, INT show)
{
    if (verb && std::u16string_view(verb) != u"open") return Result(SE_ERR_NOASSOC);
    if (!file || !file[0]) return Result(SE_ERR_FNF);
    CollectFinished();
    try {
        std::vector<std::string> args;
        args.push_back(Utf16ToUtf8(file));
        if (parameters)
            for (const std::u16string& arg : SplitCommandLine(parameters)) args.push_back(Utf16ToUtf8(arg));
        std::vector<char*> argv;
        for (std::string& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawnattr_t attributes;
        if (posix_spawn_file_actions_init(&actions) != 0) return Result(SE_ERR_OOM);
        if (posix_spawnattr_init(&attributes) != 0) {
            posix_spawn_file_actions_destroy(&actions);
            return Result(SE_ERR_OOM);
        }
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        if (show == SW_HIDE) {
            posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
            posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        }
        posix_spawn_file_actions_addclosefrom_np(&actions, 3);
        const std::string folder = directory ? Utf16ToUtf8(directory) : std::string();
        if (directory && directory[0]) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
        sigset_t none, all;
        sigemptyset(&none);
        sigfillset(&all);
        posix_spawnattr_setsigmask(&attributes, &none);
        posix_spawnattr_setsigdefault(&attributes, &all);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSID);

        pid_t pid = 0;
        const bool search = args[0].find('/') == std::string::npos;
        const int rc = search ? ::posix_spawnp(&pid, args[0].c_str(), &actions, &attributes, argv.data(), environ)
                              : ::posix_spawn(&pid, args[0].c_str(), &actions, &attributes, argv.data(), environ);
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0) return Result(ErrorFromErrno(rc));
        {
            std::lock_guard<std::mutex> lock(g_childLock);
            try {
                Children().push_back(pid);
            } catch (const std::bad_alloc&) {
                // Collected by whoever waits for the caller's children.
            }
        }
        return Result(42);
    } catch (const std::bad_alloc&) {
        return Result(SE_ERR_OOM);
    }
}
