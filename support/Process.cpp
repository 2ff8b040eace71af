/*
 * Starts a program from an argument vector with posix_spawn, then either waits a bounded time for
 * it or leaves it running. StartProcess first reaps children left by earlier calls, then checks
 * the arguments, prepares the child's descriptors and signals, and spawns. A child that is
 * detached or outlives its wait goes into a mutex-guarded list shared by all threads, which the
 * next StartProcess call goes through again.
 */
#include "support/Process.h"

#include "support/Paths.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char** environ;

namespace support {

namespace {

// Detached or timed-out children, collected at later starts so none stays a zombie for long.
std::mutex g_pendingLock;
std::vector<pid_t> g_pending;

void CollectFinished()
{
    std::lock_guard<std::mutex> lock(g_pendingLock);
    for (auto it = g_pending.begin(); it != g_pending.end();) {
        int status = 0;
        const pid_t r = ::waitpid(*it, &status, WNOHANG);
        // A return of 0 means still running, so the pid stays for a later pass; ECHILD means there
        // is nothing left to collect, so keeping the pid would retry it forever.
        if (r == *it || (r < 0 && errno == ECHILD))
            it = g_pending.erase(it);
        else
            ++it;
    }
}

void Remember(pid_t pid)
{
    std::lock_guard<std::mutex> lock(g_pendingLock);
    g_pending.push_back(pid);
}

int64_t NowMs()
{
    struct timespec ts;
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// Waits for `pid` up to `ms` milliseconds; true with `status` once it ended.
bool WaitBounded(pid_t pid, int ms, int& status)
{
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    // A negative bound counts as 0: the loop still checks the child once, then gives up if it is
    // running.
    const int64_t deadline = NowMs() + (ms < 0 ? 0 : ms);
    for (;;) {
        const pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid) break;
        if (r < 0 && errno != EINTR) {
            status = 0;
            break;
        }
        const int64_t left = deadline - NowMs();
        if (left <= 0) {
            if (pidfd >= 0) ::close(pidfd);
            return false;
        }
        // A pidfd turns readable when the child ends, so poll returns early; without one the loop
        // checks about every 5 ms. Either way waitpid at the top decides, so an interrupted poll
        // only costs another round.
        if (pidfd >= 0) {
            struct pollfd p = {pidfd, POLLIN, 0};
            ::poll(&p, 1, static_cast<int>(left));
        } else {
            struct timespec pause = {0, 5 * 1000 * 1000};
            ::nanosleep(&pause, nullptr);
        }
    }
    if (pidfd >= 0) ::close(pidfd);
    return true;
}

}  // namespace

int StartProcess(const std::vector<std::string>& argv, const StartOptions& options, Waited* waited)
{
    Waited unused;
    Waited& result = waited ? *waited : unused;
    // Reset before any early return, so a reused struct never shows an earlier outcome.
    result = Waited();
    CollectFinished();
    if (argv.empty() || !IsUsablePath(argv[0])) return ENOENT;
    std::vector<char*> args;
    for (const std::string& a : argv) {
        // The child receives C strings, so an embedded NUL would cut the argument short unnoticed.
        if (a.find('\0') != std::string::npos) return EINVAL;
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    if (posix_spawn_file_actions_init(&actions) != 0) return ENOMEM;
    if (posix_spawnattr_init(&attributes) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return ENOMEM;
    }
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (options.hidden) {
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    }
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    // These actions run in the child before exec, so a relative argv[0] with a slash is resolved
    // from this folder, not the caller's.
    if (!options.directory.empty()) posix_spawn_file_actions_addchdir_np(&actions, options.directory.c_str());
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    if (options.detached) flags |= POSIX_SPAWN_SETSID;
    posix_spawnattr_setflags(&attributes, flags);

    pid_t pid = 0;
    const bool search = options.searchPath && argv[0].find('/') == std::string::npos;
    const int rc = search ? ::posix_spawnp(&pid, args[0], &actions, &attributes, args.data(), environ)
                          : ::posix_spawn(&pid, args[0], &actions, &attributes, args.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return rc;
    if (options.detached) {
        Remember(pid);
        return 0;
    }
    int status = 0;
    if (!WaitBounded(pid, options.waitMilliseconds, status)) {
        result.timedOut = true;
        Remember(pid);
        return 0;
    }
    result.exited = true;
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return 0;
}

}  // namespace support
