// A folder listing that keeps folders only, or that is told to stop part way: folders only gives
// the folders of the full listing in its order (links to folders among them), a stop ends it with
// ECANCELED and nothing listed, whether it comes while the folder is read or while it is sorted.
#include "engine/NPublicFiles.h"
#include "engine/NPublicText.h"
#include "TestUtil.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <unistd.h>

using namespace NPublic;

namespace {

bool Make(const QByteArray& path)
{
    FILE* f = std::fopen(path.constData(), "wb");
    return f && std::fclose(f) == 0;
}

TEST(ListingOptions, FoldersOnlyKeepsTheFoldersOfTheFullListingInItsOrder)
{
    testutil::ByteSafeTempDir dir;
    const QByteArray root = QFile::encodeName(dir.path()) + '/';
    for (const char* folder : {"b dir", "A dir", "caf\xE9", "\xC3\x89t\xC3\xA9", ".hidden dir"})
        ASSERT_TRUE(QDir().mkpath(QFile::decodeName(root) + PathFromBytes(folder))) << folder;
    for (const char* file : {"a.txt", "B.jpg", "\xC3\xA9t\xC3\xA9.jpg", "z\xFF"}) ASSERT_TRUE(Make(root + file));
    ASSERT_EQ(::symlink("b dir", (root + "link to dir").constData()), 0);
    ASSERT_EQ(::symlink("a.txt", (root + "link to file").constData()), 0);
    ASSERT_EQ(::symlink("nowhere", (root + "broken link").constData()), 0);

    const QString folder = PathFromBytes(root);
    QList<FolderEntry> all;
    ASSERT_EQ(ListFolder(folder, all), 0);
    QStringList expected;
    for (const FolderEntry& entry : all)
        if (entry.isFolder) expected.append(entry.name);
    ASSERT_EQ(expected.size(), 6);

    QList<FolderEntry> folders;
    ListOptions options;
    options.foldersOnly = true;
    ASSERT_EQ(ListFolder(folder, folders, options), 0);
    QStringList names;
    for (const FolderEntry& entry : folders) {
        EXPECT_TRUE(entry.isFolder);
        names.append(entry.name);
    }
    EXPECT_EQ(names, expected);
    EXPECT_TRUE(names.contains(u"link to dir"_qs));
}

TEST(ListingOptions, AStopEndsTheListingWithNothingListed)
{
    // Enough entries for the stop to be asked while the folder is read, then again while the
    // names (not ASCII, so compared one by one) are sorted.
    testutil::ByteSafeTempDir dir;
    const QByteArray root = QFile::encodeName(dir.path()) + '/';
    constexpr int kFiles = 5000;
    for (int i = 0; i < kFiles; ++i)
        ASSERT_TRUE(Make(root + "\xC3\x89t\xC3\xA9 " + QByteArray::number((i * 7919) % kFiles)));
    const QString folder = PathFromBytes(root);

    struct Case {
        const char* when;
        int stopFromLook;  // the look at the stop from which it answers true; 0: never
        int expected;
        qsizetype listed;
    };
    const Case cases[] = {
        {"never", 0, 0, kFiles},
        {"while the folder is read", 1, ECANCELED, 0},
        {"while the names are sorted", 2, ECANCELED, 0},
    };
    for (const Case& c : cases) {
        int looks = 0;
        ListOptions options;
        options.stop = [&] { return ++looks >= c.stopFromLook && c.stopFromLook > 0; };
        QList<FolderEntry> entries{{u"left over"_qs, false, false}};
        EXPECT_EQ(ListFolder(folder, entries, options), c.expected) << c.when;
        EXPECT_EQ(entries.size(), c.listed) << c.when;
        EXPECT_GE(looks, c.stopFromLook) << c.when;
    }
    // The look while reading comes after a few thousand entries: the stop in the sort is a second.
    int looks = 0;
    ListOptions counting;
    counting.stop = [&] { return ++looks, false; };
    QList<FolderEntry> entries;
    ASSERT_EQ(ListFolder(folder, entries, counting), 0);
    EXPECT_GT(looks, 2);
}

}  // namespace
