// File names are bytes: the engine's helpers carry names that are not UTF-8 exactly.
#include "engine/NPublicText.h"
#include "engine/NPublicFiles.h"
#include "TestUtil.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace NPublic;

namespace {

// The name is appended as raw bytes and not decoded, so bytes such as FF reach the file system
// unchanged.
QByteArray Bytes(const QTemporaryDir& dir, const char* name) { return QFile::encodeName(dir.path()) + '/' + name; }

// Uses the C functions because they take the path as bytes. Closing writes out what is still
// buffered, so its result counts as well.
bool Make(const QByteArray& path, const QByteArray& content)
{
    FILE* f = std::fopen(path.constData(), "wb");
    if (!f) return false;
    std::fwrite(content.constData(), 1, static_cast<size_t>(content.size()), f);
    return std::fclose(f) == 0;
}

}  // namespace

TEST(ByteNames, PathsRoundTripAndStayApart)
{
    // FF alone is not valid UTF-8, while EF BF BD is the valid code of U+FFFD, the replacement
    // character. A decoder that replaces bad bytes would turn both names into the same text.
    const QByteArray ff = "/x/report\xFF.TXT", fffd = "/x/report\xEF\xBF\xBD.TXT";
    EXPECT_EQ(PathToBytes(PathFromBytes(ff)), ff);
    EXPECT_EQ(PathToBytes(PathFromBytes(fffd)), fffd);
    EXPECT_NE(PathFromBytes(ff), PathFromBytes(fffd));
}

TEST(ByteNames, HelpersActOnTheNamedFile)
{
    testutil::ByteSafeTempDir dir;
    ASSERT_TRUE(Make(Bytes(dir, "report\xFF.TXT"), "byte"));
    // A second file with the name that a lossy conversion of the first would give. If a helper
    // mixed them up, the content read below would be "replacement".
    ASSERT_TRUE(Make(Bytes(dir, "report\xEF\xBF\xBD.TXT"), "replacement"));
    const QString ff = PathFromBytes(Bytes(dir, "report\xFF.TXT"));
    QByteArray data;
    ASSERT_EQ(ReadWholeFile(ff, data), 0);
    EXPECT_EQ(data, "byte");
    bool exists = false;
    EXPECT_EQ(FileExists(ff, exists), 0);
    EXPECT_TRUE(exists);
    const QString moved = PathFromBytes(Bytes(dir, "moved\xFE.txt"));
    ASSERT_EQ(MoveFileNoReplace(ff, moved), 0);
    EXPECT_EQ(FileExists(moved, exists), 0);
    EXPECT_TRUE(exists);
    EXPECT_EQ(FileExists(ff, exists), 0);
    EXPECT_FALSE(exists);
    // The move took only the FF file; its neighbour keeps name and content.
    EXPECT_EQ(testutil::ReadFile(dir.path() + u"/report\uFFFD.TXT"_qs), "replacement");
}

TEST(ByteNames, FolderListingKeepsEveryNameInNameOrder)
{
    testutil::ByteSafeTempDir dir;
    for (const char* name : {"photo 10.jpg", "Photo 02.jpg", "photo 01.jpg", "bad\xFF.jpg", ".hidden"})
        ASSERT_TRUE(Make(Bytes(dir, name), "x"));
    ASSERT_EQ(::mkdir(Bytes(dir, "sub\xFF").constData(), 0700), 0);
    QStringList names;
    QList<bool> folders;
    QList<FolderEntry> entries;
    ASSERT_EQ(ListFolder(PathFromBytes(QFile::encodeName(dir.path())), entries), 0);
    for (const FolderEntry& e : entries) {
        names.append(e.name);
        folders.append(e.isFolder);
    }
    const QString bad = PathFromBytes("bad\xFF.jpg"), sub = PathFromBytes("sub\xFF");
    // Case is ignored in the order: by plain bytes "Photo 02.jpg" would stand before "bad".
    EXPECT_EQ(names,
              (QStringList{u".hidden"_qs, bad, u"photo 01.jpg"_qs, u"Photo 02.jpg"_qs, u"photo 10.jpg"_qs, sub}));
    EXPECT_EQ(folders, (QList<bool>{false, false, false, false, false, true}));
    // The list still holds the six entries from above, so the next check proves that a failed call
    // empties it.
    EXPECT_EQ(ListFolder(dir.path() + u"/missing"_qs, entries), ENOENT);
    EXPECT_TRUE(entries.isEmpty());
}
