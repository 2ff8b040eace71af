/*
 * Checks the error log by its file alone: the tests call WriteErrorLog and read back the bytes at
 * GetErrorLogPath. The fixture removes that file before and after each test, so the tests share
 * one path and must not run side by side in the same data folder. They fix the line layout, the
 * length limit of a message and the trimming of a large log, and what remains when a lock or a
 * failed write gets in the way.
 */
#include "engine/NPublicFolders.h"
#include "engine/NPublicLog.h"
#include "TestUtil.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/file.h>
#include <unistd.h>

using namespace NPublic;

namespace {

class ErrorLogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        path = GetErrorLogPath();
        QFile::remove(path);
    }
    void TearDown() override { QFile::remove(path); }
    QString path;
};

TEST_F(ErrorLogTest, LineFormat)
{
    QDir(GetAppDataFolder() + u"Corvale4"_qs).removeRecursively();
    // The argument itself contains "%d", which must reach the log as it is and not be formatted a
    // second time.
    WriteErrorLog(u"(Test) value %d of %s", 7, u"caf\u00e9 100%d"_qs);
    const QByteArray text = testutil::ReadFile(path);
    const QRegularExpression re(
        u"^\\[ver\\.4\\.5\\.1\\.1 (\\d\\d)/(\\d\\d)/(\\d{4}) \\d\\d:\\d\\d:\\d\\d\\] \\(Test\\) value 7 of caf\u00e9 100%d\r\n$"_qs);
    const auto m = re.match(QString::fromUtf8(text));
    ASSERT_TRUE(m.hasMatch()) << text.toStdString();
    // The month comes first in the date.
    EXPECT_LE(m.captured(1).toInt(), 12);
    EXPECT_TRUE(text.contains("caf\xC3\xA9"));
}

TEST_F(ErrorLogTest, LongMessageIsCut)
{
    WriteErrorLog(u"%s", QString(3000, u'x'));
    const QByteArray text = testutil::ReadFile(path);
    const qsizetype start = text.indexOf("] ") + 2;
    // A message keeps 1023 characters; the other 2 bytes are the line end.
    EXPECT_EQ(text.size() - start, 1023 + 2);
    EXPECT_TRUE(text.endsWith("x\r\n"));
}

TEST_F(ErrorLogTest, SizeCut)
{
    struct Case {
        qsizetype size;
        qsizetype keptBytes;  // bytes of the old content before the new line
    } cases[] = {{0x100000, 0x100000}, {0x100001, 0xFFC00}};
    // A log of exactly 1 MiB is kept whole. One byte more cuts it to its last 0xFFC00 bytes, 1 MiB
    // less 1024, before the new line is added.
    for (const Case& c : cases) {
        QByteArray old(c.size, 'a');
        // A changing digit every 100 bytes makes a tail taken a few bytes off fail the comparison.
        for (qsizetype i = 0; i < old.size(); i += 100) old[i] = char('0' + (i / 100) % 10);
        ASSERT_TRUE(testutil::WriteFile(path, old));
        WriteErrorLog(u"new line");
        const QByteArray text = testutil::ReadFile(path);
        const qsizetype lineStart = text.lastIndexOf("[ver.");
        EXPECT_EQ(lineStart, c.keptBytes) << c.size;
        EXPECT_EQ(text.left(lineStart), old.right(c.keptBytes)) << c.size;
        EXPECT_TRUE(text.endsWith("] new line\r\n"));
    }
}

TEST_F(ErrorLogTest, LineIsDroppedWhileAnotherWriterHoldsTheLog)
{
    ASSERT_TRUE(testutil::WriteFile(path, "before\r\n"));
    int fd = ::open(QFile::encodeName(path).constData(), O_RDWR);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    WriteErrorLog(u"dropped");
    ::close(fd);
    // The line is lost, not queued: after the lock is released only the next message appears.
    EXPECT_EQ(testutil::ReadFile(path), QByteArray("before\r\n"));
    WriteErrorLog(u"written");
    EXPECT_TRUE(testutil::ReadFile(path).endsWith("] written\r\n"));
}

TEST_F(ErrorLogTest, CutNeverLeavesPartialContent)
{
    // A file-size limit below the kept tail makes every write of the cut fail part-way.
    QByteArray old(0x100010, 'q');
    for (qsizetype i = 0; i < old.size(); i += 4096) old[i] = 'x';
    ASSERT_TRUE(testutil::WriteFile(path, old));
    struct rlimit saved;
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // SIGXFSZ ends the process by default; when it is ignored, a write beyond the limit fails with
    // EFBIG instead.
    auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    // 512 KiB is less than the 0xFFC00 bytes that a cut keeps.
    small.rlim_cur = 0x80000;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    WriteErrorLog(u"not cut");
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ::signal(SIGXFSZ, oldHandler);
    const QByteArray text = testutil::ReadFile(path);
    // Only the old content must be intact; whether a new line follows it is left open.
    EXPECT_TRUE(text.startsWith(old));
    // No temporary file of the failed cut is left behind.
    const QString folder = path.left(path.lastIndexOf(u'/'));
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{u"ErrorLog.txt"_qs});
}

}  // namespace
