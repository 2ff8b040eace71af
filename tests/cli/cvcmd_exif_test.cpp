// The real cvcmd, copied with the tag table and its own favorite folder, naming photos by EXIF values.
#include "CvcmdRunner.h"
#include "TestUtil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

// Names photos by the values in their EXIF data and checks the new names, the output and the error
// log. SetUp copies three pictures and a text file into the work folder, remembers the bytes of
// the pictures and saves the rule that puts the date in front; tests add further files or rules
// and then run cvcmd on a list or a wildcard. Files without the wanted value are part of most
// runs, because they must be renamed with an empty text in its place and not stop the run.
const QString kPictures = QStringLiteral(CORVALE_TEST_DATA "/exif/");

class CvcmdExif : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_cvcmd.valid());
        m_work = m_cvcmd.work() + u'/';
        for (const char* name : {"canon_mm.jpg", "nikon_ii.jpg", "plain.jpg"}) {
            // The tests rename copies, so the stored pictures stay as they are for the next test.
            ASSERT_TRUE(QFile::copy(kPictures + name, m_work + name));
            m_bytes.insert(name, testutil::ReadFile(m_work + name));
        }
        ASSERT_TRUE(testutil::WriteFile(m_work + "notes.txt", "not a picture"));
        // The rules work from the inside out: canon_mm first becomes _canon_mm, then the date goes
        // in front of the underscore. A file without a date gets nothing from the second rule,
        // which leaves _plain.jpg.
        ASSERT_TRUE(m_cvcmd.AddRule("EXIF date prefix",
                                    {"FileName prefix \"_\"", "FileName prefix exif_data Property:DateTimeOriginal"}));
    }

    QStringList Files() const { return QDir(m_work).entryList(QDir::Files, QDir::Name); }

    QString FileArg(const QStringList& names) const
    {
        // Each path is followed by a bar, the last one too.
        QString arg = u"/f="_qs;
        for (const QString& n : names) arg += m_work + n + u'|';
        return arg;
    }

    testutil::CvcmdRunner m_cvcmd;
    QString m_work;
    QHash<QString, QByteArray> m_bytes;
};

TEST_F(CvcmdExif, DatePrefixRenamesPhotos)
{
    const auto r =
        m_cvcmd.Run({FileArg({"canon_mm.jpg", "nikon_ii.jpg", "plain.jpg", "notes.txt"}), "/r=EXIF date prefix.cvr"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(Files(), QStringList({"2010.05.17 14.05.09_canon_mm.jpg", "2021.12.31 23.59.58_nikon_ii.jpg",
                                    "_notes.txt", "_plain.jpg"}));
    // Only names change; the pictures keep their bytes.
    EXPECT_EQ(testutil::ReadFile(m_work + "2010.05.17 14.05.09_canon_mm.jpg"), m_bytes["canon_mm.jpg"]);
    EXPECT_EQ(testutil::ReadFile(m_work + "2021.12.31 23.59.58_nikon_ii.jpg"), m_bytes["nikon_ii.jpg"]);
    EXPECT_TRUE(r.out.contains(u"File \""_qs + m_work + u"canon_mm.jpg\" renamed to ---> \""_qs + m_work +
                               u"2010.05.17 14.05.09_canon_mm.jpg\", result: OK."_qs))
        << r.out.toStdString();
    // A file without the date, or one that is no picture at all, does not count as an error and
    // leaves no entry in the log.
    EXPECT_TRUE(m_cvcmd.ErrorLog().isEmpty()) << m_cvcmd.ErrorLog().toStdString();
}

TEST_F(CvcmdExif, WildcardAndRenderingSuffix)
{
    ASSERT_TRUE(m_cvcmd.AddRule(
        "exposure", {"FileName suffix \" \"", "FileName suffix exif_data Property:ExposureTime (s):fraction XbyY",
                     "FileName suffix \" f\"", "FileName suffix exif_data Property:FNumber:decimal"}));
    // The pattern leaves notes.txt out, so it keeps its name in the list below.
    const auto r = m_cvcmd.Run({u"/f="_qs + m_work + u"*.jpg"_qs, "/r=exposure.cvr"});
    EXPECT_EQ(r.exitCode, 0);
    // The exposure reads 1by250 because a slash cannot stand in a file name. The nikon picture's
    // number is infinite and prints as inf. The plain picture has neither value, so only the typed
    // texts remain: a space, then a space and f, which makes two spaces in a row.
    EXPECT_EQ(Files(),
              QStringList({"canon_mm 1by250 f2.800000.jpg", "nikon_ii 1by8000 finf.jpg", "notes.txt", "plain  f.jpg"}));
}

TEST_F(CvcmdExif, PreviewRenamesNothing)
{
    const auto r = m_cvcmd.Run({FileArg({"canon_mm.jpg"}), "/r=EXIF date prefix.cvr", "/p"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(r.out.contains(u"File \""_qs + m_work + u"canon_mm.jpg\" will be renamed to ---> \""_qs + m_work +
                               u"2010.05.17 14.05.09_canon_mm.jpg\"."_qs))
        << r.out.toStdString();
    EXPECT_TRUE(Files().contains("canon_mm.jpg"));
}

TEST_F(CvcmdExif, WithoutTagTableNamesResolveToNothing)
{
    // work() has no slash at its end, so path() gives the folder above it, where the copied tag
    // table lies. With m_work it would give the work folder itself.
    ASSERT_TRUE(QFile::remove(QFileInfo(m_cvcmd.work()).path() + "/PropertyTag.txt"));
    const auto r = m_cvcmd.Run({FileArg({"canon_mm.jpg"}), "/r=EXIF date prefix.cvr"});
    EXPECT_EQ(r.exitCode, 0);
    // Without the table the property name gives an empty text, yet the typed underscore is still
    // added and the run succeeds.
    EXPECT_TRUE(Files().contains("_canon_mm.jpg")) << Files().join(", ").toStdString();
}

// Crafted videos (one aborted the program, one kept it reading for hours) and damaged pictures
// before a photo: every file gets its line, the videos get what a picture without the date gets,
// and the photo after them is named by its date.
TEST_F(CvcmdExif, VideosAndDamagedPicturesBeforeAPhoto)
{
    const QStringList videos = {"udta_overrun.mp4", "stsd_count.mov", "box_size0.mp4", "box_size1_huge.mp4",
                                "nested_past_end.mov"};
    const QStringList damaged = {"cut_exif.jpg",   "app1_past_end.jpg", "ifd_beyond.tif",    "ifd_loop.tif",
                                 "huge_count.tif", "cut_exif.png",      "chunk_past_end.png"};
    for (const QString& name : videos + damaged)
        ASSERT_TRUE(QFile::copy(kPictures + name, m_work + name)) << name.toStdString();

    // The good photo comes last, so its line proves that the run got past every bad file.
    const auto r = m_cvcmd.Run({FileArg(videos + damaged + QStringList{"canon_mm.jpg"}), "/r=EXIF date prefix.cvr"});
    EXPECT_EQ(r.exitCode, 0);
    // A damaged picture only has to be renamed, whatever its new name; the videos are held to an
    // exact name in the next loop.
    for (const QString& name : videos + damaged)
        EXPECT_TRUE(r.out.contains(u"File \""_qs + m_work + name + u"\" renamed to ---> \""_qs)) << name.toStdString();
    // No date may come from a video, so its new name is the underscore and the old name:
    // _stsd_count.mov, for example.
    for (const QString& name : videos) {
        EXPECT_TRUE(r.out.contains(u"File \""_qs + m_work + name + u"\" renamed to ---> \""_qs + m_work + u'_' + name +
                                   u"\", result: OK."_qs))
            << r.out.toStdString();
    }
    EXPECT_TRUE(r.out.contains(u"File \""_qs + m_work + u"canon_mm.jpg\" renamed to ---> \""_qs + m_work +
                               u"2010.05.17 14.05.09_canon_mm.jpg\", result: OK."_qs))
        << r.out.toStdString();
    EXPECT_TRUE(Files().contains("2010.05.17 14.05.09_canon_mm.jpg")) << Files().join(", ").toStdString();
}

// A photo is read by its content whatever its name, and a video named as a photo is not read.
TEST_F(CvcmdExif, ContentDecidesNotTheName)
{
    ASSERT_TRUE(QFile::copy(kPictures + "date_mm.tif", m_work + "scan.mp4"));
    ASSERT_TRUE(QFile::copy(kPictures + "udta_overrun.mp4", m_work + "clip.jpg"));
    const auto r = m_cvcmd.Run({FileArg({"clip.jpg", "scan.mp4"}), "/r=EXIF date prefix.cvr"});
    EXPECT_EQ(r.exitCode, 0);
    const QStringList files = Files();
    EXPECT_TRUE(files.contains("_clip.jpg")) << files.join(", ").toStdString();
    // The date comes from the TIFF data inside, although the name ends in .mp4.
    EXPECT_TRUE(files.contains("2012.07.19 16.07.11_scan.mp4")) << files.join(", ").toStdString();
}

TEST_F(CvcmdExif, SameDateNeverOverwritesAnotherPhoto)
{
    // Two copies of one photo get the same new name: the second rename fails and both files stay.
    ASSERT_TRUE(QFile::copy(kPictures + "canon_mm.jpg", m_work + "copy.jpg"));
    // With the old name removed the date alone makes the new one, so both copies aim at 2010.05.17
    // 14.05.09.jpg.
    ASSERT_TRUE(
        m_cvcmd.AddRule("date only", {"FileName remove all", "FileName prefix exif_data Property:DateTimeOriginal"}));
    // canon_mm.jpg is listed first and takes the name; copy.jpg then finds it in use.
    const auto r = m_cvcmd.Run({FileArg({"canon_mm.jpg", "copy.jpg"}), "/r=date only.cvr"});
    const QStringList files = Files();
    EXPECT_TRUE(files.contains("2010.05.17 14.05.09.jpg"));
    EXPECT_TRUE(files.contains("copy.jpg")) << files.join(", ").toStdString();
    EXPECT_TRUE(r.out.contains(u"copy.jpg\" rename FAILED"_qs)) << r.out.toStdString();
}

}  // namespace
