/*
 * Checks the error log through the file it leaves on disk: XDG_DATA_HOME is pointed at a scratch
 * folder, events go through support::WriteErrorLog, and Corvale4/ErrorLog.txt below that folder is
 * read back. One test compares the text of a single event; the other forks writers, starts them
 * together and accounts for their messages one by one. The variable has to be set before the fork,
 * because the children inherit it, and is put back afterwards.
 */
#include "SupportTestUtil.h"
#include "support/ErrorLog.h"
#include "support/Paths.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace supporttest;

TEST(SupportErrorLog, OneEventIsOneLineAndNamesKeepTheirBytes)
{
    ScratchDir dir;
    const char* saved = std::getenv("XDG_DATA_HOME");
    const std::string old = saved ? saved : "";
    ::setenv("XDG_DATA_HOME", dir.path().c_str(), 1);
    // The byte FF is not UTF-8 and has to come out unchanged, while the line feed and the escape
    // must be spelled out as \x0A and \x1B, or the name would break the line.
    const std::u16string name = support::BytesToWide("/x/bad\xFF\n\x1B[2Jname");
    support::WriteErrorLog(u"(CVCMD) Error catched on file \"%s\": %d, %d", name, 5, 13);
    const std::string log = Read(dir.path("Corvale4/ErrorLog.txt"));
    if (saved)
        ::setenv("XDG_DATA_HOME", old.c_str(), 1);
    else
        ::unsetenv("XDG_DATA_HOME");
    // Asserted only once the variable is back, since a failed ASSERT leaves the test at once.
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.find('\n'), log.size() - 1);
    EXPECT_NE(log.find("\"/x/bad\xFF\\x0A\\x1B[2Jname\": 5, 13\r\n"), std::string::npos) << log;
    EXPECT_EQ(log.rfind("[ver.4.5.1.1 ", 0), 0u);
}

namespace {

// Sets XDG_DATA_HOME for the scope (children forked meanwhile inherit it).
class DataHome {
public:
    explicit DataHome(const std::string& folder)
    {
        const char* saved = std::getenv("XDG_DATA_HOME");
        // An unset variable and an empty one are different states, so the flag decides between
        // restoring and unsetting.
        m_had = saved != nullptr;
        if (saved) m_old = saved;
        ::setenv("XDG_DATA_HOME", folder.c_str(), 1);
    }
    ~DataHome()
    {
        if (m_had)
            ::setenv("XDG_DATA_HOME", m_old.c_str(), 1);
        else
            ::unsetenv("XDG_DATA_HOME");
    }

private:
    bool m_had = false;
    std::string m_old;
};

// The message of writer w's line i, padded so a few lines make a kibibyte.
std::string WriterMessage(int w, int i)
{
    return "writer " + std::to_string(w) + " line " + std::to_string(i) + " " + std::string(150, 'p');
}

// Starts `writers` processes at once, each writing `lines` lines; false when one did not end well.
bool WriteInParallel(int writers, int lines)
{
    // The pipe is a starting gate: nothing is written to it, and read returns 0 only when the last
    // copy of the write end is closed, so each child closes its own copy first.
    int go[2];
    if (::pipe(go) != 0) return false;
    std::vector<pid_t> children;
    for (int w = 0; w < writers; ++w) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(go[1]);
            char c;
            const bool started = ::read(go[0], &c, 1) == 0;  // all start when the pipe closes
            for (int i = 0; started && i < lines; ++i) support::WriteErrorLog(u"%s", WriterMessage(w, i).c_str());
            ::_exit(started ? 0 : 1);
        }
        // After a failed fork the children already waiting are still released and reaped, and the
        // short count makes the result false.
        if (pid < 0) break;
        children.push_back(pid);
    }
    ::close(go[0]);
    ::close(go[1]);
    bool ok = static_cast<int>(children.size()) == writers;
    for (const pid_t pid : children) {
        int status = 0;
        // ok stands last so that waitpid runs for every child, even after one has failed.
        ok = ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0 && ok;
    }
    return ok;
}

}  // namespace

// Writers that meet at the log take turns: each line arrives whole and once, also while the log
// is cut again and again (one writer replacing it while others wait on the old file).
TEST(SupportErrorLog, ParallelWritersLoseNoLineAndSplitNone)
{
    constexpr int kWriters = 8;
    constexpr int kLines = 40;
    const struct {
        const char* name;
        size_t before;  // bytes in the log before the writers start
    } cases[] = {{"empty log", 0}, {"log just under the bound", 0x100000 - 3000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        ASSERT_TRUE(dir.valid());
        DataHome home(dir.path());
        const std::string path = dir.path("Corvale4/ErrorLog.txt");
        std::string old;
        if (c.before > 0) {
            ASSERT_TRUE(std::filesystem::create_directories(dir.path("Corvale4")));
            for (int i = 0; old.size() < c.before; ++i) old += "old filler " + std::to_string(i) + "\r\n";
            // Cut two bytes short and closed with a line end, the filler is exactly 1045576 bytes;
            // 320 messages of over 150 bytes each then push the log past 0x100000.
            old.resize(c.before - 2);
            old += "\r\n";
            ASSERT_TRUE(Write(path, old));
        }
        ASSERT_TRUE(WriteInParallel(kWriters, kLines));

        const std::string log = Read(path);
        std::map<std::string, int> seen;
        size_t start = 0;
        for (size_t end; (end = log.find("\r\n", start)) != std::string::npos; start = end + 2) {
            const std::string line = log.substr(start, end - start);
            const size_t at = line.find("writer ");
            // Filler is passed over. So is a torn piece without the word, but its message then
            // counts as missing below.
            if (at == std::string::npos) continue;
            EXPECT_EQ(line.rfind("[ver.4.5.1.1 ", 0), 0u) << line;
            EXPECT_EQ(at, line.find("] ") + 2) << line;
            ++seen[line.substr(at)];
        }
        EXPECT_EQ(start, log.size()) << "the log ends inside a line";
        int missing = 0, repeated = 0;
        for (int w = 0; w < kWriters; ++w) {
            for (int i = 0; i < kLines; ++i) {
                const auto it = seen.find(WriterMessage(w, i));
                missing += it == seen.end();
                repeated += it != seen.end() && it->second > 1;
            }
        }
        EXPECT_EQ(missing, 0) << "lines lost";
        EXPECT_EQ(repeated, 0) << "lines written twice";
        EXPECT_EQ(seen.size(), size_t(kWriters * kLines)) << "lines that no writer wrote";
        if (c.before > 0) {
            EXPECT_LE(log.size(), size_t(0x100000 + 1024));
            // A temporary file left behind by a cut would show up here.
            EXPECT_EQ(Names(dir.path("Corvale4")), std::vector<std::string>{"ErrorLog.txt"});
        }
    }
}
