// Writes that fail part of the way: a file size limit and a full volume where they reach the
// failure, the write fault scope for failed flushes, closes and renames. Whatever fails, the call
// returns the errno, an earlier file stays as it was and no temporary file is left behind.
#include "SupportTestUtil.h"
#include "WriteFaults.h"
#include "support/ErrorLog.h"
#include "support/FileIo.h"
#include "support/Move.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>

using namespace supporttest;
using support::WriteStep;

namespace {

off_t SizeOf(const std::string& path) { return StatOf(path).st_size; }

// The hook faults every test below arms, each on its own.
const Fault kFaults[] = {
    {WriteStep::Write, 1, ENOSPC}, {WriteStep::Write, 1, EIO},  {WriteStep::Sync, 1, EIO},
    {WriteStep::Close, 1, EDQUOT}, {WriteStep::Rename, 1, EIO},
};

}  // namespace

// A write that stops at a limit returns a short count and no error. WriteAll learns the errno only
// by going on with the rest: of 4096 bytes the first write takes 1000, and the next one fails with
// EFBIG.
TEST(SupportWriteAll, AWriteCutShortThenRefusedIsAFailure)
{
    ScratchDir dir;
    const std::string path = dir.path("out");
    // The first write stops at the limit, the next one is refused.
    const int result = WithFileSizeLimit(1000, [&] {
        support::UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600));
        const std::string data(4096, 'x');
        return support::WriteAll(fd.get(), data.data(), data.size());
    });
    EXPECT_EQ(result, EFBIG);
    EXPECT_EQ(SizeOf(path), 1000);

    TinyVolume volume;
    if (!volume.mounted()) GTEST_SKIP() << "needs root to mount a tiny volume";
    support::UniqueFd fd(::open(volume.path("out").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600));
    // Has to be more than the volume can hold, or the write would succeed.
    const std::string data(256 * 1024, 'x');
    EXPECT_EQ(support::WriteAll(fd.get(), data.data(), data.size()), ENOSPC);
}

TEST(SupportReplaceWholeFile, AFailedWriteFlushCloseOrRenameKeepsTheEarlierFile)
{
    for (const bool earlier : {true, false}) {
        // Taken by value: the count in `seen` belongs to the armed fault, so each round needs a
        // fresh copy of the constant entry.
        for (Fault fault : kFaults) {
            SCOPED_TRACE(std::string(StepName(fault.step)) + (earlier ? " over an earlier file" : " of a new file"));
            ScratchDir dir;
            const std::string path = dir.path("job.cvn");
            if (earlier) {
                ASSERT_TRUE(Write(path, "earlier content"));
            }
            {
                // The scope ends before the checks, so the fault is no longer armed when the
                // directory and the file are read back.
                Injected armed(fault);
                EXPECT_EQ(support::ReplaceWholeFile(path, std::string(100000, 'n')), fault.error);
            }
            // One pass shows both that the step was reached and that it was not tried again after
            // failing.
            EXPECT_EQ(fault.seen, 1);
            if (earlier) {
                EXPECT_EQ(Read(path), "earlier content");
                EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"job.cvn"});
            } else {
                // Without an earlier file the directory must end up empty: neither the target nor
                // a temporary may remain.
                EXPECT_TRUE(Names(dir.path()).empty());
            }
        }
    }
}

TEST(SupportReplaceWholeFile, AFileTooLargeOrAFullVolumeKeepsTheEarlierFile)
{
    ScratchDir dir;
    const std::string path = dir.path("job.cvn");
    ASSERT_TRUE(Write(path, "earlier content"));
    EXPECT_EQ(WithFileSizeLimit(1000, [&] { return support::ReplaceWholeFile(path, std::string(100000, 'n')); }),
              EFBIG);
    EXPECT_EQ(Read(path), "earlier content");
    EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"job.cvn"});

    TinyVolume volume;
    if (!volume.mounted()) GTEST_SKIP() << "needs root to mount a tiny volume";
    const std::string full = volume.path("job.cvn");
    ASSERT_TRUE(Write(full, "earlier content"));
    EXPECT_EQ(support::ReplaceWholeFile(full, std::string(256 * 1024, 'n')), ENOSPC);
    EXPECT_EQ(Read(full), "earlier content");
    EXPECT_EQ(Names(volume.path()), std::vector<std::string>{"job.cvn"});
}

// Only the names are checked right after a failure, not the content: a write in place goes into
// the file itself, so the earlier bytes are not promised to survive.
TEST(SupportWriteWholeFileInPlace, AFailedWriteOrCloseIsReportedAndTheFileIsReleased)
{
    ScratchDir dir;
    const std::string path = dir.path("list.bin");
    for (Fault fault : {Fault{WriteStep::Write, 1, ENOSPC}, Fault{WriteStep::Close, 1, EIO}}) {
        SCOPED_TRACE(StepName(fault.step));
        ASSERT_TRUE(Write(path, "earlier"));
        {
            Injected armed(fault);
            EXPECT_EQ(support::WriteWholeFileInPlace(path, "new content"), fault.error);
        }
        EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"list.bin"});
        // The lock went with the descriptor: the next write goes through.
        EXPECT_EQ(support::WriteWholeFileInPlace(path, "again"), 0);
        EXPECT_EQ(Read(path), "again");
    }
    EXPECT_EQ(WithFileSizeLimit(1000, [&] { return support::WriteWholeFileInPlace(path, std::string(4096, 'x')); }),
              EFBIG);
    EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"list.bin"});
}

namespace {

// A file's content and the status a change would show in.
struct Snapshot {
    std::string content;
    struct stat st;

    // Reading the content can only move the access time, which ExpectUnchanged leaves out of the
    // comparison.
    static Snapshot Of(const std::string& path) { return {Read(path), StatOf(path)}; }
};

void ExpectUnchanged(const std::string& path, const Snapshot& before)
{
    const Snapshot now = Snapshot::Of(path);
    // Compared as a bool, since EXPECT_EQ would print megabytes of payload on a mismatch.
    EXPECT_TRUE(now.content == before.content) << "content changed: " << now.content.size() << " bytes now";
    // The same inode number shows that the file was not replaced by an equal copy.
    EXPECT_EQ(now.st.st_ino, before.st.st_ino);
    EXPECT_EQ(now.st.st_size, before.st.st_size);
    EXPECT_EQ(now.st.st_mtim.tv_sec, before.st.st_mtim.tv_sec);
    EXPECT_EQ(now.st.st_mtim.tv_nsec, before.st.st_mtim.tv_nsec);
    // The change time also catches a file that was altered and then had its modification time set
    // back, because setting times updates it.
    EXPECT_EQ(now.st.st_ctim.tv_sec, before.st.st_ctim.tv_sec);
    EXPECT_EQ(now.st.st_ctim.tv_nsec, before.st.st_ctim.tv_nsec);
}

// Three copy buffers' worth of bytes that differ from place to place.
std::string Payload(size_t size)
{
    std::string data(size, '\0');
    // The i / 4096 term shifts the pattern by one more letter per 4096 bytes, so a block copied to
    // the wrong place shows. Offset 0 holds 'a', offset 4096 holds 'd' and offset 1 MiB holds 'o',
    // so a first MiB written twice would not pass for the second.
    for (size_t i = 0; i < size; ++i) data[i] = static_cast<char>('a' + (i * 7919 + i / 4096) % 26);
    return data;
}

// The base fixture supplies `from`, `to`, `dst` and `hooks`, and each test below runs once per
// CopyWay.
class SupportMoveAcrossFailure : public CrossFileSystemTest {};

INSTANTIATE_TEST_SUITE_P(BothWays, SupportMoveAcrossFailure, ::testing::Values(CopyWay::Unnamed, CopyWay::Named),
                         CopyWayName);

}  // namespace

TEST_P(SupportMoveAcrossFailure, AFailedWriteFlushCloseOrRenameLeavesTheSourceWholeAndNoCopy)
{
    // 3 MiB goes out in three writes of 1 MiB, which is what lets the faults added below hit the
    // second and the third write.
    ASSERT_TRUE(Write(from, Payload(3 << 20)));
    const Snapshot before = Snapshot::Of(from);
    std::vector<Fault> faults(std::begin(kFaults), std::end(kFaults));
    faults.push_back({WriteStep::Write, 2, EIO});     // half-way: after the first MiB went out
    faults.push_back({WriteStep::Write, 3, ENOSPC});  // at the last MiB
    for (Fault fault : faults) {
        SCOPED_TRACE(std::string(StepName(fault.step)) + " #" + std::to_string(fault.nth));
        {
            Injected armed(fault);
            EXPECT_EQ(support::MoveNoReplace(from, to, hooks), fault.error);
        }
        // Equal to nth means that the move gave up at the failing step. A smaller count would mean
        // the step was not reached, a larger one that the move went on or tried another way of
        // copying.
        EXPECT_EQ(fault.seen, fault.nth);
        ExpectUnchanged(from, before);
        EXPECT_FALSE(Exists(to));
        EXPECT_TRUE(Names(dst.path()).empty()) << "a temporary was left behind";
    }
    // Nothing was held on to: the same move now goes through.
    ASSERT_EQ(support::MoveNoReplace(from, to, hooks), 0);
    EXPECT_TRUE(Read(to) == before.content);
    EXPECT_FALSE(Exists(from));
}

TEST_P(SupportMoveAcrossFailure, AFileTooLargeForTheLimitStopsTheMoveHalfWay)
{
    ASSERT_TRUE(Write(from, Payload(1 << 20)));
    const Snapshot before = Snapshot::Of(from);
    // The limit lies inside the 1 MiB payload, so part of the copy is already written when EFBIG
    // arrives and has to be removed again.
    EXPECT_EQ(WithFileSizeLimit(300000, [&] { return support::MoveNoReplace(from, to, hooks); }), EFBIG);
    ExpectUnchanged(from, before);
    EXPECT_TRUE(Names(dst.path()).empty());
}

TEST_P(SupportMoveAcrossFailure, AFullVolumeStopsTheMoveHalfWay)
{
    TinyVolume volume;
    if (!volume.mounted()) GTEST_SKIP() << "needs root to mount a tiny volume";
    ASSERT_TRUE(Write(from, Payload(256 * 1024)));
    const Snapshot before = Snapshot::Of(from);
    // The target is on the tiny volume instead of the fixture's `dst`, so that volume is the one
    // checked for leftovers.
    EXPECT_EQ(support::MoveNoReplace(from, volume.path("renamed.jpg"), hooks), ENOSPC);
    ExpectUnchanged(from, before);
    EXPECT_TRUE(Names(volume.path()).empty());
}

namespace {

// A stage hook that plays another process: once the copy is made but before it gets its final
// name, it creates a file at the path that `context` points to. Other stages are ignored.
void TakeTheName(support::MoveStage stage, const std::string&, void* context)
{
    const auto* target = static_cast<const std::string*>(context);
    if (stage == support::MoveStage::Copied) Write(*target, "another file");
}

}  // namespace

TEST_P(SupportMoveAcrossFailure, ANameTakenBeforeTheFinalRenameIsKept)
{
    ASSERT_TRUE(Write(from, Payload(100000)));
    const Snapshot before = Snapshot::Of(from);
    // Only the callback and its context are replaced; the other settings in `hooks` stay, so the
    // test still covers both ways of copying.
    hooks.stage = TakeTheName;
    hooks.context = &to;
    EXPECT_EQ(support::MoveNoReplace(from, to, hooks), EEXIST);
    ExpectUnchanged(from, before);
    EXPECT_EQ(Read(to), "another file");
    // The other file is the only name left, so the refused copy was removed as well.
    EXPECT_EQ(Names(dst.path()), std::vector<std::string>{"renamed.jpg"});
}

TEST(SupportErrorLog, ALogThatCannotBeCutKeepsItsContentAndNoTemporary)
{
    ScratchDir dir;
    const char* saved = std::getenv("XDG_DATA_HOME");
    // Copied at once, because setenv may invalidate the string that getenv returned. Afterwards
    // `saved` only tells a variable that was unset from one that was empty.
    const std::string old = saved ? saved : "";
    ::setenv("XDG_DATA_HOME", dir.path().c_str(), 1);
    const std::string log = dir.path("Corvale4/ErrorLog.txt");
    ::mkdir(dir.path("Corvale4").c_str(), 0700);
    // Grows until the log is just over 1 MiB, so that a cut is due: 21846 lines of 48 bytes make
    // 1048608, 32 bytes past 0x100000.
    std::string earlier;
    while (earlier.size() <= 0x100000) earlier += "[ver.4.5.1.1 01/01/2020 00:00:00] earlier line\r\n";
    ASSERT_TRUE(Write(log, earlier));
    Fault fault{WriteStep::Write, 1, ENOSPC};  // the cut fails, the line itself is written
    {
        Injected armed(fault);
        support::WriteErrorLog(u"after the failed cut");
    }
    // The results are collected before the environment is restored and checked after it, so a
    // failed expectation cannot leave the variable changed.
    const std::string now = Read(log);
    const std::vector<std::string> names = Names(dir.path("Corvale4"));
    if (saved)
        ::setenv("XDG_DATA_HOME", old.c_str(), 1);
    else
        ::unsetenv("XDG_DATA_HOME");
    // The first write is the refused one of the cut, the second is the new line. The fault hits
    // only the first, so the second goes through.
    EXPECT_EQ(fault.seen, 2);
    EXPECT_EQ(now.compare(0, earlier.size(), earlier), 0) << "the earlier log was lost";
    // The search starts where the earlier content ends, so the line must have been appended.
    EXPECT_NE(now.find("after the failed cut\r\n", earlier.size()), std::string::npos);
    EXPECT_EQ(names, std::vector<std::string>{"ErrorLog.txt"});
}
