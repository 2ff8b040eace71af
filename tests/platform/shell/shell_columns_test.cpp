/*
 * Checks the details shown for a file from two sides: the lists of titles and values that the
 * shell functions return, and the title-to-value map that FilePropReader::Read fills. Each fixture
 * test starts with a fresh temporary folder holding one small text file; the tests write or alter
 * files there, read them and look up single titles. The failure test compares the error log before
 * and after a read, and the last test sends the columns through rename rules.
 */
#include "engine/FilePropReader.h"
#include "MediaFixture.h"
#include "engine/NPublicLog.h"
#include "RuleCases.h"
#include "TestUtil.h"

#include "shell/ShellColumns.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <unistd.h>

namespace {

const QString kMedia = QStringLiteral(CORVALE_TEST_DATA "/media/");

// Reads the whole log on each call; a test keeps the length from before its action and looks only
// at what follows it.
QString ErrorLog() { return QString::fromUtf8(testutil::ReadFile(NPublic::GetErrorLogPath())); }

// The result of Lookup is dropped, so this does not tell a missing title from an empty value;
// tests that need the difference ask Contains.
QString Value(const FilePropReader& reader, const char16_t* title)
{
    QString value;
    reader.m_details.Lookup(QString::fromUtf16(title), value);
    return value;
}

class ShellColumns : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // The closing slash lets file names be appended directly, and the log lines expected
        // further down rely on it too.
        folder = dir.path() + u'/';
        text = folder + u"notes.txt"_qs;
        ASSERT_TRUE(testutil::WriteFile(text, "some words\n"));
    }
    QTemporaryDir dir;
    QString folder;
    QString text;
};

TEST_F(ShellColumns, GeneralColumnsComeFirstInOrder)
{
    const QStringList titles = shell::ColumnTitles(folder);
    ASSERT_GE(titles.size(), 8);
    EXPECT_EQ(titles.mid(0, 8), (QStringList{"Name", "Size", "Item type", "Date modified", "Date created",
                                             "Date accessed", "Attributes", "Owner"}));
    // Values carry no title of their own here and are matched to titles by position, so both lists
    // must have the same length.
    EXPECT_EQ(shell::ColumnValues(text).size(), titles.size());
    // A missing file gives an empty list, not a full list of blank values.
    EXPECT_TRUE(shell::ColumnValues(folder + u"missing.txt"_qs).isEmpty());
}

TEST_F(ShellColumns, TextFileShowsNameSizeTypeDatesAndOwner)
{
    const QDateTime modified(QDate(2020, 5, 12), QTime(14, 5, 9));
    {
        // Setting the time needs an open file, and ReadWrite keeps the content. The block closes
        // the file before it is read for its columns.
        QFile f(text);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(modified, QFileDevice::FileModificationTime));
    }
    FilePropReader reader;
    ASSERT_TRUE(reader.Read(text));
    EXPECT_EQ(Value(reader, u"Name"), u"notes.txt"_qs);
    // The file holds 11 bytes, which round up to a whole kilobyte.
    EXPECT_EQ(Value(reader, u"Size"), u"1 KB"_qs);
    EXPECT_EQ(Value(reader, u"Item type"), u"plain text document"_qs);
    // Set as 14:05:09: shown on a 12-hour clock, with the seconds left out.
    EXPECT_EQ(Value(reader, u"Date modified"), u"5/12/2020 2:05 PM"_qs);
    EXPECT_FALSE(Value(reader, u"Date accessed").isEmpty());
    EXPECT_EQ(Value(reader, u"Owner"), QFileInfo(text).owner());
    // Columns without a value for this file are not listed at all.
    for (const char16_t* absent : {u"Attributes", u"Dimensions", u"Title", u"Length"})
        EXPECT_FALSE(reader.m_details.Contains(QString::fromUtf16(absent))) << QString::fromUtf16(absent).toStdString();
    // The map lists titles in column order.
    EXPECT_EQ(reader.m_details.Keys().mid(0, 3), (QStringList{"Name", "Size", "Item type"}));
}

TEST_F(ShellColumns, LeadingQuestionMarksAreDropped)
{
    for (const char* name : {"??12.txt", "a?b.txt"}) {
        const QString path = folder + QString::fromUtf8(name);
        ASSERT_TRUE(testutil::WriteFile(path, "x"));
        FilePropReader reader;
        ASSERT_TRUE(reader.Read(path));
        EXPECT_EQ(Value(reader, u"Name"), QString::fromUtf8(name).mid(name[0] == '?' ? 2 : 0)) << name;
    }
}

TEST_F(ShellColumns, SizesInKilobytesRoundedUp)
{
    // The cases sit on both sides of each step: 0 stays 0, 1 to 1024 bytes give 1 KB and 1025
    // gives 2. 5000000 / 1024 is about 4882.8, hence 4,883 with a thousands separator.
    const struct {
        qint64 bytes;
        const char* text;
    } cases[] = {{0, "0 KB"}, {1, "1 KB"}, {1024, "1 KB"}, {1025, "2 KB"}, {5000000, "4,883 KB"}};
    for (const auto& c : cases) {
        QFile f(text);
        // One file is stretched from case to case; resize sets its length without writing any
        // content.
        ASSERT_TRUE(f.open(QIODevice::ReadWrite) && f.resize(c.bytes));
        f.close();
        FilePropReader reader;
        ASSERT_TRUE(reader.Read(text));
        EXPECT_EQ(Value(reader, u"Size"), QString::fromUtf8(c.text)) << c.bytes;
    }
}

TEST_F(ShellColumns, AttributesOfHiddenAndReadOnlyFiles)
{
    const QString hidden = folder + u".hidden"_qs;
    ASSERT_TRUE(testutil::WriteFile(hidden, "x"));
    // The owner keeps only the right to read, which accounts for the R; the H comes from the dot
    // that starts the name.
    QFile::setPermissions(hidden, QFile::ReadOwner);
    FilePropReader reader;
    ASSERT_TRUE(reader.Read(hidden));
    // root may write to anything: the read-only letter follows what the user may do.
    EXPECT_EQ(Value(reader, u"Attributes"), geteuid() == 0 ? u"H"_qs : u"RH"_qs);
}

TEST_F(ShellColumns, PicturesShowTheirDimensions)
{
    if (testutil::ImageMagickConvert().isEmpty()) GTEST_SKIP() << "ImageMagick is not installed";
    const QString png = folder + u"p.png"_qs;
    ASSERT_TRUE(testutil::MakePicture(png, {"-size", "40x30", "xc:red"}));
    FilePropReader reader;
    ASSERT_TRUE(reader.Read(png));
    EXPECT_EQ(Value(reader, u"Item type"), u"PNG image"_qs);
    EXPECT_EQ(Value(reader, u"Dimensions"), u"40 x 30"_qs);
    EXPECT_EQ(Value(reader, u"Width"), u"40 pixels"_qs);
    EXPECT_EQ(Value(reader, u"Height"), u"30 pixels"_qs);
}

TEST_F(ShellColumns, AudioTagsAndLength)
{
    // Three seconds of raw 16-bit mono silence at 16 kHz.
    const QString raw = folder + u"tone.raw"_qs;
    const QString mp3 = folder + u"tone.mp3"_qs;
    // 16000 samples a second, 2 bytes each, for 3 seconds: 96000 bytes, which must come back as a
    // Length of 00:00:03.
    ASSERT_TRUE(testutil::WriteFile(raw, QByteArray(16000 * 2 * 3, '\0')));
    // With -r the encoder takes bare samples without a header, so rate, width, sign, byte order
    // and channel mode are spelled out and must match the bytes written above. The value after -b
    // returns as Bit rate, and the tag options return as the columns checked below.
    const QString error = testutil::RunMediaTool(
        u"lame"_qs,
        {"--quiet",      "-r",          "-s",   "16",   "--bitwidth", "16",        "--signed", "--little-endian",
         "-m",           "m",           "-b",   "64",   "--tt",       "Blue Song", "--ta",     "Ann Artist",
         "--tl",         "First Album", "--ty", "2011", "--tn",       "7",         "--tg",     "Jazz",
         "--id3v2-only", raw,           mp3});
    // A missing encoder skips the test, any other error fails it, so this check has to come first.
    if (error.contains(u"not installed")) GTEST_SKIP() << error.toStdString();
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    FilePropReader reader;
    ASSERT_TRUE(reader.Read(mp3));
    EXPECT_EQ(Value(reader, u"Title"), u"Blue Song"_qs);
    EXPECT_EQ(Value(reader, u"Contributing artists"), u"Ann Artist"_qs);
    EXPECT_EQ(Value(reader, u"Album"), u"First Album"_qs);
    EXPECT_EQ(Value(reader, u"Year"), u"2011"_qs);
    EXPECT_EQ(Value(reader, u"Genre"), u"Jazz"_qs);
    EXPECT_EQ(Value(reader, u"#"), u"7"_qs);
    EXPECT_EQ(Value(reader, u"Length"), u"00:00:03"_qs);
    EXPECT_EQ(Value(reader, u"Bit rate"), u"64kbps"_qs);
}

TEST_F(ShellColumns, DocumentTitles)
{
    for (const char* name : {"words.docx", "words.odt"}) {
        FilePropReader reader;
        ASSERT_TRUE(reader.Read(kMedia + QString::fromUtf8(name)));
        EXPECT_EQ(Value(reader, u"Title"), u"Fox notes"_qs) << name;
    }
}

// The expected line names the folder when the folder part cannot be reached, and the file only
// when its folder exists. In the third case a text file stands where a folder should be, which
// gives a different code from a missing one.
TEST_F(ShellColumns, UnreachableFolderOrFileFailsWithOneLogLine)
{
    const struct {
        QString path;
        QString line;
    } cases[] = {
        {folder + u"nope/a.txt"_qs,
         u"(FilePropReader::Read) ParseDisplayName failed on folder "_qs + folder + u"nope/: 80070002"_qs},
        {folder + u"missing.txt"_qs,
         u"(FilePropReader::Read) ParseDisplayName failed on file "_qs + folder + u"missing.txt: 80070002"_qs},
        {text + u"/x"_qs, u"(FilePropReader::Read) ParseDisplayName failed on folder "_qs + text + u"/: 80070014"_qs},
    };
    for (const auto& c : cases) {
        const QString before = ErrorLog();
        FilePropReader reader;
        // An entry planted beforehand shows that a failed read empties the map instead of leaving
        // old details in it.
        reader.m_details.SetAt(u"stale"_qs, u"value"_qs);
        EXPECT_FALSE(reader.Read(c.path));
        EXPECT_TRUE(reader.m_details.IsEmpty());
        const QString added = ErrorLog().mid(before.size());
        EXPECT_EQ(added.count(u"\r\n"_qs), 1) << added.toStdString();
        // Compared at the end only, which leaves room for whatever the log puts before the
        // message.
        EXPECT_TRUE(added.endsWith(c.line + u"\r\n"_qs)) << added.toStdString();
    }
}

TEST_F(ShellColumns, RuleLinesInsertAColumnByItsTitle)
{
    // A suffix goes between the base name and the extension. A column without a value for this
    // file, such as Dimensions, inserts nothing, and neither does "item type", because titles are
    // matched with their case.
    testutil::ExpectRuleNames(text,
                              {
                                  {"FileName suffix shell_details Property:Item type", "notesplain text document.txt"},
                                  {"FileName prefix shell_details Property:Size", "1 KBnotes.txt"},
                                  {"FileName prefix shell_details Property:Dimensions", "notes.txt"},
                                  {"FileName prefix shell_details Property:item type", "notes.txt"},
                              });
}

}  // namespace
