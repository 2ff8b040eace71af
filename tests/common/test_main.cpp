// Test entry point: a Qt application object for the tests that need one, and a private folder
// for the run, so no test touches the user's own error log or settings and nothing a test makes
// outlives it. The folder holds the data, settings and runtime folders and TMPDIR; the tests run
// in a child process, and this process removes the folder however the child ends (a failed
// assertion, a crash, a sanitizer report, a call to exit) and then ends the same way.
#ifdef CORVALE_TEST_GUI
#include <QApplication>
using TestApplication = QApplication;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif
#include "TestUtil.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

volatile sig_atomic_t g_child = 0;

// Interrupting the waiting process ends the tests first, so their folder can still go.
void PassOn(int sig)
{
    if (g_child > 0) ::kill(g_child, sig);
}

int RunTests(int argc, char** argv)
{
#ifdef CORVALE_TEST_GUI
    // Widgets need no display, also when CTest lists the tests outside the test environment.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
#endif
    ::testing::InitGoogleTest(&argc, argv);
    TestApplication app(argc, argv);
    return RUN_ALL_TESTS();
}

}  // namespace

int main(int argc, char** argv)
{
    const char* tmp = std::getenv("TMPDIR");
    std::string base = tmp && *tmp ? tmp : "/tmp";
    std::string name = argc > 0 ? argv[0] : "tests";
    name = name.substr(name.rfind('/') + 1);
    std::string home = base + '/' + name + "-XXXXXX";
    if (!::mkdtemp(home.data())) {
        std::perror(home.c_str());
        return 1;
    }
    for (const char* sub : {"/data", "/config", "/runtime", "/tmp"}) ::mkdir((home + sub).c_str(), 0700);
    setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (home + "/runtime").c_str(), 1);
    setenv("TMPDIR", (home + "/tmp").c_str(), 1);

    const pid_t parent = ::getpid();
    const pid_t child = ::fork();
    if (child < 0) {
        std::perror("fork");
        testutil::RemoveTree(home);
        return 1;
    }
    if (child == 0) {
        // The tests never outlive this process, even when it is killed.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent) ::_exit(1);
        return RunTests(argc, argv);
    }

    g_child = child;
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) std::signal(sig, PassOn);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {}
    testutil::RemoveTree(home);
    if (WIFSIGNALED(status)) {
        // The same end for CTest to report, without a second core file.
        const rlimit noCore = {0, 0};
        ::setrlimit(RLIMIT_CORE, &noCore);
        std::signal(WTERMSIG(status), SIG_DFL);
        ::raise(WTERMSIG(status));
        return 128 + WTERMSIG(status);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
