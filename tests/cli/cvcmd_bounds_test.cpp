// cvcmd on rules that would ask for unbounded work: each file fails cleanly and the run goes on.
#include "CvcmdRunner.h"

#include <QDir>
#include <QImage>
#include <gtest/gtest.h>

using testutil::CvcmdRunner;

namespace {

// Checks that a rule asking for far too much, a counter of two thousand million digits or a
// picture of 30000 by 30000, is turned down for each file without ending the run or changing a
// name. The file list includes hidden files, so a leftover whose name starts with a dot would fail
// the comparison too.
class CvcmdBounds : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(cvcmd.valid()); }
    QStringList Files() const { return QDir(cvcmd.work()).entryList(QDir::Files | QDir::Hidden, QDir::Name); }
    CvcmdRunner cvcmd;
};

}  // namespace

TEST_F(CvcmdBounds, AHugeCounterFailsEveryRowAndTouchesNothing)
{
    for (const char* name : {"a.txt", "b.txt", "c.txt"})
        ASSERT_TRUE(testutil::WriteFile(cvcmd.work() + u'/' + QString::fromUtf8(name), "x"));
    ASSERT_TRUE(cvcmd.AddRule("huge", {"FileName prefix digit Length:2000000000"}));
    // If the run went on to the second rule after the first one failed, the capitals would show up
    // as a changed name.
    ASSERT_TRUE(cvcmd.AddRule("then", {"FileName prefix digit Length:2000000000", "FileName uppercase all"}));
    for (const char* rule : {"huge", "then"}) {
        const auto r = cvcmd.Run({u"/f="_qs + cvcmd.work() + u"/*.txt|"_qs, u"/r="_qs + QString::fromUtf8(rule)});
        EXPECT_EQ(r.exitCode, 0) << r.out.toStdString();  // the interpreter's failure: no new name, no line
        EXPECT_FALSE(r.out.contains(u"renamed"_qs)) << r.out.toStdString();
    }
    EXPECT_EQ(Files(), (QStringList{u"a.txt"_qs, u"b.txt"_qs, u"c.txt"_qs}));
}

TEST_F(CvcmdBounds, APictureSizeBeyondTheDecodeLimitIsRefused)
{
    QImage pixel(1, 1, QImage::Format_RGB32);
    pixel.fill(Qt::red);
    ASSERT_TRUE(pixel.save(cvcmd.work() + u"/a.png"_qs));
    ASSERT_TRUE(pixel.save(cvcmd.work() + u"/b.png"_qs));
    ASSERT_TRUE(cvcmd.AddRule("giant", {"PictureEdit Size 30000*30000"}));
    const auto r = cvcmd.Run({u"/f="_qs + cvcmd.work() + u"/*.png|"_qs, u"/r=giant"_qs});
    EXPECT_EQ(r.exitCode, 1);
    // Error 12 is ENOMEM. A count of 2 shows that b.png was still tried after a.png had failed.
    EXPECT_EQ(r.out.count(u"rename FAILED, error: [12]Cannot allocate memory."_qs), 2) << r.out.toStdString();
    EXPECT_EQ(Files(), (QStringList{u"a.png"_qs, u"b.png"_qs}));
}
