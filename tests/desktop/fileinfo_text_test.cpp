// The information text of the file-information pane for pictures, MP3 files and other files.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <memory>

#include "panes/FileInfo.h"
#include "MediaFixture.h"
#include "Mp3Fixture.h"
#include "engine/RenameEngine.h"
#include "TestUtil.h"

namespace {

// These headings are compared letter by letter, line breaks included, so any change to the wording
// in BuildFileInfoText has to be made here as well.
const QString kHeading = u"Available file properties for renaming:\r\n\r\n"_qs;
const QString kShell = u"----- Windows shell detials info -----\r\n"_qs;
const QString kMp3 = u"----- MP3 ID3 Tag info -----\r\n"_qs;
const QString kImage = u"----- Image info -----\r\n"_qs;
const QString kExif = u"----- Picture's EXIT data info -----\r\n"_qs;

// Shares one engine among the tests of the suite, while each test gets an empty folder of its own.
class FileInfoTextTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        engine = std::make_unique<RenameEngine>();
        // The folder macro is joined to the file name as adjacent literals, so the build has to
        // define it as a quoted string.
        engine->m_exif.LoadTagTable(QStringLiteral(CORVALE_BIN_DIR "/PropertyTag.txt"));
    }
    // Destroys the engine at the end of the suite and not during the destruction of static
    // objects.
    static void TearDownTestSuite() { engine.reset(); }

    // Takes a name inside the temporary folder; the file need not exist.
    QString Text(const QString& name) { return BuildFileInfoText(*engine, dir.filePath(name)); }

    QString MakeJpeg(const QString& name, const QStringList& exifArgs)
    {
        const QString path = dir.filePath(name);
        // The helper returns a value, so it can't use the ASSERT macros. After a failure the
        // caller still gets the path.
        EXPECT_TRUE(testutil::MakePicture(path, {u"-size"_qs, u"64x48"_qs, u"xc:orange"_qs}, u"JPEG:"_qs));
        if (!exifArgs.isEmpty()) {
            // Without -overwrite_original, exiftool would leave a backup copy beside the picture.
            // An empty result from the helper means success.
            EXPECT_EQ(testutil::RunMediaTool(u"exiftool"_qs, QStringList{u"-q"_qs, u"-overwrite_original"_qs} +
                                                                 exifArgs + QStringList{path}),
                      QString());
        }
        return path;
    }

    static inline std::unique_ptr<RenameEngine> engine;
    QTemporaryDir dir;
};

TEST_F(FileInfoTextTest, JpegWithExifGetsShellImageAndExifSections)
{
    // Longer than the limit of 128 characters, so the cut becomes visible.
    const QString longText(200, u'd');
    MakeJpeg(u"PHOTO.JPG"_qs, {u"-Make=Canon"_qs, u"-Model=EOS 5D"_qs, u"-ImageDescription="_qs + longText});
    const QString text = Text(u"PHOTO.JPG"_qs);

    ASSERT_TRUE(text.startsWith(kHeading + kShell)) << text.toStdString();
    EXPECT_TRUE(text.contains(u"\r\nName: PHOTO.JPG\r\n"_qs));
    // The image block with its blank line, then the EXIF block.
    EXPECT_TRUE(text.contains(u"\r\n\r\n"_qs + kImage +
                              u"Resolution: 64x48\r\nColors: 24bppRGB\r\nFormat: JPEG\r\n\r\n"_qs + kExif));
    EXPECT_TRUE(text.contains(u"\r\nMake: Canon\r\n"_qs));
    EXPECT_TRUE(text.contains(u"\r\nModel: EOS 5D\r\n"_qs));
    // EXIF values are cut to 128 characters.
    EXPECT_TRUE(text.contains(u"\r\nImageDescription: "_qs + longText.left(128) + u"\r\n"_qs));
    // Searches the whole text, so the uncut value can't stand in another section either.
    EXPECT_FALSE(text.contains(longText.left(129)));
    EXPECT_FALSE(text.contains(kMp3));
    EXPECT_TRUE(text.endsWith(u"\r\n"_qs));
}

TEST_F(FileInfoTextTest, PictureWithoutExifHasNoExifHeading)
{
    // PNG24 forces 24-bit colour, which a plain white picture might not be stored with otherwise,
    // and -strip takes out the metadata.
    ASSERT_TRUE(testutil::MakePicture(dir.filePath(u"plain.png"_qs),
                                      {u"-size"_qs, u"10x20"_qs, u"xc:white"_qs, u"-strip"_qs}, u"PNG24:"_qs));
    const QString text = Text(u"plain.png"_qs);
    // Checking the end of the text also shows that nothing follows the blank line of the image
    // block.
    EXPECT_TRUE(text.endsWith(kImage + u"Resolution: 10x20\r\nColors: 24bppRGB\r\nFormat: PNG\r\n\r\n"_qs))
        << text.toStdString();
    EXPECT_FALSE(text.contains(kExif));
}

TEST_F(FileInfoTextTest, PictureSectionFollowsTheExtension)
{
    struct Case {
        const char16_t* name;
        bool picture;
    };
    // Only the last extension counts, in any case of letters: "a.jpg.txt" is no picture, and
    // "ajpg" has no extension at all.
    const Case cases[] = {
        {u"a.jpeg", true}, {u"a.TIFF", true},     {u"a.Jpe", true}, {u"a.raw", true},   {u"a.pcx", true},
        {u"a.exif", true}, {u"a.jpg.txt", false}, {u"ajpg", false}, {u"a.webp", false},
    };
    for (const Case& c : cases) {
        const QString name = QString::fromUtf16(c.name);
        // Adds the file name to the message of a failure inside the loop.
        SCOPED_TRACE(name.toStdString());
        // The content is never a picture, so the section can only come from the name.
        testutil::WriteFile(dir.filePath(name), "not really a picture");
        const QString text = Text(name);
        EXPECT_EQ(text.contains(kImage), c.picture);
        if (c.picture) {
            // Lines of the image block are written with empty values too.
            EXPECT_TRUE(text.contains(u"Colors: \r\nFormat: \r\n\r\n"_qs)) << text.toStdString();
        }
    }
}

TEST_F(FileInfoTextTest, Mp3GetsTagAndHeaderLinesAndNoPictureSection)
{
    const QString path = dir.filePath(u"Song.mp3"_qs);
    ASSERT_EQ(testutil::EncodeSilence(path, 44100, {u"-b"_qs, u"128"_qs}), QString());
    // With 300 characters it is well past the limit for EXIF values, which must not apply here.
    const QString longComment(300, u'c');
    // The genre is given by its ID3 number: 17 stands for Rock, the text expected below.
    ASSERT_EQ(testutil::RunTool(
                  u"id3v2"_qs, {u"-a"_qs, u"The Artist"_qs, u"-A"_qs, u"An Album"_qs, u"-t"_qs, u"A Title"_qs, u"-T"_qs,
                                u"3"_qs, u"-g"_qs, u"17"_qs, u"--TCOM"_qs, u"Bach"_qs, u"-c"_qs, longComment, path}),
              QString());
    const QString text = Text(u"Song.mp3"_qs);

    ASSERT_TRUE(text.startsWith(kHeading + kShell)) << text.toStdString();
    // A missing heading gives -1. It can't be at 0 either, since the text begins with the general
    // heading.
    const qsizetype mp3 = text.indexOf(kMp3);
    ASSERT_GT(mp3, 0);
    // Cut off here so that a line of the same name in the shell section can't satisfy the checks.
    const QString section = text.mid(mp3);
    EXPECT_TRUE(section.contains(u"\r\nArtist: The Artist\r\n"_qs)) << section.toStdString();
    EXPECT_TRUE(section.contains(u"\r\nAlbum: An Album\r\n"_qs));
    EXPECT_TRUE(section.contains(u"\r\nTitle: A Title\r\n"_qs));
    EXPECT_TRUE(section.contains(u"\r\nTrack: 3\r\n"_qs));
    // ID3 values are shown in full.
    EXPECT_TRUE(section.contains(u"Comment: "_qs + longComment + u"\r\n"_qs));
    // Genre, bit rate and frequency after the basic frames, then the extended frames.
    const qsizetype genre = section.indexOf(u"\r\nGenre: Rock\r\n"_qs);
    // Searched by its label only, so the test doesn't fix how the rate is written.
    const qsizetype bitRate = section.indexOf(u"\r\nBitRate: "_qs);
    const qsizetype frequency = section.indexOf(u"\r\nFrequency: 44100hz\r\n"_qs);
    const qsizetype composer = section.indexOf(u"\r\nComposer: Bach\r\n"_qs);
    // A missing line has index -1 and would fail its comparison, so this chain checks presence as
    // well as order. It starts from the artist line, already found above.
    EXPECT_GT(genre, section.indexOf(u"Artist: "_qs));
    EXPECT_GT(bitRate, genre);
    EXPECT_GT(frequency, bitRate);
    EXPECT_GT(composer, frequency);
    EXPECT_TRUE(text.endsWith(u"\r\n"_qs));
    EXPECT_FALSE(text.contains(kImage));
}

TEST_F(FileInfoTextTest, Mp3NamedFileGetsNoPictureSectionWhateverItHolds)
{
    MakeJpeg(u"cover.jpg"_qs, {u"-Make=Canon"_qs});
    // The copy is a real JPEG with a Make value, so only its name, in capitals here, keeps the
    // picture and EXIF sections out.
    QFile::copy(dir.filePath(u"cover.jpg"_qs), dir.filePath(u"cover.MP3"_qs));
    const QString text = Text(u"cover.MP3"_qs);
    EXPECT_TRUE(text.contains(kMp3));
    EXPECT_FALSE(text.contains(kImage));
    EXPECT_FALSE(text.contains(kExif));
}

TEST_F(FileInfoTextTest, OtherFilesGetTheShellDetailsOnly)
{
    testutil::WriteFile(dir.filePath(u"notes.txt"_qs), "some words\n");
    const QString text = Text(u"notes.txt"_qs);
    ASSERT_TRUE(text.startsWith(kHeading + kShell)) << text.toStdString();
    EXPECT_TRUE(text.contains(u"\r\nName: notes.txt\r\n"_qs));
    // The shell section closes with a blank line, and nothing comes after it.
    EXPECT_TRUE(text.endsWith(u"\r\n\r\n"_qs));
    EXPECT_FALSE(text.contains(kMp3));
    EXPECT_FALSE(text.contains(kImage));
}

TEST_F(FileInfoTextTest, MissingFileGivesTheHeadingAndTheLinesItsExtensionCallsFor)
{
    // Without a file the shell section is left out together with its heading.
    EXPECT_EQ(Text(u"missing.bin"_qs), kHeading);
    EXPECT_EQ(BuildFileInfoText(*engine, QString()), kHeading);
    // The image block is written even so, with a size of 0x0 and empty values, while the MP3
    // section below is reduced to its heading.
    EXPECT_EQ(Text(u"missing.jpg"_qs), kHeading + kImage + u"Resolution: 0x0\r\nColors: \r\nFormat: \r\n\r\n"_qs);
    EXPECT_EQ(Text(u"missing.mp3"_qs), kHeading + kMp3);
}

}  // namespace
