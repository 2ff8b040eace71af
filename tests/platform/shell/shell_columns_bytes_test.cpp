// The shell's columns of files whose names are not UTF-8, and of special files.
#include "engine/NPublicText.h"
#include "PipeGuard.h"
#include "TestUtil.h"
#include "shell/ShellColumns.h"

#include <QImage>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// Gives the first value listed under the title, or a null string when there is none, so the
// isEmpty checks below hold for an absent column as well as for an empty one.
QString Column(const QList<shell::ColumnValue>& columns, const QString& title)
{
    for (const shell::ColumnValue& c : columns)
        if (c.title == title) return c.value;
    return QString();
}

}  // namespace

TEST(ShellColumnsByteNames, EachNameShowsItsOwnFile)
{
    testutil::ByteSafeTempDir dir;
    const QByteArray folder = QFile::encodeName(dir.path());
    // The sizes differ so that Dimensions tells which of the two files was really read.
    QImage small(3, 2, QImage::Format_RGB32), large(40, 30, QImage::Format_RGB32);
    small.fill(Qt::blue);
    large.fill(Qt::green);
    // Saved under ASCII names, then given the names under test.
    ASSERT_TRUE(small.save(dir.path() + u"/s.png"_qs));
    ASSERT_TRUE(large.save(dir.path() + u"/l.png"_qs));
    ASSERT_EQ(::rename(folder + "/s.png", folder + "/pic\xFF.png"), 0);
    // EF BF BD is the UTF-8 form of U+FFFD, the character a lossy decode puts in place of the byte
    // FF. Were the first name decoded that way, its lookup would land on this file and give 40 x
    // 30.
    ASSERT_EQ(::rename(folder + "/l.png", folder + "/pic\xEF\xBF\xBD.png"), 0);

    const auto byte = shell::NonEmptyColumns(NPublic::PathFromBytes(folder + "/pic\xFF.png"));
    const auto lookAlike = shell::NonEmptyColumns(NPublic::PathFromBytes(folder + "/pic\xEF\xBF\xBD.png"));
    EXPECT_EQ(Column(byte, u"Dimensions"_qs), u"3 x 2"_qs);
    EXPECT_EQ(Column(lookAlike, u"Dimensions"_qs), u"40 x 30"_qs);
    EXPECT_EQ(Column(byte, u"Name"_qs), NPublic::PathFromBytes("pic\xFF.png"));
}

TEST(ShellColumnsByteNames, APipeIsDescribedWithoutBeingOpened)
{
    testutil::ByteSafeTempDir dir;
    const QByteArray pipe = QFile::encodeName(dir.path()) + "/song.mp3";
    ASSERT_EQ(::mkfifo(pipe.constData(), 0600), 0);
    // A blocking open of a pipe for reading waits for a writer, and there is none here, so a
    // reader that opened it would hang.
    const auto columns =
        testutil::CallWithHangGuard([&] { return shell::NonEmptyColumns(QFile::decodeName(pipe)); }, {pipe});
    EXPECT_EQ(Column(columns, u"Name"_qs), u"song.mp3"_qs);
    EXPECT_TRUE(Column(columns, u"Title"_qs).isEmpty());
    EXPECT_TRUE(Column(columns, u"Length"_qs).isEmpty());
}
