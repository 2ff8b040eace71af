// Moves across file systems where /proc is missing (a chroot or container): run in a child
// process in a mount namespace of its own, with a tmpfs over /proc and another one as the
// target's file system.
#include "SupportTestUtil.h"
#include "support/Move.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sched.h>
#include <string>
#include <sys/mount.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace supporttest;

namespace {

// Clears CAP_DAC_READ_SEARCH from the effective set, as a normal user runs.
bool DropLinkByDescriptor()
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    if (::syscall(SYS_capget, &header, data) != 0) return false;
    data[CAP_TO_INDEX(CAP_DAC_READ_SEARCH)].effective &= ~CAP_TO_MASK(CAP_DAC_READ_SEARCH);
    return ::syscall(SYS_capset, &header, data) == 0;
}

struct Copies {
    int count = 0;
    std::string last;
    bool dropAfterFirst = false;  // lose the capability once the first copy is made
};

void CountCopies(support::MoveStage stage, const std::string& copyPath, void* context)
{
    if (stage != support::MoveStage::Copied) return;
    auto* copies = static_cast<Copies*>(context);
    if (++copies->count == 1 && copies->dropAfterFirst) DropLinkByDescriptor();
    copies->last = copyPath;
}

// How the mover stands without /proc.
enum class Mover {
    NormalUser,  // without CAP_DAC_READ_SEARCH, as a normal user runs
    // With it until the copy is made, then without it and with other credentials than those that
    // made the copy: no kernel lets the copy be linked by its descriptor then.
    LosesTheRight,
};

// In the child (root): in a mount namespace of its own, with a tmpfs over /proc and another one mounted
// on `target`, moves `from` into `target` and describes the outcome; "skip: ..." where the
// namespaces or mounts are not allowed.
std::string MoveWithoutProc(const std::string& from, const std::string& target, Mover mover)
{
    if (::unshare(CLONE_NEWNS) != 0) return std::string("skip: unshare: ") + std::strerror(errno);
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("none", "/proc", "tmpfs", 0, "size=64k") != 0 ||
        ::mount("none", target.c_str(), "tmpfs", 0, "size=16m") != 0)
        return std::string("skip: mount: ") + std::strerror(errno);
    if (::access("/proc/self/fd", F_OK) == 0) return "skip: /proc is still there";
    if (mover == Mover::NormalUser && !DropLinkByDescriptor())
        return std::string("skip: capset: ") + std::strerror(errno);

    Copies copies;
    copies.dropAfterFirst = mover == Mover::LosesTheRight;
    support::MoveHooks hooks;
    hooks.stage = CountCopies;
    hooks.context = &copies;
    const std::string to = target + "/renamed.jpg";
    const int result = support::MoveNoReplace(from, to, hooks);
    std::string names;
    for (const std::string& name : Names(target)) names += name + ";";
    return "result " + std::to_string(result) + ", content " + Read(to) + ", names " + names + ", source " +
           (Exists(from) ? "kept" : "gone") + ", copies " + std::to_string(copies.count) + ", last copy " +
           (copies.last.rfind(target + "/.renamed.jpg.", 0) == 0 ? "named" : "unnamed");
}

// Runs MoveWithoutProc in a child process and returns its description.
std::string InChild(const std::string& from, const std::string& target, Mover mover)
{
    int out[2];
    if (::pipe(out) != 0) return "pipe failed";
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(out[0]);
        const std::string report = MoveWithoutProc(from, target, mover);
        const bool written = ::write(out[1], report.data(), report.size()) == static_cast<ssize_t>(report.size());
        ::_exit(written ? 0 : 1);
    }
    ::close(out[1]);
    std::string report;
    char buffer[512];
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) != 0;) {
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        report.append(buffer, static_cast<size_t>(n));
    }
    ::close(out[0]);
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "child failed: " + report;
    return report;
}

}  // namespace

TEST(SupportMoveWithoutProc, CopiesUnderAHiddenNameWhereAnUnnamedFileCannotBeLinked)
{
    const struct {
        const char* name;
        Mover mover;
        const char* expected;
        const char* alsoRight;  // another sound outcome, or null
    } cases[] = {
        // Decided before copying, so the file is copied once: under a hidden name where the kernel
        // refuses to link the descriptor, else (Linux 6.10 and later, for the descriptor's opener)
        // into an unnamed file.
        {"without CAP_DAC_READ_SEARCH", Mover::NormalUser,
         "result 0, content photo, names renamed.jpg;, source gone, copies 1, last copy named",
         "result 0, content photo, names renamed.jpg;, source gone, copies 1, last copy unnamed"},
        // The unnamed copy fails to get its name after all, and the file is copied again under a
        // hidden name.
        {"losing CAP_DAC_READ_SEARCH during the copy", Mover::LosesTheRight,
         "result 0, content photo, names renamed.jpg;, source gone, copies 2, last copy named", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir src, dst;
        ASSERT_TRUE(src.valid() && dst.valid());
        const std::string from = src.path("photo.jpg");
        ASSERT_TRUE(Write(from, "photo"));
        const std::string report = InChild(from, dst.path(), c.mover);
        if (report.rfind("skip: ", 0) == 0) GTEST_SKIP() << report;
        if (c.alsoRight && report == c.alsoRight) continue;
        EXPECT_EQ(report, c.expected);
        EXPECT_FALSE(Exists(from));
    }
}
