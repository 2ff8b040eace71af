/*
 * Checks that moving a file never replaces another one and never loses the source, by rename
 * within a folder and by copying between file systems. The tests across file systems take their
 * paths and hooks from a shared fixture and run once for each way of making the copy, unnamed or
 * under a hidden temporary name. They step into a running move through a stage hook or through a
 * hook on its writes. Where the move must die or a request would outlast the test, a forked child
 * runs it and the parent inspects what is left. The tests on FAT and exFAT mount real volumes and
 * are skipped where that fails.
 */
#include "SupportTestUtil.h"
#include "support/FileIo.h"
#include "support/Move.h"

#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>
#include <sys/file.h>
#include <sys/wait.h>
#include <sys/xattr.h>

using namespace supporttest;
using support::MoveNoReplace;

// A move returns 0 or an errno value. After a refusal both files are read, since the source must
// stay under its old name just as the target keeps its content.
TEST(SupportMove, RenamesWithoutEverReplacing)
{
    ScratchDir dir;
    ASSERT_TRUE(Write(dir.path("a"), "A"));
    ASSERT_TRUE(Write(dir.path("b"), "B"));
    EXPECT_EQ(MoveNoReplace(dir.path("a"), dir.path("c")), 0);
    EXPECT_EQ(Read(dir.path("c")), "A");
    EXPECT_EQ(MoveNoReplace(dir.path("c"), dir.path("b")), EEXIST);
    EXPECT_EQ(Read(dir.path("b")), "B");
    EXPECT_EQ(Read(dir.path("c")), "A");
    EXPECT_EQ(MoveNoReplace(dir.path("missing"), dir.path("d")), ENOENT);
    // A NUL never cuts the name short: "c\0/../b" would otherwise name "c".
    EXPECT_EQ(MoveNoReplace(dir.path("b"), dir.path(std::string("c\0x", 3))), EINVAL);
    EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"b", "c"}));
}

// The byte FF alone is not valid UTF-8, and EF BF BD is the replacement character a lossy decoding
// would put in its place. With both files present, a name that went through such a decoding would
// reach the wrong one.
TEST(SupportMove, ActsOnTheExactBytesOfAName)
{
    ScratchDir dir;
    ASSERT_TRUE(Write(dir.path("report\xFF.TXT"), "byte FF"));
    ASSERT_TRUE(Write(dir.path("report\xEF\xBF\xBD.TXT"), "replacement character"));
    EXPECT_EQ(MoveNoReplace(dir.path("report\xFF.TXT"), dir.path("report\xFF.txt")), 0);
    EXPECT_EQ(Read(dir.path("report\xFF.txt")), "byte FF");
    EXPECT_EQ(Read(dir.path("report\xEF\xBF\xBD.TXT")), "replacement character");
}

// The rename used where the volume refuses RENAME_NOREPLACE, run here on an ordinary volume.
TEST(SupportMoveWithoutNoReplace, ReservesTheNameAndNeverReplaces)
{
    ScratchDir dir;
    ASSERT_TRUE(Write(dir.path("a"), "A"));
    ASSERT_TRUE(Write(dir.path("A"), "other file"));
    ASSERT_TRUE(Write(dir.path("b"), "B"));
    // A plain rename between two links of one file does nothing and reports success, so this pair
    // shows whether the target is really checked first.
    ASSERT_EQ(::link(dir.path("b").c_str(), dir.path("b-link").c_str()), 0);
    ::mkdir(dir.path("folder").c_str(), 0700);

    EXPECT_EQ(support::MoveWithoutNoReplaceFlag(dir.path("a"), dir.path("new")), 0);
    EXPECT_EQ(Read(dir.path("new")), "A");
    // A name held by another file, also one that differs only in case or is a second link.
    EXPECT_EQ(support::MoveWithoutNoReplaceFlag(dir.path("new"), dir.path("A")), EEXIST);
    EXPECT_EQ(support::MoveWithoutNoReplaceFlag(dir.path("b"), dir.path("b-link")), EEXIST);
    ASSERT_TRUE(Write(dir.path("x"), "x"));
    ASSERT_TRUE(Write(dir.path("X"), "X"));
    EXPECT_EQ(MoveNoReplace(dir.path("x"), dir.path("X")), EEXIST);
    EXPECT_EQ(Read(dir.path("x")), "x");
    EXPECT_EQ(Read(dir.path("X")), "X");
    // A folder can't be renamed over a plain file, so holding the new name with one, as could be
    // done for a file, would make this move fail.
    EXPECT_EQ(support::MoveWithoutNoReplaceFlag(dir.path("folder"), dir.path("moved")), 0);
    // The full list also shows that no file made to reserve a name is left behind.
    EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"A", "X", "b", "b-link", "moved", "new", "x"}));
    EXPECT_EQ(Read(dir.path("A")), "other file");
    EXPECT_EQ(Read(dir.path("b")), "B");
}

namespace {

// Adds nothing to the fixture; it gives these tests a suite name of their own to be instantiated
// under.
class SupportMoveAcross : public CrossFileSystemTest {};

INSTANTIATE_TEST_SUITE_P(BothWays, SupportMoveAcross, ::testing::Values(CopyWay::Unnamed, CopyWay::Named), CopyWayName);

}  // namespace

TEST_P(SupportMoveAcross, KeepsContentModeTimesAttributesAndHoles)
{
    // 8 MiB with data only at both ends.
    {
        support::UniqueFd fd(::open(from.c_str(), O_WRONLY | O_CREAT, 0640));
        ASSERT_EQ(support::WriteAll(fd.get(), "head", 4), 0);
        // Writing the last 4 bytes of 8 MiB straight away leaves everything after "head" as a
        // hole, where the file system supports holes.
        ASSERT_EQ(::pwrite(fd.get(), "tail", 4, 8 * 1024 * 1024 - 4), 4);
    }
    // The mode given to open is cut by the umask; chmod sets exactly the bits compared later.
    ASSERT_EQ(::chmod(from.c_str(), 0751), 0);
    // Not every file system takes user attributes, so their check below depends on this call
    // having worked.
    const bool xattrs = ::setxattr(from.c_str(), "user.origin", "camera", 6, 0) == 0;
    const struct timespec times[2] = {{1000000000, 5}, {1234567890, 123456789}};
    // Set after the writes, which would otherwise put the current time in place of the
    // modification time. The second entry is the modification time, with nanoseconds that a copy
    // in whole seconds would lose.
    ASSERT_EQ(::utimensat(AT_FDCWD, from.c_str(), times, 0), 0);
    const struct stat before = StatOf(from);

    ASSERT_EQ(MoveNoReplace(from, to, hooks), 0);
    EXPECT_FALSE(Exists(from));
    const struct stat after = StatOf(to);
    EXPECT_EQ(after.st_size, before.st_size);
    EXPECT_EQ(after.st_mode & 07777, 0751u);
    EXPECT_EQ(after.st_mtim.tv_sec, 1234567890);
    EXPECT_EQ(after.st_mtim.tv_nsec, 123456789);
    EXPECT_EQ(after.st_uid, before.st_uid);
    // Blocks are counted in units of 512 bytes: 8 MiB written in full would take 16384 of them,
    // while this limit allows fewer than 2048.
    EXPECT_LT(after.st_blocks * 512, 1024 * 1024) << "holes were filled";
    const std::string content = Read(to);
    EXPECT_EQ(content.substr(0, 4), "head");
    EXPECT_EQ(content.substr(content.size() - 4), "tail");
    if (xattrs) {
        // The attribute is stored as 6 bytes without a NUL; the zeroed buffer ends the string for
        // the comparison.
        char value[16] = {};
        EXPECT_EQ(::getxattr(to.c_str(), "user.origin", value, sizeof value), 6);
        EXPECT_STREQ(value, "camera");
    }
    EXPECT_EQ(Names(dst.path()), std::vector<std::string>{"renamed.jpg"});
}

TEST_P(SupportMoveAcross, AnExistingTargetOrAHeldSourceStopsTheMove)
{
    ASSERT_TRUE(Write(from, "source"));
    ASSERT_TRUE(Write(to, "target"));
    EXPECT_EQ(MoveNoReplace(from, to, hooks), EEXIST);
    EXPECT_EQ(Read(to), "target");
    ::unlink(to.c_str());

    // A flock belongs to the open file and not to the process, so this lock conflicts with one
    // taken through another descriptor even inside the same process. The target was removed first,
    // so that EEXIST can't come before EBUSY.
    support::UniqueFd holder(::open(from.c_str(), O_RDWR));
    ASSERT_EQ(::flock(holder.get(), LOCK_EX), 0);
    EXPECT_EQ(MoveNoReplace(from, to, hooks), EBUSY);
    EXPECT_EQ(Read(from), "source");
    EXPECT_TRUE(Names(dst.path()).empty());
}

namespace {

// One action tied to one stage of a move. The hooks keep only a pointer to it, so it must outlive
// the move.
struct Interference {
    support::MoveStage at;
    std::function<void()> act;
};

// The stage hook: the context must point to an Interference. The action runs inside the call, so
// what it does to the files is complete when the hook returns.
void Interfere(support::MoveStage stage, const std::string&, void* context)
{
    auto* interference = static_cast<Interference*>(context);
    if (stage == interference->at) interference->act();
}

}  // namespace

TEST_P(SupportMoveAcross, AWriterDuringTheCopyKeepsEveryByte)
{
    ASSERT_TRUE(Write(from, "first part"));
    // Appending keeps the same file but makes it longer than what was copied. The stream closes at
    // the end of the action, so the added text is in the file before the move goes on. The move
    // must then give up its copy and keep the source.
    Interference writer{support::MoveStage::Copied, [&] {
                            std::ofstream out(from, std::ios::app);
                            out << ", written during the copy";
                        }};
    hooks.stage = Interfere;
    hooks.context = &writer;
    EXPECT_EQ(MoveNoReplace(from, to, hooks), EBUSY);
    EXPECT_EQ(Read(from), "first part, written during the copy");
    EXPECT_TRUE(Names(dst.path()).empty());
}

TEST_P(SupportMoveAcross, AFileSavedOverTheSourceIsNeverRemoved)
{
    ASSERT_TRUE(Write(from, "old content"));
    // An editor saves by writing a new file and renaming it over the old name.
    Interference editor{support::MoveStage::InPlace, [&] {
                            ASSERT_TRUE(Write(src.path("save.tmp"), "new content"));
                            ASSERT_EQ(::rename(src.path("save.tmp").c_str(), from.c_str()), 0);
                        }};
    hooks.stage = Interfere;
    hooks.context = &editor;
    EXPECT_EQ(MoveNoReplace(from, to, hooks), EBUSY);
    EXPECT_EQ(Read(from), "new content");
    EXPECT_TRUE(Names(dst.path()).empty());
}

namespace {

constexpr size_t kCopySize = 3 << 20;  // three chunks of the copy

// The `nth` write of the copy runs `act` first.
struct AtWrite {
    // Counts from 1, so 2 means that one write has gone by before the action runs.
    int nth;
    std::function<void()> act;
    // Never reset, so it adds up over several moves made under the same hook.
    int seen = 0;
};

int ActAtWrite(support::WriteStep step, void* context)
{
    auto* at = static_cast<AtWrite*>(context);
    // Steps other than Write are not counted. The count is raised before the comparison, so it
    // already includes the current write when the action runs, and equality lets the action run
    // only once.
    if (step == support::WriteStep::Write && ++at->seen == at->nth) at->act();
    return 0;
}

}  // namespace

TEST_P(SupportMoveAcross, AMoveKilledHalfWayLeavesNothingUnderTheNewName)
{
    ASSERT_TRUE(Write(from, std::string(kCopySize, 'x')));
    // The first round dies at the second of three chunks, with the copy incomplete; the second
    // round dies when all bytes are copied but the new name must not exist yet.
    for (const bool duringCopy : {true, false}) {
        SCOPED_TRACE(duringCopy ? "killed during the copy" : "killed once copied");
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            AtWrite second{2, [] { ::raise(SIGKILL); }};
            Interference copied{support::MoveStage::Copied, [] { ::raise(SIGKILL); }};
            support::WriteFaultScope atWrite(duringCopy ? ActAtWrite : nullptr, &second);
            // These changes stay in the child's memory; the parent's hooks are as before in the
            // next round.
            if (!duringCopy) {
                hooks.stage = Interfere;
                hooks.context = &copied;
            }
            // Returning from here means the kill did not happen: the child then exits normally and
            // the check for a signal in the parent fails. Leaving through _exit also keeps the
            // child from running the fixture's cleanup on folders the parent still uses.
            MoveNoReplace(from, to, hooks);
            ::_exit(0);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status));
        EXPECT_FALSE(Exists(to));
        EXPECT_EQ(Read(from).size(), kCopySize);
        // No handler runs on SIGKILL: an unnamed copy goes with the process, a hidden temporary
        // name stays (as on FAT and exFAT).
        const std::vector<std::string> left = Names(dst.path());
        if (named()) {
            // Must stop the test on failure, since the next lines read the first element. The
            // leftover is then removed so that the next round starts with an empty folder.
            ASSERT_EQ(left.size(), 1u);
            EXPECT_TRUE(left[0].starts_with(".renamed.jpg.") && left[0].ends_with(".tmp")) << left[0];
            ::unlink(dst.path(left[0]).c_str());
        } else {
            // The message is built only when the expectation fails, and then there is a first
            // element to read.
            EXPECT_TRUE(left.empty()) << left[0];
        }
    }
}

// The handler of a program that must end at once removes the copy's temporary name.
TEST_P(SupportMoveAcross, AMoveTerminatedHalfWayLeavesNothingWhenItsHandlerRemovesThePendingTemporary)
{
    ASSERT_TRUE(Write(from, std::string(kCopySize, 'x')));
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(pipeFds[0]);
        struct sigaction action {};
        // Runs in the middle of the copy, so RemovePendingTemporary has to be callable from a
        // signal handler. The exit status carries its answer to the parent: 10 for a name removed,
        // 11 for none pending.
        action.sa_handler = [](int) { ::_exit(support::RemovePendingTemporary() ? 10 : 11); };
        ::sigaction(SIGTERM, &action, nullptr);
        // Half-way, the parent is told and the copy waits for its signal.
        AtWrite second{2, [&] {
                           ::write(pipeFds[1], "c", 1);
                           for (;;) ::pause();
                       }};
        const support::WriteFaultScope atWrite(ActAtWrite, &second);
        MoveNoReplace(from, to, hooks);
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    char byte = 0;
    // The parent has closed its own writing end, so if the child dies early this read returns 0
    // instead of waiting for ever.
    const bool halfWay = ::read(pipeFds[0], &byte, 1) == 1;
    ::close(pipeFds[0]);
    // Not an ASSERT: the child may be paused and still has to be signalled and waited for below.
    EXPECT_TRUE(halfWay);
    EXPECT_EQ(Names(dst.path()).size(), named() ? 1u : 0u) << "the copy under way";
    ::kill(child, SIGTERM);
    int status = 0;
    ::waitpid(child, &status, 0);
    // An exit, not a death by signal, shows that the handler ran instead of the default action of
    // SIGTERM.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), named() ? 10 : 11);
    EXPECT_TRUE(Names(dst.path()).empty());
    EXPECT_EQ(Read(from).size(), kCopySize);
    // The pending name is known only to the process that makes the copy; this one has none.
    EXPECT_FALSE(support::RemovePendingTemporary());
}

// A request of CancelMoves lasts until the process ends, so it is made in a child process, which
// reports what its moves returned and how many chunks they wrote.
TEST_P(SupportMoveAcross, CancelMovesStopsACopyBetweenTwoChunks)
{
    ASSERT_TRUE(Write(from, std::string(kCopySize, 'x')));
    const struct stat before = StatOf(from);
    // Sent through the pipe as raw bytes, which works because both ends are the same program. A
    // field still at -1 was never filled in.
    struct Report {
        int first = -1, writesFirst = -1, later = -1, writesLater = -1;
    } report;
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(pipeFds[0]);
        // Another thread cancels while the second chunk is being written.
        std::mutex mutex;
        std::condition_variable changed;
        bool copying = false, cancelled = false;
        // Started after the fork, since a fork carries over only the calling thread.
        std::thread canceller([&] {
            std::unique_lock lock(mutex);
            // The condition is checked under the lock, so the canceller goes on even if the copy
            // announced itself before this wait began.
            changed.wait(lock, [&] { return copying; });
            support::CancelMoves();
            cancelled = true;
            changed.notify_all();
        });
        // The second write waits here until the request has been made, so it always falls inside
        // chunk 2, whatever the timing of the threads. That chunk may finish; a third would raise
        // the count to 3.
        AtWrite second{2, [&] {
                           std::unique_lock lock(mutex);
                           copying = true;
                           changed.notify_all();
                           changed.wait(lock, [&] { return cancelled; });
                       }};
        const support::WriteFaultScope atWrite(ActAtWrite, &second);
        Report done;
        done.first = MoveNoReplace(from, to, hooks);
        canceller.join();
        done.writesFirst = second.seen;
        // The request stands for later moves too, which write nothing.
        done.later = MoveNoReplace(from, to, hooks);
        // The count goes on from the first move, so it stays at 2 only if the later move wrote
        // nothing.
        done.writesLater = second.seen;
        ::_exit(::write(pipeFds[1], &done, sizeof done) == sizeof done ? 0 : 1);
    }
    ::close(pipeFds[1]);
    const bool reported = ::read(pipeFds[0], &report, sizeof report) == sizeof report;
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(reported);
    EXPECT_EQ(report.first, EINTR);
    EXPECT_EQ(report.writesFirst, 2) << "went on writing after the request";
    EXPECT_EQ(report.later, EINTR);
    EXPECT_EQ(report.writesLater, 2);
    const struct stat after = StatOf(from);
    // The change time moves on with a write, a chmod or a rename and can't be set back by a
    // program, so equal values show that the cancelled moves left the source itself alone.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_ctim.tv_sec, before.st_ctim.tv_sec);
    EXPECT_EQ(after.st_ctim.tv_nsec, before.st_ctim.tv_nsec);
    EXPECT_EQ(Read(from), std::string(kCopySize, 'x'));
    EXPECT_TRUE(Names(dst.path()).empty());

    // No request was made in this process: the same move goes through.
    EXPECT_EQ(MoveNoReplace(from, to, hooks), 0);
    EXPECT_EQ(Read(to), std::string(kCopySize, 'x'));
}

TEST_P(SupportMoveAcross, OwnerIsKeptOrSetIdBitsAreDropped)
{
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to make files of another user";
    constexpr uid_t kOther = 4242;
    ASSERT_TRUE(Write(from, "#!/bin/sh\n"));
    ASSERT_EQ(::chown(from.c_str(), kOther, kOther), 0);
    // Comes after chown, which can clear the set-user-ID bit.
    ASSERT_EQ(::chmod(from.c_str(), 04755), 0);
    ASSERT_EQ(MoveNoReplace(from, to, hooks), 0);
    struct stat st = StatOf(to);
    EXPECT_EQ(st.st_uid, kOther);
    EXPECT_EQ(st.st_gid, kOther);
    EXPECT_EQ(st.st_mode & 07777, 04755u);

    // Moved back by a user who cannot give the file away: set-user-ID must not survive.
    ASSERT_EQ(::chmod(src.path().c_str(), 0777), 0);
    // The child will own neither folder, yet it must create a name in one and remove a name from
    // the other.
    ASSERT_EQ(::chmod(dst.path().c_str(), 0777), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The group goes first: once the user ID is dropped, the process may no longer change its
        // group. Status 90 keeps a failure here apart from the result of the move, which is
        // otherwise the exit status.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(90);
        ::_exit(MoveNoReplace(to, from, hooks));
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    st = StatOf(from);
    EXPECT_EQ(st.st_uid, 65534u);
    // The file now belongs to the user who moved it, so keeping 04755 would make a program run
    // with that user's rights; only the 4000 bit is gone.
    EXPECT_EQ(st.st_mode & 07777, 0755u);
}

namespace {

// An exFAT volume through FUSE on a loop device, when this machine allows mounting one.
class ExfatVolume {
public:
    // Every step that fails returns early and leaves the volume unmounted, which the test takes as
    // a reason to skip.
    ExfatVolume()
    {
        if (::geteuid() != 0 || ::access("/dev/fuse", R_OK | W_OK) != 0) return;
        if (std::system("command -v mkfs.exfat mount.exfat-fuse losetup >/dev/null 2>&1") != 0) return;
        const std::string image = m_dir.path("volume.img");
        m_mount = m_dir.path("mnt");
        ::mkdir(m_mount.c_str(), 0700);
        // std::system gives back only an exit status, so the name of the loop device goes through
        // a file. It is read below and loses its newline before it is used in further commands.
        const std::string setup = "truncate -s 8M '" + image + "' && mkfs.exfat '" + image +
                                  "' >/dev/null 2>&1 && losetup -f --show '" + image + "' > '" + m_dir.path("loop") +
                                  "'";
        if (std::system(setup.c_str()) != 0) return;
        m_loop = Read(m_dir.path("loop"));
        while (!m_loop.empty() && m_loop.back() == '\n') m_loop.pop_back();
        m_mounted = std::system(("mount.exfat-fuse '" + m_loop + "' '" + m_mount + "' >/dev/null 2>&1").c_str()) == 0;
    }
    // Unmounts before detaching the loop device the volume sits on. The device is detached even
    // when the mount failed, and the scratch folder with the image is destroyed only after this
    // body.
    ~ExfatVolume()
    {
        if (m_mounted) std::system(("umount '" + m_mount + "'").c_str());
        if (!m_loop.empty()) std::system(("losetup -d '" + m_loop + "'").c_str());
    }
    bool mounted() const { return m_mounted; }
    std::string path(const std::string& name) const { return m_mount + "/" + name; }

private:
    ScratchDir m_dir;
    std::string m_mount, m_loop;
    bool m_mounted = false;
};

}  // namespace

TEST(SupportMoveOnExfat, RenamesCaseOnlyAndNeverReplaces)
{
    ExfatVolume volume;
    if (!volume.mounted()) GTEST_SKIP() << "cannot mount an exFAT volume here";
    ASSERT_TRUE(Write(volume.path("Photo.JPG"), "photo"));
    ASSERT_TRUE(Write(volume.path("other.jpg"), "other"));
    // exFAT ignores case when looking up names, so the new name already leads to the source
    // itself. That must not count as a taken name, while OTHER.JPG below leads to another file and
    // must.
    EXPECT_EQ(MoveNoReplace(volume.path("Photo.JPG"), volume.path("Photo.jpg")), 0);
    EXPECT_EQ(MoveNoReplace(volume.path("Photo.jpg"), volume.path("OTHER.JPG")), EEXIST);
    EXPECT_EQ(MoveNoReplace(volume.path("Photo.jpg"), volume.path("renamed.jpg")), 0);
    EXPECT_EQ(MoveNoReplace(volume.path("renamed.jpg"), volume.path("other.jpg")), EEXIST);
    std::vector<std::string> names;
    for (const std::string& name : Names(volume.path(""))) names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{"other.jpg", "renamed.jpg"}));
    EXPECT_EQ(Read(volume.path("renamed.jpg")), "photo");
    EXPECT_EQ(Read(volume.path("other.jpg")), "other");

    // Across file systems onto the volume, which keeps neither owner nor links.
    ScratchDir local;
    ASSERT_TRUE(Write(local.path("doc.txt"), "text"));
    EXPECT_EQ(MoveNoReplace(local.path("doc.txt"), volume.path("Doc.TXT")), 0);
    EXPECT_EQ(Read(volume.path("Doc.TXT")), "text");
    EXPECT_FALSE(Exists(local.path("doc.txt")));
}

namespace {

std::string Repeat(std::string_view piece, size_t count)
{
    std::string text;
    for (size_t i = 0; i < count; ++i) text += piece;
    return text;
}

}  // namespace

// Names of over 200 bytes of characters beyond ASCII, up to the longest a name can be: the copy's
// temporary name keeps every character whole, which the volume insists on.
TEST(SupportMoveOnExfat, MovesInFilesWithLongNamesFromAnotherFileSystem)
{
    ExfatVolume volume;
    if (!volume.mounted()) GTEST_SKIP() << "cannot mount an exFAT volume here";
    ScratchDir local;
    // The lengths are 214, 255, 252 and 255 bytes, with characters of 3, 3, 4 and 2 bytes. A
    // temporary name adds a dot and an ending to the name, so long names have to be cut. The
    // leading "a" puts the 2-byte characters at odd offsets, where a cut at an even length would
    // split one.
    std::vector<std::string> names = {Repeat("\xE2\x82\xAC", 70) + ".txt", Repeat("\xE2\x82\xAC", 85),
                                      Repeat("\xF0\x9F\x98\x80", 63), "a" + Repeat("\xC3\xA9", 127)};
    for (const std::string& name : names) {
        SCOPED_TRACE(std::to_string(name.size()) + " bytes");
        // Each file holds its own name, so content that ended up under another name would show.
        ASSERT_TRUE(Write(local.path(name), name));
        EXPECT_EQ(MoveNoReplace(local.path(name), volume.path(name)), 0);
        EXPECT_EQ(Read(volume.path(name)), name);
        EXPECT_FALSE(Exists(local.path(name)));
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(Names(volume.path("")), names);
}

namespace {

// A FAT volume through FUSE (fusefat) on an image file, when this machine allows mounting one.
// Clusters of 32 KiB, so that a hole of a few KiB ends inside a cluster.
class FatVolume {
public:
    // Works on the image directly, without a loop device, so there is only a mount to undo. As
    // with exFAT, an early return means that the test is skipped.
    FatVolume()
    {
        if (::geteuid() != 0 || ::access("/dev/fuse", R_OK | W_OK) != 0) return;
        if (std::system("command -v mkfs.vfat fusefat >/dev/null 2>&1") != 0) return;
        const std::string image = m_dir.path("fat.img");
        m_mount = m_dir.path("mnt");
        ::mkdir(m_mount.c_str(), 0700);
        const std::string setup = "truncate -s 128M '" + image + "' && mkfs.vfat -s 64 '" + image + "' >/dev/null 2>&1";
        if (std::system(setup.c_str()) != 0) return;
        m_mounted = std::system(("fusefat -o rw+ '" + image + "' '" + m_mount + "' >/dev/null 2>&1").c_str()) == 0;
    }
    ~FatVolume()
    {
        if (m_mounted) std::system(("umount '" + m_mount + "'").c_str());
    }
    bool mounted() const { return m_mounted; }
    std::string path(const std::string& name) const { return m_mount + "/" + name; }

private:
    ScratchDir m_dir;
    std::string m_mount;
    bool m_mounted = false;
};

}  // namespace

// fusefat refuses to size a file and to write past its end (and mishandles the writes after such
// a refusal): the copy's holes become zeros written in order, and every byte arrives.
TEST(SupportMoveOnFat, MovesInEveryByteOfWholeAndSparseFiles)
{
    FatVolume volume;
    if (!volume.mounted()) GTEST_SKIP() << "cannot mount a FAT volume through fusefat here";
    ScratchDir local;
    std::string whole(300001, '\0');
    // Neighbouring bytes differ by 15 modulo 26, and each block of 4096 shifts the pattern by one
    // more: byte 0 is 'a', byte 1 is 'p' and byte 4096 is 'd'. No byte is zero, so lost data can't
    // pass for a hole.
    for (size_t i = 0; i < whole.size(); ++i) whole[i] = static_cast<char>('a' + (i * 7919 + i / 4096) % 26);
    // Each case lists its pieces of data by offset, and the rest of the size is holes. In
    // "holes.bin" the pieces at 0 and 8192 share the first 32 KiB cluster, while the one at 200000
    // lies in the seventh.
    const struct {
        const char* name;
        off_t size;
        std::vector<std::pair<off_t, std::string>> data;
    } cases[] = {
        {"empty.bin", 0, {}},
        {"whole.bin", 300001, {{0, whole}}},
        {"trailing hole.bin", 1000000, {{0, "head"}}},
        {"leading hole.bin", 1000100, {{1000000, std::string(100, 'z')}}},
        {"holes.bin",
         200100,
         {{0, std::string(100, 'a')}, {8192, std::string(100, 'b')}, {200000, std::string(100, 'c')}}},
    };
    std::vector<std::string> names;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts as zeros, which is how holes read, and takes in the same pieces as the file.
        std::string expected(static_cast<size_t>(c.size), '\0');
        {
            support::UniqueFd fd(::open(local.path(c.name).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644));
            ASSERT_TRUE(fd.valid());
            for (const auto& [at, bytes] : c.data) {
                ASSERT_EQ(::pwrite(fd.get(), bytes.data(), bytes.size(), at), static_cast<ssize_t>(bytes.size()));
                expected.replace(static_cast<size_t>(at), bytes.size(), bytes);
            }
            // Creates the trailing hole, from 4 to 1000000 bytes in that case; the other files
            // already have their full size.
            ASSERT_EQ(::ftruncate(fd.get(), c.size), 0);
        }
        EXPECT_EQ(MoveNoReplace(local.path(c.name), volume.path(c.name)), 0);
        // Compared as a plain truth value, so a mismatch doesn't print up to a megabyte of
        // content.
        EXPECT_TRUE(Read(volume.path(c.name)) == expected);
        EXPECT_FALSE(Exists(local.path(c.name)));
        names.push_back(c.name);
    }
    // Never over a file there.
    ASSERT_TRUE(Write(local.path("other.bin"), "other"));
    EXPECT_EQ(MoveNoReplace(local.path("other.bin"), volume.path("holes.bin")), EEXIST);
    EXPECT_EQ(Read(local.path("other.bin")), "other");
    std::sort(names.begin(), names.end());
    // The refused file is not in the list, and neither is any temporary name from the moves.
    EXPECT_EQ(Names(volume.path("")), names);
}
