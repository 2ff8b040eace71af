// Starting programs with an argument vector, never through a shell.
#pragma once

#include <string>
#include <vector>

namespace support {

struct StartOptions {
    bool hidden = false;      // standard output and error to /dev/null
    bool searchPath = false;  // look the program up in PATH when it holds no "/"
    std::string directory;    // working folder of the new process ("" keeps the caller's)
    // Detached: the new process gets a session of its own and is not waited for (it is collected
    // later, so it leaves no zombie). Otherwise the caller waits up to waitMilliseconds.
    bool detached = true;
    int waitMilliseconds = 0;
};

// How a process that was waited for ended.
struct Waited {
    bool exited = false;    // ended within the bound
    int exitCode = -1;      // exit status when exited; -1 after a signal
    bool timedOut = false;  // still running when the bound passed (it is collected later)
};

// Returns 0 once started, or the errno of a failed start (ENOENT: no such program). `waited`, when
// given, receives how a process that is not detached ended. The new process reads standard input
// from /dev/null, starts with default signal handling and an empty signal mask, and inherits no
// descriptor of the caller beyond 0..2.
int StartProcess(const std::vector<std::string>& argv, const StartOptions& options = {}, Waited* waited = nullptr);

}  // namespace support
