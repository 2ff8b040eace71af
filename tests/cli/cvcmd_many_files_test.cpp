// cvcmd over thousands of files, whose names are worked out ahead of the renaming: the lines come in
// the listing's order whatever each file's outcome, and a link is still checked after its move.
#include "CommandLine.h"
#include "CvcmdRunner.h"
#include "engine/NPublicSystem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <cerrno>
#include <unistd.h>

namespace {

class CvcmdManyFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(cvcmd.valid());
        ASSERT_TRUE(cvcmd.AddRule("ext", {"FileExtension lowercase all"}));
        ASSERT_TRUE(cvcmd.AddRule("row", {"FileName remove all", "FileName prefix digit Length:1:0+1"}));
        w = cvcmd.work() + u'/';
    }

    static QString Failed(const QString& path, int error)
    {
        return u"File \"%1\" rename FAILED, error: %2.\r\n"_qs.arg(path, NPublic::GetSystemErrorText(error));
    }

    static QString Link(const QString& target, const QString& path)
    {
        EXPECT_EQ(::symlink(target.toUtf8().constData(), path.toUtf8().constData()), 0);
        return path;
    }

    testutil::CvcmdRunner cvcmd;
    QString w;
};

TEST_F(CvcmdManyFiles, LinesFollowTheListingWhateverEachOutcome)
{
    // Every 97th name is taken already (its file keeps its content), and the taken name is listed
    // too, unchanged by the rule; a name with a control character cannot be given.
    constexpr int kFiles = 2500;
    QString preview, renamed;
    const QString control = w + "c\x01.TXT";
    ASSERT_TRUE(testutil::WriteFile(control, "c"));
    preview += "File \"" + w + "c\\x01.TXT\" will be renamed to ---> \"" + w + "c\\x01.txt\".\r\n";
    renamed += Failed(w + "c\\x01.TXT", EINVAL);
    for (int i = 0; i < kFiles; ++i) {
        const QString stem = w + u"f%1"_qs.arg(i, 4, 10, QChar(u'0'));
        ASSERT_TRUE(testutil::WriteFile(stem + ".TXT", QByteArray::number(i)));
        preview += "File \"" + stem + ".TXT\" will be renamed to ---> \"" + stem + ".txt\".\r\n";
        if (i % 97 == 0) {
            ASSERT_TRUE(testutil::WriteFile(stem + ".txt", "taken"));
            renamed += Failed(stem + ".TXT", EEXIST);
        } else {
            renamed += "File \"" + stem + ".TXT\" renamed to ---> \"" + stem + ".txt\", result: OK.\r\n";
        }
    }
    const QString banner = NPublic::GetVersionBanner();

    const auto shown = cvcmd.Run({"/f=" + w + "*", "/r=ext", "/p"});
    EXPECT_EQ(shown.exitCode, kExitOk);
    EXPECT_TRUE(shown.out == banner + preview) << shown.out.left(2000).toStdString();

    const auto run = cvcmd.Run({"/f=" + w + "*", "/r=ext"});
    EXPECT_EQ(run.exitCode, kExitFailures);
    EXPECT_TRUE(run.out == banner + renamed) << run.out.left(2000).toStdString();
    for (int i = 0; i < kFiles; ++i) {
        const QString stem = w + u"f%1"_qs.arg(i, 4, 10, QChar(u'0'));
        ASSERT_EQ(testutil::ReadFile(stem + ".txt"), i % 97 == 0 ? QByteArray("taken") : QByteArray::number(i));
        ASSERT_EQ(QFile::exists(stem + ".TXT"), i % 97 == 0);
    }
    EXPECT_TRUE(QFile::exists(control));
    // The error log has the failures in the same order.
    const QString log = cvcmd.ErrorLog();
    EXPECT_LT(log.indexOf(w + "c\\x01.TXT"), log.indexOf(w + "f0000.TXT")) << log.left(2000).toStdString();
    EXPECT_LT(log.indexOf(w + "f0000.TXT"), log.indexOf(w + "f2425.TXT")) << log.left(2000).toStdString();
}

TEST_F(CvcmdManyFiles, MovedLinkThatLeadsNowhereFails)
{
    ASSERT_TRUE(testutil::WriteFile(w + "a.TXT", "a"));
    Link(w + "nowhere", w + "b.TXT");
    const auto r = cvcmd.Run({"/f=" + w + "*", "/r=ext"});
    EXPECT_EQ(r.exitCode, kExitFailures);
    EXPECT_EQ(r.out, NPublic::GetVersionBanner() + "File \"" + w + "a.TXT\" renamed to ---> \"" + w +
                         "a.txt\", result: OK.\r\n" + Failed(w + "b.TXT", ENOENT));
    EXPECT_TRUE(QFileInfo(w + "b.txt").isSymLink());
}

TEST_F(CvcmdManyFiles, AFileListedTwiceIsCheckedForWhatItsNameHoldsThen)
{
    // Row 0 moves the file "1" to "0"; row 1 moves a link that leads nowhere to "1"; row 2, the
    // second listing's "1", now moves that link, and its move is checked like any link's.
    ASSERT_TRUE(testutil::WriteFile(w + "d/1", "one"));
    Link(w + "d/nowhere", w + "d/x");
    const QString d = w + "d/";
    const auto r = cvcmd.Run({"/f=" + d + "*|" + d + "*", "/r=row"});
    EXPECT_EQ(r.exitCode, kExitFailures);
    EXPECT_EQ(r.out, NPublic::GetVersionBanner() + "File \"" + d + "1\" renamed to ---> \"" + d +
                         "0\", result: OK.\r\n" + Failed(d + "x", ENOENT) + Failed(d + "1", ENOENT) +
                         Failed(d + "x", ENOENT));
    EXPECT_EQ(testutil::ReadFile(d + "0"), QByteArray("one"));
    EXPECT_TRUE(QFileInfo(d + "2").isSymLink());
    EXPECT_EQ(QDir(d).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot).size(), 2);
}

}  // namespace
