#include "support/Process.h"

#include <cerrno>
#include <gtest/gtest.h>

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
    EXPECT_EQ(support::StartProcess({"sleep", "5"}, wait, &r), 0);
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
    support::Waited r;
    EXPECT_EQ(support::StartProcess({"/bin/sleep", "5"}, detached, &r), 0);
    EXPECT_FALSE(r.exited);
    EXPECT_EQ(support::StartProcess({"/no/such/program"}, detached), ENOENT);
    EXPECT_EQ(support::StartProcess({std::string("/bin/tr\0ue", 10)}, detached), ENOENT);
}
