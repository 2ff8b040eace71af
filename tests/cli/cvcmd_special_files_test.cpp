// cvcmd given named pipes in the place of pictures, songs and documents, a pipe in the place of its
// tag table, and names that are not UTF-8: every run ends promptly and reads exactly the named files.
#include "CommandLine.h"
#include "CvcmdRunner.h"
#include "Digest.h"
#include "engine/NPublicText.h"
#include "engine/NPublicSystem.h"
#include "PipeGuard.h"
#include "TestUtil.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Runs cvcmd as a child process with a time limit, over a work folder where three FIFOs stand
// beside one real picture. The picture is the control: its results show that a rule works, while
// the pipes show what the same rule does with a file it cannot read. SetUp records each pipe in
// m_pipes, and Run releases those pipes if the program hangs, so a test that makes another pipe
// must add it there before calling Run. The last test uses names that are not valid UTF-8, so it
// creates and checks its files through POSIX calls on bytes.
const QString kPictures = QStringLiteral(CORVALE_TEST_DATA "/exif/");
constexpr const char* kPipeNames[] = {"x.jpg", "x.mp3", "x.docx"};

// m_work ends with a slash, and the helpers append file names to it directly.
class CvcmdSpecialFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_cvcmd.valid());
        m_work = m_cvcmd.work() + u'/';
        for (const char* name : kPipeNames) {
            const QByteArray native = NPublic::PathToBytes(m_work + QString::fromUtf8(name));
            ASSERT_EQ(::mkfifo(native.constData(), 0600), 0);
            // Recorded only once the pipe exists, so the list holds no name that was never made.
            m_pipes.append(native);
        }
        ASSERT_TRUE(QFile::copy(kPictures + u"canon_mm.jpg"_qs, m_work + u"real.jpg"_qs));
    }

    // Byte names cannot all be removed through the temporary folder's own listing.
    void TearDown() override
    {
        const QByteArray folder = NPublic::PathToBytes(m_work);
        if (DIR* dir = ::opendir(folder.constData())) {
            while (const dirent* entry = ::readdir(dir))
                if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                    ::unlink((folder + entry->d_name).constData());
            ::closedir(dir);
        }
    }

    // Runs the program copy; one that has not ended after the hang limit fails the test, its pipes
    // are released and it is stopped.
    testutil::CvcmdResult Run(const QStringList& args)
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Points the program's data folder into the runner's own, away from that of the user who
        // runs the tests.
        env.insert(u"XDG_DATA_HOME"_qs, m_cvcmd.data());
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(m_work);
        p.start(m_cvcmd.programFolder() + u"cvcmd"_qs, args);
        // An EXPECT is used because this function returns a value, and the fatal ASSERT macros
        // only work in functions that return void.
        EXPECT_TRUE(p.waitForStarted(10000));
        // QProcess takes its limit as an int of milliseconds: 30 s, for example, would be passed
        // as 30000.
        const auto limit = std::chrono::duration_cast<std::chrono::milliseconds>(testutil::kHangLimit);
        if (!p.waitForFinished(static_cast<int>(limit.count()))) {
            ADD_FAILURE() << "cvcmd was still running after " << testutil::kHangLimit.count() << " s";
            testutil::ReleasePipes(m_pipes);
            p.kill();
            p.waitForFinished(10000);
        }
        return testutil::ResultOf(p);
    }

    // Each path is followed by a bar, the last one too: two names give "/f=", the first path, a
    // bar, the second path and a bar.
    QString Files(const QStringList& names) const
    {
        QString arg = u"/f="_qs;
        for (const QString& n : names) arg += m_work + n + u'|';
        return arg;
    }
    QString PipesAndPicture() const { return Files({u"x.jpg"_qs, u"x.mp3"_qs, u"x.docx"_qs, u"real.jpg"_qs}); }

    // Both names go in through one call of arg, so a percent sign in the work folder's path is not
    // taken for a placeholder.
    QString Preview(const QString& name, const QString& newName) const
    {
        return u"File \"%1\" will be renamed to ---> \"%2\".\r\n"_qs.arg(m_work + name, m_work + newName);
    }

    testutil::CvcmdRunner m_cvcmd;
    QString m_work;
    QList<QByteArray> m_pipes;
};

TEST_F(CvcmdSpecialFiles, PreviewOfReadingRulesEndsWithTheFailureResults)
{
    struct RuleCase {
        const char* name;
        QStringList rules;
        // The new names of the three pipes, then of the picture; "" when the name stays.
        QStringList newNames;
    };
    // The digest rule puts its error text into the new name, so a pipe x.jpg is expected to become
    // "xFile read error_ 22.jpg", EINVAL being 22 on Linux.
    const QString readError = u"File read error_ %1"_qs.arg(EINVAL);
    const QString pictureSha = GetFileSha256(kPictures + u"canon_mm.jpg"_qs);
    // Unreadable pipes give 0x0 as size and nothing as date; the literal underscore is there so
    // that the date rule still changes their names. The picture is 8x8, so the 50% edit announces
    // 4x4. All three pipes share the stem x, so the conversion previews x.png three times.
    const RuleCase cases[] = {
        {"image size",
         {u"FileName prefix image Property:resolution"_qs},
         {u"0x0x.jpg"_qs, u"0x0x.mp3"_qs, u"0x0x.docx"_qs, u"8x8real.jpg"_qs}},
        {"EXIF date",
         {u"FileName prefix \"_\""_qs, u"FileName prefix exif_data Property:DateTimeOriginal"_qs},
         {u"_x.jpg"_qs, u"_x.mp3"_qs, u"_x.docx"_qs, u"2010.05.17 14.05.09_real.jpg"_qs}},
        {"digest",
         {u"FileName suffix file_sha256_hash"_qs},
         {u"x"_qs + readError + u".jpg"_qs, u"x"_qs + readError + u".mp3"_qs, u"x"_qs + readError + u".docx"_qs,
          u"real"_qs + pictureSha + u".jpg"_qs}},
        {"conversion", {u"PictureConvert PNG"_qs}, {u"x.png"_qs, u"x.png"_qs, u"x.png"_qs, u"real.png"_qs}},
        {"adjustment", {u"PictureEdit Size 50%"_qs}, {u"x.jpg"_qs, u"x.mp3"_qs, u"x.docx"_qs, u"real[4x4].jpg"_qs}},
    };
    // The order must match that of newNames in each case, since the two are compared by index.
    const QStringList sources = {u"x.jpg"_qs, u"x.mp3"_qs, u"x.docx"_qs, u"real.jpg"_qs};
    for (const RuleCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(m_cvcmd.AddRule(QString::fromUtf8(c.name), c.rules));
        const testutil::CvcmdResult r = Run({PipesAndPicture(), u"/r="_qs + QString::fromUtf8(c.name), u"/p"_qs});
        // A preview ends with 0 even though three of its four files could not be read.
        EXPECT_EQ(r.exitCode, 0);
        for (qsizetype i = 0; i < sources.size(); ++i)
            EXPECT_TRUE(r.out.contains(Preview(sources[i], c.newNames[i]))) << r.out.toStdString();
    }
    // A preview touches nothing.
    EXPECT_EQ(QDir(m_work).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::Name),
              (QStringList{u"real.jpg"_qs, u"x.docx"_qs, u"x.jpg"_qs, u"x.mp3"_qs}));
}

TEST_F(CvcmdSpecialFiles, PictureConversionOfAPipeFailsAndWritesNothing)
{
    ASSERT_TRUE(m_cvcmd.AddRule(u"to png"_qs, {u"PictureConvert PNG"_qs}));
    // There is no /p here, so the conversion is really tried and the failure reaches the exit
    // code, unlike in the preview above.
    const testutil::CvcmdResult r = Run({Files({u"x.jpg"_qs}), u"/r=to png"_qs});
    EXPECT_EQ(r.exitCode, kExitFailures);
    EXPECT_TRUE(r.out.contains(
        u"File \"%1\" rename FAILED, error: %2.\r\n"_qs.arg(m_work + u"x.jpg"_qs, NPublic::GetSystemErrorText(EINVAL))))
        << r.out.toStdString();
    EXPECT_FALSE(QFile::exists(m_work + u"x.png"_qs));
}

TEST_F(CvcmdSpecialFiles, TagTableThatIsAPipeLeavesTheRunWorking)
{
    const QString table = m_cvcmd.programFolder() + u"PropertyTag.txt"_qs;
    // mkfifo fails on a path that exists, so the real table has to go first.
    ASSERT_TRUE(QFile::remove(table));
    const QByteArray native = NPublic::PathToBytes(table);
    ASSERT_EQ(::mkfifo(native.constData(), 0600), 0);
    m_pipes.append(native);
    ASSERT_TRUE(m_cvcmd.AddRule(
        u"dated"_qs, {u"FileName prefix \"_\""_qs, u"FileName prefix exif_data Property:DateTimeOriginal"_qs}));
    const testutil::CvcmdResult r = Run({Files({u"real.jpg"_qs}), u"/r=dated"_qs});
    EXPECT_EQ(r.exitCode, 0);
    // Without a tag table no EXIF name is known: only the literal prefix is added.
    EXPECT_TRUE(r.out.contains(u"File \"%1\" renamed to ---> \"%2\", result: OK.\r\n"_qs.arg(m_work + u"real.jpg"_qs,
                                                                                             m_work + u"_real.jpg"_qs)))
        << r.out.toStdString();
}

TEST_F(CvcmdSpecialFiles, DigestOfEachByteNameIsItsOwn)
{
    const QByteArray folder = NPublic::PathToBytes(m_work);
    // 0xFF cannot occur in UTF-8, and EF BF BD is the encoding of U+FFFD, which decoders put in
    // place of such a byte. A program that kept only the decoded name would therefore take the
    // first file for the second.
    const QByteArray raw = "report\xFF", replaced = "report\xEF\xBF\xBD";
    const QByteArray rawContent = "raw byte", replacedContent = "replacement character";
    for (const auto& [name, content] : {std::pair{raw, rawContent}, std::pair{replaced, replacedContent}}) {
        // O_EXCL makes the open fail if the name exists, so the two names are proved to be
        // separate files.
        const int fd = ::open((folder + name + ".txt").constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, content.constData(), static_cast<size_t>(content.size())), content.size());
        ::close(fd);
    }
    ASSERT_TRUE(m_cvcmd.AddRule(u"crc"_qs, {u"FileName suffix \"_\""_qs, u"FileName suffix file_crc32_code"_qs}));
    const testutil::CvcmdResult r = Run({u"/f="_qs + m_work + u"*.txt"_qs, u"/r=crc"_qs});
    EXPECT_EQ(r.exitCode, 0);

    // Builds the expected digits without the program's rule code: uppercase hex padded to eight
    // places, so 0x1A2B becomes 00001A2B.
    auto crc = [](const QByteArray& content) {
        Crc32Hasher hasher;
        hasher.Update(content.constData(), static_cast<size_t>(content.size()));
        return QByteArray::number(hasher.Finish(), 16).toUpper().rightJustified(8, '0');
    };
    for (const auto& [name, content] : {std::pair{raw, rawContent}, std::pair{replaced, replacedContent}}) {
        SCOPED_TRACE(content.constData());
        const QByteArray renamed = folder + name + "_" + crc(content) + ".txt";
        struct stat st;
        ASSERT_EQ(::stat(renamed.constData(), &st), 0) << r.out.toStdString();
        // The contents are 8 and 21 bytes long, so the size tells whether the right file got this
        // name.
        EXPECT_EQ(st.st_size, content.size());
    }
}

}  // namespace
