#include "SupportTestUtil.h"
#include "support/Move.h"

#include <cerrno>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace supporttest;
using support::MoveFolder;

TEST(SupportMoveFolder, RenamesWithinAFolderWithoutEverReplacing)
{
    ScratchDir dir;
    ASSERT_TRUE(Write(dir.path("a"), "A"));
    ASSERT_TRUE(Write(dir.path("b"), "B"));
    MoveFolder folder;
    EXPECT_EQ(folder.Move(dir.path("a"), dir.path("c")), 0);
    EXPECT_TRUE(folder.Exists(dir.path("c")));
    EXPECT_FALSE(folder.Exists(dir.path("a")));
    EXPECT_EQ(folder.Move(dir.path("c"), dir.path("b")), EEXIST);
    EXPECT_EQ(Read(dir.path("b")), "B");
    EXPECT_EQ(Read(dir.path("c")), "A");
    // A source gone meanwhile, and a name with a NUL inside, fail as MoveNoReplace fails them.
    EXPECT_EQ(folder.Move(dir.path("missing"), dir.path("d")), ENOENT);
    EXPECT_EQ(folder.Move(dir.path("b"), dir.path(std::string("c\0x", 3))), EINVAL);
    EXPECT_FALSE(folder.Exists(dir.path(std::string("c\0x", 3))));
    EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"b", "c"}));
}

TEST(SupportMoveFolder, MovesToAnotherFolderTheLongWay)
{
    ScratchDir dir;
    ASSERT_EQ(::mkdir(dir.path("sub").c_str(), 0700), 0);
    ASSERT_TRUE(Write(dir.path("a"), "A"));
    ASSERT_TRUE(Write(dir.path("b"), "B"));
    ASSERT_TRUE(Write(dir.path("sub/b"), "sub B"));
    MoveFolder folder;
    EXPECT_EQ(folder.Move(dir.path("a"), dir.path("a2")), 0);
    EXPECT_EQ(folder.Move(dir.path("a2"), dir.path("sub/a")), 0);
    EXPECT_EQ(Read(dir.path("sub/a")), "A");
    EXPECT_TRUE(folder.Exists(dir.path("sub/a")));
    EXPECT_EQ(folder.Move(dir.path("b"), dir.path("sub/b")), EEXIST);
    EXPECT_EQ(Read(dir.path("sub/b")), "sub B");
    EXPECT_EQ(Read(dir.path("b")), "B");
    // "." and ".." parts name the folder they lead to.
    EXPECT_EQ(folder.Move(dir.path("sub/../b"), dir.path("sub/../b2")), 0);
    EXPECT_EQ(Read(dir.path("b2")), "B");
}

// The kept folder is the one its path named when it was opened: once a move has taken that folder
// away and another one has its path, moves there act in the new folder.
TEST(SupportMoveFolder, FollowsTheFolderPathWhenTheFolderWasMoved)
{
    ScratchDir dir;
    ASSERT_EQ(::mkdir(dir.path("sub").c_str(), 0700), 0);
    ASSERT_EQ(::mkdir(dir.path("elsewhere").c_str(), 0700), 0);
    ASSERT_TRUE(Write(dir.path("sub/a"), "old a"));
    ASSERT_TRUE(Write(dir.path("sub/c"), "old c"));
    MoveFolder folder;
    EXPECT_EQ(folder.Move(dir.path("sub/a"), dir.path("sub/a2")), 0);

    // Another folder's move (the long way), then a move in the parent (kept instead).
    for (const char* away : {"elsewhere/moved", "moved"}) {
        SCOPED_TRACE(away);
        ASSERT_EQ(folder.Move(dir.path("sub"), dir.path(away)), 0);
        ASSERT_EQ(::mkdir(dir.path("sub").c_str(), 0700), 0);
        ASSERT_TRUE(Write(dir.path("sub/c"), "new c"));
        EXPECT_EQ(folder.Move(dir.path("sub/c"), dir.path("sub/c2")), 0);
        EXPECT_EQ(Read(dir.path("sub/c2")), "new c");
        EXPECT_EQ(Read(dir.path(std::string(away) + "/c")), "old c");
        EXPECT_TRUE(folder.Exists(dir.path("sub/c2")));
        EXPECT_FALSE(folder.Exists(dir.path("sub/c")));
        // Back as it was for the next round.
        ASSERT_EQ(folder.Move(dir.path("sub/c2"), dir.path("sub/c")), 0);
        ASSERT_EQ(::unlink(dir.path("sub/c").c_str()), 0);
        ASSERT_EQ(::rmdir(dir.path("sub").c_str()), 0);
        ASSERT_EQ(folder.Move(dir.path(away), dir.path("sub")), 0);
    }
}

// A link is moved as it is, and the check after the move follows it, as a check by path does.
TEST(SupportMoveFolder, MovesALinkItselfAndFollowsItWhenChecking)
{
    ScratchDir dir;
    ASSERT_TRUE(Write(dir.path("target"), "T"));
    ASSERT_EQ(::symlink("target", dir.path("good").c_str()), 0);
    ASSERT_EQ(::symlink("missing", dir.path("dangling").c_str()), 0);
    MoveFolder folder;
    EXPECT_EQ(folder.Move(dir.path("good"), dir.path("good2")), 0);
    EXPECT_TRUE(folder.Exists(dir.path("good2")));
    EXPECT_EQ(folder.Move(dir.path("dangling"), dir.path("dangling2")), 0);
    EXPECT_FALSE(folder.Exists(dir.path("dangling2")));
    EXPECT_TRUE(S_ISLNK(StatOf(dir.path("dangling2")).st_mode));
    EXPECT_EQ(Read(dir.path("target")), "T");
}
