// cvcmd with names Linux allows and Windows never had: bytes that are not UTF-8, control
// characters, and a reader that goes away.
#include "CvcmdRunner.h"
#include "engine/NPublicText.h"
#include "engine/NPublicFiles.h"

#include <QFile>
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Drives cvcmd with arguments, file names and output as raw bytes, so that the test itself does
// not alter a byte that is not UTF-8. RunRaw starts the program with a pipe as its standard
// output; Make and Content write and read files by their byte paths; the fixture ties these to a
// runner that supplies the program, the data folder and the work folder. SetUp saves the rule ext,
// which puts the extension in small letters, so files are made with .TXT and a finished rename
// shows as .txt.
extern char** environ;

namespace {

struct RawResult {
    // Stays -1 when the program could not be started or was ended by a signal.
    int exitCode = -1;
    std::string out;
};

// Runs the program with arguments as raw bytes; standard output read whole, or only its first
// `keep` bytes before the pipe is closed.
RawResult RunRaw(const QString& program, const std::vector<std::string>& args, const QString& dataHome,
                 size_t keep = std::string::npos)
{
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    // The child must not keep the reading end: while it held one, closing ours would not break the
    // pipe, and the program would never notice that its reader had gone.
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    const std::string exe = QFile::encodeName(program).toStdString();
    // The pointers lead into exe and args, which therefore have to stay unchanged until the
    // program is started.
    std::vector<char*> argv{const_cast<char*>(exe.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // The program gets these two variables and nothing else, so the locale and other settings of
    // the calling shell cannot affect the result.
    std::vector<std::string> env{"XDG_DATA_HOME=" + QFile::encodeName(dataHome).toStdString(), "PATH=/usr/bin:/bin"};
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = 0;
    const int rc = ::posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    RawResult r;
    if (rc != 0) {
        ::close(pipeFds[0]);
        return r;
    }
    char buf[4096];
    // read returns 0 only when no writing end is open any more. That is why our own copy was
    // closed above; with it open, this loop would wait for ever after the program had ended.
    for (;;) {
        const ssize_t n = ::read(pipeFds[0], buf, sizeof buf);
        if (n <= 0) break;
        r.out.append(buf, static_cast<size_t>(n));
        // The piece just read is kept whole, so with keep at 1 the result may hold up to 4096
        // bytes. The default is the largest size_t and never ends the loop.
        if (r.out.size() >= keep) break;
    }
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // An end by a signal such as SIGPIPE gives -1, so an exit code of 0 also proves that the
    // program outlived a closed pipe.
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

std::string Bytes(const QString& path) { return NPublic::PathToBytes(path).toStdString(); }

bool Make(const std::string& path, const std::string& content)
{
    // O_EXCL makes a second file of the same name an error, so a test cannot overwrite one it made
    // before.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd < 0) return false;
    const bool ok = ::write(fd, content.data(), content.size()) == static_cast<ssize_t>(content.size());
    // close stands first, so it also runs after a short write.
    return ::close(fd) == 0 && ok;
}

std::string Content(const std::string& path)
{
    QByteArray data;
    // A text of its own for a failed read tells a missing file from an empty one.
    return NPublic::ReadWholeFile(NPublic::PathFromBytes(QByteArray::fromStdString(path)), data) == 0
               ? data.toStdString()
               : "<missing>";
}

class CvcmdHostileNames : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(cvcmd.valid());
        ASSERT_TRUE(cvcmd.AddRule("ext", {"FileExtension lowercase all"}));
        w = Bytes(cvcmd.work()) + "/";
    }
    // Names that are not UTF-8 are beyond the temporary folder's own clean-up: remove them by bytes.
    void TearDown() override
    {
        // With an error code passed in, a folder that cannot be opened gives an empty loop and no
        // exception.
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(w, ec))
            std::filesystem::remove_all(entry.path(), ec);
    }
    RawResult Run(const std::vector<std::string>& args, size_t keep = std::string::npos)
    {
        return RunRaw(cvcmd.programFolder() + u"cvcmd"_qs, args, cvcmd.data(), keep);
    }
    testutil::CvcmdRunner cvcmd;
    std::string w;
};

}  // namespace

TEST_F(CvcmdHostileNames, ASelectedNameThatIsNotUtf8RenamesThatFileOnly)
{
    ASSERT_TRUE(Make(w + "report\xFF.TXT", "byte FF"));
    // EF BF BD is the UTF-8 form of the replacement character, which a lossy reading of the byte
    // FF would turn into. If the program did that, it would pick this file instead of the other.
    ASSERT_TRUE(Make(w + "report\xEF\xBF\xBD.TXT", "replacement character"));
    const RawResult r = Run({"/f=" + w + "report\xFF.TXT|", "/r=ext"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(
        r.out.find("File \"" + w + "report\xFF.TXT\" renamed to ---> \"" + w + "report\xFF.txt\", result: OK.\r\n"),
        std::string::npos)
        << r.out;
    EXPECT_EQ(Content(w + "report\xFF.txt"), "byte FF");
    EXPECT_EQ(Content(w + "report\xEF\xBF\xBD.TXT"), "replacement character");
}

TEST_F(CvcmdHostileNames, WildcardsAndFoldersListEveryName)
{
    ASSERT_EQ(::mkdir((w + "album\xFF").c_str(), 0700), 0);
    ASSERT_TRUE(Make(w + "album\xFF/B\xFE.TXT", "b"));
    ASSERT_TRUE(Make(w + "album\xFF/a.TXT", "a"));
    const RawResult r = Run({"/f=" + w + "album\xFF/*.TXT|", "/r=ext"});
    EXPECT_EQ(r.exitCode, 0);
    const size_t a = r.out.find("album\xFF/a.txt\", result: OK.");
    const size_t b = r.out.find("album\xFF/B\xFE.txt\", result: OK.");
    EXPECT_NE(a, std::string::npos) << r.out;
    EXPECT_NE(b, std::string::npos) << r.out;
    // By bytes B would come before a, so this also shows that case is ignored in the order.
    EXPECT_LT(a, b);  // name order
    EXPECT_EQ(Content(w + "album\xFF/B\xFE.txt"), "b");
}

TEST_F(CvcmdHostileNames, ControlCharactersNeverReachTheTerminalOrANewName)
{
    // The escape byte starts a colour command on a terminal, and the line break would split the
    // output line in two.
    ASSERT_TRUE(Make(w + "red\x1B[31m\nline.TXT", "x"));
    ASSERT_TRUE(cvcmd.AddRule("bell", {"FileName prefix \"\a\""}));
    // The length of 33 is given because the text holds a zero character, at which the call would
    // otherwise stop reading.
    ASSERT_TRUE(cvcmd.AddRule("nul", {QString::fromUtf16(u"FileName suffix \"\0/../../escaped\"", 33)}));
    ASSERT_TRUE(Make(w + "plain.txt", "plain"));

    // The name printed escaped, on one line; its new name would hold them too, so it is refused
    // (a control character in a new name is never tried) and the file stays.
    RawResult r = Run({"/f=" + w + "*.TXT|", "/r=ext"});
    EXPECT_EQ(r.exitCode, 1);
    // Error 22 is EINVAL. The doubled backslashes stand for a printed backslash, so the line break
    // appears as the four characters \x0A.
    EXPECT_NE(r.out.find("File \"" + w + "red\\x1B[31m\\x0Aline.TXT\" rename FAILED, error: [22]Invalid argument.\r\n"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find('\x1B'), std::string::npos);
    EXPECT_EQ(Content(w + "red\x1B[31m\nline.TXT"), "x");
    EXPECT_TRUE(cvcmd.ErrorLog().contains(u"red\\x1B[31m\\x0Aline.TXT\": 1, 22\r\n"_qs))
        << cvcmd.ErrorLog().toStdString();

    // The refused rename leaves plain.txt in place, so the second rule can be tried on the same
    // file.
    for (const char* rule : {"bell", "nul"}) {
        r = Run({"/f=" + w + "plain.txt|", std::string("/r=") + rule});
        EXPECT_EQ(r.exitCode, 1) << rule;
        EXPECT_NE(r.out.find("plain.txt\" rename FAILED, error: [22]Invalid argument.\r\n"), std::string::npos)
            << r.out;
        EXPECT_EQ(Content(w + "plain.txt"), "plain") << rule;
    }
    EXPECT_EQ(Content(Bytes(cvcmd.work()) + "/../../escaped"), "<missing>");
}

TEST_F(CvcmdHostileNames, AReaderThatGoesAwayDoesNotStopTheRun)
{
    // 400 output lines come to far more than the 4096 bytes of one read, so the pipe is closed
    // with output still unread.
    for (int i = 0; i < 400; ++i) ASSERT_TRUE(Make(w + "F" + std::to_string(i) + ".TXT", "x"));
    const RawResult r = Run({"/f=" + w + "*.TXT|", "/r=ext"}, 1);
    EXPECT_EQ(r.exitCode, 0);
    int renamed = 0;
    QList<NPublic::FolderEntry> entries;
    ASSERT_EQ(NPublic::ListFolder(cvcmd.work(), entries), 0);
    // The comparison minds case, so a file still ending in .TXT adds 0.
    for (const NPublic::FolderEntry& e : entries) renamed += e.name.endsWith(u".txt"_qs);
    EXPECT_EQ(renamed, 400);
}
