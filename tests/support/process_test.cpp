#include "support/Process.h"
#include "SupportTestUtil.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// A command that runs until Release(): it waits on a named pipe that Release() opens and closes.
// A child outlives a bound this way without lingering after the test (it shares the test's
// output, which CTest reads to its end).
class HeldCommand {
public:
    HeldCommand()
    {
        if (m_dir.valid() && ::mkfifo(m_dir.path("gate").c_str(), 0600) == 0) m_gate = m_dir.path("gate");
    }
    ~HeldCommand() { Release(); }
    HeldCommand(const HeldCommand&) = delete;
    HeldCommand& operator=(const HeldCommand&) = delete;

    bool valid() const { return !m_gate.empty(); }
    std::vector<std::string> argv() const { return {"/bin/sh", "-c", "read line < \"$1\"", "sh", m_gate}; }

    // Lets the command end once it waits on the pipe (given up after ten seconds without it).
    void Release()
    {
        if (m_gate.empty()) return;
        for (int tries = 0; tries < 1000; ++tries) {
            const int fd = ::open(m_gate.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) {
                ::close(fd);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        m_gate.clear();
    }

private:
    supporttest::ScratchDir m_dir;
    std::string m_gate;
};

}  // namespace

TEST(SupportProcess, WaitsWithABoundAndReportsTheExit)
{
    support::StartOptions wait;
    wait.detached = false;
    wait.waitMilliseconds = 10000;
    wait.searchPath = true;
    support::Waited r;
    EXPECT_EQ(support::StartProcess({"sh", "-c", "exit 7"}, wait, &r), 0);
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.exitCode, 7);

    wait.waitMilliseconds = 50;
    HeldCommand held;
    ASSERT_TRUE(held.valid());
    EXPECT_EQ(support::StartProcess(held.argv(), wait, &r), 0);
    EXPECT_TRUE(r.timedOut);
    EXPECT_FALSE(r.exited);
}

TEST(SupportProcess, ArgumentsReachTheProgramUntouched)
{
    support::StartOptions wait;
    wait.detached = false;
    wait.waitMilliseconds = 10000;
    // A shell would expand or split these; the vector passes them as they are.
    support::Waited r;
    const int error = support::StartProcess(
        {"/bin/sh", "-c", "[ \"$1\" = '$(touch /tmp/never) ; *' ] && [ \"$2\" = \"$(printf 'a\\377b')\" ]", "sh",
         "$(touch /tmp/never) ; *",
         "a\xff"
         "b"},
        wait, &r);
    EXPECT_EQ(error, 0);
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.exitCode, 0);
}

TEST(SupportProcess, DetachedStartsDoNotWaitAndMissingProgramsFail)
{
    support::StartOptions detached;
    HeldCommand held;
    ASSERT_TRUE(held.valid());
    support::Waited r;
    EXPECT_EQ(support::StartProcess(held.argv(), detached, &r), 0);
    EXPECT_FALSE(r.exited);
    EXPECT_EQ(support::StartProcess({"/no/such/program"}, detached), ENOENT);
    EXPECT_EQ(support::StartProcess({std::string("/bin/tr\0ue", 10)}, detached), ENOENT);
}
