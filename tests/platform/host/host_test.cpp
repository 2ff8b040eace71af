// End to end as a user runs it: a program folder with the built CorvShell.so, cvcmd and the
// shipped favourites, registered for a user of its own, then corvale-shellhost on real files.
#include "ShellTestUtil.h"

#include <QDir>
#include <QProcess>

using namespace shelltest;

namespace {

struct HostResult {
    int exitCode = -1;
    QString out;
    QString err;
};

class HostTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        QDir root(m_dir.path());
        root.mkpath("bin/favorite");
        root.mkpath("work");
        root.mkpath("config");
        root.mkpath("data/Corvale4");
        for (const char* name : {"CorvShell.so", "cvcmd", "corvale-shellhost", "PropertyTag.txt"})
            ASSERT_TRUE(QFile::copy(QStringLiteral(CORVALE_BIN_DIR "/") + name, bin() + u'/' + name)) << name;
        const QString favorites = QStringLiteral(CORVALE_BIN_DIR "/favorite");
        for (const QString& name : QDir(favorites).entryList({u"*.cvr"_qs}, QDir::Files))
            ASSERT_TRUE(QFile::copy(favorites + u'/' + name, bin() + u"/favorite/"_qs + name));
        ASSERT_TRUE(WriteRecorder(bin(), u"Corvale4"_qs));
    }

    QString bin() const { return m_dir.filePath("bin"); }
    QString work() const { return m_dir.filePath("work"); }
    QString data() const { return m_dir.filePath("data"); }

    HostResult Host(const QStringList& args)
    {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_CONFIG_HOME", m_dir.filePath("config"));
        env.insert("XDG_DATA_HOME", data());
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(work());
        process.start(bin() + u"/corvale-shellhost"_qs, args);
        process.waitForFinished(120000);
        HostResult result;
        result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        result.out = QString::fromUtf8(process.readAllStandardOutput());
        result.err = QString::fromUtf8(process.readAllStandardError());
        return result;
    }

private:
    QTemporaryDir m_dir;
};

TEST_F(HostTest, RegisterShowRenameOpenUnregister)
{
    ASSERT_TRUE(testutil::WriteFile(work() + u"/Holiday Notes.TXT"_qs, "notes"));
    ASSERT_TRUE(testutil::WriteFile(work() + u"/IMG 0001.JPG"_qs, "picture"));
    const QStringList files = {u"Holiday Notes.TXT"_qs, u"IMG 0001.JPG"_qs};

    HostResult r = Host({u"register"_qs});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, u"DllRegisterServer in "_qs + bin() + u"/CorvShell.so succeeded.\n"_qs);

    r = Host(QStringList{u"menu"_qs} + files);
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QStringList lines = r.out.split(u'\n');
    EXPECT_EQ(lines.value(0),
              u"Corvale files  #1  [icon 16x16]  verb \"Corvale\": Rename selected files with Corvale."_qs);
    EXPECT_EQ(lines.value(1), u"  Open with Corvale  #2"_qs);
    EXPECT_EQ(lines.value(2), u"  ----------"_qs);
    EXPECT_EQ(lines.value(3), u"  EXIF  #4"_qs);
    EXPECT_TRUE(lines.contains(u"    lowercase name and extension  #30"_qs) ||
                lines.contains(u"    lowercase name and extension  #31"_qs))
        << r.out.toStdString();
    EXPECT_TRUE(lines.contains(u"  video  #40"_qs)) << r.out.toStdString();

    // A favourite: the real cvcmd renames the files.
    r = Host(QStringList{u"invoke"_qs, u"--wait"_qs, u"Corvale files>lowercase>lowercase name and extension"_qs} +
             files);
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, u"InvokeCommand: 0x00000000\n"_qs);
    QStringList now = QDir(work()).entryList(QDir::Files, QDir::Name);
    EXPECT_EQ(now, (QStringList{u"holiday notes.txt"_qs, u"img 0001.jpg"_qs}));

    // "Open with Corvale": the hand-over file, then Corvale4 without arguments.
    r = Host(QStringList{u"invoke"_qs, u"--wait"_qs, u"Corvale files>Open with Corvale"_qs} + now);
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QByteArray handOver = (work() + u"/holiday notes.txt\r\n"_qs + work() + u"/img 0001.jpg\r\n"_qs).toUtf8();
    EXPECT_EQ(testutil::ReadFile(data() + u"/Corvale4/Corv.cv"_qs), handOver);
    EXPECT_EQ(testutil::ReadFile(bin() + u"/Corvale4.handover"_qs), handOver);
    bool ran = false;
    EXPECT_TRUE(RecordedArgs(bin(), u"Corvale4"_qs, &ran).isEmpty());
    EXPECT_TRUE(ran);

    // The string verb does the same; any other verb is not the extension's.
    QFile::remove(bin() + u"/Corvale4.args"_qs);
    r = Host(QStringList{u"verb"_qs, u"--wait"_qs, u"corvale"_qs} + now);
    EXPECT_EQ(r.exitCode, 0);
    RecordedArgs(bin(), u"Corvale4"_qs, &ran);
    EXPECT_TRUE(ran);
    r = Host(QStringList{u"verb"_qs, u"properties"_qs} + now);
    EXPECT_EQ(r.out, u"InvokeCommand: 0x80004005\n"_qs);
    EXPECT_EQ(r.exitCode, 1);

    r = Host({u"unregister"_qs});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    r = Host(QStringList{u"menu"_qs} + now);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains(u"no context-menu item"_qs));
}

TEST_F(HostTest, FoldersGetTheItemAndMistakesAreReported)
{
    ASSERT_EQ(Host({u"register"_qs}).exitCode, 0);
    HostResult r = Host({u"menu"_qs, work()});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(r.out.startsWith(u"Corvale files  #1"_qs));
    r = Host({u"menu"_qs, u"/"_qs});
    EXPECT_EQ(r.exitCode, 1);  // the root of the file system gets no item
    r = Host({u"invoke"_qs, u"Corvale files>nothing"_qs, work()});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains(u"no menu item"_qs));
    r = Host({u"invoke"_qs});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(r.err.startsWith(u"usage:"_qs));
    r = Host({u"register"_qs, bin() + u"/Missing.so"_qs});
    EXPECT_EQ(r.exitCode, 1);
}

}  // namespace
