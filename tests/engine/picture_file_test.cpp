// How a converted picture reaches its name: written whole into an unnamed file and linked, or
// through a hidden temporary name where the file system cannot do that; never replacing a file.
#include "PictureConverter.h"
#include "support/FileIo.h"
#include "TestUtil.h"

#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <string>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

QStringList Entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

std::string Bytes(const QString& path) { return QFile::encodeName(path).toStdString(); }

struct Way {
    const char* name;
    support::NewFileHooks hooks;
};
const Way kWays[] = {
    {"unnamed file", {}},
    {"hidden temporary name", {.namedFile = true}},
    {"unnamed file that cannot be linked", {.linkRefused = true}},
};

// Each way gives the whole file under its name with the mode the umask leaves, and nothing else.
TEST(NewFile, WrittenWholeUnderItsNameEachWay)
{
    const mode_t umask = ::umask(022);
    const std::string data(300000, 'p');
    for (const Way& way : kWays) {
        SCOPED_TRACE(way.name);
        QTemporaryDir dir;
        const QString path = dir.filePath(u"a.png"_qs);
        ASSERT_EQ(support::WriteNewFile(Bytes(path), data, 0666, way.hooks), 0);
        EXPECT_EQ(testutil::ReadFile(path).toStdString(), data);
        struct stat st {};
        ASSERT_EQ(::stat(Bytes(path).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0644u);
        EXPECT_EQ(Entries(dir.path()), QStringList{u"a.png"_qs});
    }
    ::umask(umask);
}

// An existing file, also one made while the bytes were written, is never replaced; a failed write
// and a missing folder leave nothing behind.
TEST(NewFile, NeverReplacesAndLeavesNothingOnFailure)
{
    for (const Way& way : kWays) {
        SCOPED_TRACE(way.name);
        QTemporaryDir dir;
        const QString path = dir.filePath(u"a.png"_qs);
        ASSERT_TRUE(testutil::WriteFile(path, "existing"));
        EXPECT_EQ(support::WriteNewFile(Bytes(path), "new", 0666, way.hooks), EEXIST);

        // Another program takes the name just before the new file would get it.
        const QString racing = dir.filePath(u"b.png"_qs);
        struct Taker {
            QString path;
            bool done = false;
        } taker{racing};
        const support::WriteFaultScope take(
            [](support::WriteStep step, void* context) {
                auto* t = static_cast<Taker*>(context);
                if (step == support::WriteStep::Rename && !t->done) t->done = testutil::WriteFile(t->path, "other");
                return 0;
            },
            &taker);
        EXPECT_EQ(support::WriteNewFile(Bytes(racing), "new", 0666, way.hooks), EEXIST);
        EXPECT_EQ(testutil::ReadFile(path), "existing");
        EXPECT_EQ(testutil::ReadFile(racing), "other");
        EXPECT_EQ(Entries(dir.path()), (QStringList{u"a.png"_qs, u"b.png"_qs}));
    }
    for (const Way& way : kWays) {
        SCOPED_TRACE(way.name);
        QTemporaryDir dir;
        for (support::WriteStep step : {support::WriteStep::Write, support::WriteStep::Sync}) {
            const support::WriteFaultScope fail(
                [](support::WriteStep at, void* context) {
                    return at == *static_cast<support::WriteStep*>(context) ? ENOSPC : 0;
                },
                &step);
            EXPECT_EQ(support::WriteNewFile(Bytes(dir.filePath(u"c.png"_qs)), "new", 0666, way.hooks), ENOSPC);
        }
        EXPECT_EQ(support::WriteNewFile(Bytes(dir.filePath(u"missing/c.png"_qs)), "new", 0666, way.hooks), ENOENT);
        EXPECT_TRUE(Entries(dir.path()).isEmpty());
    }
}

// A conversion killed (SIGKILL) after the picture was encoded and written, just before it gets its
// name, leaves nothing beside the source; run again, it writes the picture.
TEST(NewFile, AConversionKilledWhileWritingLeavesNothing)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + u'/';
    const int probe = ::open(Bytes(dir.path()).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (probe < 0) GTEST_SKIP() << "no unnamed files in " << dir.path().toStdString();
    ::close(probe);
    QImage picture(40, 20, QImage::Format_RGB32);
    picture.fill(Qt::red);
    const QString source = folder + u"a.png"_qs;
    ASSERT_TRUE(picture.save(source, "PNG"));

    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(pipeFds[0]);
        // Written and flushed: the parent is told, and the conversion waits to be killed.
        const support::WriteFaultScope stopHere(
            [](support::WriteStep step, void* context) {
                if (step != support::WriteStep::Rename) return 0;
                (void)!::write(*static_cast<int*>(context), "w", 1);
                for (;;) ::pause();
            },
            &pipeFds[1]);
        QString newPath = source + u"?picconBMP"_qs;
        ConvertPicture(newPath, source, true);
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    char byte = 0;
    const bool written = ::read(pipeFds[0], &byte, 1) == 1;
    ::close(pipeFds[0]);
    EXPECT_TRUE(written);
    EXPECT_EQ(Entries(folder), QStringList{u"a.png"_qs}) << "the picture being written";
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(Entries(folder), QStringList{u"a.png"_qs});

    QString newPath = source + u"?picconBMP"_qs;
    ASSERT_EQ(ConvertPicture(newPath, source, true), 0);
    EXPECT_EQ(newPath, folder + u"a.bmp"_qs);
    const QImage converted(newPath);
    ASSERT_EQ(converted.size(), QSize(40, 20));
    EXPECT_EQ(converted.pixel(5, 5), qRgb(255, 0, 0));
    EXPECT_EQ(Entries(folder), (QStringList{u"a.bmp"_qs, u"a.png"_qs}));
}

}  // namespace
