// cvcmd with picture rules, run as a separate program from a copy in a temporary program folder.
#include "engine/StringArchive.h"
#include "CvcmdRunner.h"
#include "TestUtil.h"

#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Gives each test its own program folder and a separate picture folder under one temporary
// directory, which QTemporaryDir removes when the fixture is destroyed.
class CvcmdPictureTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_bin = m_dir.path() + u"/bin/"_qs;
        m_pics = m_dir.path() + u"/pics/"_qs;
        // mkpath creates the parents too, so this also makes the bin folder that InstallCvcmd
        // fills next.
        ASSERT_TRUE(QDir().mkpath(m_bin + u"favorite"_qs));
        ASSERT_TRUE(QDir().mkpath(m_pics));
        ASSERT_TRUE(testutil::InstallCvcmd(m_bin));

        // A 40 by 20 picture with a red block at the top left.
        m_source = m_pics + u"a.png"_qs;
        QProcess magick;
        // The corners are inclusive, so the block is 10 by 5 pixels. The sides of the picture
        // differ, which lets a swapped width and height show in the size checks.
        magick.start(u"convert"_qs, {u"-size"_qs, u"40x20"_qs, u"xc:white"_qs, u"-fill"_qs, u"red"_qs, u"-draw"_qs,
                                     u"rectangle 0,0 9,4"_qs, m_source});
        // Also false when convert cannot be started, so these tests need ImageMagick and fail in
        // setup without it.
        ASSERT_TRUE(magick.waitForFinished(30000));
        ASSERT_EQ(magick.exitCode(), 0);
        // Kept so that the tests can prove the source was left untouched byte for byte.
        m_sourceBytes = testutil::ReadFile(m_source);
        ASSERT_FALSE(m_sourceBytes.isEmpty());
    }

    // Stores the rules as a .cvr file in the favorite folder beside the program, where the /r=
    // option finds them by name, with or without the extension.
    void Favorite(const QString& name, const QStringList& rules)
    {
        ASSERT_TRUE(StringArchive::StoreStringArrayFile(m_bin + u"favorite/"_qs + name + u".cvr"_qs, rules));
    }

    // Returns what cvcmd printed. A file that fails is seen in this text, as the exit code is not
    // checked; a crash or a timeout fails the test here. EXPECT is used because ASSERT needs a
    // function returning void.
    QString Run(const QStringList& args)
    {
        QProcess cvcmd;
        cvcmd.start(m_bin + u"cvcmd"_qs, args);
        EXPECT_TRUE(cvcmd.waitForFinished(60000));
        EXPECT_EQ(cvcmd.exitStatus(), QProcess::NormalExit);
        return QString::fromUtf8(cvcmd.readAllStandardOutput());
    }

    // Hidden files are listed too, so a leftover with a dot name would break the exact
    // comparisons.
    QStringList Pictures() const { return QDir(m_pics).entryList(QDir::Files | QDir::Hidden, QDir::Name); }

    QTemporaryDir m_dir;
    QString m_bin, m_pics, m_source;
    QByteArray m_sourceBytes;
};

QSize SizeOf(const QString& path, QByteArray* format = nullptr)
{
    QImageReader reader(path);
    // Must be set before the format is asked for. With it the content decides, so PNG data saved
    // under the name a.jpg would be reported as png.
    reader.setDecideFormatFromContent(true);
    if (format) *format = reader.format();
    return reader.size();
}

TEST_F(CvcmdPictureTest, ConvertsPngToJpegBesideTheSource)
{
    Favorite(u"to jpg"_qs, {u"PictureConvert JPG JPG picture quality 70"_qs});
    // The list may end in a separator: the | after the single path adds no second file.
    const QString out = Run({u"/f="_qs + m_source + u'|', u"/r=to jpg.cvr"_qs});
    const QString jpg = m_pics + u"a.jpg"_qs;
    EXPECT_TRUE(out.contains(u"File \"%1\" renamed to ---> \"%2\", result: OK.\r\n"_qs.arg(m_source, jpg)))
        << out.toStdString();
    QByteArray format;
    EXPECT_EQ(SizeOf(jpg, &format), QSize(40, 20));
    EXPECT_EQ(format, QByteArray("jpeg"));
    // The output line says "renamed", yet a conversion writes a second file and the source stays
    // as it was.
    EXPECT_EQ(testutil::ReadFile(m_source), m_sourceBytes);
    EXPECT_EQ(Pictures(), (QStringList{u"a.jpg"_qs, u"a.png"_qs}));
}

TEST_F(CvcmdPictureTest, ResizesByHalfWithAMarkedName)
{
    // The name rule and the picture rule work together: "a" becomes "A", the extension keeps its
    // case, and half of 40x20 adds the mark [20x10].
    Favorite(u"half"_qs, {u"FileName uppercase all"_qs, u"PictureEdit Size 50%"_qs});
    // The options are given with a dash here and with a slash in the other tests; both forms must
    // work.
    const QString out = Run({u"-f="_qs + m_source, u"-r=half"_qs});
    const QString half = m_pics + u"A[20x10].png"_qs;
    EXPECT_TRUE(out.contains(u"File \"%1\" renamed to ---> \"%2\", result: OK.\r\n"_qs.arg(m_source, half)))
        << out.toStdString();
    EXPECT_EQ(SizeOf(half), QSize(20, 10));
    EXPECT_EQ(testutil::ReadFile(m_source), m_sourceBytes);
}

TEST_F(CvcmdPictureTest, PreviewPrintsTheNewNameAndWritesNothing)
{
    Favorite(u"to jpg"_qs, {u"PictureConvert JPG JPG picture quality 70"_qs});
    Favorite(u"turn"_qs, {u"PictureEdit Rotate 90 degree"_qs});
    QString out = Run({u"/f="_qs + m_source, u"/r=to jpg"_qs, u"/p"_qs});
    EXPECT_TRUE(out.contains(u"File \"%1\" will be renamed to ---> \"%2\".\r\n"_qs.arg(m_source, m_pics + u"a.jpg"_qs)))
        << out.toStdString();
    // The long form of /p, placed before the other options, must work as well. A rotation is
    // marked by its own text, [Rotate 90 degree], rather than by a size.
    out = Run({u"/PREVIEW"_qs, u"/f="_qs + m_source, u"/r=turn"_qs});
    EXPECT_TRUE(out.contains(
        u"File \"%1\" will be renamed to ---> \"%2\".\r\n"_qs.arg(m_source, m_pics + u"a[Rotate 90 degree].png"_qs)))
        << out.toStdString();
    EXPECT_EQ(Pictures(), QStringList{u"a.png"_qs});
}

TEST_F(CvcmdPictureTest, ConversionOntoAnExistingFileFails)
{
    Favorite(u"to bmp"_qs, {u"PictureConvert BMP"_qs});
    const QString bmp = m_pics + u"a.bmp"_qs;
    // Plain text stands in for the bitmap, so any write to the file would show in the comparison
    // below.
    ASSERT_TRUE(testutil::WriteFile(bmp, "someone's bitmap"));
    const QString out = Run({u"/f="_qs + m_source, u"/r=to bmp"_qs});
    EXPECT_TRUE(out.contains(u"File \"%1\" rename FAILED, error: [17]File exists.\r\n"_qs.arg(m_source)))
        << out.toStdString();
    EXPECT_EQ(testutil::ReadFile(bmp), QByteArray("someone's bitmap"));
    EXPECT_EQ(testutil::ReadFile(m_source), m_sourceBytes);
    // Besides the two files nothing may remain, such as a partly written picture.
    EXPECT_EQ(Pictures(), (QStringList{u"a.bmp"_qs, u"a.png"_qs}));
}

TEST_F(CvcmdPictureTest, UnreadablePictureFailsAndTheRunGoesOn)
{
    Favorite(u"to gif"_qs, {u"PictureConvert GIF"_qs});
    const QString text = m_pics + u"notes.png"_qs;
    ASSERT_TRUE(testutil::WriteFile(text, "plain text"));
    // The unreadable file comes first, so a.gif can exist only if the run went on after the
    // failure.
    const QString out = Run({u"/f="_qs + text + u'|' + m_source + u'|', u"/r=to gif"_qs});
    EXPECT_TRUE(out.contains(u"File \"%1\" rename FAILED, error: [22]Invalid argument.\r\n"_qs.arg(text)))
        << out.toStdString();
    EXPECT_TRUE(
        out.contains(u"File \"%1\" renamed to ---> \"%2\", result: OK.\r\n"_qs.arg(m_source, m_pics + u"a.gif"_qs)));
    QByteArray format;
    EXPECT_EQ(SizeOf(m_pics + u"a.gif"_qs, &format), QSize(40, 20));
    EXPECT_EQ(format, QByteArray("gif"));
    // notes.png keeps its name and no notes.gif appears.
    EXPECT_EQ(Pictures(), (QStringList{u"a.gif"_qs, u"a.png"_qs, u"notes.png"_qs}));
}

}  // namespace
