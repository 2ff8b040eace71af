// The order of a folder listing: without regard to case as QString::compare folds it, then by the
// bytes, whatever mix of ASCII, other characters and bytes that are not UTF-8 the names hold.
#include "engine/NPublicText.h"
#include "engine/NPublicFiles.h"
#include "TestUtil.h"

#include <QFile>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

using namespace NPublic;

namespace {

bool Make(const QByteArray& path)
{
    FILE* f = std::fopen(path.constData(), "wb");
    return f && std::fclose(f) == 0;
}

QStringList Listed(const testutil::ByteSafeTempDir& dir)
{
    QStringList names;
    QList<FolderEntry> entries;
    EXPECT_EQ(ListFolder(PathFromBytes(QFile::encodeName(dir.path())), entries), 0);
    for (const FolderEntry& e : entries) names.append(e.name);
    return names;
}

// Makes a file under each name (the lossless wide form).
void MakeAll(const testutil::ByteSafeTempDir& dir, const QStringList& names)
{
    for (const QString& name : names)
        EXPECT_TRUE(Make(QFile::encodeName(dir.path()) + '/' + PathToBytes(name))) << name.toStdString();
}

// ASCII names around the 8th and 16th byte and past them, differing there or only in case; ASCII
// prefixes that go on in other characters, characters that fold into ASCII (the Kelvin sign
// to "k", the long s to "s"), surrogate pairs and bytes that are not UTF-8.
const char* const kMixedNames[] = {"k1",
                                   "K1",
                                   "\u212A1",
                                   "\u212A0",
                                   "K",
                                   "kz",
                                   "resume",
                                   "r\u00E9sum\u00E9",
                                   "R\u00E9SUM\u00C9",
                                   "r\u00E9",
                                   "re",
                                   "\u00DF",
                                   "ss",
                                   "SS",
                                   "\u017Fa",
                                   "sb",
                                   "\u00E9",
                                   "\u00C9",
                                   "e",
                                   "E",
                                   "f\U0001F600",
                                   "f~",
                                   "x",
                                   "~",
                                   "-",
                                   "photo 01.jpg",
                                   "Photo 02.jpg",
                                   "x\xFFy",
                                   "x\xFEy",
                                   "X\xFF",
                                   "photo\xFF 03.jpg",
                                   "abcdefgh",
                                   "abcdefgH",
                                   "abcdefgh_",
                                   "ABCDEFGHIJKLMNOP",
                                   "abcdefghijklmnop",
                                   "abcdefghijklmnoP!",
                                   "abcdefghijklmnop~",
                                   "abcdefghijklmnop\xFF",
                                   "a long shared prefix 17 A",
                                   "A LONG SHARED PREFIX 17 a",
                                   "a long shared prefix 17",
                                   "a long shared prefix 1_",
                                   "a long shared prefix 1\u00E9"};

}  // namespace

TEST(ListingOrder, FoldsCaseBeforeComparing)
{
    testutil::ByteSafeTempDir dir;
    // "_" lies between the capitals and the small letters: only folding puts "aB" after "a_".
    MakeAll(dir, {u"aB"_qs, u"a_"_qs, u"A"_qs, u"ab.TXT"_qs, u"AB.txt"_qs, u"Ab.txt"_qs, u"[x"_qs, u"Zz"_qs, u"10"_qs,
                  u"9"_qs, u"a"_qs});
    EXPECT_EQ(Listed(dir), (QStringList{u"10"_qs, u"9"_qs, u"[x"_qs, u"A"_qs, u"a"_qs, u"a_"_qs, u"aB"_qs, u"AB.txt"_qs,
                                        u"Ab.txt"_qs, u"ab.TXT"_qs, u"Zz"_qs}));
}

TEST(ListingOrder, MixedNamesFollowTheGeneralRule)
{
    testutil::ByteSafeTempDir dir;
    QStringList expected;
    for (const char* name : kMixedNames) expected.append(PathFromBytes(name));
    MakeAll(dir, expected);
    std::sort(expected.begin(), expected.end(), [](const QString& a, const QString& b) {
        const int c = a.compare(b, Qt::CaseInsensitive);
        return c != 0 ? c < 0 : PathToBytes(a) < PathToBytes(b);
    });
    EXPECT_EQ(Listed(dir), expected);
}
