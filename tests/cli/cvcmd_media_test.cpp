/*
 * Runs cvcmd with rules that take text from a file's content and checks the names found on disk
 * afterwards. Each test stores its rules, fills the work folder, runs the program and reads the
 * folder back. Files whose content does not fit their extension are mixed in, and the run over
 * them must still end with exit code 0.
 */
#include "CvcmdRunner.h"
#include "MediaFixture.h"

#include <QDir>
#include <gtest/gtest.h>

using testutil::CvcmdRunner;

namespace {

// The macro must expand to a string literal, since it is joined to the folder name at compile
// time.
const QString kMedia = QStringLiteral(CORVALE_TEST_DATA "/media/");

class CvcmdMedia : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(cvcmd.valid());
        // Ends in a slash, so the tests can append bare file names.
        w = cvcmd.work() + u'/';
    }
    CvcmdRunner cvcmd;
    QString w;
};

TEST_F(CvcmdMedia, PicturesGetTheirResolutionAsPrefix)
{
    if (testutil::ImageMagickConvert().isEmpty()) GTEST_SKIP() << "ImageMagick is not installed";
    // Each prefix goes in front of the one before, so the separator is listed first: beach.jpg
    // becomes _beach.jpg, then 1024x768_beach.jpg.
    ASSERT_TRUE(cvcmd.AddRule("resolution", {"FileName prefix \"_\"", "FileName prefix image Property:resolution"}));
    ASSERT_TRUE(testutil::MakePicture(w + "pics/beach.jpg", {"-size", "1024x768", "xc:skyblue"}));
    ASSERT_TRUE(testutil::MakePicture(w + "pics/icon.png", {"-size", "64x48", "xc:red"}));
    ASSERT_TRUE(testutil::MakePicture(w + "pics/scan.tif", {"-size", "300x200", "xc:white", "-depth", "8"}));
    ASSERT_TRUE(testutil::WriteFile(w + "pics/readme.jpg", "not a picture"));

    const auto r = cvcmd.Run({"/f=" + w + "pics/*.*", "/r=resolution"});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    // readme.jpg holds text, so its resolution reads 0x0 and it is renamed all the same. The names
    // sort by character, which puts 300x200 before 64x48.
    EXPECT_EQ(QDir(w + "pics").entryList(QDir::Files, QDir::Name),
              (QStringList{"0x0_readme.jpg", "1024x768_beach.jpg", "300x200_scan.tif", "64x48_icon.png"}));
    EXPECT_TRUE(r.out.contains(
        u"File \"%1pics/beach.jpg\" renamed to ---> \"%1pics/1024x768_beach.jpg\", result: OK.\r\n"_qs.arg(w)))
        << r.out.toStdString();
}

TEST_F(CvcmdMedia, DocumentsAreNamedByTheirFirstWords)
{
    ASSERT_TRUE(cvcmd.AddRule(
        "words", {"FileName prefix \" - \"", "FileName prefix office_word_doc content:the first 3 words"}));
    // Removing "draft" from draft.docx leaves an empty name, so the two words added after it,
    // "know dont", become the whole name.
    ASSERT_TRUE(cvcmd.AddRule(
        "lastwords", {"FileName replace \"draft\" \"\"", "FileName suffix office_word_doc content:the last 2 words"}));
    ASSERT_TRUE(QFile::copy(kMedia + "words.docx", w + "a.docx"));
    ASSERT_TRUE(QFile::copy(kMedia + "words.odt", w + "b.odt"));
    ASSERT_TRUE(testutil::WriteFile(w + "c.txt", "Don't panic: it's fine.\r\nSecond line here\r\n"));
    // The length is passed because the data holds zero bytes, where a C string would end: 8
    // signature bytes, 2 zeros and 6 letters make 16.
    ASSERT_TRUE(testutil::WriteFile(w + "d.doc", QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1\0\0binary", 16)));

    const auto preview = cvcmd.Run({"/f=" + w + "a.docx|" + w + "d.doc|", "/r=words", "/p"});
    EXPECT_EQ(preview.out.count(u"will be renamed"_qs), 2) << preview.out.toStdString();
    EXPECT_TRUE(preview.out.contains(u"\"%1a.docx\" will be renamed to ---> \"%1The quick brown - a.docx\""_qs.arg(w)));
    EXPECT_TRUE(QFile::exists(w + "a.docx"));

    const auto r = cvcmd.Run({"/f=" + w + "a.docx|" + w + "b.odt|" + w + "c.txt|" + w + "d.doc", "/r=words"});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    // A document Word cannot open gets no words: only the typed part of the rule is added.
    EXPECT_EQ(
        QDir(w).entryList(QDir::Files, QDir::Name),
        (QStringList{" - d.doc", "Dont panic its - c.txt", "The quick brown - a.docx", "The quick brown - b.odt"}));

    ASSERT_TRUE(QFile::copy(kMedia + "words.docx", w + "draft.docx"));
    const auto last = cvcmd.Run({"/f=" + w + "draft.docx", "/r=lastwords"});
    EXPECT_TRUE(QFile::exists(w + "know dont.docx")) << last.out.toStdString();
}

}  // namespace
