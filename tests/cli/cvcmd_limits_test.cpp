// cvcmd under a memory cap and stopped by a signal: every file gets its line, the run goes on after a
// file that runs out of memory, and a stopped run's output names exactly the files it renamed.
#include "CommandLine.h"
#include "CvcmdRunner.h"
#include "engine/NPublicSystem.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QThread>
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <sys/resource.h>

namespace {

// The data segment cvcmd may grow to (ulimit -d): enough for its start and thousands of names, not
// for the text of a 60 MB document.
constexpr rlim_t kDataCap = 16 << 20;

class CvcmdLimits : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(cvcmd.valid());
        ASSERT_TRUE(cvcmd.AddRule("ext", {"FileExtension lowercase all"}));
        ASSERT_TRUE(cvcmd.AddRule(
            "words", {"FileName prefix \" - \"", "FileName prefix office_word_doc content:the first 3 words"}));
        w = cvcmd.work() + u'/';
    }

    void MakeTxtFiles(int count)
    {
        for (int i = 0; i < count; ++i)
            ASSERT_TRUE(testutil::WriteFile(w + u"f%1.TXT"_qs.arg(i, 5, 10, QChar(u'0')), QByteArray()));
    }

    // Runs cvcmd with its data segment capped.
    testutil::CvcmdResult RunCapped(const QStringList& args) const
    {
        return cvcmd.Run(args, QString(), QProcessEnvironment::systemEnvironment(), [] {
            const struct rlimit cap = {kDataCap, kDataCap};
            ::setrlimit(RLIMIT_DATA, &cap);
        });
    }

    QStringList Files(const QString& pattern) const
    {
        return QDir(w).entryList({pattern}, QDir::Files | QDir::CaseSensitive, QDir::Name);
    }

    // Renames every file of the work folder and sends `signo` once the run is under way; returns
    // the signal that ended cvcmd (0 when it exited).
    int Stopped(int signo, QString& out)
    {
        const QString outFile = cvcmd.programFolder() + "out.txt";
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_DATA_HOME", cvcmd.data());
        p.setProcessEnvironment(env);
        p.setStandardOutputFile(outFile);
        p.start(cvcmd.programFolder() + "cvcmd", {"/f=" + w + "*", "/r=ext"});
        EXPECT_TRUE(p.waitForStarted());
        // Once the first renames are written, the run is under way.
        QElapsedTimer waited;
        waited.start();
        while (QFileInfo(outFile).size() < 8192 && p.state() == QProcess::Running && !waited.hasExpired(60000))
            QThread::usleep(200);
        EXPECT_EQ(p.state(), QProcess::Running) << "the run ended before it could be stopped";
        ::kill(static_cast<pid_t>(p.processId()), signo);
        p.waitForFinished(120000);
        out = QString::fromUtf8(testutil::ReadFile(outFile));
        // QProcess gives the signal as the exit code of a crash.
        return p.exitStatus() == QProcess::CrashExit ? p.exitCode() : 0;
    }

    testutil::CvcmdRunner cvcmd;
    QString w;
};

// Thousands of names fit in a small data segment; a run that would start a second thread for them
// works them out in turn instead of aborting.
TEST_F(CvcmdLimits, ManyNamesInASmallDataSegment)
{
    if (testutil::kSanitized) GTEST_SKIP() << "the sanitizers' shadow memory does not fit under a data cap";
    constexpr int kFiles = 3000;
    MakeTxtFiles(kFiles);
    const testutil::CvcmdResult r = RunCapped({"/f=" + w + "*", "/r=ext"});
    EXPECT_EQ(r.exitCode, kExitOk) << r.err.toStdString();
    EXPECT_EQ(r.out.count(u"result: OK."_qs), kFiles);
    EXPECT_EQ(Files("*.txt").size(), kFiles);
    EXPECT_TRUE(Files("*.TXT").isEmpty());
}

// A file whose reading runs out of memory fails with ENOMEM, with its line and log entry; the files
// around it are renamed.
TEST_F(CvcmdLimits, AFileThatRunsOutOfMemoryFailsAloneWithItsLine)
{
    if (testutil::kSanitized) GTEST_SKIP() << "the sanitizers' shadow memory does not fit under a data cap";
    for (const char* name : {"a1.txt", "a2.txt", "z1.txt"}) ASSERT_TRUE(testutil::WriteFile(w + name, "one two three"));
    QFile big(w + "big.txt");
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    const QByteArray words = QByteArray("word ").repeated(1 << 20);
    for (int i = 0; i < 12; ++i) ASSERT_EQ(big.write(words), words.size());
    big.close();

    for (const bool preview : {true, false}) {
        QStringList args = {"/f=" + w + "*", "/r=words"};
        if (preview) args << "/p";
        const testutil::CvcmdResult r = RunCapped(args);
        EXPECT_EQ(r.exitCode, kExitFailures) << r.err.toStdString();
        EXPECT_TRUE(r.out.contains("File \"" + w +
                                   "big.txt\" rename FAILED, error: " + NPublic::GetSystemErrorText(ENOMEM) + ".\r\n"))
            << r.out.toStdString();
        EXPECT_EQ(r.out.count(preview ? u"will be renamed"_qs : u"result: OK."_qs), 3) << r.out.toStdString();
    }
    EXPECT_EQ(Files("*"),
              (QStringList{"big.txt", "one two three - a1.txt", "one two three - a2.txt", "one two three - z1.txt"}));
    const QString log = cvcmd.ErrorLog();
    EXPECT_EQ(log.count(w + "big.txt\": "), 2) << log.toStdString();
    EXPECT_TRUE(log.contains(u", 12\r\n"_qs)) << log.toStdString();
}

// SIGINT, SIGTERM and SIGHUP end the run after the file in hand: the output is whole and names exactly the
// files renamed, and cvcmd ends by the signal that stopped it.
TEST_F(CvcmdLimits, AStoppedRunNamesExactlyTheFilesItRenamed)
{
    constexpr int kFiles = 30000;
    for (const int signo : {SIGINT, SIGTERM, SIGHUP}) {
        MakeTxtFiles(kFiles);
        QString out;
        EXPECT_EQ(Stopped(signo, out), signo);
        const QStringList renamed = Files("*.txt");
        EXPECT_GT(renamed.size(), 0);
        EXPECT_LT(renamed.size(), kFiles) << "the run was not stopped before its end";
        EXPECT_EQ(renamed.size() + Files("*.TXT").size(), kFiles);
        // Every line is whole, and each names one renamed file.
        const QString banner = NPublic::GetVersionBanner();
        ASSERT_TRUE(out.startsWith(banner));
        ASSERT_TRUE(out.endsWith(u"\r\n"_qs));
        const QStringList lines = out.mid(banner.size()).split(u"\r\n"_qs, Qt::SkipEmptyParts);
        QSet<QString> named;
        for (const QString& line : lines) {
            const QString stem = line.section(u'"', 1, 1).section(u'/', -1).chopped(4);
            EXPECT_EQ(line, "File \"" + w + stem + ".TXT\" renamed to ---> \"" + w + stem + ".txt\", result: OK.");
            named.insert(stem + ".txt");
        }
        EXPECT_EQ(named, QSet<QString>(renamed.begin(), renamed.end()));
        EXPECT_EQ(lines.size(), renamed.size());
        for (const QString& name : QDir(w).entryList(QDir::Files)) QFile::remove(w + name);
    }
}

}  // namespace
