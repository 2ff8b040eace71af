// End to end as a user runs it: a program folder with the built CorvShell.so, cvcmd and the
// shipped favourites, registered for a user of its own, then corvale-shellhost on real files.
#include "ShellTestUtil.h"

#include <QDir>
#include <QProcess>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>

#include <fcntl.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <unistd.h>

using namespace shelltest;

namespace {

// -1 stands for a program that did not exit by itself, such as one that crashed, so it equals none
// of the exit codes the tests expect.
struct HostResult {
    int exitCode = -1;
    QString out;
    QString err;
};

// A file that cannot be opened reads as empty, so a missing file shows up in the comparison that
// follows.
std::string ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool WriteBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    // Flushing here brings a late write error, such as a full disk, into the result; the
    // destructor would close the file without reporting it.
    return bool(out.flush());
}

// Another process that holds a lock file exclusively (flock) from construction until Release, and
// ends as soon as it is released, or when the test process ends.
class LockHolder {
public:
    // Returns only when the child has the lock or has failed to get it. The child writes one byte
    // into the ready pipe once it holds the lock, then waits on the release pipe, which the parent
    // keeps open until Release. If something fails on the way, locked() stays false, so tests
    // check it before they rely on the lock.
    explicit LockHolder(const std::string& path)
    {
        int ready[2], release[2];
        // O_CLOEXEC keeps the programs started while the lock is held from inheriting the release
        // pipe. One that kept its write end open would leave the child waiting after Release.
        if (::pipe2(ready, O_CLOEXEC) != 0 || ::pipe2(release, O_CLOEXEC) != 0) return;
        m_child = ::fork();
        if (m_child == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            ::close(ready[0]);
            ::close(release[1]);
            // Opened in the child because a flock lock belongs to the open file: it ends when the
            // child does. O_CREAT lets it lock a file that nobody has made yet.
            const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
            if (fd < 0 || ::flock(fd, LOCK_EX) != 0) ::_exit(1);
            // Sent only after flock has succeeded, so the parent cannot go on while the lock is
            // still free.
            if (::write(ready[1], "L", 1) != 1) ::_exit(1);
            char byte;
            // The read gives 0 once no write end is left open. That is why the child closed its
            // own copy of it first; otherwise it would wait for itself.
            while (::read(release[0], &byte, 1) != 0) {}  // until the test closes its end
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(release[0]);
        m_release = release[1];
        char byte = 0;
        // A child that exits without the lock closes the ready pipe, and the read gives 0 instead
        // of blocking. That needs the parent's own copy of the write end to be closed by now.
        m_locked = m_child > 0 && ::read(ready[0], &byte, 1) == 1;
        ::close(ready[0]);
    }
    ~LockHolder() { Release(); }
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;

    bool locked() const { return m_locked; }
    // Closing the pipe ends the child's wait, and waitpid returns once the child is gone and its
    // lock with it, so the caller finds the lock free. Both fields are reset, so the destructor
    // can call it again after an explicit call.
    void Release()
    {
        if (m_release >= 0) ::close(m_release);
        m_release = -1;
        if (m_child > 0) ::waitpid(m_child, nullptr, 0);
        m_child = -1;
    }

private:
    pid_t m_child = -1;
    int m_release = -1;
    bool m_locked = false;
};

// Gives each test a temporary folder with the programs in bin, the files to work on in work, and
// config and data as the user's folders. The hosts run as separate processes that are pointed
// there through the environment, so what one run leaves for the next is on disk, and the registry
// of the account running the tests is not touched.
class HostTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        QDir root(m_dir.path());
        root.mkpath("bin/favorite");
        root.mkpath("work");
        root.mkpath("config");
        root.mkpath("data/Corvale4");
        // QFile::copy carries the permissions over, so the copied programs can still be executed.
        for (const char* name : {"CorvShell.so", "cvcmd", "corvale-shellhost", "PropertyTag.txt"})
            ASSERT_TRUE(QFile::copy(QStringLiteral(CORVALE_BIN_DIR "/") + name, bin() + u'/' + name)) << name;
        const QString favorites = QStringLiteral(CORVALE_BIN_DIR "/favorite");
        for (const QString& name : QDir(favorites).entryList({u"*.cvr"_qs}, QDir::Files))
            ASSERT_TRUE(QFile::copy(favorites + u'/' + name, bin() + u"/favorite/"_qs + name));
        // Puts a recorder in the place of Corvale4; the tests learn from RecordedArgs and
        // Corvale4.handover whether it was started and with what.
        ASSERT_TRUE(WriteRecorder(bin(), u"Corvale4"_qs));
    }

    QString bin() const { return m_dir.filePath("bin"); }
    QString work() const { return m_dir.filePath("work"); }
    QString data() const { return m_dir.filePath("data"); }
    // Spelled out from the folder the hosts get as XDG_CONFIG_HOME, which is not set in the test
    // process itself.
    QString registryFile() const { return m_dir.filePath("config/corvale/HKEY_CURRENT_USER.reg"); }
    // The folder of the test's own files, as bytes.
    std::string root() const { return QFile::encodeName(m_dir.path()).toStdString(); }

    QProcessEnvironment Environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_CONFIG_HOME", m_dir.filePath("config"));
        env.insert("XDG_DATA_HOME", data());
        return env;
    }

    // Starts the host of the program folder; Finish waits for it.
    std::unique_ptr<QProcess> Start(const QStringList& args, const QProcessEnvironment& env) const
    {
        // The caller has to keep the process until Finish, since destroying a QProcess that still
        // runs kills it.
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(env);
        // Makes plain names such as "a.txt" on a command line refer to the files in work.
        process->setWorkingDirectory(work());
        process->start(bin() + u"/corvale-shellhost"_qs, args);
        return process;
    }
    static HostResult Finish(QProcess& process, int limitMs = 120000)
    {
        process.waitForFinished(limitMs);
        HostResult result;
        result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        result.out = QString::fromUtf8(process.readAllStandardOutput());
        result.err = QString::fromUtf8(process.readAllStandardError());
        return result;
    }

    // The temporary pointer from Start lives to the end of the whole expression, so the process
    // outlasts the wait in Finish.
    HostResult Host(const QStringList& args) { return Finish(*Start(args, Environment())); }
    HostResult Host(const QStringList& args, const QProcessEnvironment& env) { return Finish(*Start(args, env)); }

    // Runs a program named by its bytes, as a shell would, in the test's environment; its output is
    // kept as bytes.
    struct RawResult {
        int exitCode = -1;
        std::string out;
        std::string err;
    };
    // Uses posix_spawn so that the program name and the arguments are passed as the bytes given,
    // without a way through QString. The working folder stays that of the test process, so callers
    // pass absolute paths. Output goes to files, which cannot fill up and block the program as an
    // unread pipe could.
    RawResult RunRaw(const std::string& program, const std::vector<std::string>& args) const
    {
        const std::string out = root() + "/raw.out", err = root() + "/raw.err";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // O_TRUNC drops the output of the previous run, as both files are used again by each call.
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        std::vector<std::string> words{program};
        words.insert(words.end(), args.begin(), args.end());
        std::vector<char*> argv;
        // argv points into the strings of words, so words must not grow or change from here until
        // the program is started. The same holds for env and envp below.
        for (std::string& word : words) argv.push_back(word.data());
        argv.push_back(nullptr);
        std::vector<std::string> env;
        const QProcessEnvironment environment = Environment();
        // The child gets exactly these name=value entries and inherits nothing else from the
        // test's environment.
        for (const QString& key : environment.keys())
            env.push_back((key + u'=' + environment.value(key)).toLocal8Bit().toStdString());
        std::vector<char*> envp;
        for (std::string& entry : env) envp.push_back(entry.data());
        envp.push_back(nullptr);
        pid_t pid = 0;
        const int rc = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        RawResult result;
        // posix_spawn returns its error number directly. A program that could not be started gives
        // exit code -1 and no output.
        if (rc != 0) return result;
        int status = 0;
        // A signal may interrupt the wait before the child has ended; then it is simply repeated.
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
        result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        result.out = ReadBytes(out);
        result.err = ReadBytes(err);
        return result;
    }

    testutil::ByteSafeTempDir m_dir;
};

TEST_F(HostTest, RegisterShowRenameOpenUnregister)
{
    ASSERT_TRUE(testutil::WriteFile(work() + u"/Holiday Notes.TXT"_qs, "notes"));
    ASSERT_TRUE(testutil::WriteFile(work() + u"/IMG 0001.JPG"_qs, "picture"));
    const QStringList files = {u"Holiday Notes.TXT"_qs, u"IMG 0001.JPG"_qs};

    // Every Host call is a new process, so the menu below works only if this registration reached
    // the registry file.
    HostResult r = Host({u"register"_qs});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, u"DllRegisterServer in "_qs + bin() + u"/CorvShell.so succeeded.\n"_qs);

    r = Host(QStringList{u"menu"_qs} + files);
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QStringList lines = r.out.split(u'\n');
    // value() gives an empty string beyond the end, so a menu that is too short fails the
    // comparison instead of stopping the test program.
    EXPECT_EQ(lines.value(0),
              u"Corvale files  #1  [icon 16x16]  verb \"Corvale\": Rename selected files with Corvale."_qs);
    EXPECT_EQ(lines.value(1), u"  Open with Corvale  #2"_qs);
    EXPECT_EQ(lines.value(2), u"  ----------"_qs);
    EXPECT_EQ(lines.value(3), u"  EXIF  #4"_qs);
    EXPECT_TRUE(lines.contains(u"    lowercase name and extension  #30"_qs) ||
                lines.contains(u"    lowercase name and extension  #31"_qs))
        << r.out.toStdString();
    EXPECT_TRUE(lines.contains(u"  video  #40"_qs)) << r.out.toStdString();

    // A favourite: the real cvcmd renames the files.
    r = Host(QStringList{u"invoke"_qs, u"--wait"_qs, u"Corvale files>lowercase>lowercase name and extension"_qs} +
             files);
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, u"InvokeCommand: 0x00000000\n"_qs);
    // Sorted by name, so the comparison does not depend on the order in which the folder lists its
    // files.
    QStringList now = QDir(work()).entryList(QDir::Files, QDir::Name);
    EXPECT_EQ(now, (QStringList{u"holiday notes.txt"_qs, u"img 0001.jpg"_qs}));

    // "Open with Corvale": the hand-over file, then Corvale4 without arguments.
    r = Host(QStringList{u"invoke"_qs, u"--wait"_qs, u"Corvale files>Open with Corvale"_qs} + now);
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // The names were given relative to work, but the hand-over lists full paths in UTF-8, one a
    // line and each ended by CR LF.
    const QByteArray handOver = (work() + u"/holiday notes.txt\r\n"_qs + work() + u"/img 0001.jpg\r\n"_qs).toUtf8();
    EXPECT_EQ(testutil::ReadFile(data() + u"/Corvale4/Corv.cv"_qs), handOver);
    // What Corvale4 found when it started, compared with what is in the data folder: the file had
    // to be complete before the start.
    EXPECT_EQ(testutil::ReadFile(bin() + u"/Corvale4.handover"_qs), handOver);
    // An empty argument list could also mean that nothing was started; this flag tells the two
    // apart.
    bool ran = false;
    EXPECT_TRUE(RecordedArgs(bin(), u"Corvale4"_qs, &ran).isEmpty());
    EXPECT_TRUE(ran);

    // The string verb does the same; any other verb is not the extension's.
    QFile::remove(bin() + u"/Corvale4.args"_qs);
    // The menu shows the verb as "Corvale" and here it is given in lower case, so case does not
    // count. The record of the earlier start is gone, so ran can become true only through a new
    // one.
    r = Host(QStringList{u"verb"_qs, u"--wait"_qs, u"corvale"_qs} + now);
    EXPECT_EQ(r.exitCode, 0);
    RecordedArgs(bin(), u"Corvale4"_qs, &ran);
    EXPECT_TRUE(ran);
    r = Host(QStringList{u"verb"_qs, u"properties"_qs} + now);
    // 0x80004005 is E_FAIL. The host prints the result of the call even when it failed, and exits
    // with 1.
    EXPECT_EQ(r.out, u"InvokeCommand: 0x80004005\n"_qs);
    EXPECT_EQ(r.exitCode, 1);

    r = Host({u"unregister"_qs});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    r = Host(QStringList{u"menu"_qs} + now);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains(u"no context-menu item"_qs));
}

TEST_F(HostTest, FoldersGetTheItemAndMistakesAreReported)
{
    ASSERT_EQ(Host({u"register"_qs}).exitCode, 0);
    HostResult r = Host({u"menu"_qs, work()});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(r.out.startsWith(u"Corvale files  #1"_qs));
    r = Host({u"menu"_qs, u"/"_qs});
    EXPECT_EQ(r.exitCode, 1);  // the root of the file system gets no item
    // A menu path that matches nothing is a failure with exit code 1; a command line without its
    // arguments, as in the next call but one, gives the usage text and 2.
    r = Host({u"invoke"_qs, u"Corvale files>nothing"_qs, work()});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains(u"no menu item"_qs));
    r = Host({u"invoke"_qs});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(r.err.startsWith(u"usage:"_qs));
    r = Host({u"register"_qs, bin() + u"/Missing.so"_qs});
    EXPECT_EQ(r.exitCode, 1);
}

TEST_F(HostTest, ProgramFolderNamedWithAByteThatIsNotUtf8)
{
    // "caf\xE9" holds the program; "caf?" beside it is what a lossy registry would name instead,
    // with a CorvShell.so of its own whose favourites and Corvale4 give it away.
    namespace fs = std::filesystem;
    // In a registry that replaced the byte E9 with "?", the first path would turn into the second,
    // and the library there would load without any error.
    const std::string program = root() + "/caf\xE9", decoy = root() + "/caf?";
    const std::string built = CORVALE_BIN_DIR;
    for (const std::string& folder : {program, decoy}) {
        ASSERT_TRUE(fs::create_directories(fs::path(folder) / "favorite"));
        fs::copy_file(built + "/CorvShell.so", folder + "/CorvShell.so");
        // The script leaves its mark beside itself, so the folder of the mark tells which of the
        // two was started.
        ASSERT_TRUE(WriteBytes(folder + "/Corvale4", "#!/bin/sh\ntouch \"$(dirname \"$0\")/Corvale4.ran\"\n"));
        fs::permissions(folder + "/Corvale4", fs::perms::owner_all);
    }
    // Only the real folder gets the host; the decoy can be reached only through a wrong path in
    // the registry.
    fs::copy_file(built + "/corvale-shellhost", program + "/corvale-shellhost");
    ASSERT_TRUE(WriteBytes(program + "/favorite/mine date.cvr", std::string(2, '\0')));
    ASSERT_TRUE(WriteBytes(decoy + "/favorite/decoy date.cvr", std::string(2, '\0')));
    const std::string file = root() + "/work/a.txt";
    ASSERT_TRUE(WriteBytes(file, "x"));
    const std::string host = program + "/corvale-shellhost";

    // No library is named, so the host takes the CorvShell.so in its own folder, and that folder's
    // name has to pass through unchanged.
    RawResult r = RunRaw(host, {"register"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "DllRegisterServer in " + program + "/CorvShell.so succeeded.\n");
    const std::string registry = ReadBytes(QFile::encodeName(registryFile()).toStdString());
    // The byte has to be in the file as it is, not as a two-byte UTF-8 form.
    EXPECT_NE(registry.find("@=\"" + program + "/CorvShell.so\"\n"), std::string::npos) << registry;
    EXPECT_EQ(registry.find("caf?"), std::string::npos) << registry;

    r = RunRaw(host, {"menu", file});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The favourite appears under its file name without the ending, which shows whose favorite
    // folder was read.
    EXPECT_NE(r.out.find("    mine date  #"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("decoy"), std::string::npos) << r.out;

    r = RunRaw(host, {"invoke", "--wait", "Corvale files>Open with Corvale", file});
    EXPECT_EQ(r.out, "InvokeCommand: 0x00000000\n");
    EXPECT_TRUE(fs::exists(program + "/Corvale4.ran"));
    EXPECT_FALSE(fs::exists(decoy + "/Corvale4.ran"));
}

TEST_F(HostTest, ALockHeldByAnotherProcessFailsAChangeWithinABound)
{
    ASSERT_TRUE(testutil::WriteFile(work() + u"/a.txt"_qs, "x"));
    ASSERT_EQ(Host({u"register"_qs}).exitCode, 0);
    // Taken while nothing is locked, as the menu to compare with the one shown during the lock.
    const HostResult menu = Host({u"menu"_qs, u"a.txt"_qs});
    ASSERT_EQ(menu.exitCode, 0);
    const QByteArray registered = testutil::ReadFile(registryFile());
    const QString lockFile = m_dir.filePath("config/corvale/HKEY_CURRENT_USER.lock");
    const QString busy = u"The registry file "_qs + registryFile() +
                         u" is locked by another process (its lock file "_qs + lockFile +
                         u" was held for more than 5 seconds)."_qs;
    {
        // Locks the separate lock file that changes wait for, not the registry file.
        LockHolder holder(QFile::encodeName(lockFile).toStdString());
        ASSERT_TRUE(holder.locked());
        // Registering gives up after the bound instead of waiting for the holder (a minute is
        // far beyond it); reading needs no lock and shows the menu meanwhile.
        const auto registering = Start({u"register"_qs}, Environment());
        // Started before the first one is awaited, so both sit out their 5 seconds at the same
        // time.
        const auto unregistering = Start({u"unregister"_qs}, Environment());
        const HostResult shown = Finish(*Start({u"menu"_qs, u"a.txt"_qs}, Environment()), 60000);
        EXPECT_EQ(shown.exitCode, 0) << shown.err.toStdString();
        EXPECT_EQ(shown.out, menu.out);
        const HostResult r = Finish(*registering, 60000);
        EXPECT_EQ(r.exitCode, 1);
        // 0x80070021 is the Win32 error 33 (0x21), ERROR_LOCK_VIOLATION, as an HRESULT; the reason
        // follows on a line of its own.
        EXPECT_TRUE(r.err.contains(u"failed: 0x80070021\ncorvale-shellhost: "_qs + busy + u'\n'))
            << r.err.toStdString();
        // The same reason also goes to the error log in the data folder, where it can be read when
        // nobody saw the output.
        EXPECT_TRUE(QString::fromUtf8(testutil::ReadFile(data() + u"/Corvale4/ErrorLog.txt"_qs))
                        .contains(u"(DllRegisterServer) "_qs + busy));
        // Neither change may touch the file without the lock, not even in part.
        EXPECT_EQ(testutil::ReadFile(registryFile()), registered);
        const HostResult u = Finish(*unregistering, 60000);
        EXPECT_EQ(u.exitCode, 1);
        EXPECT_TRUE(u.err.contains(u"DllUnregisterServer"_qs) && u.err.contains(busy)) << u.err.toStdString();
    }
    // Once the holder lets go, the same change goes through.
    const HostResult r = Host({u"unregister"_qs});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
}

TEST_F(HostTest, ParallelRegistrationsAreWholeForEveryReader)
{
    ASSERT_TRUE(testutil::WriteFile(work() + u"/a.txt"_qs, "x"));
    ASSERT_EQ(Host({u"register"_qs}).exitCode, 0);
    const HostResult reference = Host({u"menu"_qs, u"a.txt"_qs});
    ASSERT_EQ(reference.exitCode, 0) << reference.err.toStdString();
    // Checks the reference itself: if it were cut short, menus cut short in the same way would
    // pass the comparisons below.
    ASSERT_TRUE(reference.out.contains(u"  video  #"_qs));
    const QProcessEnvironment env = Environment();

    // Registered again by several programs at once, while others show the menu.
    for (const QString& command : {u"register"_qs, u"unregister"_qs}) {
        SCOPED_TRACE(command.toStdString());
        std::vector<std::unique_ptr<QProcess>> changes, menus;
        // Starts 4 changes, at i = 0, 4, 8 and 12, and 16 menus, and waits for none of them until
        // all are running, so that they overlap.
        for (int i = 0; i < 16; ++i) {
            if (i % 4 == 0) changes.push_back(Start({command}, env));
            menus.push_back(Start({u"menu"_qs, u"a.txt"_qs}, env));
        }
        for (auto& process : changes) {
            const HostResult r = Finish(*process);
            // Changes that meet have to take turns at the lock and succeed, not fail because
            // another one was first.
            EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
            EXPECT_TRUE(r.out.endsWith(u"succeeded.\n"_qs)) << r.out.toStdString();
        }
        for (auto& process : menus) {
            const HostResult r = Finish(*process);
            // A menu reads the registry before or after a change, never half-way through it.
            if (command == u"register"_qs || r.exitCode == 0) {
                // While registering again, the old entries are already whole, so no menu may miss
                // the item. While unregistering, a menu that is shown at all must be the complete
                // one.
                EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
                EXPECT_EQ(r.out, reference.out);
                EXPECT_EQ(r.err, QString());
            } else {
                // The other allowed outcome: a menu that ran after the removal finds no item, and
                // must say so instead of reporting a damaged or locked registry.
                EXPECT_EQ(r.err, u"corvale-shellhost: no context-menu item for this selection\n"_qs);
            }
        }
    }
    // The second round ended with the registration removed, however the changes were ordered.
    EXPECT_EQ(Host({u"menu"_qs, u"a.txt"_qs}).exitCode, 1);
}

TEST_F(HostTest, ADamagedRegistryFileIsNamedWithItsFault)
{
    ASSERT_TRUE(testutil::WriteFile(work() + u"/a.txt"_qs, "x"));
    const QByteArray damaged =
        "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software]\n\"a\"=\"b\"\n"
        "not a value line\n";
    ASSERT_TRUE(testutil::WriteFile(registryFile(), damaged));
    const QString fault = u"The registry file "_qs + registryFile() +
                          u" is damaged: line 5: expected a key line \"[...]\" or a value line"_qs;

    HostResult r = Host({u"register"_qs});
    EXPECT_EQ(r.exitCode, 1);
    // 0x800703F1 is the Win32 error 1009 (0x3F1), ERROR_BADDB, as an HRESULT.
    EXPECT_TRUE(r.err.contains(u"failed: 0x800703F1\ncorvale-shellhost: "_qs + fault)) << r.err.toStdString();
    EXPECT_TRUE(QString::fromUtf8(testutil::ReadFile(data() + u"/Corvale4/ErrorLog.txt"_qs))
                    .contains(u"(DllRegisterServer) "_qs + fault));
    r = Host({u"menu"_qs, u"a.txt"_qs});
    EXPECT_EQ(r.exitCode, 1);
    // The menu has to name the damage as well; "no context-menu item" would look like a program
    // that was not registered.
    EXPECT_TRUE(r.err.startsWith(u"corvale-shellhost: "_qs + fault)) << r.err.toStdString();
    EXPECT_EQ(testutil::ReadFile(registryFile()), damaged);
}

TEST_F(HostTest, ALockOnTheRegistryFileItselfLeavesTheMenu)
{
    ASSERT_TRUE(testutil::WriteFile(work() + u"/a.txt"_qs, "x"));
    ASSERT_EQ(Host({u"register"_qs}).exitCode, 0);
    const HostResult menu = Host({u"menu"_qs, u"a.txt"_qs});
    ASSERT_EQ(menu.exitCode, 0) << menu.err.toStdString();
    // Here the registry file itself is locked. flock is advisory and holds up only those who ask
    // for a lock too, so the menu would stall or fail only if the host tried to lock the file for
    // reading.
    LockHolder holder(QFile::encodeName(registryFile()).toStdString());
    ASSERT_TRUE(holder.locked());
    const HostResult r = Host({u"menu"_qs, u"a.txt"_qs});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, menu.out);
    EXPECT_EQ(r.err, QString());
}

TEST_F(HostTest, AWayToTheRegistryThatCannotBeFollowedIsNamed)
{
    namespace fs = std::filesystem;
    const std::string folder = root() + "/config/corvale";
    struct Case {
        const char* name;
        std::string link;
        QString reason;
    } cases[] = {
        {"link loop", "corvale", u" (a link to corvale): Too many levels of symbolic links."_qs},
        {"link into a missing folder", "gone/corvale", u" (a link to gone/corvale): No such file or directory."_qs},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Takes away the link of the previous case without following it; create_symlink fails
        // while the name exists.
        fs::remove_all(folder);
        fs::create_symlink(c.link, folder);
        const HostResult r = Host({u"register"_qs});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_TRUE(r.err.contains(u"corvale-shellhost: The registry file "_qs + registryFile() +
                                   u" cannot be reached: "_qs + QFile::decodeName(folder.c_str()) + c.reason + u'\n'))
            << r.err.toStdString();
        // The failed registration may not have replaced the link with a folder of its own.
        EXPECT_TRUE(fs::is_symlink(folder));
    }
}

TEST_F(HostTest, ALongProgramFolderStartedThroughALinkIsRefused)
{
    // A program folder beyond the 4,096 bytes the system names, reached through two short links;
    // the working folder holds a CorvShell.so of its own that must not be registered.
    const std::string name(200, 'd');
    // The path of 11 levels: 11 * 201 = 2,211 characters with the slashes. Both halves together
    // make 4,422, which is beyond 4,096, while one half still fits into a single path.
    std::string half;
    for (int i = 0; i < 11; ++i) half += name + "/";
    // The folders are made one by one relative to an open descriptor, since the full path would be
    // too long for a single call.
    int fd = ::open(root().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    for (int level = 0; level < 22; ++level) {
        ASSERT_EQ(::mkdirat(fd, name.c_str(), 0700), 0);
        const int next = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(fd);
        ASSERT_GE(fd = next, 0);
        // Level 10 is the eleventh folder, halfway down. The link placed here leads through the
        // other 11 levels to the host, with a text of 2,211 + 17 = 2,228 characters.
        if (level == 10) {
            ASSERT_EQ(::symlinkat((half + "corvale-shellhost").c_str(), fd, "r"), 0);
        }
    }
    for (const char* file : {"corvale-shellhost", "CorvShell.so"}) {
        const std::string bytes = ReadBytes(std::string(CORVALE_BIN_DIR "/") + file);
        // Written through the descriptor of the deepest folder, and with mode 0700 so that the
        // host can be started.
        const int out = ::openat(fd, file, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0700);
        ASSERT_GE(out, 0);
        ASSERT_EQ(::write(out, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        ::close(out);
    }
    ::close(fd);
    const std::string link = root() + "/host";
    // Leads to the link r halfway down. The system follows the two links in turn and so never gets
    // the whole path as one string.
    ASSERT_EQ(::symlink((root() + "/" + half + "r").c_str(), link.c_str()), 0);
    ASSERT_TRUE(QFile::copy(QStringLiteral(CORVALE_BIN_DIR "/CorvShell.so"), work() + u"/CorvShell.so"_qs));

    for (const char* command : {"register", "unregister"}) {
        SCOPED_TRACE(command);
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(Environment());
        process->setWorkingDirectory(work());
        process->start(QFile::decodeName(link.c_str()), {QString::fromLatin1(command)});
        const HostResult r = Finish(*process);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.out, QString());
        const QString refused =
            u"corvale-shellhost: cannot find the folder of this program (/proc/self/exe: File "
            u"name too long); name the library: corvale-shellhost "_qs +
            QString::fromLatin1(command) + u" LIBRARY\n"_qs;
        // (A sanitizer build warns before it of the same name it cannot read.)
        EXPECT_TRUE(r.err == refused || r.err.endsWith(u'\n' + refused)) << r.err.toStdString();
        // The refusal has to come before any change: no registry file may have been made, neither
        // for the library in the working folder nor for another.
        EXPECT_FALSE(QFile::exists(registryFile()));
    }
}

TEST_F(HostTest, PathsAndMenuTextsArePrintedOneALine)
{
    namespace fs = std::filesystem;
    // A line break would split a line of output in two, and the escape character starts a colour
    // sequence on a terminal.
    const std::string program = root() + "/pro\ng\x1B[31m";
    ASSERT_TRUE(fs::create_directories(fs::path(program) / "favorite"));
    for (const char* name : {"corvale-shellhost", "CorvShell.so"})
        fs::copy_file(std::string(CORVALE_BIN_DIR "/") + name, program + "/" + name);
    ASSERT_TRUE(WriteBytes(program + "/favorite/two\nlines date.cvr", std::string(2, '\0')));
    // Each control character is printed as a backslash, x and two hexadecimal digits; the
    // printable "[31m" after the escape stays as it is.
    const std::string shown = root() + "/pro\\x0Ag\\x1B[31m";
    const std::string file = root() + "/work/a\rb.txt";
    ASSERT_TRUE(WriteBytes(file, "x"));
    const std::string host = program + "/corvale-shellhost";

    RawResult r = RunRaw(host, {"register"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "DllRegisterServer in " + shown + "/CorvShell.so succeeded.\n");
    r = RunRaw(host, {"menu", file});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The break in the favourite's name is shown in the same way, so the entry stays on one line
    // and keeps its indent.
    EXPECT_NE(r.out.find("\n    two\\x0Alines date  #"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("\nlines date"), std::string::npos) << r.out;
    r = RunRaw(host, {"register", root() + "/no\nwhere.so"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err.find('\r'), std::string::npos) << r.err;
    // Exactly two lines, the failure and its reason; a break printed as it is in the path would
    // add more.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 2) << r.err;
    EXPECT_NE(r.err.find("DllRegisterServer in " + root() + "/no\\x0Awhere.so failed: 0x80004005\n"), std::string::npos)
        << r.err;
}

TEST_F(HostTest, FirstOpenOnAFreshAccountStartsCorvale4)
{
    ASSERT_TRUE(testutil::WriteFile(work() + u"/a.txt"_qs, "x"));
    // Registered with the usual environment. The cases below change only HOME and XDG_DATA_HOME,
    // so they find the registration in the same config folder.
    ASSERT_EQ(Host({u"register"_qs}).exitCode, 0);
    const QString home = m_dir.filePath("home");
    struct Case {
        const char* name;
        QString dataFolder;  // the data folder of Corvale4, missing with all above it
        // True sets XDG_DATA_HOME to a folder that is not there; false removes it, so that the
        // data folder has to come from HOME.
        bool xdg;
    } cases[] = {
        {"XDG_DATA_HOME not made yet", m_dir.filePath("fresh-data/Corvale4"), true},
        {"a home without .local", home + u"/.local/share/Corvale4"_qs, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the record of the previous case, so ran below can only mean a start in the
        // current one.
        QFile::remove(bin() + u"/Corvale4.args"_qs);
        QProcessEnvironment env = Environment();
        env.insert("HOME", home);
        if (c.xdg)
            env.insert("XDG_DATA_HOME", m_dir.filePath("fresh-data"));
        else
            env.remove("XDG_DATA_HOME");
        const HostResult r =
            Host({u"invoke"_qs, u"--wait"_qs, u"Corvale files>Open with Corvale"_qs, u"a.txt"_qs}, env);
        EXPECT_EQ(r.out, u"InvokeCommand: 0x00000000\n"_qs);
        const QByteArray handOver = (work() + u"/a.txt\r\n"_qs).toUtf8();
        // The hand-over can be there only if the missing folders above it were made on the way.
        EXPECT_EQ(testutil::ReadFile(c.dataFolder + u"/Corv.cv"_qs), handOver);
        // Corvale4 started after the file was written (its stand-in reads it from XDG_DATA_HOME).
        if (c.xdg) {
            EXPECT_EQ(testutil::ReadFile(bin() + u"/Corvale4.handover"_qs), handOver);
        }
        bool ran = false;
        EXPECT_TRUE(RecordedArgs(bin(), u"Corvale4"_qs, &ran).isEmpty());
        EXPECT_TRUE(ran);
        // A missing data folder is normal on first use and must not be logged as an error.
        EXPECT_FALSE(QFile::exists(c.dataFolder + u"/ErrorLog.txt"_qs));
    }
}

}  // namespace
