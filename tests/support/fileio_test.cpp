#include "SupportTestUtil.h"
#include "support/FileIo.h"

#include <cerrno>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>

using namespace supporttest;

TEST(SupportOpenForRead, OnlyRegularFilesOpenAndNothingBlocks)
{
    ScratchDir dir;
    ASSERT_TRUE(dir.valid());
    ASSERT_TRUE(Write(dir.path("file.txt"), "hello"));
    ASSERT_EQ(::mkfifo(dir.path("pipe.mp3").c_str(), 0600), 0);
    ::mkdir(dir.path("folder").c_str(), 0700);
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string sockPath = dir.path("sock");
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", sockPath.c_str());
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ::symlink("pipe.mp3", dir.path("link-to-pipe").c_str());

    struct Case {
        std::string path;
        int error;
    } cases[] = {
        {dir.path("file.txt"), 0},
        {dir.path("pipe.mp3"), EINVAL},
        {dir.path("link-to-pipe"), EINVAL},
        {dir.path("sock"), EINVAL},
        {"/dev/null", EINVAL},
        {dir.path("folder"), EISDIR},
        {dir.path("missing"), ENOENT},
        {std::string("/etc/passwd\0x", 13), EINVAL},
    };
    for (const Case& c : cases) {
        int error = -1;
        struct stat st;
        support::UniqueFd fd = support::OpenForRead(c.path, &error, &st);
        EXPECT_EQ(error, c.error) << c.path;
        EXPECT_EQ(fd.valid(), c.error == 0) << c.path;
        if (fd) {
            EXPECT_EQ(st.st_size, 5);
        }
    }
    ::close(sock);
}

TEST(SupportOpenForRead, AFileLockedForWritingElsewhereCannotBeOpened)
{
    ScratchDir dir;
    ASSERT_TRUE(Write(dir.path("held"), "x"));
    support::UniqueFd writer(::open(dir.path("held").c_str(), O_RDWR));
    ASSERT_EQ(::flock(writer.get(), LOCK_EX), 0);
    int error = 0;
    EXPECT_FALSE(support::OpenForRead(dir.path("held"), &error));
    EXPECT_EQ(error, EBUSY);
    ::flock(writer.get(), LOCK_UN);
    EXPECT_TRUE(support::OpenForRead(dir.path("held"), &error));
}

TEST(SupportReadWholeFile, ReadsWithinTheLimitOnly)
{
    ScratchDir dir;
    ASSERT_TRUE(Write(dir.path("f"), "0123456789"));
    std::string data;
    EXPECT_EQ(support::ReadWholeFile(dir.path("f"), data, 10), support::ReadResult::Ok);
    EXPECT_EQ(data, "0123456789");
    EXPECT_EQ(support::ReadWholeFile(dir.path("f"), data, 9), support::ReadResult::TooLarge);
    ::mkfifo(dir.path("p").c_str(), 0600);
    EXPECT_EQ(support::ReadWholeFile(dir.path("p"), data, 9), support::ReadResult::CannotOpen);
}

TEST(SupportReplaceWholeFile, ReplacesWholeAndKeepsTheMode)
{
    ScratchDir dir;
    const std::string path = dir.path("job.cvn");
    ASSERT_EQ(support::ReplaceWholeFile(path, "first"), 0);
    EXPECT_EQ(Read(path), "first");
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    ASSERT_EQ(support::ReplaceWholeFile(path, "second, longer"), 0);
    EXPECT_EQ(Read(path), "second, longer");
    struct stat st;
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"job.cvn"});  // no temporary left
}

TEST(SupportReplaceWholeFile, FailuresChangeNothing)
{
    ScratchDir dir;
    EXPECT_EQ(support::ReplaceWholeFile(dir.path("no/such/folder/f"), "x"), ENOENT);
    ::mkfifo(dir.path("pipe").c_str(), 0600);
    EXPECT_EQ(support::ReplaceWholeFile(dir.path("pipe"), "x"), EINVAL);
    EXPECT_EQ(support::ReplaceWholeFile(std::string("f\0g", 3), "x"), EINVAL);
    EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"pipe"});
}

TEST(SupportWriteWholeFileInPlace, AFileHeldElsewhereStaysUntouched)
{
    ScratchDir dir;
    const std::string path = dir.path("f");
    ASSERT_TRUE(Write(path, "kept"));
    support::UniqueFd other(::open(path.c_str(), O_RDONLY));
    ASSERT_EQ(::flock(other.get(), LOCK_SH), 0);
    EXPECT_EQ(support::WriteWholeFileInPlace(path, "new"), EBUSY);
    EXPECT_EQ(Read(path), "kept");
    other.reset();
    EXPECT_EQ(support::WriteWholeFileInPlace(path, "new"), 0);
    EXPECT_EQ(Read(path), "new");
}
