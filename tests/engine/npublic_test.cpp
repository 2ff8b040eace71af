/*
 * Exercises the NPublic helpers on real files in temporary folders, so the system's own answers
 * decide the results. The file helpers return 0 or an errno value and hand further results back
 * through arguments, which several tests preset to a marker or to the opposite value to see
 * whether they were written. Other tests pin exact texts: conversions, error messages, the banner
 * and formatted log lines. The tests that change PATH or XDG_DATA_HOME do so for the whole process
 * and put the old value back, and the OpenUrl tests clear the shared error log first, so they must
 * not run side by side.
 */
#include "engine/NPublicText.h"
#include "engine/NPublicFolders.h"
#include "engine/NPublicFiles.h"
#include "engine/NPublicSystem.h"
#include "engine/NPublicLog.h"
#include "TestUtil.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace NPublic;

namespace {

TEST(Folders, EndInSlash)
{
    EXPECT_TRUE(GetProgramFolder().endsWith(u'/'));
    EXPECT_TRUE(GetAppDataFolder().endsWith(u'/'));
    EXPECT_TRUE(GetTempFolder().endsWith(u'/'));
    EXPECT_TRUE(GetDataFolder().endsWith(u"Corvale4/"));
    EXPECT_TRUE(QFile::exists(GetProgramFolder()));
}

TEST(Folders, DataFolderIsCached)
{
    // This call must come before the variable changes: it makes sure the folder is already worked
    // out, so the second call can only match by keeping the first answer.
    const QString first = GetDataFolder();
    const QByteArray old = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", "/tmp/somewhere-else");
    EXPECT_EQ(GetDataFolder(), first);
    qputenv("XDG_DATA_HOME", old);
}

TEST(CreateFolderPath, ResultTellsWhetherTheDeepestLevelWasCreated)
{
    QTemporaryDir dir;
    const QString ab = dir.path() + u"/a/b"_qs;
    struct Case {
        QString path;
        int result;
        bool created;
    };
    const auto check = [](const Case& c) {
        SCOPED_TRACE(c.path.toStdString());
        // Starts as the opposite of the expected value, so a call that leaves the flag unwritten
        // fails the check.
        bool created = !c.created;
        EXPECT_EQ(CreateFolderPath(c.path, &created), c.result);
        EXPECT_EQ(created, c.created);
    };
    check({ab, 0, true});
    EXPECT_TRUE(QFileInfo(ab).isDir());
    check({ab, 0, false});
    check({ab + u'/', 0, false});
    // Removes b only and leaves a in place. The next check still expects true, since the flag
    // speaks of the deepest level, and the trailing slash does not count as a further, empty
    // level.
    QDir().rmdir(ab);
    check({ab + u'/', 0, true});
    check({QString(), ENOENT, false});
    // Cut at the NUL, the path would name the existing folder and give 0; EINVAL shows that it is
    // refused as a whole.
    check({ab + QChar(0) + u"c"_qs, EINVAL, false});
    EXPECT_FALSE(QFileInfo(ab + u"/c"_qs).exists());
    // The flag is optional: without it the call creates the folder just the same.
    EXPECT_EQ(CreateFolderPath(ab + u"/c"_qs), 0);
    EXPECT_TRUE(QFileInfo(ab + u"/c"_qs).isDir());
}

TEST(CreateFolderPath, StopsAtAFailureOtherThanExisting)
{
    // Root may write into a folder whatever its mode, so the failure this test needs would not
    // occur.
    if (geteuid() == 0) GTEST_SKIP() << "permissions do not bind root";
    QTemporaryDir dir;
    const QString locked = dir.path() + u"/locked"_qs;
    ASSERT_TRUE(QDir().mkdir(locked));
    ::chmod(QFile::encodeName(locked).constData(), 0500);
    // Mode 0500 lets the owner list and enter the folder but not create anything in it. The walk
    // has to report the failure at x instead of going on to y, where the error would be a missing
    // parent.
    EXPECT_EQ(CreateFolderPath(locked + u"/x/y"_qs), EACCES);
    EXPECT_FALSE(QFileInfo(locked + u"/x"_qs).exists());
    ::chmod(QFile::encodeName(locked).constData(), 0700);
}

TEST(CreateFolderPath, AFileInThePathStopsTheWalk)
{
    QTemporaryDir dir;
    ASSERT_TRUE(testutil::WriteFile(dir.filePath("plain"), "x"));
    // Set to true so that the failing call has to write false itself.
    bool created = true;
    EXPECT_EQ(CreateFolderPath(dir.filePath("plain/a/b"), &created), ENOTDIR);
    EXPECT_FALSE(created);
    // A file where the deepest level should be is no folder either.
    EXPECT_EQ(CreateFolderPath(dir.filePath("plain"), &created), ENOTDIR);
    EXPECT_FALSE(created);
    EXPECT_TRUE(QFileInfo(dir.filePath("plain")).isFile());
}

TEST(WholeFile, ReadAndWrite)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("f.bin");
    // A marker: after the four failing reads below it must still be there, so a caller keeps its
    // old data on an error.
    QByteArray data("untouched");
    EXPECT_EQ(ReadWholeFile(path, data), ENOENT);
    EXPECT_EQ(ReadWholeFile(QString(), data), ENOENT);
    EXPECT_EQ(ReadWholeFile(dir.path(), data), EISDIR);
    EXPECT_EQ(ReadWholeFile(path + QChar(0), data), EINVAL);
    EXPECT_EQ(data, QByteArray("untouched"));

    // The explicit length 11 keeps the NUL inside the data; without it the array would end after
    // hello. File contents, unlike paths, may hold any byte.
    ASSERT_EQ(WriteWholeFile(path, QByteArray("hello\0world", 11)), 0);
    EXPECT_EQ(ReadWholeFile(path, data), 0);
    EXPECT_EQ(data, QByteArray("hello\0world", 11));

    // Writing nothing must still empty the file, and reading it back must clear the data from
    // before rather than keep it.
    ASSERT_EQ(WriteWholeFile(path, QByteArray()), 0);
    EXPECT_EQ(ReadWholeFile(path, data), 0);
    EXPECT_TRUE(data.isEmpty());

    EXPECT_EQ(WriteWholeFile(dir.filePath("missing/f.bin"), QByteArray("x")), ENOENT);
    EXPECT_EQ(WriteWholeFile(dir.path(), QByteArray("x")), EISDIR);
}

// A file of 2 GiB or more is refused before anything is read (a sparse file, so nothing is written).
TEST(WholeFile, AFileOf2GiBIsRefusedUnread)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("big.bin");
    ASSERT_TRUE(testutil::WriteFile(path, "x"));
    // truncate needs an existing file, hence the one byte written first. The sum is done in off_t,
    // as INT_MAX + 1 would overflow an int; the size becomes 2147483648.
    ASSERT_EQ(::truncate(QFile::encodeName(path).constData(), off_t{INT_MAX} + 1), 0);
    QByteArray data("untouched");
    EXPECT_EQ(ReadWholeFile(path, data), EFBIG);
    EXPECT_EQ(data, QByteArray("untouched"));
}

TEST(WholeFile, LockedFileIsNeitherReadNorWritten)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("held.txt");
    ASSERT_EQ(WriteWholeFile(path, QByteArray("old")), 0);
    // flock locks belong to the open file description, not to the process. A second open of the
    // same file therefore meets this lock even from within the test, and no other process is
    // needed.
    int fd = ::open(QFile::encodeName(path).constData(), O_RDWR);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    QByteArray data;
    EXPECT_EQ(ReadWholeFile(path, data), EBUSY);
    EXPECT_EQ(WriteWholeFile(path, QByteArray("new")), EBUSY);
    ::close(fd);
    // The old content proves that the refused write did not empty the file before it found the
    // lock.
    EXPECT_EQ(testutil::ReadFile(path), QByteArray("old"));
}

TEST(DeleteFileIfExists, MissingFileAndFolder)
{
    QTemporaryDir dir;
    // The goal is that the file is gone, so a missing file, a missing parent and an empty path
    // count as success. A folder is an error and stays.
    EXPECT_EQ(DeleteFileIfExists(dir.filePath("nothing")), 0);
    EXPECT_EQ(DeleteFileIfExists(dir.filePath("nothing/below")), 0);
    EXPECT_EQ(DeleteFileIfExists(QString()), 0);
    EXPECT_EQ(DeleteFileIfExists(dir.path()), EISDIR);
    EXPECT_TRUE(QFileInfo(dir.path()).isDir());
    ASSERT_TRUE(testutil::WriteFile(dir.filePath("f"), "x"));
    // A name cut at U+0000 would be "f": nothing is removed.
    EXPECT_EQ(DeleteFileIfExists(dir.filePath("f") + QChar(0) + u"g"_qs), EINVAL);
    EXPECT_TRUE(QFileInfo(dir.filePath("f")).isFile());
    EXPECT_EQ(DeleteFileIfExists(dir.filePath("f")), 0);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("f")));
}

TEST(FileExists, TellsWhatIsThereAndWhenItCannotBeTold)
{
    QTemporaryDir dir;
    ASSERT_TRUE(testutil::WriteFile(dir.filePath("f"), "x"));
    // A link that points to itself can't be resolved, which gives ELOOP: neither there nor
    // missing.
    ASSERT_EQ(::symlink("loop", QFile::encodeName(dir.filePath("loop")).constData()), 0);
    struct Case {
        QString path;
        int result;
        bool exists;
    } const cases[] = {
        {dir.filePath("f"), 0, true},
        {dir.path(), 0, true},  // folders count
        {dir.filePath("missing"), 0, false},
        {dir.filePath("f/below"), 0, false},  // a level that is not a folder
        {QString(), 0, false},
        {dir.filePath("loop"), ELOOP, false},
        {dir.filePath("f") + QChar(0), EINVAL, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        bool exists = !c.exists;
        EXPECT_EQ(FileExists(c.path, exists), c.result);
        // With an error the answer is unknown, so the flag means something only when the result is
        // 0.
        if (c.result == 0) {
            EXPECT_EQ(exists, c.exists);
        }
    }
}

TEST(Utf8, ConversionsKeepTheByteOrderMark)
{
    // The literal is split because A is a hex digit: written in one piece, \xBFA would be read as
    // a single escape.
    const QString wide =
        Utf8ToWide(QByteArray("\xEF\xBB\xBF"
                              "A"));
    ASSERT_EQ(wide.size(), 2);
    EXPECT_EQ(wide[0].unicode(), 0xFEFF);
    EXPECT_EQ(wide[1], u'A');
    EXPECT_EQ(Utf8ToWide(QByteArray("\xEF\xBB\xBF\xEF\xBB\xBF"
                                    "A")),
              QString(QChar(0xFEFF)) + QChar(0xFEFF) + u'A');
    EXPECT_EQ(Utf8ToWide(QByteArray("a\xE9")), u"a\uFFFD"_qs);  // a cut sequence is replaced, not dropped
    EXPECT_EQ(WideToUtf8(QString(QChar(0xE9))), QByteArray("\xC3\xA9"));
    // Both directions stop at the first NUL, as for a C string: ab, NUL, cd comes out as ab. The
    // other call needs its length of 5 so that the bytes after the NUL are in the input at all.
    EXPECT_EQ(WideToUtf8(u"ab"_qs + QChar(0) + u"cd"_qs), QByteArray("ab"));
    EXPECT_EQ(Utf8ToWide(QByteArray("ab\0cd", 5)), u"ab"_qs);
}

TEST(SystemErrorText, CodeAndMessage)
{
    EXPECT_EQ(GetSystemErrorText(EEXIST), u"[17]File exists"_qs);
    EXPECT_EQ(GetSystemErrorText(EACCES), u"[13]Permission denied"_qs);
    // A code without a system message still gives a text, with (null) in place of the message.
    EXPECT_EQ(GetSystemErrorText(987654), u"[987654](null)"_qs);
}

TEST(VersionBanner, Lines)
{
    const QString banner = GetVersionBanner();
    EXPECT_TRUE(banner.startsWith(u"Corvale Pro Version 4.51 (4.5.1.1)\r\n"));
    EXPECT_TRUE(banner.endsWith(u"\r\n\r\n"));
    // One line break ends the version line and two close the banner, so exactly one more line fits
    // between them.
    EXPECT_EQ(banner.count(u"\r\n"), 3);
}

TEST(FormatPrintf, WindowsPlaceholders)
{
    struct Case {
        const char16_t* format;
        std::initializer_list<LogArg> args;
        const char16_t* expected;
    };
    EXPECT_EQ(FormatPrintf(u"%s=%d", {u"a"_qs, -5}), u"a=-5");
    // Numbers are taken as 32 bits: -1 printed as unsigned wraps to 4294967295.
    EXPECT_EQ(FormatPrintf(u"%08X|%x|%u", {0x80070002u, 255, -1}), u"80070002|ff|4294967295");
    // The width of 5 includes the sign, and padding zeros go behind it: -42 becomes -0042.
    EXPECT_EQ(FormatPrintf(u"%5d|%-5d|%05d", {42, 42, -42}), u"   42|42   |-0042");
    // Text put in for %s is not scanned again, so percent signs in a path or a message come out as
    // they are. In the next line a placeholder without an argument yields empty text.
    EXPECT_EQ(FormatPrintf(u"100%% %s", {u"%d%s"_qs}), u"100% %d%s");
    EXPECT_EQ(FormatPrintf(u"%s and %s", {u"one"_qs}), u"one and ");
}

TEST(MoveFileNoReplace, NeverReplacesAnExistingFile)
{
    QTemporaryDir dir;
    const QString a = dir.filePath("a.txt"), b = dir.filePath("b.txt");
    ASSERT_TRUE(testutil::WriteFile(a, "A"));
    ASSERT_TRUE(testutil::WriteFile(b, "B"));
    // A plain rename would silently replace b.txt. The refusal must leave both files with their
    // own content.
    EXPECT_EQ(MoveFileNoReplace(a, b), EEXIST);
    EXPECT_EQ(testutil::ReadFile(a), QByteArray("A"));
    EXPECT_EQ(testutil::ReadFile(b), QByteArray("B"));
    EXPECT_EQ(MoveFileNoReplace(a, dir.filePath("c.txt")), 0);
    EXPECT_FALSE(QFile::exists(a));
    EXPECT_EQ(testutil::ReadFile(dir.filePath("c.txt")), QByteArray("A"));
    EXPECT_EQ(MoveFileNoReplace(a, dir.filePath("d.txt")), ENOENT);
}

TEST(MoveFileNoReplace, AcrossFileSystems)
{
    // /dev/shm is a separate file system on most machines; skip where it is not.
    QTemporaryDir dir;
    QTemporaryDir other(u"/dev/shm/corvale-XXXXXX"_qs);
    if (!other.isValid()) GTEST_SKIP() << "no second file system";
    struct stat s1, s2;
    ::stat(QFile::encodeName(dir.path()).constData(), &s1);
    ::stat(QFile::encodeName(other.path()).constData(), &s2);
    // Equal device numbers mean that a rename would do, and the way across file systems would not
    // be tested.
    if (s1.st_dev == s2.st_dev) GTEST_SKIP() << "same file system";
    const QString src = dir.filePath("big.bin");
    QByteArray content(300000, 'z');
    ASSERT_TRUE(testutil::WriteFile(src, content));
    ASSERT_TRUE(testutil::WriteFile(other.filePath("taken.bin"), "keep"));
    // A rename can't cross file systems, so the bytes have to be copied and the source removed
    // afterwards. The rule against replacing must hold on this way too, and a refused move must
    // keep the source.
    EXPECT_EQ(MoveFileNoReplace(src, other.filePath("taken.bin")), EEXIST);
    EXPECT_EQ(testutil::ReadFile(other.filePath("taken.bin")), QByteArray("keep"));
    EXPECT_EQ(testutil::ReadFile(src), content);
    EXPECT_EQ(MoveFileNoReplace(src, other.filePath("moved.bin")), 0);
    EXPECT_FALSE(QFile::exists(src));
    EXPECT_EQ(testutil::ReadFile(other.filePath("moved.bin")), content);
}

TEST(OpenUrl, StartFailureIsLoggedOnce)
{
    const QString log = GetErrorLogPath();
    // The log is emptied first so that the single line break counted below can only come from this
    // call.
    QFile::remove(log);
    const QByteArray oldPath = qgetenv("PATH");
    // With no usable folder in PATH the opener is not found; that is ENOENT, the error 2 expected
    // in the log.
    qputenv("PATH", "/nonexistent");
    EXPECT_FALSE(OpenUrl(u"/no/such/document.xyz"_qs));
    qputenv("PATH", oldPath);
    const QByteArray text = testutil::ReadFile(log);
    EXPECT_EQ(text.count("\r\n"), 1);
    // The opener cannot be started: no such program.
    EXPECT_TRUE(text.contains("(OpenUrl) ShellExecute failed on URL: /no/such/document.xyz, error: 2."));
}

TEST(OpenUrl, ReturnsWhileTheOpenerRuns)
{
    // An opener that stays a few seconds, as one does outside a desktop session until the
    // browser closes, and then records its end; a caller that waited would find it ended. It
    // announces its start through a named pipe the test waits on.
    QTemporaryDir dir;
    const QByteArray startedPipe = PathToBytes(dir.path() + u"/started"_qs);
    ASSERT_EQ(::mkfifo(startedPipe.constData(), 0600), 0);
    // The reading end has to be open before the script runs, as its write to the pipe would block
    // without a reader. O_NONBLOCK lets this open return although nobody writes yet, and O_CLOEXEC
    // keeps the descriptor out of the started program.
    const int startedFd = ::open(startedPipe.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(startedFd, 0);
    const QString opener = dir.path() + u"/xdg-open"_qs;
    // The order in the script matters: the argument is written before the pipe, so once the test
    // has read the pipe, args is complete. The script finds its folder from its own path and calls
    // sleep by its full path, since PATH will hold only the temporary folder.
    testutil::WriteFile(opener,
                        "#!/bin/sh\n"
                        "d=\"${0%/*}\"\n"
                        "printf '%s\\n' \"$1\" > \"$d/args\"\n"
                        "echo $$ > \"$d/started\"\n"
                        "/bin/sleep 5\n"
                        ": > \"$d/ended\"\n");
    QFile::setPermissions(opener, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString log = GetErrorLogPath();
    QFile::remove(log);
    const QByteArray oldPath = qgetenv("PATH");
    // The temporary folder becomes the whole of PATH, so the script is found instead of an opener
    // installed on the machine.
    qputenv("PATH", PathToBytes(dir.path()));
    EXPECT_TRUE(OpenUrl(u"https://example.org/page"_qs));
    qputenv("PATH", oldPath);

    // A generous bound for the start; the opener writes its process id in one go.
    pollfd ready = {startedFd, POLLIN, 0};
    int polled = 0;
    do {
        // A signal may interrupt the wait; then it starts again. The limit is 60000 ms.
        polled = ::poll(&ready, 1, 60000);
    } while (polled < 0 && errno == EINTR);
    char buffer[32] = {};
    // One byte is held back so that the buffer stays terminated. A timeout gives -1, which ends as
    // an empty text and fails the check below.
    const ssize_t got = polled > 0 ? ::read(startedFd, buffer, sizeof buffer - 1) : -1;
    ::close(startedFd);
    const QByteArray started = got > 0 ? QByteArray(buffer, got).trimmed() : QByteArray();
    ASSERT_FALSE(started.isEmpty()) << "the opener did not start";
    // This file appears only after the five seconds of sleep; its absence shows that OpenUrl did
    // not wait for the end.
    EXPECT_FALSE(QFile::exists(dir.path() + u"/ended"_qs));
    EXPECT_EQ(testutil::ReadFile(dir.path() + u"/args"_qs), "https://example.org/page\n");
    EXPECT_FALSE(QFile::exists(log));
    // The script wrote its own process id. The negative number addresses the process group it
    // leads, which takes the sleep along; the plain one is for the script alone.
    const pid_t pid = static_cast<pid_t>(started.toInt());
    ::kill(-pid, SIGKILL);  // its session: the script and its sleep
    ::kill(pid, SIGKILL);
}

}  // namespace
