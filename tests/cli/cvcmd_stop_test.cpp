// cvcmd stopped by signals: a shell loop around it stops at Ctrl-C, the handler of a second signal
// writes the lines still buffered and is not interrupted by a third one, and a stop ends the
// building of the file list.
#include "CvcmdRunner.h"
#include "engine/NPublicSystem.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QThread>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kPatience = std::chrono::seconds(120);

// Starts `argv` in `cwd` in a process group of its own (as a terminal's foreground job), with the
// default signal dispositions, no signal blocked, standard output on `outFd` and the error log in
// `xdg`.
pid_t Spawn(const std::vector<std::string>& argv, const std::string& cwd, int outFd, const std::string& xdg)
{
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "XDG_DATA_HOME=", 14) != 0) env.emplace_back(*e);
    env.push_back("XDG_DATA_HOME=" + xdg);
    std::vector<char*> args, envp;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setpgid(0, 0);
        for (const int signo : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) ::signal(signo, SIG_DFL);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        if (::chdir(cwd.c_str()) != 0 || ::dup2(outFd, STDOUT_FILENO) < 0) ::_exit(127);
        ::execve(args[0], args.data(), envp.data());
        ::_exit(127);
    }
    if (pid > 0) ::setpgid(pid, pid);  // either side may set it first
    return pid;
}

// Waits for `pid` to end and returns its wait status; -1 when it does not end in time (it is then
// killed).
int WaitEnd(pid_t pid)
{
    const auto deadline = Clock::now() + kPatience;
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (Clock::now() > deadline) {
            ::kill(-pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return -1;
        }
        QThread::usleep(500);
    }
    return status;
}

// Waits until `ready` holds; false when the wait ran out.
template <typename Ready>
bool WaitFor(Ready ready)
{
    const auto deadline = Clock::now() + kPatience;
    while (!ready()) {
        if (Clock::now() > deadline) return false;
        QThread::usleep(200);
    }
    return true;
}

// Everything `fd` gives until its writers are gone; the descriptor is closed.
QByteArray ReadToEnd(int fd)
{
    QByteArray output;
    char chunk[1 << 16];
    for (ssize_t n; (n = ::read(fd, chunk, sizeof chunk)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        output.append(chunk, n);
    }
    ::close(fd);
    return output;
}

// A signal mask line of /proc/<pid>/status ("SigBlk", "SigPnd", "ShdPnd"); 0 once the process is gone.
unsigned long long SignalMask(pid_t pid, const char* field)
{
    const QByteArray status = testutil::ReadFile(QStringLiteral("/proc/%1/status").arg(pid));
    for (const QByteArray& line : status.split('\n'))
        if (line.startsWith(QByteArray(field) + ':'))
            return line.mid(std::strlen(field) + 1).trimmed().toULongLong(nullptr, 16);
    return 0;
}

constexpr unsigned long long Bit(int signo) { return 1ULL << (signo - 1); }
constexpr unsigned long long kStopBits = Bit(SIGINT) | Bit(SIGTERM) | Bit(SIGHUP);

// The state letter of /proc/<pid>/stat ('S' asleep, 'R' running); 0 once the process is gone.
char State(pid_t pid)
{
    const QByteArray stat = testutil::ReadFile(QStringLiteral("/proc/%1/stat").arg(pid));
    const qsizetype close = stat.lastIndexOf(')');
    return close < 0 || close + 2 >= stat.size() ? 0 : stat[close + 2];
}

// Whether the process has `path` open.
bool HasOpen(pid_t pid, const QString& path)
{
    const QString fds = QStringLiteral("/proc/%1/fd").arg(pid);
    for (const QString& fd : QDir(fds).entryList(QDir::System | QDir::Files | QDir::NoDotAndDotDot))
        if (QFile::symLinkTarget(fds + u'/' + fd) == path) return true;
    return false;
}

class CvcmdStop : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(cvcmd.valid());
        ASSERT_TRUE(cvcmd.AddRule("ext", {"FileExtension lowercase all"}));
        w = cvcmd.work() + u'/';
    }

    void MakeTxtFiles(const QString& folder, int count)
    {
        ASSERT_TRUE(QDir().mkpath(folder));
        for (int i = 0; i < count; ++i)
            ASSERT_TRUE(testutil::WriteFile(folder + u"/f%1.TXT"_qs.arg(i, 5, 10, QChar(u'0')), QByteArray()));
    }

    static QStringList Files(const QString& folder, const QString& pattern)
    {
        return QDir(folder).entryList({pattern}, QDir::Files | QDir::CaseSensitive, QDir::Name);
    }

    std::string Program() const { return (cvcmd.programFolder() + "cvcmd").toStdString(); }
    std::string Xdg() const { return cvcmd.data().toStdString(); }

    // The output after the banner checked: every line whole and one of a file of `folder` renamed,
    // and these are exactly the files renamed there.
    static void ExpectLinesOfRenamed(const QByteArray& output, const QString& folder)
    {
        const QString out = QString::fromUtf8(output);
        const QString banner = NPublic::GetVersionBanner();
        ASSERT_TRUE(out.startsWith(banner)) << out.left(200).toStdString();
        const QString rest = out.mid(banner.size());
        EXPECT_TRUE(rest.isEmpty() || rest.endsWith(u"\r\n"_qs)) << "a line was cut";
        QSet<QString> named;
        const QStringList lines = rest.split(u"\r\n"_qs, Qt::SkipEmptyParts);
        for (const QString& line : lines) {
            const QString stem = line.section(u'"', 1, 1).section(u'/', -1).chopped(4);
            EXPECT_EQ(line, "File \"" + folder + u'/' + stem + ".TXT\" renamed to ---> \"" + folder + u'/' + stem +
                                ".txt\", result: OK.");
            named.insert(stem + ".txt");
        }
        const QStringList renamed = Files(folder, "*.txt");
        EXPECT_EQ(named, QSet<QString>(renamed.begin(), renamed.end()));
        EXPECT_EQ(lines.size(), renamed.size()) << "a line was written twice";
    }

    testutil::CvcmdRunner cvcmd;
    QString w;
};

// Ctrl-C in a terminal reaches the shell and cvcmd alike: cvcmd ends by the signal after the file in
// hand, so the shell stops its loop instead of starting the next cvcmd. The output goes to a pipe
// read only after the signal, so the first cvcmd is surely still at work when the signal comes.
TEST_F(CvcmdStop, CtrlCStopsAShellLoopAroundCvcmd)
{
    constexpr int kFiles = 5000;  // far more lines than the pipe and cvcmd's buffer hold
    const QStringList folders = {w + "d1", w + "d2", w + "d3"};
    for (const QString& folder : folders) MakeTxtFiles(folder, kFiles);
    int pipeFds[2];
    ASSERT_EQ(::pipe2(pipeFds, O_CLOEXEC), 0);
    std::vector<std::string> argv = {"/bin/bash", "-c", R"(for d in "$@"; do "$0" "/f=$d/*|" /r=ext; done)", Program()};
    for (const QString& folder : folders) argv.push_back(folder.toStdString());
    const pid_t shell = Spawn(argv, w.toStdString(), pipeFds[1], Xdg());
    ::close(pipeFds[1]);
    ASSERT_GT(shell, 0);
    // The pipe fills: the first cvcmd is under way and waits for room.
    ASSERT_TRUE(WaitFor([&] {
        int bytes = 0;
        return ::ioctl(pipeFds[0], FIONREAD, &bytes) == 0 && bytes >= 48 * 1024;
    }));
    ::kill(-shell, SIGINT);
    const QByteArray output = ReadToEnd(pipeFds[0]);
    const int status = WaitEnd(shell);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the shell went on, status " << status
                                     << ", output begins: " << output.left(300).toStdString();
    EXPECT_EQ(WTERMSIG(status), SIGINT);

    const qsizetype renamed = Files(folders[0], "*.txt").size();
    EXPECT_GT(renamed, 0);
    EXPECT_LT(renamed, kFiles) << "the first cvcmd ended before the signal";
    for (const QString& later : {folders[1], folders[2]}) {
        EXPECT_TRUE(Files(later, "*.txt").isEmpty()) << later.toStdString();
        EXPECT_EQ(Files(later, "*.TXT").size(), kFiles);
    }
    ExpectLinesOfRenamed(output, folders[0]);
}

// A second signal ends cvcmd after writing the lines it holds, even towards a reader that does not
// read for a while; a third one, sent while that handler runs, waits for it (all stop signals are
// blocked there) and neither interrupts it nor ends the process by itself.
TEST_F(CvcmdStop, ASecondSignalWritesEveryLineAndAThirdWaitsForItsHandler)
{
    constexpr int kFiles = 3000;
    MakeTxtFiles(cvcmd.work(), kFiles);
    int pipeFds[2];
    ASSERT_EQ(::pipe2(pipeFds, O_CLOEXEC), 0);
    const pid_t pid = Spawn({Program(), "/f=" + w.toStdString() + "*", "/r=ext"}, w.toStdString(), pipeFds[1], Xdg());
    ::close(pipeFds[1]);
    ASSERT_GT(pid, 0);
    const auto pipeHolds = [&] {
        int bytes = 0;
        return ::ioctl(pipeFds[0], FIONREAD, &bytes) == 0 ? bytes : 0;
    };
    // The pipe fills and cvcmd waits for room, its own buffer full of lines.
    ASSERT_TRUE(WaitFor([&] { return pipeHolds() >= 48 * 1024 && State(pid) == 'S'; }));

    // The first signal: the run stops after the file in hand, then waits to write its lines.
    ::kill(pid, SIGINT);
    ASSERT_TRUE(WaitFor([&] { return ((SignalMask(pid, "SigPnd") | SignalMask(pid, "ShdPnd")) & Bit(SIGINT)) == 0; }));
    // The second: its handler waits for room to write the buffered lines, every stop signal blocked.
    ::kill(pid, SIGHUP);
    ASSERT_TRUE(WaitFor([&] { return (SignalMask(pid, "SigBlk") & kStopBits) == kStopBits && State(pid) == 'S'; }))
        << "no handler waits with the stop signals blocked";
    // The third waits for that handler.
    ::kill(pid, SIGTERM);
    ASSERT_TRUE(WaitFor([&] { return ((SignalMask(pid, "SigPnd") | SignalMask(pid, "ShdPnd")) & Bit(SIGTERM)) != 0; }));
    EXPECT_EQ(SignalMask(pid, "SigBlk") & kStopBits, kStopBits);

    // The reader reads again: the handler writes what it holds and the process ends by its signal.
    const QByteArray output = ReadToEnd(pipeFds[0]);
    const int status = WaitEnd(pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
    EXPECT_EQ(WTERMSIG(status), SIGHUP);
    const qsizetype renamed = Files(cvcmd.work(), "*.txt").size();
    EXPECT_GT(renamed, 0);
    EXPECT_LT(renamed, kFiles);
    ExpectLinesOfRenamed(output, cvcmd.work());
}

// A stop signal ends the building of the file list, however many pieces the file option has:
// nothing is renamed and cvcmd ends by the signal.
TEST_F(CvcmdStop, AStopSignalEndsTheFileListing)
{
    MakeTxtFiles(cvcmd.work(), 100);
    // Twenty thousand relative pieces over the work folder: two million names to list.
    const std::string pieces = QString(u"*.TXT|"_qs).repeated(20000).toStdString();
    const QString outPath = cvcmd.programFolder() + "out.txt";
    const int outFd = ::open(outPath.toLocal8Bit().constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(outFd, 0);
    const pid_t pid = Spawn({Program(), "/f=" + pieces, "/r=ext"}, cvcmd.work().toStdString(), outFd, Xdg());
    ::close(outFd);
    ASSERT_GT(pid, 0);
    // The folder open: the listing is under way.
    ASSERT_TRUE(WaitFor([&] { return HasOpen(pid, cvcmd.work()) || State(pid) == 'Z'; }));
    ASSERT_NE(State(pid), 'Z') << "cvcmd ended before its listing";
    ::kill(pid, SIGTERM);
    const int status = WaitEnd(pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
    EXPECT_EQ(Files(cvcmd.work(), "*.TXT").size(), 100);
    EXPECT_EQ(QString::fromUtf8(testutil::ReadFile(outPath)), NPublic::GetVersionBanner());
}

}  // namespace
