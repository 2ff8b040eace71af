// Readers and byte names: a name holding a byte that is not UTF-8 ("report\xFF.jpg") is read as itself,
// never as the file whose name is that byte's UTF-8 replacement ("report\xEF\xBF\xBD.jpg").
#include "Digest.h"
#include "engine/ExifEditor.h"
#include "engine/ImageInfo.h"
#include "MediaFixture.h"
#include "engine/NPublicText.h"
#include "PictureConverter.h"
#include "engine/RenameEngine.h"
#include "engine/RenameRules.h"
#include "engine/StringArchive.h"
#include "TestUtil.h"

#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kPictures = QStringLiteral(CORVALE_TEST_DATA "/exif/");
// The byte 0xFF occurs nowhere in valid UTF-8, so a plain decoding can't keep it.
constexpr char kRawByte[] = "\xFF";
constexpr char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD in UTF-8

// Tests put two files side by side whose names become equal once the raw byte is replaced, with
// different content in each. Reading the wrong one then gives a wrong value instead of an error.
class ReaderByteNames : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // The folder is held as bytes so that names can be joined and handed to system calls
        // without passing through QString.
        m_folder = NPublic::PathToBytes(m_dir.path() + u'/');
    }

    // The folder's own listing cannot name every byte name: they are removed here by their bytes.
    void TearDown() override
    {
        // Runs before the members are destroyed, so the temporary folder is already empty when its
        // own removal starts.
        if (DIR* folder = ::opendir(m_folder.constData())) {
            while (const dirent* entry = ::readdir(folder))
                if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                    ::unlink(Native(entry->d_name).constData());
            ::closedir(folder);
        }
    }

    // The byte path of a name in the test folder, and its wide form as the engine gets it.
    QByteArray Native(const QByteArray& name) const { return m_folder + name; }
    // The engine takes QString paths, so this conversion must keep the raw byte distinct from
    // U+FFFD; otherwise both names would lead to one file.
    QString Wide(const QByteArray& name) const { return NPublic::PathFromBytes(Native(name)); }

    // Writes a file under a byte name.
    void Put(const QByteArray& name, const QByteArray& content) const
    {
        // O_EXCL makes a name that already exists an error. If the two byte names ever met in one
        // file, the second Put would fail instead of replacing the content.
        const int fd = ::open(Native(name).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0) << name.constData();
        ASSERT_EQ(::write(fd, content.constData(), static_cast<size_t>(content.size())), content.size());
        ::close(fd);
    }

    void CopyIn(const QString& from, const QByteArray& name) const
    {
        const QByteArray content = testutil::ReadFile(from);
        // A missing sample picture is reported here by its path, not later as a puzzling metadata
        // mismatch.
        ASSERT_FALSE(content.isEmpty()) << from.toStdString();
        Put(name, content);
    }

    // A picture of the given size made under a plain name, then moved to the byte name.
    void MakePicture(const QByteArray& name, const QString& size, const QString& color) const
    {
        const QString plain = m_dir.filePath(u"plain.png"_qs);
        ASSERT_TRUE(testutil::MakePicture(plain, {u"-size"_qs, size, u"xc:"_qs + color}));
        // rename takes the bytes as they are, so the name reaches the disk unchanged. It also
        // frees "plain.png" for the next picture.
        ASSERT_EQ(::rename(NPublic::PathToBytes(plain).constData(), Native(name).constData()), 0);
    }

    // Reads by byte name through system calls, so a check on a result doesn't depend on the path
    // conversion under test. A file that can't be opened gives an empty array.
    QByteArray Read(const QByteArray& name) const
    {
        QByteArray content;
        const int fd = ::open(Native(name).constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return content;
        char buffer[4096];
        for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) content.append(buffer, n);
        ::close(fd);
        return content;
    }

    bool Exists(const QByteArray& name) const
    {
        struct stat st;
        // lstat looks at the name itself, so even a link that leads nowhere counts as existing.
        return ::lstat(Native(name).constData(), &st) == 0;
    }

    testutil::ByteSafeTempDir m_dir;
    QByteArray m_folder;
};

// The stem and extension stay equal within a pair, so the middle is the sole difference: "report"
// with ".jpg" is 11 bytes long with the raw byte and 13 with the replacement.
QByteArray Name(const char* stem, const char* middle, const char* extension)
{
    return QByteArray(stem) + middle + extension;
}

// These helpers hash the known content in memory, giving the value that the file functions should
// return in the same text form.
QString Sha256Text(const QByteArray& content)
{
    return QString::fromLatin1(GetBufferSha256(content.constData(), static_cast<size_t>(content.size())));
}

QString Crc32Text(const QByteArray& content)
{
    Crc32Hasher crc;
    crc.Update(content.constData(), static_cast<size_t>(content.size()));
    // Padded to eight upper-case digits, so a checksum with leading zeros keeps them.
    return QString::asprintf("%08X", crc.Finish());
}

QString Sha1Text(const QByteArray& content)
{
    Sha1Hasher hasher;
    hasher.Update(content.constData(), static_cast<size_t>(content.size()));
    uint8_t digest[Sha1Hasher::kSize];
    hasher.Finish(digest);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(digest), Sha1Hasher::kSize).toHex().toUpper());
}

TEST_F(ReaderByteNames, DigestsReadTheNamedFile)
{
    const QByteArray raw = Name("report", kRawByte, ".jpg"), replaced = Name("report", kReplacement, ".jpg");
    const QByteArray rawContent = "the file with the raw byte", replacedContent = "the other file";
    Put(raw, rawContent);
    Put(replaced, replacedContent);
    // Both directions are checked: the raw name must not lead to the replacement's file, nor the
    // replacement's name to the raw one.
    for (const auto& [name, content] : {std::pair{raw, rawContent}, std::pair{replaced, replacedContent}}) {
        SCOPED_TRACE(name.constData());
        const QString path = Wide(name);
        EXPECT_EQ(GetFileCrc32(path), Crc32Text(content));
        EXPECT_EQ(GetFileMd5(path), GetBufferMd5(content.constData(), static_cast<size_t>(content.size())));
        EXPECT_EQ(GetFileSha1(path), Sha1Text(content));
        EXPECT_EQ(GetFileSha256(path), Sha256Text(content));
    }
}

TEST_F(ReaderByteNames, NameAloneInItsFolderIsFound)
{
    // Without the other file beside it, a lossy name would find nothing at all.
    const QByteArray raw = Name("alone", kRawByte, ".bin");
    Put(raw, "content");
    EXPECT_EQ(GetFileSha256(Wide(raw)), Sha256Text("content"));
    EXPECT_EQ(GetFileCrc32(Wide(raw)), Crc32Text("content"));
}

TEST_F(ReaderByteNames, ImageInformationOfTheNamedPicture)
{
    const QByteArray raw = Name("report", kRawByte, ".png"), replaced = Name("report", kReplacement, ".png");
    // The two sizes differ in both numbers, so the resolution tells which file was opened.
    MakePicture(raw, u"30x10"_qs, u"red"_qs);
    MakePicture(replaced, u"20x40"_qs, u"blue"_qs);
    EXPECT_EQ(GetImageProperty(Wide(raw), u"resolution"_qs), u"30x10"_qs);
    EXPECT_EQ(GetImageProperty(Wide(replaced), u"resolution"_qs), u"20x40"_qs);
    EXPECT_EQ(GetImageProperty(Wide(raw), u"format"_qs), u"PNG"_qs);
}

TEST_F(ReaderByteNames, ExifOfTheNamedPicture)
{
    const QByteArray raw = Name("report", kRawByte, ".jpg"), replaced = Name("report", kReplacement, ".jpg");
    CopyIn(kPictures + u"canon_mm.jpg"_qs, raw);
    CopyIn(kPictures + u"nikon_ii.jpg"_qs, replaced);
    // The tag table has a raw byte in its name as well, so loading it tests one more reader.
    const QByteArray table = Name("tags", kRawByte, ".txt");
    // Fields are parted by tabs. The tag is later asked for as "EquipMake", without the
    // "PropertyTag" in front.
    Put(table, "PropertyTagEquipMake\t0x10F\tPropertyTagTypeASCII\t1\tMaker\r\n");

    ExifEditor editor;
    ASSERT_TRUE(editor.LoadTagTable(Wide(table)));
    ExifEditor::PropData rawMake, replacedMake;
    ASSERT_TRUE(editor.GetTagValue(Wide(raw), u"EquipMake"_qs, rawMake));
    ASSERT_TRUE(editor.GetTagValue(Wide(replaced), u"EquipMake"_qs, replacedMake));
    EXPECT_EQ(rawMake.value, u"Canon"_qs);
    EXPECT_EQ(replacedMake.value, u"NIKON CORPORATION"_qs);

    ExifEditor::PropDataMap values;
    // Listing all tags is a separate call from fetching one, so it is checked against the same
    // camera make.
    editor.ReadAllTags(Wide(raw), values);
    ExifEditor::PropData listed;
    ASSERT_TRUE(values.Lookup(u"EquipMake"_qs, listed));
    EXPECT_EQ(listed.value, u"Canon"_qs);
}

TEST_F(ReaderByteNames, RuleSourcesReadTheOriginalFile)
{
    const QByteArray raw = Name("report", kRawByte, ".jpg"), replaced = Name("report", kReplacement, ".jpg");
    CopyIn(kPictures + u"canon_mm.jpg"_qs, raw);
    // The neighbour holds no picture, so a rule that opened it could supply neither the resolution
    // nor the right checksum.
    Put(replaced, "not a picture");
    RenameEngine engine;
    const QString path = Wide(raw);
    // The suffix goes between the stem and the extension, so the expected path is put together
    // from three parts.
    EXPECT_EQ(ApplyRenameRules({u"FileName suffix file_crc32_code"_qs}, &engine, path, 0),
              Wide(Name("report", kRawByte, "")) + Crc32Text(testutil::ReadFile(kPictures + u"canon_mm.jpg"_qs)) +
                  u".jpg"_qs);
    EXPECT_EQ(ApplyRenameRules({u"FileName prefix image Property:resolution"_qs}, &engine, path, 0),
              Wide(Name("8x8report", kRawByte, ".jpg")));
}

TEST_F(ReaderByteNames, FileDatesOfTheNamedFile)
{
    const QByteArray raw = Name("report", kRawByte, ".txt"), replaced = Name("report", kReplacement, ".txt");
    Put(raw, "a");
    Put(replaced, "b");
    // Noon in UTC, so the date is the same in the usual time zones.
    for (const auto& [name, seconds] : {std::pair{raw, 991396800L}, std::pair{replaced, 1434369600L}}) {
        // utimensat takes the access time first and the modification time second. Both are set
        // alike because one rule below reads the modification date and the other the access date.
        const timespec times[2] = {{seconds, 0}, {seconds, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, Native(name).constData(), times, 0), 0);
    }
    RenameEngine engine;
    EXPECT_EQ(ApplyRenameRules({u"FileName prefix file_modify_date Format:yyyy-mm-dd"_qs}, &engine, Wide(raw), 0),
              Wide(Name("2001-06-01report", kRawByte, ".txt")));
    EXPECT_EQ(
        ApplyRenameRules({u"FileName prefix file_last_access_date Format:yyyy-mm-dd"_qs}, &engine, Wide(replaced), 0),
        Wide(Name("2015-06-15report", kReplacement, ".txt")));
}

TEST_F(ReaderByteNames, RuleFileUnderAByteName)
{
    const QByteArray rawName = Name("rules", kRawByte, ".cvr"), replacedName = Name("rules", kReplacement, ".cvr");
    // The two files hold opposite rules. If storing confused the names, the second store would
    // replace the first file and the load below would return the lowercase rule.
    ASSERT_TRUE(StringArchive::StoreStringArrayFile(Wide(rawName), {u"FileName uppercase all"_qs}));
    ASSERT_TRUE(StringArchive::StoreStringArrayFile(Wide(replacedName), {u"FileName lowercase all"_qs}));
    QStringList rules;
    ASSERT_EQ(StringArchive::LoadStringArrayFile(Wide(rawName), rules), StringArchive::LoadError::None);
    EXPECT_EQ(rules, QStringList{u"FileName uppercase all"_qs});
}

TEST_F(ReaderByteNames, PictureConversionWritesBesideTheNamedSource)
{
    const QByteArray raw = Name("pic", kRawByte, ".png"), replaced = Name("pic", kReplacement, ".png");
    MakePicture(raw, u"30x10"_qs, u"red"_qs);
    MakePicture(replaced, u"20x40"_qs, u"blue"_qs);

    QString converted = Wide(raw) + u"?picconBMP"_qs;
    ASSERT_EQ(ConvertPicture(converted, Wide(raw), true), 0);
    EXPECT_EQ(converted, Wide(Name("pic", kRawByte, ".bmp")));
    // Decoding from bytes keeps Qt's file name handling out of the check. 30x10 identifies the red
    // source; the neighbour would give 20x40.
    EXPECT_EQ(QImage::fromData(Read(Name("pic", kRawByte, ".bmp"))).size(), QSize(30, 10));
    // Catches output that has the right pixels but was written under the replacement name.
    EXPECT_FALSE(Exists(Name("pic", kReplacement, ".bmp")));

    QString turned = Wide(raw) + u"?picadjRotate 90 degree"_qs;
    ASSERT_EQ(AdjustPicture(turned, Wide(raw), true), 0);
    const QByteArray turnedName = Name("pic", kRawByte, "[Rotate 90 degree].png");
    EXPECT_EQ(turned, Wide(turnedName));
    // A quarter turn swaps 30x10 to 10x30; the neighbour would have become 40x20.
    EXPECT_EQ(QImage::fromData(Read(turnedName)).size(), QSize(10, 30));
    EXPECT_FALSE(Exists(Name("pic", kReplacement, "[Rotate 90 degree].png")));

    QString halved = Wide(raw) + u"?picadjSize 50%"_qs;
    EXPECT_EQ(AdjustPicture(halved, Wide(raw), false), 0);
    // Half of 30x10 is 15x5. Measuring the neighbour would have put 10x20 in the name, so even the
    // preview must open the right file.
    EXPECT_EQ(halved, Wide(Name("pic", kRawByte, "[15x5].png")));
}

}  // namespace
