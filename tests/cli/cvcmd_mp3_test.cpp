/*
 * Renames MP3 files by their tags and audio header, and checks that each file's content follows
 * its name. Setup encodes one silent file; the tests copy it under new names and tag it, either
 * with the id3v2 tool or with tag bytes built here. The first two tests take a snapshot of names
 * and contents before the run, key it again by the expected names and compare it with the folder,
 * so a lost, extra or altered file shows up. The last one looks for the expected names alone.
 */
#include "CvcmdRunner.h"
#include "Mp3Fixture.h"

#include <QDir>
#include <gtest/gtest.h>

#include <map>

using namespace testutil;

namespace {

class CvcmdMp3 : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(cvcmd.valid());
        w = cvcmd.work() + u'/';
        // The name does not end in .mp3, which keeps this template out of the *.mp3 runs and out
        // of Mp3Files().
        silence = w + "silence.bin";
        // An empty string means success. The constant 192 kbit/s and 44100 Hz are what the figures
        // expected in HeaderAndGenreSources rest on.
        const QString error = EncodeSilence(silence, 44100, {"-b", "192", "--cbr"});
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    }

    // An MP3 in the work folder, tagged by id3v2 with each argument list in turn.
    void Tagged(const QString& name, std::initializer_list<QStringList> runs)
    {
        // QFile::copy does not overwrite, so a name can be used once per test.
        ASSERT_TRUE(QFile::copy(silence, w + name));
        for (const QStringList& args : runs) {
            const QString error = RunTool("id3v2", args + QStringList{w + name});
            ASSERT_TRUE(error.isEmpty()) << error.toStdString();
        }
    }
    // Puts the given tag bytes in front of the audio, where an ID3v2 tag belongs. This gives the
    // tests control over encodings, frame flags and repeated tags.
    void Crafted(const QString& name, const QByteArray& tag)
    {
        ASSERT_TRUE(WriteFile(w + name, tag + ReadFile(silence)));
    }
    // Maps each name to the file's whole content, so comparing two snapshots covers tags and audio
    // as well as names.
    std::map<QString, QByteArray> Mp3Files() const
    {
        std::map<QString, QByteArray> files;
        for (const QString& name : QDir(w).entryList({"*.mp3"}, QDir::Files)) files[name] = ReadFile(w + name);
        return files;
    }

    CvcmdRunner cvcmd;
    QString w;
    QString silence;
};

// Prefixes stack up from the right, so the parts are listed in reverse: "First Song", then " -
// First Song", then "Art One - First Song".
const QStringList kArtistTitle = {"FileName remove all", "FileName prefix mp3tagv1 Property:Title",
                                  "FileName prefix \" - \"", "FileName prefix mp3tagv1 Property:Artist"};

TEST_F(CvcmdMp3, NamesFilesArtistDashTitle)
{
    ASSERT_TRUE(cvcmd.AddRule("Artist - Title", kArtistTitle));
    // 01.mp3 gets just an ID3v2 tag and 02.mp3 just an ID3v1 tag; the rule's mp3tagv1 source must
    // find the artist and title in both.
    Tagged("01.mp3", {{"-2", "--artist", "Art One", "--song", "First Song"}});
    Tagged("02.mp3", {{"-1", "--artist", "Old Timer", "--song", "Second"}});
    Tagged("03.mp3", {{"--artist", "AC/DC", "--song", "Live: Wire?"}});
    Crafted("04.mp3", Id3v2Tag(4, Id3v2Frame(4, "TPE1", "\x03" + u"Björk"_qs.toUtf8()) +
                                      Id3v2Frame(4, "TIT2", "\x03" + u"Jóga"_qs.toUtf8())));
    Crafted("05.mp3", Id3v2Tag(3, Id3v2Frame(3, "TIT2", Utf16Text(u"Ünïcode"_qs, false)) +
                                      Id3v2Frame(3, "TPE1", Latin1Text("Wide"))));
    // A compressed title that does not inflate: the title is empty, the artist still read.
    QByteArray broken = Id3v2Frame(3, "TIT2", QByteArray("\0\0\0\x20not zlib", 12));
    // A frame header is 4 bytes of id, 4 of size and 2 of flags, so index 9 is the second flag
    // byte, where 0x80 marks compression in ID3v2.3. The data then starts with the inflated size,
    // here 0x20 = 32, and "not zlib" stands where the compressed stream should be.
    broken[9] = '\x80';
    Crafted("06.mp3", Id3v2Tag(3, broken + Id3v2Frame(3, "TPE1", Latin1Text("Still Here"))));
    // Same tags as 01.mp3: its new name is taken, so it stays as it is.
    Tagged("07.mp3", {{"-2", "--artist", "Art One", "--song", "First Song"}});
    const auto before = Mp3Files();

    const auto preview = cvcmd.Run({"/f=" + w + "*.mp3", "/r=Artist - Title", "/p"});
    EXPECT_TRUE(preview.out.contains("File \"" + w + "01.mp3\" will be renamed to ---> \"" + w +
                                     "Art One - First Song.mp3\".\r\n"))
        << preview.out.toStdString();
    EXPECT_EQ(Mp3Files(), before);

    const auto r = cvcmd.Run({"/f=" + w + "*.mp3", "/r=Artist - Title"});
    // Characters such as / : ? turn into underscores, as in 03.mp3. The empty title of 06.mp3
    // still leaves the typed " - " in its name.
    const std::map<QString, QString> renamed = {
        {"01.mp3", "Art One - First Song.mp3"},
        {"02.mp3", "Old Timer - Second.mp3"},
        {"03.mp3", "AC_DC - Live_ Wire_.mp3"},
        {"04.mp3", u"Björk - Jóga.mp3"_qs},
        {"05.mp3", u"Wide - Ünïcode.mp3"_qs},
        {"06.mp3", "Still Here - .mp3"},
        {"07.mp3", "07.mp3"},
    };
    std::map<QString, QByteArray> expected;
    // at() throws for a name missing from the snapshot, so a typing error in the table cannot pass
    // as an empty file.
    for (const auto& [from, to] : renamed) expected[to] = before.at(from);
    EXPECT_EQ(Mp3Files(), expected) << r.out.toStdString();
    EXPECT_TRUE(
        r.out.contains("File \"" + w + "04.mp3\" renamed to ---> \"" + w + u"Björk - Jóga.mp3\", result: OK.\r\n"_qs))
        << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("File \"" + w + "07.mp3\" rename FAILED, error: [17]File exists.\r\n"))
        << r.out.toStdString();
}

// The recording time of an ID3v2.4 tag, Year kept to TYER, and of a file that begins with two
// ID3v2 tags only the first one.
TEST_F(CvcmdMp3, Id3v24DatesAndTheFirstOfTwoTags)
{
    // Suffixes are added in the order listed, and an empty field still leaves its underscore.
    // v23.mp3 has no recording time and no artist: v23 + _ + _1999 + _5 + _ gives v23__1999_5_.
    ASSERT_TRUE(cvcmd.AddRule("dated", {"FileName suffix \"_\"", "FileName suffix mp3tagv2 Property:RecordingTime",
                                        "FileName suffix \"_\"", "FileName suffix mp3tagv1 Property:Year",
                                        "FileName suffix \"_\"", "FileName suffix mp3tagv1 Property:Track",
                                        "FileName suffix \"_\"", "FileName suffix mp3tagv1 Property:Artist"}));
    Crafted("v24.mp3", Id3v2Tag(4, Id3v2Frame(4, "TPE1", "\x03" + u"Björk"_qs.toUtf8()) +
                                       Id3v2Frame(4, "TDRC", Latin1Text("2004-05-06"))));
    Crafted("v23.mp3", Id3v2Tag(3, Id3v2Frame(3, "TYER", Latin1Text("1999")) + Id3v2Frame(3, "TRCK", Latin1Text("5"))));
    Crafted("two.mp3",
            Id3v2Tag(3, Id3v2Frame(3, "TIT2", Latin1Text("First"))) +
                Id3v2Tag(4, Id3v2Frame(4, "TRCK", Latin1Text("7/11")) + Id3v2Frame(4, "TPE1", Latin1Text("Second")) +
                                Id3v2Frame(4, "TDRC", Latin1Text("2002"))));
    const auto before = Mp3Files();

    const auto r = cvcmd.Run({"/f=" + w + "*.mp3", "/r=dated"});
    EXPECT_EQ(r.exitCode, 0) << r.out.toStdString();
    // The first tag of two.mp3 holds just a title, so all four fields stay empty and four
    // underscores remain, although the second tag has a track, artist and date.
    const std::map<QString, QString> renamed = {
        {"v24.mp3", u"v24_2004-05-06___Björk.mp3"_qs},
        {"v23.mp3", "v23__1999_5_.mp3"},
        {"two.mp3", "two____.mp3"},
    };
    std::map<QString, QByteArray> expected;
    for (const auto& [from, to] : renamed) expected[to] = before.at(from);
    EXPECT_EQ(Mp3Files(), expected) << r.out.toStdString();
}

TEST_F(CvcmdMp3, HeaderAndGenreSources)
{
    // The unknown property at the end must add nothing, so the name ends with the genre.
    ASSERT_TRUE(cvcmd.AddRule(
        "info", {"FileName suffix \" \"", "FileName suffix mp3tagv1 Property:BitRate", "FileName suffix \" \"",
                 "FileName suffix mp3tagv2 Property:Frequency", "FileName suffix \" \"",
                 "FileName suffix mp3tagv2 Property:Genre", "FileName suffix mp3tagv1 Property:NoSuchField"}));
    Tagged("song.mp3", {{"--genre", "17"}});
    ASSERT_TRUE(WriteFile(w + "notes.txt", "not audio"));
    const auto r = cvcmd.Run({"/f=" + w + "song.mp3|" + w + "notes.txt", "/r=info"});
    // Genre 17 is Rock in the ID3v1 list. 192000 / 1024 = 187.5, which matches the 187kb expected
    // here.
    EXPECT_TRUE(QFile::exists(w + "song 187kb 44100hz Rock.mp3")) << r.out.toStdString();
    // A file without audio yields no property text, so just the three typed spaces are added.
    EXPECT_TRUE(QFile::exists(w + "notes   .txt")) << r.out.toStdString();
}

}  // namespace
