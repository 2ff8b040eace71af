// Writes that fail on purpose: the write fault scope of the support library, a file size limit in
// a child process, and a tiny volume.
#pragma once

#include "SupportTestUtil.h"
#include "support/FileIo.h"

#include <csignal>
#include <functional>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace supporttest {

// Fails the `nth` call of one step with `error`, and counts the calls of that step.
struct Fault {
    support::WriteStep step;
    int nth = 1;
    int error = EIO;
    int seen = 0;
};

inline int InjectFault(support::WriteStep step, void* context)
{
    auto* fault = static_cast<Fault*>(context);
    if (step != fault->step) return 0;
    return ++fault->seen == fault->nth ? fault->error : 0;
}

// The fault is armed for the writes of this thread for the life of this object.
class Injected {
public:
    explicit Injected(Fault& fault) : m_scope(InjectFault, &fault) {}

private:
    support::WriteFaultScope m_scope;
};

inline const char* StepName(support::WriteStep step)
{
    switch (step) {
    case support::WriteStep::Write: return "write";
    case support::WriteStep::Sync: return "fsync";
    case support::WriteStep::Close: return "close";
    case support::WriteStep::Rename: return "rename";
    }
    return "?";
}

// Runs `work` in a child process whose files may not grow beyond `limit` bytes: a write across
// the limit is cut short and the next one fails with EFBIG. Returns the child's exit code (what
// `work` returned), or -1 when it did not exit normally.
inline int WithFileSizeLimit(rlim_t limit, const std::function<int()>& work)
{
    const pid_t child = ::fork();
    if (child < 0) return -1;
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        struct rlimit r {};
        ::getrlimit(RLIMIT_FSIZE, &r);
        r.rlim_cur = limit;
        if (::setrlimit(RLIMIT_FSIZE, &r) != 0) ::_exit(255);
        ::_exit(work());
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {}
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A 64 KiB tmpfs mounted on a private folder, when this process may mount one (root).
class TinyVolume {
public:
    TinyVolume()
    {
        if (::geteuid() != 0 || !m_dir.valid()) return;
        m_mounted = ::mount("tmpfs", m_dir.path().c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64k,mode=0700") == 0;
    }
    ~TinyVolume()
    {
        if (m_mounted) ::umount2(m_dir.path().c_str(), MNT_DETACH);
    }
    TinyVolume(const TinyVolume&) = delete;
    TinyVolume& operator=(const TinyVolume&) = delete;
    bool mounted() const { return m_mounted; }
    std::string path(const std::string& name = std::string()) const { return m_dir.path(name); }

private:
    ScratchDir m_dir;
    bool m_mounted = false;
};

}  // namespace supporttest
