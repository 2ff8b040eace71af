/*
 * Exercises the file helpers on real files, pipes, sockets and locks in a scratch folder that each
 * test makes for itself. The helpers return 0 or an errno value, which the tests compare directly,
 * and after a failure the tests also look at what is left: the old content, the caller's buffer or
 * the names in the folder. Locks held elsewhere are played by a second descriptor in the same
 * process. The last part takes apart the names of temporary files to see where a long name is cut.
 */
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
    // A plain blocking open of a pipe for reading waits for a writer, and none ever comes here, so
    // a helper that blocked would hang the test.
    ASSERT_EQ(::mkfifo(dir.path("pipe.mp3").c_str(), 0600), 0);
    ::mkdir(dir.path("folder").c_str(), 0700);
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string sockPath = dir.path("sock");
    // sun_path is a short fixed array (108 bytes on Linux), so the scratch path has to be short
    // for the socket to get the name tested below.
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", sockPath.c_str());
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ::symlink("pipe.mp3", dir.path("link-to-pipe").c_str());

    // The last path has a NUL inside: "/etc/passwd" is 11 characters, and the length 13 keeps the
    // NUL and the x. Passed on as a C string it would end at the NUL and name an existing file, so
    // it has to be refused.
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
        struct stat st;
        support::UniqueFd fd;
        EXPECT_EQ(support::OpenForRead(c.path, fd, &st), c.error) << c.path;
        EXPECT_EQ(fd.valid(), c.error == 0) << c.path;
        // st is looked at only after a successful open; the one case that opens holds "hello",
        // five bytes.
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
    // flock locks belong to the open file description, so a separate open conflicts with this one
    // even within one process.
    ASSERT_EQ(::flock(writer.get(), LOCK_EX), 0);
    support::UniqueFd fd;
    EXPECT_EQ(support::OpenForRead(dir.path("held"), fd), EBUSY);
    EXPECT_FALSE(fd);
    ::flock(writer.get(), LOCK_UN);
    EXPECT_EQ(support::OpenForRead(dir.path("held"), fd), 0);
    EXPECT_TRUE(fd);
}

TEST(SupportReadWholeFile, ReadsWithinTheLimitOnly)
{
    ScratchDir dir;
    ASSERT_TRUE(Write(dir.path("f"), "0123456789"));
    std::string data;
    EXPECT_EQ(support::ReadWholeFile(dir.path("f"), data, 10), 0);
    EXPECT_EQ(data, "0123456789");
    // The limit is inclusive: ten bytes pass with a limit of 10 and fail with 9. The failed calls
    // leave the earlier content in data.
    EXPECT_EQ(support::ReadWholeFile(dir.path("f"), data, 9), EFBIG);
    ::mkfifo(dir.path("p").c_str(), 0600);
    EXPECT_EQ(support::ReadWholeFile(dir.path("p"), data, 9), EINVAL);
    EXPECT_EQ(data, "0123456789");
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
    // The mask drops the file type and keeps the permission and special bits, which must be those
    // set by chmod on the file that was replaced.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"job.cvn"});  // no temporary left
}

TEST(SupportReplaceWholeFile, FailuresChangeNothing)
{
    ScratchDir dir;
    EXPECT_EQ(support::ReplaceWholeFile(dir.path("no/such/folder/f"), "x"), ENOENT);
    ::mkfifo(dir.path("pipe").c_str(), 0600);
    EXPECT_EQ(support::ReplaceWholeFile(dir.path("pipe"), "x"), EINVAL);
    // Cut at the NUL, this name would create "f" in the current folder.
    EXPECT_EQ(support::ReplaceWholeFile(std::string("f\0g", 3), "x"), EINVAL);
    EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"pipe"});
}

TEST(SupportWriteWholeFileInPlace, AFileHeldElsewhereStaysUntouched)
{
    ScratchDir dir;
    const std::string path = dir.path("f");
    ASSERT_TRUE(Write(path, "kept"));
    support::UniqueFd other(::open(path.c_str(), O_RDONLY));
    // A shared lock, as a reader would hold, is already enough to keep the writer out.
    ASSERT_EQ(::flock(other.get(), LOCK_SH), 0);
    EXPECT_EQ(support::WriteWholeFileInPlace(path, "new"), EBUSY);
    // The old text also shows that the file was not truncated before the lock was tried.
    EXPECT_EQ(Read(path), "kept");
    other.reset();
    EXPECT_EQ(support::WriteWholeFileInPlace(path, "new"), 0);
    EXPECT_EQ(Read(path), "new");
}

namespace {

std::string Repeat(std::string_view piece, size_t count)
{
    std::string text;
    for (size_t i = 0; i < count; ++i) text += piece;
    return text;
}

// The name part of the temporary CreateTemporaryBeside makes for `name`: what stands between
// "." and ".<random>.tmp".
std::string TemporaryNamePart(const ScratchDir& dir, const std::string& name)
{
    std::string temp;
    support::UniqueFd fd;
    const int error = support::CreateTemporaryBeside(dir.path(name), 0600, fd, temp);
    // ASSERT needs a function that returns void, so this one reports the failure and returns an
    // empty name.
    EXPECT_TRUE(fd.valid()) << "errno " << error;
    if (!fd.valid()) return std::string();
    const std::string file = temp.substr(dir.path().size() + 1);
    ::unlink(temp.c_str());
    EXPECT_LE(file.size(), 255u);
    // The suffix is a dot, eight random characters and ".tmp", 13 bytes. With the leading dot that
    // makes 14: a name of 120 bytes gives a file name of 134, and 134 - 14 is 120 again.
    const std::string suffix = file.substr(file.size() - 13);
    EXPECT_EQ(file.front(), '.');
    EXPECT_EQ(suffix.front(), '.');
    EXPECT_EQ(suffix.substr(9), ".tmp");
    return file.substr(1, file.size() - 14);
}

}  // namespace

// A long name is cut to at most 200 bytes between two characters: wherever the 200th byte falls
// inside a character, that character goes whole.
TEST(SupportCreateTemporaryBeside, CutsALongNameBetweenCharacters)
{
    ScratchDir dir;
    for (const std::string character : {"\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80"}) {
        for (size_t lead = 0; lead < character.size(); ++lead) {
            const std::string name = std::string(lead, 'a') + Repeat(character, 250 / character.size());
            SCOPED_TRACE(std::to_string(character.size()) + "-byte characters after " + std::to_string(lead));
            // The lead plus as many whole characters as fit in 200 bytes. With three-byte
            // characters after one letter that is 1 + 199 / 3 * 3 = 199, so the character starting
            // at byte 199 is dropped; after two letters it is exactly 200.
            const size_t whole = lead + (200 - lead) / character.size() * character.size();
            EXPECT_EQ(TemporaryNamePart(dir, name), name.substr(0, whole));
        }
    }
    // Bytes that are not UTF-8 stand alone; a character after them still goes whole.
    const struct {
        // Stray continuation bytes and an unfinished character are cut like single bytes, so 200
        // are kept. A whole three-byte character starting at offset 199 would end at 202 and goes.
        // 66 such characters and "ab" are exactly 200 and stay uncut.
        std::string name;
        size_t kept;
    } cases[] = {
        {std::string(250, '\xFF'), 200},
        {std::string(199, '\xFF') + Repeat("\xE2\x82\xAC", 10), 199},
        {std::string(198, 'a') + std::string(10, '\x80'), 200},
        {std::string(199, 'a') + std::string("\xE2\x82") + std::string(10, 'b'), 200},
        {Repeat("\xE2\x82\xAC", 66) + "ab", 200},
        {std::string(120, 'a'), 120},
    };
    for (const auto& c : cases) EXPECT_EQ(TemporaryNamePart(dir, c.name), c.name.substr(0, c.kept));
    EXPECT_TRUE(Names(dir.path()).empty());
}
