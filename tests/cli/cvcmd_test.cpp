/*
 * Starts a copy of cvcmd as a child process on real files and checks its exit code, its output and
 * what is left on disk. The fixture gives each test a new temporary folder with two rule files,
 * upper and ext. A test then creates files under w, passes them with /f= and the rule with /r=,
 * and looks at the result once the process has ended. The last test calls ExpandFileSpec in this
 * process instead.
 */
#include "CommandLine.h"
#include "CvcmdRunner.h"
#include "engine/NPublicSystem.h"

#include <QDir>
#include <gtest/gtest.h>

#include <cerrno>

using testutil::CvcmdRunner;

namespace {

const QString kBanner = NPublic::GetVersionBanner();
const QString kUsageStart = u"Corvale Command Line Renaming\r\n\r\nCVCMD supported command options:\r\n"_qs;

// The assertion returns from Touch alone, so after a failed write the test is marked failed but
// still runs on.
void Touch(const QString& path, const QByteArray& content = "x") { ASSERT_TRUE(testutil::WriteFile(path, content)); }

class Cvcmd : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(cvcmd.valid());
        ASSERT_TRUE(cvcmd.AddRule("upper", {"FileName uppercase all"}));
        ASSERT_TRUE(cvcmd.AddRule("ext", {"FileExtension lowercase all"}));
        w = cvcmd.work() + u'/';
    }
    CvcmdRunner cvcmd;
    QString w;
};

TEST_F(Cvcmd, UsageCases)
{
    // In turn: no arguments, files without a rule, an empty rule, the spelling /File=, which is
    // not accepted, and a rule without files.
    const QStringList cases[] = {
        {}, {"/f=a.txt"}, {"/f=a.txt", "/r="}, {"/File=x.txt", "/r=upper"}, {"/r=upper"},
    };
    for (const QStringList& args : cases) {
        const auto r = cvcmd.Run(args);
        EXPECT_EQ(r.exitCode, kExitUsage) << args.join(' ').toStdString();
        EXPECT_TRUE(r.out.startsWith(kBanner + kUsageStart)) << r.out.toStdString();
        EXPECT_TRUE(r.out.endsWith(u"/PREVIEW (preview renaming result only, do not rename)\r\n"));
    }
}

TEST_F(Cvcmd, PreviewTouchesNothing)
{
    Touch(w + "a.txt");
    Touch(w + "50%d.txt");
    for (const char* flag : {"/p", "-p", "/PREVIEW", "-P", "-pause"}) {
        // The "|" at the end leaves an empty last piece that must add no output line. The %d must
        // come through as plain text, with only its letter raised to %D.
        const auto r = cvcmd.Run({"/f=" + w + "a.txt|" + w + "50%d.txt|", "/r=upper", flag});
        EXPECT_EQ(r.exitCode, kExitOk);
        EXPECT_EQ(r.out, kBanner + "File \"" + w + "a.txt\" will be renamed to ---> \"" + w + "A.txt\".\r\n" +
                             "File \"" + w + "50%d.txt\" will be renamed to ---> \"" + w + "50%D.txt\".\r\n");
    }
    EXPECT_TRUE(QFile::exists(w + "a.txt"));
    EXPECT_FALSE(QFile::exists(w + "A.txt"));
}

TEST_F(Cvcmd, RenamesWildcardListAndPlainPaths)
{
    Touch(w + "x/one.jpg");
    Touch(w + "x/Two.JPG");
    Touch(w + "x/.hidden.jpg");
    Touch(w + "x/skip.png");
    QDir().mkpath(w + "x/folder.jpg");
    Touch(w + "y/z.png");
    // The suffix .CVR still finds upper.cvr. The star also takes in the hidden file, but must pass
    // over folder.jpg.
    const auto r = cvcmd.Run({"/f=" + w + "x/*.jpg|" + w + "y/z.png|", "-r=upper.CVR"});
    EXPECT_EQ(r.exitCode, kExitOk) << r.out.toStdString() << r.err.toStdString();
    QStringList names = QDir(w + "x").entryList(QDir::Files | QDir::Hidden, QDir::Name);
    EXPECT_EQ(names, (QStringList{".HIDDEN.jpg", "ONE.jpg", "TWO.JPG", "skip.png"}));
    EXPECT_TRUE(QFile::exists(w + "y/Z.png"));
    EXPECT_TRUE(QFileInfo(w + "x/folder.jpg").isDir());
    EXPECT_TRUE(r.out.contains(u"File \"%1x/one.jpg\" renamed to ---> \"%1x/ONE.jpg\", result: OK.\r\n"_qs.arg(w)));
    EXPECT_EQ(r.out.count(u"result: OK."), 4);
}

TEST_F(Cvcmd, RelativeWildcardIsMadeAbsolute)
{
    Touch(w + "r/a.TXT");
    const auto r = cvcmd.Run({"/f=r/*.TXT", "/r=ext"}, w);
    EXPECT_EQ(r.exitCode, kExitOk);
    EXPECT_TRUE(QFile::exists(w + "r/a.txt"));
    EXPECT_TRUE(r.out.contains(u"\"%1r/a.TXT\" renamed to ---> \"%1r/a.txt\""_qs.arg(w))) << r.out.toStdString();
}

TEST_F(Cvcmd, ExistingTargetFailsAndIsLogged)
{
    // The contents differ so that the checks below notice if either file replaced the other. b.txt
    // follows the failing file to show that the run goes on, though the exit code still reports
    // the failure.
    Touch(w + "a.txt", "small");
    Touch(w + "A.txt", "capital");
    Touch(w + "b.txt");
    const auto r = cvcmd.Run({"/f=" + w + "a.txt|" + w + "b.txt", "/r=upper"});
    EXPECT_EQ(r.exitCode, kExitFailures);
    EXPECT_TRUE(r.out.contains(u"File \"%1a.txt\" rename FAILED, error: [17]File exists.\r\n"_qs.arg(w)))
        << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(u"File \"%1b.txt\" renamed to ---> \"%1B.txt\", result: OK.\r\n"_qs.arg(w)));
    EXPECT_EQ(testutil::ReadFile(w + "a.txt"), QByteArray("small"));
    EXPECT_EQ(testutil::ReadFile(w + "A.txt"), QByteArray("capital"));
    EXPECT_TRUE(cvcmd.ErrorLog().contains(u"] (CVCMD) Error catched on file \"%1a.txt\": 5, 17\r\n"_qs.arg(w)))
        << cvcmd.ErrorLog().toStdString();
}

TEST_F(Cvcmd, MissingFileFails)
{
    const auto r = cvcmd.Run({"/f=" + w + "ghost.txt", "/r=upper"});
    EXPECT_EQ(r.exitCode, kExitFailures);
    EXPECT_TRUE(r.out.contains(u"rename FAILED, error: [2]No such file or directory.\r\n"_qs));
}

TEST_F(Cvcmd, LastOptionWinsAndValuesMayHoldEquals)
{
    Touch(w + "a=b.txt");
    Touch(w + "c.txt");
    // Only the second /f= counts, so c.txt keeps its name. Its value must run on past the "="
    // inside a=b.txt.
    const auto r = cvcmd.Run({"/f=" + w + "c.txt", "/f=" + w + "a=b.txt", "/r=upper"});
    EXPECT_EQ(r.exitCode, kExitOk);
    EXPECT_TRUE(QFile::exists(w + "A=B.txt"));
    EXPECT_TRUE(QFile::exists(w + "c.txt"));
}

TEST_F(Cvcmd, UnchangedFilesPrintNothing)
{
    Touch(w + "lower.txt");
    // The extension is already lowercase, so the rule yields the same name and only the banner is
    // printed.
    const auto r = cvcmd.Run({"/f=" + w + "lower.txt", "/r=ext"});
    EXPECT_EQ(r.exitCode, kExitOk);
    EXPECT_EQ(r.out, kBanner);
}

TEST_F(Cvcmd, RuleFileThatCannotBeReadIsReported)
{
    Touch(w + "a.txt");
    ASSERT_TRUE(testutil::WriteFile(w + "../favorite/broken.cvr", testutil::Hex("0200fffeff0161")));
    // No file exists for missing, broken holds bytes that do not load as rules, and .Cvr is
    // refused although .CVR is accepted above. All three give the usage exit code without the
    // usage text.
    for (const char* rule : {"/r=missing", "/r=broken", "/r=upper.Cvr"}) {
        const auto r = cvcmd.Run({"/f=" + w + "a.txt", rule});
        EXPECT_EQ(r.exitCode, kExitUsage) << rule;
        EXPECT_EQ(r.out, kBanner) << rule;
        EXPECT_TRUE(r.err.startsWith(u"Cannot read the rule file \""_qs)) << r.err.toStdString();
        EXPECT_EQ(r.err.count(u'\n'), 1);
    }
    EXPECT_TRUE(QFile::exists(w + "a.txt"));
}

TEST_F(Cvcmd, PictureRowFailsCleanlyOrConverts)
{
    ASSERT_TRUE(cvcmd.AddRule("pic", {"PictureConvert nonsense-format"}));
    Touch(w + "a.txt");
    const auto preview = cvcmd.Run({"/f=" + w + "a.txt", "/r=pic", "/p"});
    EXPECT_EQ(preview.exitCode, kExitOk);
    EXPECT_FALSE(preview.out.contains(u"?piccon")) << preview.out.toStdString();
    const auto r = cvcmd.Run({"/f=" + w + "a.txt", "/r=pic"});
    EXPECT_TRUE(QFile::exists(w + "a.txt"));
    // A run that reports no failure passes too; the source file must still be there in both cases.
    if (r.out.contains(u"FAILED")) {
        EXPECT_EQ(r.exitCode, kExitFailures);
    }
}

TEST(ExpandFileSpec, PiecesAndPatterns)
{
    QTemporaryDir dir;
    const QString d = dir.path() + u'/';
    Touch(d + "a.jpg");
    Touch(d + "B.JPG");
    Touch(d + "c.png");
    QDir().mkpath(d + "sub.jpg");
    QStringList files;
    ExpandFileSpec(QString(), files);
    EXPECT_TRUE(files.isEmpty());
    ExpandFileSpec(d + "*.jpg", files);
    // Having a before B shows that the order ignores case, as the match does; the folder sub.jpg
    // is left out.
    EXPECT_EQ(files, (QStringList{d + "a.jpg", d + "B.JPG"}));
    files.clear();
    ExpandFileSpec(d + "?.png", files);  // no star: taken as written
    EXPECT_EQ(files, QStringList{d + "?.png"});
    files.clear();
    ExpandFileSpec(d + "nothing*", files);
    EXPECT_TRUE(files.isEmpty());
    // With a star present, "?" stands for one character, so a.jpg, B.JPG and c.png match.
    ExpandFileSpec(d + "?.*", files);
    EXPECT_EQ(files.size(), 3);
}

}  // namespace
