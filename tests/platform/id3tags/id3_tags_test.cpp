// ID3 tags of hostile files, read the same way by the MP3 readers and the shell's detail columns.
#include "engine/FilePropReader.h"
#include "Mp3Fixture.h"
#include "engine/Mp3Reader.h"
#include "engine/NPublicText.h"
#include "TestUtil.h"

#include "id3tags/TagFile.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace testutil;

namespace {

QByteArray CompressedFrame(const QByteArray& payload)
{
    QByteArray stored = Id3v2Frame(3, "TIT2", QByteArray("\0\0\0\0", 4) + qCompress(payload).mid(4));
    for (int i = 0; i < 4; ++i) stored[10 + i] = static_cast<char>(payload.size() >> (24 - 8 * i));
    stored[9] = '\x80';
    return stored;
}

class Id3Tags : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    QString Make(const QString& name, const QByteArray& bytes)
    {
        const QString path = dir.filePath(name);
        EXPECT_TRUE(WriteFile(path, bytes));
        return path;
    }

    static QString Column(const QString& path, const QString& title)
    {
        FilePropReader reader;
        EXPECT_TRUE(reader.Read(path)) << path.toStdString();
        QString value;
        reader.m_details.Lookup(title, value);
        return value;
    }

    ByteSafeTempDir dir;
};

// Forms id3lib cannot read by itself (it crashes, loops or sees no frames): the shell's columns
// and the MP3 readers give the same texts.
TEST_F(Id3Tags, HostileTagsReadTheSameForEveryCaller)
{
    const QByteArray artist = Id3v2Frame(3, "TPE1", Latin1Text("Ann"));
    QByteArray notZlib = Id3v2Frame(3, "TIT2", QByteArray("\0\0\0\x20not zlib", 12));
    notZlib[9] = '\x80';
    struct Case {
        const char* name;
        QByteArray tag;
        QString title;
        QString artist;
    };
    const Case cases[] = {
        {"compressed frame", Id3v2Tag(3, CompressedFrame(Latin1Text("Packed title")) + artist), "Packed title", "Ann"},
        {"compressed frame that does not inflate", Id3v2Tag(3, notZlib + artist), "", "Ann"},
        {"2.4 utf-8 title", Id3v2Tag(4, Id3v2Frame(4, "TIT2", "\x03" + u"Jóga"_qs.toUtf8())), u"Jóga"_qs, ""},
        {"2.4 utf-16 title", Id3v2Tag(4, Id3v2Frame(4, "TIT2", Utf16Text(u"Ωmega"_qs, false))), u"Ωmega"_qs, ""},
        // id3lib reads the involved-people list two bytes at a time and never ends on an odd byte.
        {"involved people of odd length",
         Id3v2Tag(
             3, Id3v2Frame(3, "IPLS", QByteArray("\x01\xFF\xFEx\0y", 6)) + Id3v2Frame(3, "TIT2", Latin1Text("After"))),
         "After", ""},
        {"2.4 extended header with too many flag bytes",
         QByteArray("ID3\x04\0\x40\0\0\0\x13\0\0\0\x06\x7F\xFF", 16) + Id3v2Frame(4, "TIT2", Latin1Text("Ok")), "Ok",
         ""},
    };
    for (const Case& c : cases) {
        const QString path = Make(QString::fromLatin1(c.name) + ".mp3", c.tag + SilentFrames());
        EXPECT_EQ(Column(path, "Title"), c.title) << c.name;
        EXPECT_EQ(Column(path, "Contributing artists"), c.artist) << c.name;
        EXPECT_EQ(Column(path, "Bit rate"), "128kbps") << c.name;
        EXPECT_EQ(GetId3FrameText(path, ID3FID_TITLE), c.title) << c.name;
        EXPECT_EQ(GetId3FrameText(path, ID3FID_LEADARTIST), c.artist) << c.name;
        EXPECT_EQ(GetMp3BitRate(path), "125kb") << c.name;
    }
}

// A text that is only a byte-order mark is empty text, whichever encoding the frame names; a mark
// at the start of a text is not part of it.
TEST_F(Id3Tags, AByteOrderMarkIsNoText)
{
    struct Case {
        const char* name;
        QByteArray body;  // the frame's encoding byte and text
        QString title;
    };
    const Case cases[] = {
        {"utf-16 mark alone", QByteArray("\x01\xFF\xFE", 3), ""},
        {"utf-16 big-endian mark alone", QByteArray("\x01\xFE\xFF", 3), ""},
        {"utf-16 two marks", QByteArray("\x01\xFF\xFE\xFF\xFE", 5), ""},
        {"utf-16 two marks of each order", QByteArray("\x01\xFE\xFF\xFF\xFE", 5), ""},
        {"utf-16 mark before text", QByteArray("\x01\xFF\xFE\xFF\xFEO\0k\0", 9), "Ok"},
        {"latin-1 big-endian mark", QByteArray("\0\xFE\xFF", 3), ""},
        {"latin-1 little-endian mark", QByteArray("\0\xFF\xFE\0", 4), ""},
        {"latin-1 thorn and y are text", QByteArray("\0\xFE\xFFs", 4), u"\u00FE\u00FFs"_qs},
        {"utf-8 mark alone", QByteArray("\x03\xEF\xBB\xBF", 4), ""},
        {"utf-8 mark before text", QByteArray("\x03\xEF\xBB\xBFOk", 6), "Ok"},
    };
    for (const Case& c : cases) {
        const QString path =
            Make(QString::fromLatin1(c.name) + ".mp3", Id3v2Tag(4, Id3v2Frame(4, "TIT2", c.body)) + SilentFrames());
        EXPECT_EQ(GetId3FrameText(path, ID3FID_TITLE), c.title) << c.name;
        EXPECT_EQ(Column(path, "Title"), c.title) << c.name;
    }
}

TEST_F(Id3Tags, GenreColumnFollowsTheMp3Reader)
{
    for (const char* content : {"(17)", "17", "(17)Rock", "((80))", "Chiptune", "(148)"}) {
        const QString path =
            Make("genre.mp3", Id3v2Tag(3, Id3v2Frame(3, "TCON", Latin1Text(content))) + SilentFrames());
        EXPECT_EQ(Column(path, "Genre"), GetMp3Genre(path)) << content;
    }
    const QString path = Make("genre.mp3", Id3v2Tag(3, Id3v2Frame(3, "TCON", Latin1Text("(80)"))) + SilentFrames());
    EXPECT_EQ(Column(path, "Genre"), "Folk");
}

// A file may begin with several tags; only the first is read, the others up to the limit are
// passed over to reach the audio, and what lies past them is never handed to id3lib as stored.
TEST_F(Id3Tags, OnlyTheFirstLeadingTagIsReadAndTheRestPassedOverUpToTheLimit)
{
    auto chain = [](int count) {
        QByteArray bytes;
        for (int i = 0; i < count; ++i) {
            const QByteArray frame =
                i == 0                              ? Id3v2Frame(3, "TIT2", Latin1Text("First"))
                : i == id3tags::kMaxLeadingTags - 1 ? Id3v2Frame(3, "TPE1", Latin1Text("Last read"))
                : i == id3tags::kMaxLeadingTags
                    ? CompressedFrame(Latin1Text("Hidden")) + Id3v2Frame(3, "TALB", Latin1Text("Hidden"))
                    : Id3v2Frame(3, "TCOM", Latin1Text("Middle"));
            bytes += Id3v2Tag(3, frame);
        }
        return bytes + SilentFrames();
    };
    const QString within = Make("within.mp3", chain(id3tags::kMaxLeadingTags));
    const QString beyond = Make("beyond.mp3", chain(10000));
    for (const QString& path : {within, beyond}) {
        EXPECT_EQ(GetId3FrameText(path, ID3FID_TITLE), "First");
        EXPECT_EQ(GetId3FrameText(path, ID3FID_LEADARTIST), "");
        EXPECT_EQ(GetId3FrameText(path, ID3FID_COMPOSER), "");
        EXPECT_EQ(GetId3FrameText(path, ID3FID_ALBUM), "");
        EXPECT_EQ(Column(path, "Title"), "First");
        EXPECT_EQ(Column(path, "Contributing artists"), "");
        EXPECT_EQ(Column(path, "Album"), "");
    }
    // Audio after more tags than are read is not searched for.
    EXPECT_EQ(GetMp3Frequency(within), "44100hz");
    EXPECT_EQ(GetMp3Frequency(beyond), "");

    id3tags::FileView view;
    ASSERT_TRUE(view.Open(beyond));
    EXPECT_EQ(view.leadingTags(), id3tags::kMaxLeadingTags);
    EXPECT_TRUE(view.moreTagsHidden());
    ASSERT_TRUE(view.Open(within));
    EXPECT_FALSE(view.moreTagsHidden());
    // The view holds the first tag alone, then the audio.
    const QByteArray first = Id3v2Tag(3, Id3v2Frame(3, "TIT2", Latin1Text("First")) + QByteArray(10, '\0'));
    EXPECT_EQ(view.plainTags(), first);
    EXPECT_EQ(view.getEnd(), static_cast<ID3_Reader::pos_type>(first.size() + SilentFrames().size()));
}

// id3lib follows tags appended to a file one after another back from its end; it sees only the
// end of a large file, so it follows a bounded number of them. An ID3v1 tag fills only the fields
// that are still empty, so an album shows whether the walk reached the tags that name one.
TEST_F(Id3Tags, AppendedTagsAreReadFromTheEndOfTheFileOnly)
{
    const QByteArray far = Id3v1Tag("", "", "Far", 0xFF).repeated(3000);
    const QByteArray near = Id3v1Tag("Near", "", "", 0xFF).repeated(id3tags::kTailWindow / 128);
    const QString path = Make("appended.mp3", SilentFrames() + far + near);
    EXPECT_EQ(GetId3FrameText(path, ID3FID_TITLE), "Near");
    EXPECT_EQ(GetId3FrameText(path, ID3FID_ALBUM), "");
    EXPECT_EQ(Column(path, "Title"), "Near");
    EXPECT_EQ(Column(path, "Album"), "");
    EXPECT_EQ(GetMp3Frequency(path), "44100hz");
    // The same tags in a smaller file are all read.
    const QString small = Make("small.mp3", SilentFrames() + Id3v1Tag("", "", "Far", 0xFF) + near);
    EXPECT_EQ(GetId3FrameText(small, ID3FID_ALBUM), "Far");
}

TEST_F(Id3Tags, ViewShowsTheStartAndTheEndOfTheAudio)
{
    const QByteArray tag = Id3v2Tag(3, Id3v2Frame(3, "TIT2", Latin1Text("T")));
    QByteArray audio = SilentFrames();
    audio += QByteArray(3 * id3tags::kLeadWindow, 'a');
    const QByteArray file = tag + audio;

    id3tags::FileView view;
    ASSERT_TRUE(view.OpenBytes(file));
    EXPECT_EQ(view.leadingTags(), 1);
    const QByteArray head = view.plainTags();
    ASSERT_EQ(head.left(4), QByteArray("ID3\x03", 4));
    ASSERT_EQ(view.getEnd(), static_cast<ID3_Reader::pos_type>(head.size() + audio.size()));

    auto read = [&view](qint64 pos, qint64 length) {
        QByteArray bytes(length, '\0');
        view.setCur(static_cast<ID3_Reader::pos_type>(pos));
        bytes.truncate(view.readChars(bytes.data(), static_cast<ID3_Reader::size_type>(length)));
        return bytes;
    };
    const qint64 h = head.size();
    EXPECT_EQ(read(0, h), head);
    EXPECT_EQ(read(h, id3tags::kLeadWindow), audio.left(id3tags::kLeadWindow));
    EXPECT_EQ(read(h + id3tags::kLeadWindow, 16), QByteArray(16, '\xFF'));
    const qint64 tail = audio.size() - id3tags::kTailWindow;
    EXPECT_EQ(read(h + tail - 3, 6), QByteArray(3, '\xFF') + audio.mid(tail, 3));
    EXPECT_EQ(read(h + tail, id3tags::kTailWindow + 10), audio.mid(tail));
    EXPECT_EQ(read(h + audio.size(), 1), QByteArray());

    // A file small enough is shown whole.
    ASSERT_TRUE(view.OpenBytes(tag + SilentFrames()));
    EXPECT_EQ(read(view.plainTags().size(), 100000), SilentFrames());
}

TEST_F(Id3Tags, OnlyRegularFilesAreOpened)
{
    const QString fifo = dir.filePath("pipe.mp3");
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    id3tags::FileView view;
    EXPECT_FALSE(view.Open(fifo));
    EXPECT_FALSE(view.Open(dir.path()));
    EXPECT_FALSE(view.Open(dir.filePath("missing.mp3")));
    EXPECT_FALSE(view.Open(QString()));
    // The shell still lists the pipe, without any audio columns.
    FilePropReader reader;
    ASSERT_TRUE(reader.Read(fifo));
    EXPECT_EQ(reader.m_details.Keys().first(), "Name");
    EXPECT_FALSE(reader.m_details.Contains("Title"));
    EXPECT_FALSE(reader.m_details.Contains("Bit rate"));
}

TEST_F(Id3Tags, FileNamesAreBytes)
{
    const QByteArray name = QFile::encodeName(dir.path()) + "/caf\xE9-\xFF.mp3";
    const QByteArray bytes = Id3v2Tag(3, Id3v2Frame(3, "TIT2", Latin1Text("Bytes"))) + SilentFrames();
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, bytes.constData(), bytes.size()), bytes.size());
    ::close(fd);
    const QString path = NPublic::PathFromBytes(name);
    EXPECT_EQ(GetId3FrameText(path, ID3FID_TITLE), "Bytes");
    EXPECT_EQ(GetMp3Frequency(path), "44100hz");
}

}  // namespace
