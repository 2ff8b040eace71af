// The real cvcmd, copied with its own favorite folder, on real files: counters and file dates.
#include "GermanLocale.h"
#include "engine/NPublicSystem.h"
#include "CvcmdRunner.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QThread>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

// Runs cvcmd on files made in a work folder and checks the text it prints and the names it leaves
// behind. A test saves rules under a name, makes files, calls Run with a file option and a rule
// option, then looks at the output, the folder or both. The fixture keeps the work folder with a
// trailing slash, so paths are built by plain joining. Run fixes the time zone and cuts off the
// banner, so expected texts hold only the lines about files. Tests that expect a certain date set
// it on the file first.
constexpr time_t kMay17Noon2010Utc = 1274097600;  // Monday 2010-05-17 12:00:00 UTC

class CvcmdBasicSources : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_cvcmd.valid());
        m_work = m_cvcmd.work() + u'/';
    }

    void AddRules(const QString& name, const QStringList& rules) { ASSERT_TRUE(m_cvcmd.AddRule(name, rules)); }

    QString MakeFile(const QString& name, const QByteArray& content = "data")
    {
        const QString path = m_work + name;
        EXPECT_TRUE(testutil::WriteFile(path, content));
        return path;
    }

    // Runs cvcmd in UTC with the given environment; returns its standard output after the banner.
    QString Run(const QStringList& args, QProcessEnvironment env = QProcessEnvironment::systemEnvironment(),
                int* exitCode = nullptr)
    {
        // Set last, so it replaces a TZ in the caller's environment. Without it a date near
        // midnight could fall on another day, and 13:00 would print as another hour, on a machine
        // in another zone.
        env.insert(u"TZ"_qs, u"UTC0"_qs);
        const testutil::CvcmdResult result = m_cvcmd.Run(args, QString(), env);
        // Only -1 is refused here. A caller that cares about the code passes exitCode, so a run
        // with a failed rename can still be judged by its output.
        EXPECT_NE(result.exitCode, -1);
        if (exitCode) *exitCode = result.exitCode;
        const QString& out = result.out;
        const QString banner = NPublic::GetVersionBanner();
        EXPECT_TRUE(out.startsWith(banner)) << out.toStdString();
        // The check above does not end the test, so without the banner this still cuts that many
        // characters and the caller compares the wrong text.
        return out.mid(banner.size());
    }

    // Expected output with "@" standing for the work folder.
    QString InWork(const QString& text) const { return QString(text).replace(u'@', m_work); }

    // QDir::Files leaves folders out, so d.txt never shows up here. Capitals sort before small
    // letters, which puts C.TXT ahead of a.txt in the expected lists.
    QStringList WorkFiles() const { return QDir(m_work).entryList(QDir::Files, QDir::Name); }

    testutil::CvcmdRunner m_cvcmd;
    QString m_work;
};

TEST_F(CvcmdBasicSources, CounterPrefixOverAWildcardList)
{
    AddRules(u"counter"_qs, {u"FileName prefix digit Length:3:1+1"_qs});
    // Made out of name order, so the numbers prove that the wildcard's list is sorted, and without
    // regard to case: a gets 001, b 002 and C 003, although WorkFiles lists C first.
    MakeFile(u"b.txt"_qs, "bee");
    MakeFile(u"a.txt"_qs, "ay");
    MakeFile(u"C.TXT"_qs, "sea");
    MakeFile(u"x.jpg"_qs);
    ASSERT_TRUE(QDir().mkpath(m_work + u"d.txt"_qs));  // a folder is never renamed

    // The pattern also has to match C.TXT, while x.jpg and the folder d.txt must get no line and
    // use up no number.
    const QString fileOption = u"/f="_qs + m_work + u"*.txt|"_qs;
    const QString preview = Run({fileOption, u"/r=counter"_qs, u"/p"_qs});
    EXPECT_EQ(preview, InWork(u"File \"@a.txt\" will be renamed to ---> \"@001a.txt\".\r\n"
                              u"File \"@b.txt\" will be renamed to ---> \"@002b.txt\".\r\n"
                              u"File \"@C.TXT\" will be renamed to ---> \"@003C.TXT\".\r\n"_qs));
    // The preview left everything in place, so the real run below starts from the same files and
    // has to arrive at the same numbers.
    EXPECT_EQ(WorkFiles(), QStringList({u"C.TXT"_qs, u"a.txt"_qs, u"b.txt"_qs, u"x.jpg"_qs}));

    int exitCode = -1;
    // The rule is named with its .cvr ending here and without it in the preview; both forms must
    // find the same rule.
    const QString renamed =
        Run({fileOption, u"/r=counter.cvr"_qs}, QProcessEnvironment::systemEnvironment(), &exitCode);
    EXPECT_EQ(exitCode, 0);
    EXPECT_EQ(renamed, InWork(u"File \"@a.txt\" renamed to ---> \"@001a.txt\", result: OK.\r\n"
                              u"File \"@b.txt\" renamed to ---> \"@002b.txt\", result: OK.\r\n"
                              u"File \"@C.TXT\" renamed to ---> \"@003C.TXT\", result: OK.\r\n"_qs));
    EXPECT_EQ(WorkFiles(), QStringList({u"001a.txt"_qs, u"002b.txt"_qs, u"003C.TXT"_qs, u"x.jpg"_qs}));
    // The content shows that 002b.txt is the old b.txt and not another file under its name.
    EXPECT_EQ(testutil::ReadFile(m_work + u"002b.txt"_qs), "bee");
    EXPECT_TRUE(QFileInfo(m_work + u"d.txt"_qs).isDir());
}

TEST_F(CvcmdBasicSources, ModifyDateSuffix)
{
    AddRules(u"modify date suffix"_qs, {u"FileName suffix file_modify_date Format:yyyy-mm-dd"_qs});
    const QString photo = MakeFile(u"photo.jpg"_qs, "picture");
    // The first entry is the access time and the second the modify time, each as seconds and
    // nanoseconds.
    const struct timespec times[2] = {{kMay17Noon2010Utc, 0}, {kMay17Noon2010Utc, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(photo).constData(), times, 0), 0);

    const QString out = Run({u"/f="_qs + photo, u"/r=modify date suffix"_qs});
    EXPECT_EQ(out, InWork(u"File \"@photo.jpg\" renamed to ---> \"@photo2010-05-17.jpg\", result: OK.\r\n"_qs));
    EXPECT_EQ(WorkFiles(), QStringList({u"photo2010-05-17.jpg"_qs}));
    EXPECT_EQ(testutil::ReadFile(m_work + u"photo2010-05-17.jpg"_qs), "picture");

    // A second run finds no file at the old path: the date becomes 1970-01-01 and the move fails.
    const QString again = Run({u"/f="_qs + photo, u"/r=modify date suffix"_qs});
    // Error 2 is ENOENT. Only the start of the line is compared, which leaves the message text
    // after the code open.
    EXPECT_TRUE(again.startsWith(InWork(u"File \"@photo.jpg\" rename FAILED, error: [2]"_qs))) << again.toStdString();
    EXPECT_EQ(WorkFiles(), QStringList({u"photo2010-05-17.jpg"_qs}));
}

TEST_F(CvcmdBasicSources, LongDateStaysEnglishUnderAGermanLocale)
{
    testutil::GermanLocale german;
    if (!german.ok()) GTEST_SKIP() << "localedef cannot build de_DE here";
    AddRules(u"long date"_qs, {u"FileName prefix file_modify_date Format:long_local_date"_qs,
                               u"FileName suffix file_modify_time Format:I.M"_qs});
    const QString photo = MakeFile(u"p.jpg"_qs);
    // The modify time is an hour after the access time, so I.M must give 01.00PM; reading the
    // access time by mistake would give 12.00PM.
    const struct timespec times[2] = {{kMay17Noon2010Utc, 0}, {kMay17Noon2010Utc + 3600, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(photo).constData(), times, 0), 0);

    const QString out = Run({u"/f="_qs + photo, u"/r=long date"_qs, u"/preview"_qs},
                            german.Environment(QProcessEnvironment::systemEnvironment()));
    EXPECT_EQ(out, InWork(u"File \"@p.jpg\" will be renamed to ---> \"@Monday, May 17, 2010p01.00PM.jpg\".\r\n"_qs));
}

// Each run draws its own random texts, on the thread that works out names ahead and when each
// file is renamed in turn (a rule that also reads a file's date).
TEST_F(CvcmdBasicSources, RandomTextDiffersFromRunToRun)
{
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) MakeFile(QString::fromLatin1(name));
    struct Rules {
        const char* name;
        QStringList lines;
    };
    for (const Rules& rules :
         {Rules{"names only",
                {u"FileName suffix randomcharacters Length:8"_qs, u"FileName suffix digit Length:5[RAND]"_qs}},
          Rules{
              "reads the file",
              {u"FileName suffix randomcharacters Length:8"_qs, u"FileName suffix file_modify_date Format:yyyy"_qs}}}) {
        AddRules(u"random"_qs, rules.lines);
        // With /p no file is renamed, so both runs see the same three names and a difference can
        // only come from the random texts.
        const QStringList args = {u"/f="_qs + m_work + u"*.txt|"_qs, u"/r=random"_qs, u"/p"_qs};
        const QString first = Run(args);
        // Stops here if a file has no line, since two broken outputs could differ as well and
        // prove nothing.
        ASSERT_EQ(first.count(u"will be renamed"_qs), 3) << first.toStdString();
        // The runs start at least a tick apart.
        QThread::msleep(5);
        const QString second = Run(args);
        EXPECT_NE(first, second) << rules.name;
        // The output ends in a line break, which would otherwise add an empty last part.
        const QStringList lines = first.split(u"\r\n"_qs, Qt::SkipEmptyParts);
        EXPECT_EQ(QSet<QString>(lines.begin(), lines.end()).size(), 3) << rules.name;
    }
}

}  // namespace
