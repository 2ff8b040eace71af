// MP3 files whose tags id3lib cannot read by itself, renamed by cvcmd through both tag readers:
// the shell's detail columns and the MP3 sources.
#include "CvcmdRunner.h"
#include "Mp3Fixture.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <map>

using namespace testutil;

namespace {

QByteArray Title(int major, const QByteArray& text) { return Id3v2Frame(major, "TIT2", Latin1Text(text)); }

class CvcmdHostileMp3 : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(cvcmd.valid());
        w = cvcmd.work() + u'/';
        // "<title in the shell's column> = <title of the MP3 source>"
        ASSERT_TRUE(
            cvcmd.AddRule("both titles", {"FileName remove all", "FileName prefix mp3tagv2 Property:Title",
                                          "FileName prefix \" = \"", "FileName prefix shell_details Property:Title"}));
    }
    // The regular files of the work folder with their contents, and the names of the others.
    std::map<QString, QByteArray> Files(QStringList& others) const
    {
        std::map<QString, QByteArray> files;
        for (const QString& name : QDir(w).entryList(QDir::Files | QDir::System)) {
            if (QFileInfo(w + name).isFile())
                files[name] = ReadFile(w + name);
            else
                others << name;
        }
        return files;
    }

    CvcmdRunner cvcmd;
    QString w;
};

TEST_F(CvcmdHostileMp3, BothReadersGiveTheSameTitles)
{
    QByteArray compressed =
        Id3v2Frame(3, "TIT2", QByteArray("\0\0\0\x0D", 4) + qCompress(Latin1Text("Packed title")).mid(4));
    compressed[9] = '\x80';
    QByteArray chain = Id3v2Tag(3, Title(3, "First"));
    for (int i = 0; i < 100000; ++i) chain += Id3v2Tag(3, Id3v2Frame(3, "TALB", Latin1Text("More")));
    const std::map<QString, QByteArray> made = {
        {"compressed.mp3", Id3v2Tag(3, compressed) + SilentFrames()},
        {"utf8.mp3", Id3v2Tag(4, Id3v2Frame(4, "TIT2", "\x03" + u"Jóga"_qs.toUtf8())) + SilentFrames()},
        {"chained.mp3", chain + SilentFrames()},
        {"people.mp3",
         Id3v2Tag(3, Id3v2Frame(3, "IPLS", QByteArray("\x01\xFF\xFEx\0y", 6)) + Title(3, "After")) + SilentFrames()},
        {"appended.mp3", SilentFrames() + Id3v1Tag("", "", "", 0xFF).repeated(20000) + Id3v1Tag("Last", "", "", 0xFF)},
    };
    for (const auto& [name, bytes] : made) ASSERT_TRUE(WriteFile(w + name, bytes));
    ASSERT_EQ(mkfifo(QFile::encodeName(w + "pipe.mp3").constData(), 0600), 0);

    const auto r = cvcmd.Run({"/f=" + w + "*.mp3", "/r=both titles"});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    const std::map<QString, QString> renamed = {
        {"compressed.mp3", "Packed title = Packed title.mp3"},
        {"utf8.mp3", u"Jóga = Jóga.mp3"_qs},
        {"chained.mp3", "First = First.mp3"},
        {"people.mp3", "After = After.mp3"},
        {"appended.mp3", "Last = Last.mp3"},
    };
    std::map<QString, QByteArray> expected;
    for (const auto& [from, to] : renamed) expected[to] = made.at(from);
    QStringList pipes;
    EXPECT_EQ(Files(pipes), expected) << r.out.toStdString();
    // The pipe was never opened (that would have blocked) and is still there.
    EXPECT_EQ(pipes.size(), 1) << r.out.toStdString();
}

}  // namespace
