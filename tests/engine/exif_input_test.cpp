// What the EXIF reader hands Exiv2 (pictures known by their first bytes) and how its input reads the
// open file, checked against Exiv2's own FileIo.
#include "ExifInput.h"
#include "engine/ExifEditor.h"
#include "support/FileIo.h"
#include "TestUtil.h"

#include <QFile>
#include <QTemporaryDir>
#include <exiv2/exiv2.hpp>
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

// Checks the EXIF reader at three depths. First SniffPicture is given short heads directly, then
// an ExifEditor loaded with the shipped tag table reads whole, renamed and cut files, and last
// DescriptorIo is driven call by call. Two of the tests have no fixed answers: they send the same
// file through Exiv2's FileIo and through the code under test, reduce both results to text, and
// require them to be equal. An editor is used for many files in a row on purpose, so that
// something left over from one file would show in the next. The tests that write files do so in
// their own temporary folder and share only constants and helpers.
const QString kPictures = QStringLiteral(CORVALE_TEST_DATA "/exif/");
const QString kShippedTable = QStringLiteral(CORVALE_BIN_DIR "/PropertyTag.txt");

using PropData = ExifEditor::PropData;

ExifEditor ShippedEditor()
{
    ExifEditor editor;
    // A failed load is reported with EXPECT, since the ASSERT macros return without a value and
    // cannot be used in a function that returns an editor. The caller therefore goes on with the
    // editor even when the table did not load.
    EXPECT_TRUE(editor.LoadTagTable(kShippedTable));
    return editor;
}

// ---- Which files reach Exiv2 ------------------------------------------------------------------

template <size_t N>
QByteArray Raw(const char (&bytes)[N])
{
    // N counts the closing zero of the literal, so one is taken off. Zeros inside the literal are
    // kept, which a QByteArray made from a plain char pointer would cut at: "BM\x36\x01\0\0" has N
    // = 7 and gives 6 bytes, not 4.
    return QByteArray(bytes, N - 1);
}

struct SniffCase {
    const char* name;
    QByteArray head;
    PictureType type;
};

// GoogleTest finds this by argument lookup and prints the case by its name in a failure. The cases
// are otherwise told apart only by their index in the list, and without this function the struct
// would be shown as a dump of its bytes.
void PrintTo(const SniffCase& c, std::ostream* os) { *os << c.name; }

class PictureSniff : public ::testing::TestWithParam<SniffCase> {};

TEST_P(PictureSniff, KnowsTheTypeByItsFirstBytes)
{
    const SniffCase& c = GetParam();
    // The length goes along with the pointer, so zeros in the head count as data and the empty
    // case asks about 0 bytes.
    EXPECT_EQ(
        SniffPicture(reinterpret_cast<const unsigned char*>(c.head.constData()), static_cast<size_t>(c.head.size())),
        c.type);
}

// Most refusals here sit close to an accepted head, to pin down where recognition starts. FFD8FF
// is a JPEG but FFD8 is not; 49492A00 is TIFF but 49492B00 is BigTIFF and refused; 00000100 is an
// icon but 00000200 is a cursor. When a type is added to the sniffer, add both its full mark and
// the mark cut by one byte.
INSTANTIATE_TEST_SUITE_P(
    Heads, PictureSniff,
    ::testing::Values(
        SniffCase{"JPEG", testutil::Hex("FFD8FFE000104A464946"), PictureType::Jpeg},
        SniffCase{"JPEG mark alone", testutil::Hex("FFD8FF"), PictureType::Jpeg},
        SniffCase{"TIFF little-endian", testutil::Hex("49492A0008000000"), PictureType::Tiff},
        SniffCase{"TIFF big-endian", testutil::Hex("4D4D002A00000008"), PictureType::Tiff},
        SniffCase{"CR2 (TIFF-based raw)", testutil::Hex("49492A00100000004352020000000000"), PictureType::Tiff},
        SniffCase{"PNG", testutil::Hex("89504E470D0A1A0A0000000D49484452"), PictureType::Png},
        SniffCase{"GIF87a", Raw("GIF87a\x08\x00"), PictureType::Gif},
        SniffCase{"GIF89a", Raw("GIF89a\x08\x00"), PictureType::Gif},
        SniffCase{"BMP", Raw("BM\x36\x01\0\0"), PictureType::Bmp},
        SniffCase{"icon", testutil::Hex("000001000100"), PictureType::Icon},
        SniffCase{"MP4", testutil::Hex("0000001C667479706973366D"), PictureType::None},
        SniffCase{"MOV with ftyp", testutil::Hex("000000146674797071742020"), PictureType::None},
        SniffCase{"MOV starting with moov", testutil::Hex("000000106D6F6F76"), PictureType::None},
        SniffCase{"MOV starting with wide", testutil::Hex("0000000877696465"), PictureType::None},
        SniffCase{"AVI", testutil::Hex("5249464610000000415649204C495354"), PictureType::None},
        SniffCase{"Matroska", testutil::Hex("1A45DFA3"), PictureType::None},
        SniffCase{"text", "not a picture\n", PictureType::None}, SniffCase{"empty", QByteArray(), PictureType::None},
        SniffCase{"JPEG cut to two bytes", testutil::Hex("FFD8"), PictureType::None},
        SniffCase{"TIFF cut to three bytes", Raw("II*"), PictureType::None},
        SniffCase{"PNG cut to seven bytes", testutil::Hex("89504E470D0A1A"), PictureType::None},
        SniffCase{"GIF without version", "GIF8", PictureType::None}, SniffCase{"one byte", "B", PictureType::None},
        SniffCase{"BigTIFF", testutil::Hex("49492B0008000000"), PictureType::None},
        SniffCase{"ORF", Raw("IIRO\x08\0\0\0"), PictureType::None},
        SniffCase{"RW2", Raw("IIU\0\x08\0\0\0"), PictureType::None},
        SniffCase{"cursor", testutil::Hex("000002000100"), PictureType::None},
        SniffCase{"WebP", testutil::Hex("52494646100000005745425056503820"), PictureType::None},
        SniffCase{"PDF", "%PDF-1.4\n", PictureType::None}));

// Crafted videos: a user data entry larger than Exiv2's buffer for it (which aborted the program),
// a sample description claiming 0xFFFFFFFF entries (which read for hours), and boxes whose sizes
// are 0, 1 with a 64-bit size near 2^64, or run past the end.
const char* const kVideos[] = {"udta_overrun.mp4", "stsd_count.mov", "box_size0.mp4", "box_size1_huge.mp4",
                               "nested_past_end.mov"};

// Every video gives what a picture without the tag gives, whatever its name, read after read in
// one editor; the photo read after them still gives its date.
TEST(ExifGate, VideosGiveNoItems)
{
    QTemporaryDir dir;
    ExifEditor editor = ShippedEditor();
    for (const char* video : kVideos) {
        // The copy carries a .jpg name over video content, so a gate that trusted the extension
        // would let it through to Exiv2.
        const QString named = dir.filePath(QString::fromUtf8(video) + u".jpg"_qs);
        ASSERT_TRUE(QFile::copy(kPictures + video, named));
        for (const QString& path : {kPictures + video, named}) {
            // Each of the ten paths is read three times, by both the single-tag and the all-tags
            // call. The value and the map are made anew in each round, so an item found there can
            // only come from that read.
            for (int read = 0; read < 3; ++read) {
                PropData value;
                EXPECT_FALSE(editor.GetTagValue(path, "DateTimeOriginal", value)) << path.toStdString();
                EXPECT_TRUE(value.value.isEmpty());
                ExifEditor::PropDataMap values;
                editor.ReadAllTags(path, values);
                EXPECT_TRUE(values.IsEmpty()) << path.toStdString();
            }
        }
    }
    PropData value;
    // Shows that the thirty rounds above did not leave the editor refusing everything, which would
    // also have satisfied their checks.
    ASSERT_TRUE(editor.GetTagValue(kPictures + "canon_mm.jpg", "DateTimeOriginal", value));
    EXPECT_EQ(value.value, "2010:05:17 14:05:09");
}

// The content decides, not the name: pictures under video and text names are read, and accepted
// types without EXIF give nothing.
TEST(ExifGate, ContentNotExtension)
{
    QTemporaryDir dir;
    const ExifEditor editor = ShippedEditor();
    // The four dates all differ, so a value kept from the picture read before cannot pass for the
    // right one.
    const std::pair<const char*, const char*> pictures[] = {{"canon_mm.jpg", "2010:05:17 14:05:09"},
                                                            {"date_ii.tif", "2011:06:18 15:06:10"},
                                                            {"date_mm.tif", "2012:07:19 16:07:11"},
                                                            {"date.png", "2013:08:20 17:08:12"}};
    for (const auto& [file, date] : pictures) {
        for (const char* name : {"clip.mp4", "clip.mov", "notes.txt", "noextension"}) {
            const QString path = dir.filePath(name);
            // QFile::copy does not overwrite, and the four names are used again for each picture.
            // For the first picture there is nothing to remove, so the result is not checked.
            QFile::remove(path);
            ASSERT_TRUE(QFile::copy(kPictures + file, path));
            PropData value;
            ASSERT_TRUE(editor.GetTagValue(path, "DateTimeOriginal", value)) << file << " as " << name;
            EXPECT_EQ(value.value, QString::fromUtf8(date));
        }
    }
    // These go through the same call as the pictures above but carry no date, so the expected
    // answer is false rather than an error. The GIF needs Raw because it has zeros inside.
    const std::pair<const char*, QByteArray> withoutExif[] = {
        {"a.gif", Raw("GIF89a\x01\0\x01\0\0\0\0;")},
        {"a.bmp", QByteArray("BM") + QByteArray(60, '\0')},
        {"a.ico", testutil::Hex("0000010001001010000001002000680400001600000000")},
    };
    for (const auto& [name, bytes] : withoutExif) {
        const QString path = dir.filePath(name);
        ASSERT_TRUE(testutil::WriteFile(path, bytes));
        PropData value;
        EXPECT_FALSE(editor.GetTagValue(path, "DateTimeOriginal", value)) << name;
    }
}

// ---- Damaged pictures, against Exiv2 reading the same file through its FileIo ------------------

// DateTimeOriginal as Exiv2 reads it with its own file input; none when it reads no such item.
std::optional<std::string> DateThroughFileIo(const QString& path)
{
    try {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
        Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString());
#pragma GCC diagnostic pop
        if (!image.get()) return std::nullopt;
        // The item list stays empty until the metadata is read, so this must come before the
        // search.
        image->readMetadata();
        const Exiv2::ExifData& exif = image->exifData();
        const auto item = exif.findKey(Exiv2::ExifKey("Exif.Photo.DateTimeOriginal"));
        if (item == exif.end()) return std::nullopt;
        // An item with empty text is returned as an empty string, not as nullopt. The caller
        // depends on the difference: the first means the tag was found, the second that it was
        // not.
        return item->toString();
    } catch (const Exiv2::AnyError&) {
        // An error from Exiv2 counts as no item, which the comparison matches with GetTagValue
        // returning false.
        return std::nullopt;
    }
}

// The damaged fixtures, and every picture cut at many lengths: each gives the date item that Exiv2
// gives through its FileIo (none, cut short or whole), and pictures read after them still read.
TEST(ExifDamaged, SameAsExiv2FileIo)
{
    QTemporaryDir dir;
    const ExifEditor editor = ShippedEditor();
    QStringList paths;
    for (const char* name : {"cut_exif.jpg", "app1_past_end.jpg", "ifd_beyond.tif", "ifd_loop.tif", "huge_count.tif",
                             "cut_exif.png", "chunk_past_end.png"})
        paths << kPictures + name;
    int cut = 0;
    for (const char* name : {"canon_mm.jpg", "nikon_ii.jpg", "date_ii.tif", "date_mm.tif", "date.png"}) {
        const QByteArray bytes = testutil::ReadFile(kPictures + name);
        ASSERT_FALSE(bytes.isEmpty()) << name;
        // Cuts at every length from 0 to 40, where the file marks and first headers lie, then
        // every 13 bytes: 39, 40, 53, 66 and so on. The whole file is never among them, as the
        // length stays below its size.
        for (qsizetype length = 0; length < bytes.size(); length += length < 40 ? 1 : 13) {
            // The counter runs on across all pictures, so each cut has its own file; they must all
            // still exist when the second loop reads them.
            const QString path = dir.filePath(u"cut%1_"_qs.arg(cut++) + QString::fromUtf8(name));
            ASSERT_TRUE(testutil::WriteFile(path, bytes.left(length)));
            paths << path;
        }
    }
    int withDate = 0;
    for (const QString& path : paths) {
        const std::optional<std::string> expected = DateThroughFileIo(path);
        PropData value;
        EXPECT_EQ(editor.GetTagValue(path, "DateTimeOriginal", value), expected.has_value()) << path.toStdString();
        // With no item expected, the value must also have stayed empty.
        EXPECT_EQ(value.value.toStdString(), expected.value_or("")) << path.toStdString();
        // Adds 1 only for a date with text in it; an item that was found but is empty does not
        // count.
        withDate += expected.has_value() && !expected->empty();
    }
    // Without this the test would also pass if both sides found nothing in any file.
    EXPECT_GT(withDate, 0);  // some damage leaves the date readable
    for (const auto& [name, date] :
         {std::pair{"canon_mm.jpg", "2010:05:17 14:05:09"}, std::pair{"date_mm.tif", "2012:07:19 16:07:11"},
          std::pair{"date.png", "2013:08:20 17:08:12"}}) {
        PropData value;
        ASSERT_TRUE(editor.GetTagValue(kPictures + name, "DateTimeOriginal", value)) << name;
        EXPECT_EQ(value.value, QString::fromUtf8(date));
    }
}

// ---- The input against FileIo, call by call ---------------------------------------------------

struct IoStep {
    const char* name;
    // Turning each result into text lets calls with different return types share one table and one
    // comparison.
    std::function<std::string(Exiv2::BasicIo&)> call;  // the call's result as text
};

std::string Num(long n) { return std::to_string(n); }

std::string Bytes(const Exiv2::byte* data, long n) { return std::string(reinterpret_cast<const char*>(data), n); }

std::string Read(Exiv2::BasicIo& io, long count)
{
    // The extra byte keeps the buffer from being empty when the count is 0, so the read is still
    // given a real address.
    std::vector<Exiv2::byte> buffer(static_cast<size_t>(count) + 1);
    const long n = io.read(buffer.data(), count);
    // Gives the count and then the data, such as "3:ABC" for the first three bytes of ABCDE.
    return Num(n) + ":" + Bytes(buffer.data(), n);
}

std::string ReadBuf(Exiv2::BasicIo& io, long count)
{
    // This form of read returns a buffer and throws when asked for more than the file holds. The
    // error code becomes part of the text, so both inputs must fail with the same one.
    try {
        const Exiv2::DataBuf buffer = io.read(count);
        return Num(buffer.size_) + ":" + Bytes(buffer.pData_, buffer.size_);
    } catch (const Exiv2::AnyError& e) {
        return "throws " + Num(e.code());
    }
}

std::string Seek(Exiv2::BasicIo& io, long offset, Exiv2::BasicIo::Position from)
{
    return io.seek(offset, from) == 0 ? "0" : "failed";  // FileIo fails with -1, the contract says nonzero
}

std::string Map(Exiv2::BasicIo& io)
{
    // An empty file cannot be mapped, so for that file the thrown code is the result to compare.
    try {
        return Bytes(io.mmap(), static_cast<long>(io.size()));
    } catch (const Exiv2::AnyError& e) {
        return "throws " + Num(e.code());
    }
}

using Io = Exiv2::BasicIo;
// The order matters, because each step starts from the position and flags the one before it left.
// With the file ABCDE, read 3 gives ABC, getb gives 68 (D), and the read past the end gives only E
// and sets the end flag. In the 20000-byte file, the read of 10 from 16380 takes 4 bytes before
// offset 16384 and 6 after it, and the read of 17000 that follows gets the 3610 that are left.
const IoStep kSteps[] = {
    {"isopen before open", [](Io& io) { return Num(io.isopen()); }},
    {"open", [](Io& io) { return Num(io.open()); }},
    {"isopen", [](Io& io) { return Num(io.isopen()); }},
    {"size", [](Io& io) { return Num(static_cast<long>(io.size())); }},
    {"read 3", [](Io& io) { return Read(io, 3); }},
    {"getb", [](Io& io) { return Num(io.getb()); }},
    {"read past the end", [](Io& io) { return Read(io, 40000); }},
    {"getb at the end", [](Io& io) { return Num(io.getb()); }},
    {"read 0 at the end", [](Io& io) { return Read(io, 0); }},
    {"seek to the end", [](Io& io) { return Seek(io, 0, Io::end); }},
    {"seek past the end", [](Io& io) { return Seek(io, 10, Io::cur); }},
    {"read past the end again", [](Io& io) { return Read(io, 5); }},
    {"seek to 1", [](Io& io) { return Seek(io, 1, Io::beg); }},
    {"seek before the start", [](Io& io) { return Seek(io, -4, Io::end); }},
    {"seek before the start from here", [](Io& io) { return Seek(io, -2, Io::cur); }},
    {"seek to a block edge", [](Io& io) { return Seek(io, 16380, Io::beg); }},
    {"read across the edge", [](Io& io) { return Read(io, 10); }},
    {"read a block and more", [](Io& io) { return Read(io, 17000); }},
    {"seek to 2", [](Io& io) { return Seek(io, 2, Io::beg); }},
    {"read the rest into a buffer", [](Io& io) { return ReadBuf(io, static_cast<long>(io.size())); }},
    {"buffer larger than the file", [](Io& io) { return ReadBuf(io, static_cast<long>(io.size()) + 1); }},
    {"open again", [](Io& io) { return Num(io.open()); }},
    {"read 2 after opening again", [](Io& io) { return Read(io, 2); }},
    {"map", [](Io& io) { return Map(io); }},
    {"read after mapping", [](Io& io) { return Read(io, 4); }},
    {"unmap", [](Io& io) { return Num(io.munmap()); }},
    {"close", [](Io& io) { return Num(io.close()); }},
    {"isopen after close", [](Io& io) { return Num(io.isopen()); }},
};

// After every call: the result, and while open the position and the end and error flags.
std::vector<std::string> Trace(Exiv2::BasicIo& io)
{
    std::vector<std::string> trace;
    for (const IoStep& step : kSteps) {
        const std::string result = step.call(io);
        // Keeps the first 40 characters and the full length, so that a failure stays readable.
        // Reading past the end of the 20000-byte file gives "19996:" and 19996 bytes, noted as 34
        // bytes of data and the length 20002.
        std::string line = std::string(step.name) + " -> " + result.substr(0, 40) + " (" + Num(result.size()) + ")";
        // FileIo has no position or flags while closed.
        if (io.isopen()) line += " tell " + Num(io.tell()) + " eof " + Num(io.eof()) + " error " + Num(io.error());
        trace.push_back(line);
    }
    return trace;
}

TEST(ExifInput, BehavesLikeFileIo)
{
    QTemporaryDir dir;
    QByteArray large(20000, '\0');
    // The i / 251 term shifts the pattern so that it does not simply repeat every 256 bytes. Byte
    // 0 is 0 but byte 16384 is 65, so data taken from the wrong block shows.
    for (int i = 0; i < large.size(); ++i) large[i] = static_cast<char>(i * 7 + i / 251);
    // The sizes lie around the 16384-byte edge the steps aim at: nothing, far less, exactly that
    // much, and more.
    const std::pair<const char*, QByteArray> files[] = {
        {"empty", QByteArray()}, {"five", "ABCDE"}, {"one block", large.left(16384)}, {"larger", large}};
    for (const auto& [name, bytes] : files) {
        const QString path = dir.filePath(name);
        ASSERT_TRUE(testutil::WriteFile(path, bytes));
        const std::string bytesPath = QFile::encodeName(path).toStdString();

        Exiv2::FileIo theirs(bytesPath);
        // No step changes the file, so the second trace finds the same bytes as this one.
        const std::vector<std::string> expected = Trace(theirs);
        support::UniqueFd fd;
        ASSERT_EQ(support::OpenForRead(bytesPath, fd), 0) << name;
        // The descriptor is already open here and moves into the input, yet isopen() must still
        // answer as FileIo does before its open() call.
        DescriptorIo ours(std::move(fd), bytesPath);
        const std::vector<std::string> actual = Trace(ours);
        // Must stop the test on a difference, as the loop below uses one index for both lists.
        ASSERT_EQ(actual.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(actual[i], expected[i]) << name;
    }
}

// Where it departs from FileIo: it stays readable after close(), and a failed seek leaves the end
// flag set (FileIo's stream clears it), so a reader looping until the end stops.
TEST(ExifInput, FailedSeekKeepsTheEnd)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("five");
    ASSERT_TRUE(testutil::WriteFile(path, "ABCDE"));
    const std::string bytesPath = QFile::encodeName(path).toStdString();
    support::UniqueFd fd;
    ASSERT_EQ(support::OpenForRead(bytesPath, fd), 0);
    DescriptorIo io(std::move(fd), bytesPath);
    ASSERT_EQ(io.open(), 0);
    Exiv2::byte buffer[8];
    EXPECT_EQ(io.read(buffer, 8), 5);
    EXPECT_TRUE(io.eof());
    // From position 5, going back 6 would end at -1, before the start. The seek must fail and
    // leave both the position and the end flag alone.
    EXPECT_NE(io.seek(-6, Exiv2::BasicIo::cur), 0);
    EXPECT_TRUE(io.eof());
    EXPECT_EQ(io.tell(), 5);
    EXPECT_EQ(io.seek(0, Exiv2::BasicIo::beg), 0);
    EXPECT_FALSE(io.eof());

    EXPECT_EQ(io.close(), 0);
    EXPECT_FALSE(io.isopen());
    // The successful seek above left the position at 0 and close() does not move it, so these are
    // the first two bytes.
    EXPECT_EQ(io.read(buffer, 2), 2);
    EXPECT_EQ(Bytes(buffer, 2), "AB");
}

// The file's size is its size now, as FileIo's is: a file that grows or shrinks after it was
// opened is mapped and bounded by what it holds.
TEST(ExifInput, SizeFollowsTheFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("changing");
    ASSERT_TRUE(testutil::WriteFile(path, QByteArray(5000, 'a')));
    const std::string bytesPath = QFile::encodeName(path).toStdString();
    support::UniqueFd fd;
    ASSERT_EQ(support::OpenForRead(bytesPath, fd), 0);
    DescriptorIo io(std::move(fd), bytesPath);
    ASSERT_EQ(io.open(), 0);
    EXPECT_EQ(io.size(), 5000u);
    // Shortens the file by its name while the input holds its descriptor open; a size remembered
    // from open() would still say 5000.
    ASSERT_EQ(::truncate(bytesPath.c_str(), 100), 0);
    EXPECT_EQ(io.size(), 100u);
    // The end is worked out from the present size too, so the position becomes 100.
    EXPECT_EQ(io.seek(0, Exiv2::BasicIo::end), 0);
    EXPECT_EQ(io.tell(), 100);
    EXPECT_EQ(Bytes(io.mmap(false), 100), std::string(100, 'a'));
    // One byte more than the file now holds, though well within the 5000 it had when opened.
    EXPECT_THROW(io.read(101), Exiv2::AnyError);
    // The mapping is given back before the file shrinks again, so none is left over pages the file
    // no longer has.
    ASSERT_EQ(io.munmap(), 0);
    ASSERT_EQ(::truncate(bytesPath.c_str(), 0), 0);
    EXPECT_THROW(io.mmap(false), Exiv2::AnyError);  // an empty file has nothing to map
}

}  // namespace
