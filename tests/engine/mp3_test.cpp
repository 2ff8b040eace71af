/*
 * Checks what is read from MP3 files: the text of ID3 frames, genres, bit rate and frequency, and
 * the file names that rename rules make from them. The encoded audio is made once and shared,
 * while each test gets a temporary folder of its own for the files it builds, either by putting
 * hand-made tag bytes in front of that audio or by running the id3v2 tool on a copy. The files are
 * then read back by path and compared with tables of expected text. An empty string is the
 * expected answer wherever a value is absent or cannot be read, so the tables hold many of them.
 */
#include "Mp3Fixture.h"
#include "engine/Mp3Reader.h"
#include "engine/NPublicLog.h"
#include "engine/RenameEngine.h"
#include "engine/RenameRules.h"
#include "TestUtil.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <memory>
#include <tuple>

using namespace testutil;

namespace {

// Encoded once for the whole suite: lame output is the slow part.
struct Encoded {
    // Owns the three encoded files, so it has to outlive every test that copies or reads them.
    QTemporaryDir dir;
    QString cbr192;  // 44.1 kHz, 192 kbit/s constant
    QString cbr128;  // 32 kHz, 128 kbit/s constant
    QString vbr;     // 44.1 kHz, variable with a Xing header
    // Empty when all three encodings worked, otherwise the message of the first one that failed.
    QString error;
};

// Gives the shared audio and encodes it on the first call. The caller has to look at the error
// field before using the paths, because the paths are set even when encoding failed.
Encoded& Audio()
{
    // Kept until the program ends, then removed with its folder.
    static Encoded e;
    // A static initialiser runs once, so the encoding is not tried again after a failure; the
    // value true only says that it was attempted. The lambda needs no capture because e is itself
    // static.
    static const bool encoded = [] {
        e.cbr192 = e.dir.filePath("cbr192.mp3");
        e.cbr128 = e.dir.filePath("cbr128.mp3");
        e.vbr = e.dir.filePath("vbr.mp3");
        e.error = EncodeSilence(e.cbr192, 44100, {"-b", "192", "--cbr"});
        // Each later encoding starts only while the error is still empty, so a first failure is
        // neither overwritten nor followed by more slow work.
        if (e.error.isEmpty()) e.error = EncodeSilence(e.cbr128, 32000, {"-b", "128", "--cbr"});
        if (e.error.isEmpty()) e.error = EncodeSilence(e.vbr, 44100, {"-V", "4"});
        return true;
    }();
    (void)encoded;
    return e;
}

// Gives each test an empty folder and the helpers that fill it. The helpers return a path, and a
// fatal assertion needs a function returning void, so they report problems with EXPECT_TRUE and
// the test goes on.
class Mp3Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here keeps the test body from running, so a missing encoder shows up as
        // its own message rather than as many wrong values.
        ASSERT_TRUE(Audio().error.isEmpty()) << Audio().error.toStdString();
        ASSERT_TRUE(tmp.isValid());
    }

    // A copy of the 192 kbit/s audio with `before` in front of it and `after` behind it.
    QString Make(const QString& name, const QByteArray& before, const QByteArray& after = QByteArray())
    {
        const QString path = tmp.filePath(name);
        EXPECT_TRUE(WriteFile(path, before + ReadFile(Audio().cbr192) + after));
        return path;
    }

    // A copy of the 192 kbit/s audio tagged by id3v2 with each argument list in turn.
    QString Tagged(const QString& name, std::initializer_list<QStringList> runs)
    {
        const QString path = tmp.filePath(name);
        // QFile::copy does not overwrite, so a name can be used only once within a test.
        EXPECT_TRUE(QFile::copy(Audio().cbr192, path));
        // The runs change the same file one after another, so a run with "-1" followed by one with
        // "-2" leaves a file that carries both kinds of tag.
        for (const QStringList& args : runs) {
            const QString error = RunTool("id3v2", args + QStringList{path});
            EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        }
        return path;
    }

    // A file whose ID3v2.3 tag holds one frame.
    QString OneFrame(const char* id, const QByteArray& payload, int major = 3)
    {
        // The counter keeps the files of one test apart when the frame id repeats: two TIT2 frames
        // become "TIT21.mp3" and "TIT22.mp3". The version goes to both the tag and the frame,
        // since the two have to agree on how sizes are stored.
        return Make(QString::fromLatin1(id) + QString::number(++count) + ".mp3",
                    Id3v2Tag(major, Id3v2Frame(major, id, payload)));
    }

    QTemporaryDir tmp;
    int count = 0;
};

TEST_F(Mp3Test, ReadsFramesWrittenById3v2)
{
    const QString path = Tagged(
        "v2.mp3", {{"-2", "--artist", "Art Two", "--song", "Song Two", "--album", "The Album", "--TCOM", "Comp Oser",
                    "--comment", "a remark", "--year", "1999", "--track", "7", "--TPE2", "The Band"}});
    const RenameEngine engine;
    // Publisher is the one field not written above, so it shows that an absent frame gives an
    // empty text rather than that of another frame.
    const std::pair<const char*, const char*> fields[] = {
        {"Artist", "Art Two"},   {"Title", "Song Two"}, {"Album", "The Album"}, {"Composer", "Comp Oser"},
        {"Comment", "a remark"}, {"Year", "1999"},      {"Track", "7"},         {"Band", "The Band"},
        {"Publisher", ""},
    };
    for (const auto& [name, expected] : fields) {
        // Starts as no frame, so a lookup that succeeds without setting it would not pass with the
        // frame of the round before.
        ID3_FrameID frame = ID3FID_NOFRAME;
        ASSERT_TRUE(engine.LookupId3Frame(name, frame)) << name;
        EXPECT_EQ(GetId3FrameText(path, frame), QString::fromUtf8(expected)) << name;
    }
    EXPECT_EQ(GetId3FrameText(path, ID3FID_TITLE), "Song Two");
    EXPECT_EQ(GetMp3Genre(path), "");
}

TEST_F(Mp3Test, ReadsAnId3v1TagWhenThereIsNoId3v2Tag)
{
    const QString path = Tagged(
        "v1.mp3", {{"-1", "--artist", "Old Artist", "--song", "Old Song", "--album", "Old Album", "--genre", "80"}});
    EXPECT_EQ(GetId3FrameText(path, ID3FID_LEADARTIST), "Old Artist");
    EXPECT_EQ(GetId3FrameText(path, ID3FID_TITLE), "Old Song");
    EXPECT_EQ(GetId3FrameText(path, ID3FID_ALBUM), "Old Album");
    EXPECT_EQ(GetId3FrameText(path, ID3FID_COMPOSER), "");
    // The ID3v1 tag holds only the number 80, so the name has to come from the genre table.
    EXPECT_EQ(GetMp3Genre(path), "Folk");
}

TEST_F(Mp3Test, AnId3v2TagHidesTheId3v1Tag)
{
    // The ID3v1 tag names an album, the ID3v2 tag none: the album stays empty.
    const QString path =
        Tagged("both.mp3", {{"-1", "--song", "V1 Title", "--album", "V1 Album"}, {"-2", "--song", "V2 Title"}});
    EXPECT_EQ(GetId3FrameText(path, ID3FID_TITLE), "V2 Title");
    // Falling back field by field would give "V1 Album" here; the choice between the tags is made
    // for the file as a whole.
    EXPECT_EQ(GetId3FrameText(path, ID3FID_ALBUM), "");
}

TEST_F(Mp3Test, TextEncodings)
{
    struct Case {
        const char* name;
        QByteArray payload;
        QString expected;
    };
    const QString nonAscii = u"Straße Ω"_qs;
    // The flag of Utf16Text selects big-endian order. Byte 0x80 tells windows-1252 from strict
    // Latin-1: the first has the euro sign there, the second a control character. Texts with a NUL
    // inside are given with their length, 5, because a plain literal would already end at "ab"
    // before reaching the reader.
    const Case cases[] = {
        {"latin-1", Latin1Text("Song"), "Song"},
        {"utf-16 little-endian", Utf16Text("Song", false), "Song"},
        {"utf-16 big-endian", Utf16Text("Song", true), "Song"},
        {"utf-16 non-ascii", Utf16Text(nonAscii, false), nonAscii},
        {"utf-16 big-endian non-ascii", Utf16Text(nonAscii, true), nonAscii},
        {"latin-1 through windows-1252", Latin1Text("Caf\xE9 \x80 5"), u"Café € 5"_qs},
        {"latin-1 ends at NUL", Latin1Text(QByteArray("ab\0cd", 5)), "ab"},
        {"utf-16 ends at NUL", Utf16Text(QString::fromUtf16(u"ab\0cd", 5), false), "ab"},
        {"empty", Latin1Text(""), ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetId3FrameText(OneFrame("TIT2", c.payload), ID3FID_TITLE), c.expected) << c.name;
}

TEST_F(Mp3Test, FrameTextIsTheLastFieldsText)
{
    struct Case {
        const char* id;
        ID3_FrameID frame;
        QByteArray payload;
        const char* expected;
    };
    // The play counter is a big-endian number, so the bytes 0 0 0 0x2A read as "42". In COMM, TXXX
    // and WXXX a description comes before the value, and only the value is expected. The last
    // field of APIC is the picture's binary data, which has no text, so its description "pic" must
    // not be given instead.
    const Case cases[] = {
        {"PCNT", ID3FID_PLAYCOUNTER, QByteArray("\0\0\0\x2A", 4), "42"},
        {"APIC", ID3FID_PICTURE, QByteArray("\0image/png\0\x03pic\0\x89PNG", 19), ""},
        {"COMM", ID3FID_COMMENT, QByteArray("\0engdesc\0the comment", 20), "the comment"},
        {"TXXX", ID3FID_USERTEXT, QByteArray("\0label\0the value", 16), "the value"},
        {"WXXX", ID3FID_WWWUSER, QByteArray("\0label\0http://example.org/u", 28), "http://example.org/u"},
        {"WOAR", ID3FID_WWWARTIST, QByteArray("http://example.org/a"), "http://example.org/a"},
        {"TCOM", ID3FID_COMPOSER, Utf16Text("Comp", false), "Comp"},
    };
    for (const Case& c : cases) EXPECT_EQ(GetId3FrameText(OneFrame(c.id, c.payload), c.frame), c.expected) << c.id;
}

TEST_F(Mp3Test, GenreCases)
{
    struct Case {
        const char* content;
        const char* expected;
    };
    // Numbers from 0 to 147 have a name, with or without brackets, and the numbers just outside,
    // -1 and 148, give nothing. Content that is not a number, such as "Chiptune" or "(RX)", comes
    // back as it is. In "(17)Rock" number and name say the same, and the result is a single
    // "Rock".
    const Case cases[] = {
        {"(17)", "Rock"},
        {"(0)", "Blues"},
        {"(147)", "Synthpop"},
        {"(148)", ""},
        {"(-1)", ""},
        {"17", "Rock"},
        {"(17)Rock", "Rock"},
        {"((80))", "Folk"},
        {"(141)", "Christian Rock "},
        {"Chiptune", "Chiptune"},
        {"(RX)", "(RX)"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetMp3Genre(OneFrame("TCON", Latin1Text(c.content))), c.expected) << c.content;

    // id3v2 writes a genre number as "(17)" in ID3v2 and as the number byte in ID3v1.
    EXPECT_EQ(GetMp3Genre(Tagged("g2.mp3", {{"-2", "--genre", "17"}})), "Rock");
    EXPECT_EQ(GetMp3Genre(Tagged("g1.mp3", {{"-1", "--genre", "126"}})), "Goa");
}

// Needs neither audio nor a folder, so it stands outside the fixture and runs even where encoding
// is not possible.
TEST(Mp3GenreTable, NamesAsPublished)
{
    // The comparison is exact, including the odd spellings and the blank that ends "Christian Rock
    // ". Tidying up a name in the table would change the file names that rules produce from it.
    const std::pair<int, const char*> names[] = {
        {0, "Blues"},
        {1, "Classic Rock"},
        {17, "Rock"},
        {40, "AlternRock"},
        {67, "Psychadelic"},
        {78, "Rock & Roll"},
        {79, "Hard Rock"},
        {80, "Folk"},
        {85, "Bebob"},
        {126, "Goa"},
        {141, "Christian Rock "},
        {144, "Trash Metal"},
        {146, "JPop"},
        {147, "Synthpop"},
        {-1, ""},
        {148, ""},
    };
    for (const auto& [number, name] : names) EXPECT_EQ(GetId3v1GenreName(number), name) << number;
}

TEST_F(Mp3Test, BitRateAndFrequency)
{
    // The tag moves the first audio frame away from the start of the file, and the two values must
    // stay those of the untagged audio.
    const QString tagged = Tagged("tagged.mp3", {{"-2", "--artist", "A"}});
    // The division drops the remainder: 192000 / 1024 is 187.5 and gives 187.
    EXPECT_EQ(GetMp3BitRate(Audio().cbr192), "187kb");  // 192000 / 1024
    EXPECT_EQ(GetMp3Frequency(Audio().cbr192), "44100hz");
    EXPECT_EQ(GetMp3BitRate(tagged), "187kb");
    EXPECT_EQ(GetMp3Frequency(tagged), "44100hz");
    // Here the division leaves nothing over: 128000 / 1024 is 125.
    EXPECT_EQ(GetMp3BitRate(Audio().cbr128), "125kb");
    EXPECT_EQ(GetMp3Frequency(Audio().cbr128), "32000hz");

    // A VBR file gives its average rate; silence is coded far below the 128 kbit/s of its first frame.
    const QString vbr = GetMp3BitRate(Audio().vbr);
    ASSERT_TRUE(vbr.endsWith("kb")) << vbr.toStdString();
    // Cuts off the "kb". Text that is not a number turns into 0 and then fails the lower bound.
    const int kb = vbr.chopped(2).toInt();
    EXPECT_GE(kb, 30);
    // The 128 kbit/s of the first frame would read as 125, so this bound fails if that rate is
    // given in place of the average.
    EXPECT_LT(kb, 100);
}

TEST_F(Mp3Test, FilesWithoutTagsOrHeader)
{
    const QString text = tmp.filePath("notes.mp3");
    ASSERT_TRUE(WriteFile(text, "These are plain notes, not audio.\n"));
    const QString empty = tmp.filePath("empty.mp3");
    ASSERT_TRUE(WriteFile(empty, ""));
    const QString fifo = tmp.filePath("pipe.mp3");
    // Opening a pipe for reading blocks until something opens it for writing, and nothing does
    // here. A reader that opened it like a regular file would hang the test instead of failing it.
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);

    // Besides plain text and an empty file, this covers paths that are not regular files at all:
    // the pipe, a folder, a missing file and an empty path.
    for (const QString& path : {text, empty, fifo, tmp.path(), tmp.filePath("missing.mp3"), QString()}) {
        EXPECT_EQ(GetId3FrameText(path, ID3FID_TITLE), "") << path.toStdString();
        EXPECT_EQ(GetMp3Genre(path), "");
        EXPECT_EQ(GetMp3BitRate(path), "");
        EXPECT_EQ(GetMp3Frequency(path), "");
    }
    // Audio without any tag still has its header.
    EXPECT_EQ(GetId3FrameText(Audio().cbr192, ID3FID_TITLE), "");
    EXPECT_EQ(GetMp3Genre(Audio().cbr192), "");
    EXPECT_EQ(GetMp3Frequency(Audio().cbr192), "44100hz");
}

TEST_F(Mp3Test, DamagedFilesNeitherCrashNorLog)
{
    // The frames cover a UTF-16 text, a genre number and a comment with a description, so that
    // damage reaches different ways of parsing.
    const QByteArray frames = Id3v2Frame(3, "TIT2", Utf16Text("A long enough title", false)) +
                              Id3v2Frame(3, "TCON", Latin1Text("(17)")) +
                              Id3v2Frame(3, "COMM", QByteArray("\1eng\xFF\xFE\0\0\xFF\xFEx\0", 13));
    const QByteArray whole = ReadFile(Make("whole.mp3", Id3v2Tag(3, frames), Id3v1Tag("t", "a", "b", 17)));
    const QString path = tmp.filePath("damaged.mp3");
    // The log may already hold entries from elsewhere, so its content before the reads is kept and
    // compared at the end.
    const QByteArray logBefore = ReadFile(NPublic::GetErrorLogPath());
    // The results are dropped on purpose: damaged bytes may give any text, and what counts is that
    // each read returns and leaves the log alone.
    auto readAll = [&path] {
        for (ID3_FrameID f : {ID3FID_TITLE, ID3FID_COMMENT, ID3FID_ALBUM}) GetId3FrameText(path, f);
        GetMp3Genre(path);
        GetMp3BitRate(path);
        GetMp3Frequency(path);
    };

    // Cut anywhere in the tag and the first frames, and a little of the audio.
    for (qsizetype n = 0; n < 700 && n < whole.size(); n += (n < 200 ? 1 : 7)) {
        ASSERT_TRUE(WriteFile(path, whole.left(n)));
        readAll();
    }
    // Bytes of the tag overwritten by chance, sizes claiming far more than the file holds.
    QRandomGenerator random(20240517);
    // Each round starts from the undamaged bytes, so damage does not pile up, and the fixed seed
    // gives the same 300 files in every run.
    for (int round = 0; round < 300; ++round) {
        QByteArray bytes = whole;
        // The range is the 10 bytes of the tag header plus the frames, so the audio stays
        // untouched. The same place may be hit twice, so a round changes at most four bytes.
        for (int k = 0; k < 4; ++k)
            bytes[random.bounded(static_cast<int>(frames.size() + 10))] = static_cast<char>(random.bounded(256));
        ASSERT_TRUE(WriteFile(path, bytes));
        readAll();
    }
    // In order: a frame claiming 0x7FFFFFFF bytes, where the first 14 bytes kept are the tag
    // header and the frame id; a UTF-16 text with half a character at its end; half a byte order
    // mark; a tag of size zero; a major version of 5; and a run of 0xFF bytes, which looks like
    // the start of an audio frame at every position.
    const QByteArray odd[] = {
        Id3v2Tag(3, Id3v2Frame(3, "TIT2", QByteArray())).left(14) + QByteArray("\x7F\xFF\xFF\xFF\0\0\0x", 8),
        Id3v2Tag(4, Id3v2Frame(4, "TIT2", Utf16Text("odd", false) + 'x')),
        Id3v2Tag(3, Id3v2Frame(3, "TIT2", QByteArray("\1\xFF", 2))),
        QByteArray("ID3\x03\0\0\0\0\0\0", 10),
        QByteArray("ID3\x05\0\0\0\0\0\x0A", 10) + Id3v2Frame(3, "TIT2", Latin1Text("five")),
        QByteArray(4096, '\xFF'),
    };
    for (const QByteArray& bytes : odd) {
        ASSERT_TRUE(WriteFile(path, bytes + QByteArray(64, '\0')));
        readAll();
    }
    EXPECT_EQ(ReadFile(NPublic::GetErrorLogPath()), logBefore);
}

// Tag forms that id3lib cannot read safely or at all by itself.
TEST_F(Mp3Test, StoredFormsOfId3v2Frames)
{
    const QByteArray title("Packed title");
    const QByteArray packed = qCompress(Latin1Text(title)).mid(4);  // zlib stream without Qt's length
    const QByteArray packedSize("\0\0\0\x0D", 4);                   // 1 + 12 bytes unpacked
    // Byte 9 is the second flag byte, after 4 bytes of id, 4 of size and the first flag byte. In
    // ID3v2.3 it marks compression with 0x80, encryption with 0x40 and grouping with 0x20.
    auto frame3 = [](const char* id, char flags, const QByteArray& payload) {
        QByteArray f = Id3v2Frame(3, id, payload);
        f[9] = flags;
        return f;
    };
    // ID3v2.4 uses other bits in the same byte: 0x08 for compression, 0x04 for encryption, 0x02
    // for unsynchronisation and 0x01 for a data length in front. A compressed frame with its
    // length therefore has 0x09.
    auto frame4 = [](const char* id, char flags, const QByteArray& payload) {
        QByteArray f = Id3v2Frame(4, id, payload);
        f[9] = flags;
        return f;
    };
    // Put behind a frame that cannot be read, it shows that only that frame is skipped and the
    // rest of the tag is still read.
    const QByteArray artist = Id3v2Frame(3, "TPE1", Latin1Text("Next Frame"));
    // Long enough to need a syncsafe size above 127. With the encoding byte the frame holds 201
    // bytes, stored as 0 0 1 0x49, that is 128 + 73; read as a plain number it would be 329, and
    // the artist frame behind it would be missed.
    const QByteArray longText(200, 'L');
    struct Case {
        const char* name;
        QByteArray tag;
        QString title;
        QString artist;
        // Cases that leave this out keep true and expect the frequency of the audio behind the
        // tag.
        bool audio = true;  // the MPEG header lies outside the tag
    };
    // The hand-written sizes have to match their bytes. In the unsynchronised 2.3 tag the size
    // 0x10 counts 10 header bytes and 6 stored ones, while the frame size 5 counts what is left
    // once the 0 after 0xFF is removed. The 2.3 extended header makes 0x18: 4 + 6 bytes of its own
    // and a frame of 14. A tag that claims more than the file holds still gives its frames, but it
    // covers the audio, so no frequency is expected.
    const Case cases[] = {
        {"2.3 compressed", Id3v2Tag(3, frame3("TIT2", '\x80', packedSize + packed) + artist), title, "Next Frame"},
        {"2.3 compressed, damaged", Id3v2Tag(3, frame3("TIT2", '\x80', packedSize + "garbage!") + artist), "",
         "Next Frame"},
        {"2.3 compressed, size too small", Id3v2Tag(3, frame3("TIT2", '\x80', QByteArray("\0\0\0\2", 4) + packed)), "",
         ""},
        {"2.3 encrypted", Id3v2Tag(3, frame3("TIT2", '\x40', "\x01secret") + artist), "", "Next Frame"},
        {"2.3 grouped", Id3v2Tag(3, frame3("TIT2", '\x20', "\x07" + Latin1Text("Grouped"))), "Grouped", ""},
        {"2.3 unsynchronised tag", QByteArray("ID3\x03\0\x80\0\0\0\x10TIT2\0\0\0\x05\0\0\0ab\xFF\0\xE0", 26),
         u"abÿà"_qs, ""},
        {"2.3 extended header",
         QByteArray("ID3\x03\0\x40\0\0\0\x18\0\0\0\x06\0\0\0\0\0\0", 20) + Id3v2Frame(3, "TIT2", Latin1Text("Ext")),
         "Ext", ""},
        {"2.4 compressed", Id3v2Tag(4, frame4("TIT2", '\x09', SyncSafe(13) + packed)), title, ""},
        {"2.4 unsynchronised frame", Id3v2Tag(4, frame4("TIT2", '\x02', QByteArray("\0ab\xFF\0\xE0", 6))), u"abÿà"_qs,
         ""},
        {"2.4 syncsafe sizes",
         Id3v2Tag(4, Id3v2Frame(4, "TIT2", Latin1Text(longText)) + Id3v2Frame(4, "TPE1", Latin1Text("After"))),
         QString::fromLatin1(longText), "After"},
        {"2.4 utf-8", Id3v2Tag(4, Id3v2Frame(4, "TIT2", "\x03" + u"Björk Ω"_qs.toUtf8())), u"Björk Ω"_qs, ""},
        {"2.4 utf-16be", Id3v2Tag(4, Id3v2Frame(4, "TIT2", "\x02" + Utf16Text(u"Ωmega"_qs, true).mid(3))), u"Ωmega"_qs,
         ""},
        {"2.4 extended header with too many flag bytes",
         QByteArray("ID3\x04\0\x40\0\0\0\x13\0\0\0\x06\x7F\xFF", 16) + Id3v2Frame(4, "TIT2", Latin1Text("Ok")), "Ok",
         ""},
        {"2.2", Id3v2Tag(2, QByteArray("TT2\0\0\x06\0Title", 12) + QByteArray("TP1\0\0\x03\0Me", 9)), "Title", "Me"},
        {"tag larger than the file", QByteArray("ID3\x03\0\0\x7F\x7F\x7F\x7F", 10) + artist, "", "Next Frame", false},
        {"unknown version", QByteArray("ID3\x05\0\0\0\0\0\x0F", 10) + Id3v2Frame(3, "TIT2", Latin1Text("Five")), "",
         ""},
    };
    for (const Case& c : cases) {
        // The case name becomes the file name, so it must be unique in its table and free of
        // slashes.
        const QString path = Make(QString::fromLatin1(c.name) + ".mp3", c.tag);
        EXPECT_EQ(GetId3FrameText(path, ID3FID_TITLE), c.title) << c.name;
        EXPECT_EQ(GetId3FrameText(path, ID3FID_LEADARTIST), c.artist) << c.name;
        EXPECT_EQ(GetMp3Frequency(path), c.audio ? "44100hz" : "") << c.name;
    }

    // ID3v2.4 texts in UTF-8 and UTF-16BE inside frames with a description.
    const QByteArray be = Utf16Text(u"Ωm"_qs, true).mid(3);
    // The literals are split after the encoding byte because "\x03eng" would take the "e" as
    // another hex digit. UTF-16 texts are parted by two zero bytes, UTF-8 texts by one. Without a
    // terminator the whole TXXX payload counts as description, so the value is empty.
    const std::tuple<const char*, ID3_FrameID, QByteArray, QString> texts[] = {
        {"COMM", ID3FID_COMMENT,
         "\x03"
         "eng" +
             u"Bemerkung ä"_qs.toUtf8() + '\0' + u"Kommentär"_qs.toUtf8(),
         u"Kommentär"_qs},
        {"COMM", ID3FID_COMMENT,
         "\x02"
         "eng" +
             be + QByteArray(2, '\0') + be,
         u"Ωm"_qs},
        {"TXXX", ID3FID_USERTEXT, "\x03" + u"clé"_qs.toUtf8() + '\0' + u"valeur é"_qs.toUtf8(), u"valeur é"_qs},
        {"WXXX", ID3FID_WWWUSER, "\x03" + u"é"_qs.toUtf8() + '\0' + "http://example.org/", "http://example.org/"},
        {"TXXX", ID3FID_USERTEXT, QByteArray("\x03no terminator"), ""},
    };
    for (const auto& [id, frame, payload, expected] : texts) {
        // The encoding bytes 2 and 3 exist only from ID3v2.4 on, hence the version 4 in place of
        // the default 3.
        const QString path = OneFrame(id, payload, 4);
        EXPECT_EQ(GetId3FrameText(path, frame), expected) << id << " " << payload.toHex().constData();
    }
}

// The text frames of ID3v2.4 that id3lib does not know (TDRC and others) are read from the tag
// itself, in every stored form: encodings, syncsafe sizes, unsynchronisation and frame flags.
TEST_F(Mp3Test, Id3v24FramesId3libLacksInTheirStoredForms)
{
    auto frame = [](const char* id, char flags, const QByteArray& payload) {
        QByteArray f = Id3v2Frame(4, id, payload);
        f[9] = flags;
        return f;
    };
    const QByteArray date = Latin1Text("2004-05-06T10:30");
    const QByteArray packed = qCompress(date).mid(4);  // zlib stream without Qt's length
    const QByteArray longTitle = Id3v2Frame(4, "TIT2", Latin1Text(QByteArray(200, 'L')));
    // The 0 after 0xFF was put in by unsynchronisation and has to go before decoding: the stored 0
    // a b 0xFF 0 0xE0 reads as "abÿà". The frame's own flags stay 0, so only the tag header can
    // tell the reader.
    QByteArray unsyncTag = Id3v2Tag(4, frame("TSOP", 0, QByteArray("\0ab\xFF\0\xE0", 6)));
    unsyncTag[5] = '\x80';  // every frame of the tag unsynchronised
    struct Case {
        const char* name;
        QByteArray tag;
        QString recording;  // TDRC
        QString performer;  // TSOP
    };
    // Both columns are checked in every case, so a text that turns up under the wrong frame fails
    // as well. "\0" stands apart from "2004" because "\020" would be read as one octal character.
    // The size 0 0 8 0 is syncsafe for 8 * 128 = 1024 while only 5 bytes of the tag are left; the
    // audio behind them must not be taken as text, and the frame before it is kept.
    const Case cases[] = {
        {"iso-8859-1", Id3v2Tag(4, Id3v2Frame(4, "TDRC", date)), "2004-05-06T10:30", ""},
        {"windows-1252", Id3v2Tag(4, Id3v2Frame(4, "TSOP", Latin1Text("Caf\xE9 \x80"))), "", u"Café €"_qs},
        {"utf-16 little-endian", Id3v2Tag(4, Id3v2Frame(4, "TSOP", Utf16Text(u"Ωmega"_qs, false))), "", u"Ωmega"_qs},
        {"utf-16 big-endian mark", Id3v2Tag(4, Id3v2Frame(4, "TSOP", Utf16Text(u"Ωmega"_qs, true))), "", u"Ωmega"_qs},
        {"utf-16be", Id3v2Tag(4, Id3v2Frame(4, "TSOP", "\x02" + Utf16Text(u"Ωmega"_qs, true).mid(3))), "", u"Ωmega"_qs},
        {"utf-8", Id3v2Tag(4, Id3v2Frame(4, "TSOP", "\x03" + u"Björk Ω"_qs.toUtf8())), "", u"Björk Ω"_qs},
        {"several texts: the first",
         Id3v2Tag(4, Id3v2Frame(4, "TDRC",
                                QByteArray("\0"
                                           "2004\0"
                                           "2005",
                                           10))),
         "2004", ""},
        {"several utf-8 texts", Id3v2Tag(4, Id3v2Frame(4, "TSOP", "\x03" + u"Ω"_qs.toUtf8() + '\0' + "Two")), "",
         u"Ω"_qs},
        {"unknown encoding",
         Id3v2Tag(4, Id3v2Frame(4, "TDRC",
                                "\x04"
                                "2004")),
         "", ""},
        {"empty frame", Id3v2Tag(4, Id3v2Frame(4, "TDRC", QByteArray())), "", ""},
        {"syncsafe sizes", Id3v2Tag(4, longTitle + Id3v2Frame(4, "TDRC", date)), "2004-05-06T10:30", ""},
        {"unsynchronised frame", Id3v2Tag(4, frame("TSOP", '\x02', QByteArray("\0ab\xFF\0\xE0", 6))), "", u"abÿà"_qs},
        {"unsynchronised tag", unsyncTag, "", u"abÿà"_qs},
        {"grouped", Id3v2Tag(4, frame("TDRC", '\x40', "\x07" + date)), "2004-05-06T10:30", ""},
        {"data length indicator", Id3v2Tag(4, frame("TDRC", '\x01', SyncSafe(date.size()) + date)), "2004-05-06T10:30",
         ""},
        // A compressed frame that inflates reads as the same frame stored plainly, as for every frame.
        {"compressed", Id3v2Tag(4, frame("TDRC", '\x09', SyncSafe(date.size()) + packed)), "2004-05-06T10:30", ""},
        {"compressed without its length", Id3v2Tag(4, frame("TDRC", '\x08', packed)), "", ""},
        {"compressed, damaged",
         Id3v2Tag(4, frame("TDRC", '\x09', SyncSafe(date.size()) + "garbage!") + Id3v2Frame(4, "TSOP", date)), "",
         "2004-05-06T10:30"},
        {"encrypted", Id3v2Tag(4, frame("TDRC", '\x04', "\x01" + date) + Id3v2Frame(4, "TSOP", Latin1Text("Next"))), "",
         "Next"},
        // Sizes that reach past the tag or the file: nothing beyond them is read as text.
        {"frame size past the file",
         Id3v2Tag(4, QByteArray("TDRC\x7F\x7F\x7F\x7F\0\0\0"
                                "2004",
                                15)),
         "", ""},
        {"frame size past the tag",
         Id3v2Tag(4, Id3v2Frame(4, "TSOP", Latin1Text("Kept")) + QByteArray("TDRC\0\0\x08\0\0\0\0"
                                                                            "2004",
                                                                            15)),
         "", "Kept"},
        {"tag size past the file", QByteArray("ID3\x04\0\0\x7F\x7F\x7F\x7F", 10) + Id3v2Frame(4, "TDRC", date),
         "2004-05-06T10:30", ""},
    };
    for (const Case& c : cases) {
        const QString path = Make(QString::fromLatin1(c.name) + ".mp3", c.tag);
        EXPECT_EQ(GetId3FrameText(path, ID3FID_RECORDINGTIME), c.recording) << c.name;
        EXPECT_EQ(GetId3FrameText(path, ID3FID_PERFORMERSORTORDER), c.performer) << c.name;
        // The recording time of ID3v2.4 is not offered as the year, even where it begins with one.
        EXPECT_EQ(GetId3FrameText(path, ID3FID_YEAR), "") << c.name;
    }
}

// Each name of the frame table that stands for such a frame reads its own frame; Year stays TYER.
TEST_F(Mp3Test, Id3v24FramesByTheirNames)
{
    const std::pair<const char*, const char*> frames[] = {
        {"EncodingTime", "TDEN"},        {"OriginalReleaseTime", "TDOR"},
        {"RecordingTime", "TDRC"},       {"ReleaseTime", "TDRL"},
        {"TaggingTime", "TDTG"},         {"InvolvedPeopleList2", "TIPL"},
        {"MusicianCreditsList", "TMCL"}, {"Mood", "TMOO"},
        {"ProducedNotice", "TPRO"},      {"AlbumSortOrder", "TSOA"},
        {"PerformerSortOrder", "TSOP"},  {"TitleSortOrder", "TSOT"},
        {"SetSubtitle", "TSST"},
    };
    QByteArray all;
    // Each frame carries its own id as text, such as "TDEN é", so a name tied to the wrong frame
    // shows which one was read. The "é" also checks that the text is decoded as UTF-8.
    for (const auto& [name, id] : frames) all += Id3v2Frame(4, id, "\x03" + QByteArray(id) + " é");
    const QString v24 = Make("v24.mp3", Id3v2Tag(4, all + Id3v2Frame(4, "TIT2", Latin1Text("Song"))));
    const RenameEngine engine;
    for (const auto& [name, id] : frames) {
        ID3_FrameID frame = ID3FID_NOFRAME;
        ASSERT_TRUE(engine.LookupId3Frame(name, frame)) << name;
        EXPECT_EQ(GetId3FrameText(v24, frame), QString::fromLatin1(id) + u" é"_qs) << name;
    }
    EXPECT_EQ(GetId3FrameText(v24, ID3FID_TITLE), "Song");
    EXPECT_EQ(GetId3FrameText(v24, ID3FID_YEAR), "");

    const QString v23 = Make("v23.mp3", Id3v2Tag(3, Id3v2Frame(3, "TYER", Latin1Text("1999"))));
    EXPECT_EQ(GetId3FrameText(v23, ID3FID_YEAR), "1999");
    EXPECT_EQ(GetId3FrameText(v23, ID3FID_RECORDINGTIME), "");

    RenameEngine rules;
    // One rule list serves both versions because a property without a value adds nothing. The 2.4
    // file gets the blank and its recording time, the 2.3 file the blank and its year, and each
    // suffix goes in front of the ".mp3".
    const QStringList line = {"FileName suffix \" \"", "FileName suffix mp3tagv2 Property:RecordingTime",
                              "FileName suffix mp3tagv1 Property:Year"};
    const QString folder = tmp.path() + u'/';
    EXPECT_EQ(ApplyRenameRules(line, &rules, v24, 0), folder + u"v24 TDRC é.mp3"_qs);
    EXPECT_EQ(ApplyRenameRules(line, &rules, v23, 0), folder + "v23 1999.mp3");
}

// A file that begins with two ID3v2 tags: the first one is read, all of it and only it; the audio
// after both is still found.
TEST_F(Mp3Test, OnlyTheFirstOfSeveralLeadingTagsIsRead)
{
    // Has no artist, while the tags put behind it do. An artist in the result would mean that a
    // later tag was used to fill the gap.
    const QByteArray first3 =
        Id3v2Tag(3, Id3v2Frame(3, "TIT2", Latin1Text("First")) + Id3v2Frame(3, "TRCK", Latin1Text("3")));
    const QByteArray first4 =
        Id3v2Tag(4, Id3v2Frame(4, "TIT2", Latin1Text("First")) + Id3v2Frame(4, "TDRC", Latin1Text("2001")));
    const QByteArray second =
        Id3v2Tag(3, Id3v2Frame(3, "TRCK", Latin1Text("7/11")) + Id3v2Frame(3, "TPE1", Latin1Text("Second")) +
                        Id3v2Frame(3, "TIT2", Latin1Text("Second")));
    const QByteArray second4 =
        Id3v2Tag(4, Id3v2Frame(4, "TDRC", Latin1Text("2002")) + Id3v2Frame(4, "TPE1", Latin1Text("Second")));
    struct Case {
        const char* name;
        QByteArray tags;
        QString title, track, artist, recording;
    };
    // The empty first tag is 20 bytes of padding. It still counts as the first tag, so all four
    // texts stay empty although two filled tags follow.
    const Case cases[] = {
        {"2.3 then 2.3", first3 + second, "First", "3", "", ""},
        {"2.4 then 2.3", first4 + second, "First", "", "", "2001"},
        {"2.3 then 2.4", first3 + second4, "First", "3", "", ""},
        {"2.4 then 2.4", first4 + second4, "First", "", "", "2001"},
        {"empty first tag", Id3v2Tag(4, QByteArray(20, '\0')) + second4 + second, "", "", "", ""},
        {"three tags", first3 + second4 + second, "First", "3", "", ""},
    };
    for (const Case& c : cases) {
        const QString path = Make(QString::fromLatin1(c.name) + ".mp3", c.tags);
        EXPECT_EQ(GetId3FrameText(path, ID3FID_TITLE), c.title) << c.name;
        EXPECT_EQ(GetId3FrameText(path, ID3FID_TRACKNUM), c.track) << c.name;
        EXPECT_EQ(GetId3FrameText(path, ID3FID_LEADARTIST), c.artist) << c.name;
        EXPECT_EQ(GetId3FrameText(path, ID3FID_RECORDINGTIME), c.recording) << c.name;
        // To find the audio the reader has to get past all leading tags, even though only the
        // first one supplies text.
        EXPECT_EQ(GetMp3Frequency(path), "44100hz") << c.name;
        EXPECT_EQ(GetMp3BitRate(path), "187kb") << c.name;
    }
}

TEST_F(Mp3Test, SourcesInRuleLines)
{
    const QString song =
        Tagged("track01.mp3", {{"--artist", "AC/DC", "--song", "Thunder", "--genre", "17", "--TCOM", "Young"}});
    const QString notes = tmp.filePath("notes.mp3");
    ASSERT_TRUE(WriteFile(notes, "not audio"));
    const QString folder = tmp.path() + u'/';
    RenameEngine engine;
    auto apply = [&engine](const QStringList& rules, const QString& path) {
        return ApplyRenameRules(rules, &engine, path, 0);
    };
    struct Case {
        QStringList rules;
        const char* name;
    };
    // The slash of "AC/DC" becomes "_" because a file name cannot hold it. Property names must
    // match exactly: "artist" and "Artist " with a blank add nothing. In the last case each prefix
    // goes in front of what the earlier rules left: "Thunder", then " - Thunder", then "AC_DC -
    // Thunder".
    const Case cases[] = {
        {{"FileName prefix mp3tagv1 Property:Artist"}, "AC_DCtrack01.mp3"},
        {{"FileName suffix mp3tagv2 Property:Composer"}, "track01Young.mp3"},
        {{"FileName prefix mp3tagv1 Property:Genre"}, "Rocktrack01.mp3"},
        {{"FileName prefix mp3tagv2 Property:Genre"}, "Rocktrack01.mp3"},
        {{"FileName suffix mp3tagv1 Property:BitRate"}, "track01187kb.mp3"},
        {{"FileName suffix mp3tagv2 Property:Frequency"}, "track0144100hz.mp3"},
        {{"FileName prefix mp3tagv1 Property:artist"}, "track01.mp3"},
        {{"FileName prefix mp3tagv1 Property:Artist "}, "track01.mp3"},
        {{"FileName prefix mp3tagv2 Property:NoSuchField"}, "track01.mp3"},
        {{"FileName prefix mp3tagv1 Property:Album"}, "track01.mp3"},
        {{"FileName remove all", "FileName prefix mp3tagv1 Property:Title", "FileName prefix \" - \"",
          "FileName prefix mp3tagv1 Property:Artist"},
         "AC_DC - Thunder.mp3"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(apply(c.rules, song), folder + QString::fromUtf8(c.name)) << c.rules.join(" | ").toStdString();

    // Both spellings of the source lead to the same genre, whichever kind of tag the file holds.
    EXPECT_EQ(apply({"FileName prefix mp3tagv1 Property:Genre"}, song),
              apply({"FileName prefix mp3tagv2 Property:Genre"}, song));
    // When no rule finds a value the path comes back unchanged, extension included.
    EXPECT_EQ(apply({"FileName prefix mp3tagv1 Property:Title", "FileName suffix mp3tagv1 Property:BitRate"}, notes),
              notes);
}

}  // namespace
