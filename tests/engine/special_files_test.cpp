// Named pipes, devices and folders in the place of a file: every reader gives its failure result at
// once instead of waiting for a writer or reading for ever.
#include "Digest.h"
#include "engine/ExifEditor.h"
#include "PipeGuard.h"
#include "engine/ImageInfo.h"
#include "engine/NPublicText.h"
#include "PictureConverter.h"
#include "engine/RenameEngine.h"
#include "engine/RenameRules.h"
#include "engine/StringArchive.h"
#include "TestUtil.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The MD5 digest of zero bytes. The MD5 reader is expected to give it for a special file, so its
// result looks the same as that of an empty file.
constexpr char kMd5OfNothing[] = "D41D8CD98F00B204E9800998ECF8427E";
// One tab-separated line ended by CR LF that gives the EXIF readers the name EquipMake. Without it
// a failed lookup could come from an unknown tag name instead of from the special file.
constexpr char kTagLine[] = "PropertyTagEquipMake\t0x10F\tPropertyTagTypeASCII\t1\tMaker\r\n";

enum class Kind { Pipe, Device, Folder };

// The name is created inside the temporary folder and must contain a dot, because the tests cut it
// at the last one to build the names they expect.
struct SpecialCase {
    const char* label;
    Kind kind;
    const char* name;
};

// GoogleTest finds this by argument lookup and prints the label instead of the raw bytes of the
// struct.
void PrintTo(const SpecialCase& c, std::ostream* os) { *os << c.label; }

QString YesNo(bool value) { return value ? u"true"_qs : u"false"_qs; }

// The errno the opener gives for the kind of file.
int KindError(Kind kind) { return kind == Kind::Folder ? EISDIR : EINVAL; }

class SpecialFiles : public ::testing::TestWithParam<SpecialCase> {
protected:
    // Builds the special file before each test body. A failed ASSERT here makes GoogleTest skip
    // the body, so no reader runs on a path that was not set up.
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_folder = m_dir.path() + u'/';
        m_path = m_folder + QString::fromUtf8(GetParam().name);
        const QByteArray native = NPublic::PathToBytes(m_path);
        switch (GetParam().kind) {
        case Kind::Pipe:
            ASSERT_EQ(::mkfifo(native.constData(), 0600), 0);
            // The guard is told about the pipe by its native path. For a device or a folder the
            // list stays empty.
            m_pipes = {native};
            break;
        case Kind::Device:  // reached through a link that carries the picture's name
            ASSERT_EQ(::symlink("/dev/null", native.constData()), 0);
            break;
        case Kind::Folder: ASSERT_TRUE(QDir().mkdir(m_path)); break;
        }
        m_tagTable = m_folder + u"tags.txt"_qs;
        ASSERT_TRUE(testutil::WriteFile(m_tagTable, kTagLine));
    }

    // Runs a call that might block on the special file and hands back its result. Reads of m_path
    // belong inside it, or a reader that waits for a writer would stall the whole test run.
    template <class Call>
    auto Guarded(Call&& call)
    {
        return testutil::CallWithHangGuard(std::forward<Call>(call), m_pipes);
    }

    // Everything in the folder besides the special file and the tag table.
    QStringList Written() const
    {
        // System is needed to list pipes and dangling links, and Hidden shows files whose names
        // begin with a dot, so a leftover temporary file is noticed too.
        QStringList names =
            QDir(m_folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        names.removeAll(QString::fromUtf8(GetParam().name));
        names.removeAll(u"tags.txt"_qs);
        return names;
    }

    QTemporaryDir m_dir;
    QString m_folder, m_path, m_tagTable;
    QList<QByteArray> m_pipes;
};

// Each reader has its own failure value, and some return a flag together with an output. Those
// lambdas join both into one string, so a single comparison checks the result and what was left in
// the output.
TEST_P(SpecialFiles, ReadersGiveTheirFailureResult)
{
    const QString path = m_path;
    const QString tagTable = m_tagTable;
    // The SHA-256 reader reports the errno as text, for example "File read error: 21" for a
    // folder, where EISDIR is 21, and 22 (EINVAL) for a pipe or a device.
    const QString readError = u"File read error: %1"_qs.arg(KindError(GetParam().kind));
    struct Reader {
        const char* name;
        std::function<QString()> call;
        QString expected;
    };
    const Reader readers[] = {
        {"image resolution", [&] { return GetImageProperty(path, u"resolution"_qs); }, u"0x0"_qs},
        {"image format", [&] { return GetImageProperty(path, u"format"_qs); }, QString()},
        {"image colors", [&] { return GetImageProperty(path, u"colors"_qs); }, QString()},
        {"CRC-32", [&] { return GetFileCrc32(path); }, u"00000000"_qs},
        {"MD5", [&] { return GetFileMd5(path); }, QString::fromLatin1(kMd5OfNothing)},
        {"SHA-1", [&] { return GetFileSha1(path); }, QString()},
        {"SHA-256", [&] { return GetFileSha256(path); }, readError},
        {"EXIF value",
         [&] {
             // The expected "false []" means that the lookup failed and the value stayed empty.
             ExifEditor editor;
             editor.LoadTagTable(tagTable);
             ExifEditor::PropData value;
             const bool read = editor.GetTagValue(path, u"EquipMake"_qs, value);
             return YesNo(read) + u" ["_qs + value.value + u"]"_qs;
         },
         u"false []"_qs},
        {"EXIF listing",
         [&] {
             ExifEditor editor;
             ExifEditor::PropDataMap values;
             editor.ReadAllTags(path, values);
             return QString::number(values.GetCount());
         },
         u"0"_qs},
        {"tag table",
         [&] {
             // Here the special file itself is loaded as the tag table; the table must still have
             // no entries afterwards.
             ExifEditor editor;
             const bool loaded = editor.LoadTagTable(path);
             return YesNo(loaded) + u" "_qs + QString::number(editor.m_tagTable.GetCount());
         },
         u"false 0"_qs},
        {"rule file",
         [&] {
             // The list starts with one entry so that the check also proves a failed load leaves
             // the caller's rules alone.
             QStringList rules{u"kept"_qs};
             const StringArchive::LoadError error = StringArchive::LoadStringArrayFile(path, rules);
             return YesNo(error == StringArchive::LoadError::CannotOpen) + u" "_qs + rules.join(u',');
         },
         u"true kept"_qs},
    };
    for (const Reader& reader : readers) {
        SCOPED_TRACE(reader.name);
        EXPECT_EQ(Guarded(reader.call), reader.expected);
    }
}

// The target name is worked out even when the picture cannot be read, so newPath is checked for
// failing jobs as well. With x.jpg, "x.jpg?picadjSize 8*8" becomes "x[8x8].jpg" although the call
// fails.
TEST_P(SpecialFiles, PicturesAreNeitherConvertedNorAdjusted)
{
    struct Job {
        const char* name;
        bool adjust;
        const char* parameters;
        bool perform;
        bool expected;
        const char* newName;
    };
    // With perform false nothing is to be written. A conversion preview succeeds because the new
    // name follows from the parameters alone, while a size in percent fails even as a preview and
    // leaves the name without a size.
    const Job jobs[] = {
        {"conversion preview (reads nothing)", false, "PNG", false, true, "x.png"},
        {"conversion", false, "PNG", true, false, "x.png"},
        {"conversion to JPEG with quality", false, "JPG JPG picture quality 70", true, false, "x.jpg"},
        {"size in percent, preview", true, "Size 50%", false, false, "x"},
        {"size in percent", true, "Size 50%", true, false, "x"},
        {"size in pixels", true, "Size 8*8", true, false, "x[8x8]"},
        {"rotation", true, "Rotate 90 degree", true, false, "x[Rotate 90 degree]"},
        {"flip", true, "Flip Horizontal", true, false, "x[Flip horizontal]"},
    };
    const QString name = QString::fromUtf8(GetParam().name);
    const QString extension = name.mid(name.lastIndexOf(u'.'));
    for (const Job& job : jobs) {
        SCOPED_TRACE(job.name);
        QString newPath = m_path + (job.adjust ? u"?picadj"_qs : u"?piccon"_qs) + QString::fromUtf8(job.parameters);
        const QString source = m_path;
        const bool result = Guarded([&] {
            // Both functions return 0 for success.
            return (job.adjust ? AdjustPicture(newPath, source, job.perform)
                               : ConvertPicture(newPath, source, job.perform)) == 0;
        });
        EXPECT_EQ(result, job.expected);
        QString expectedName = QString::fromUtf8(job.newName);
        // Adjusting keeps the extension of the source, so it is added here; the conversion names
        // in the table already carry their new one.
        if (job.adjust) expectedName += extension;
        EXPECT_EQ(newPath, m_folder + expectedName);
        // Checked after every job, so an output file left by a failed attempt is blamed on the job
        // that made it.
        EXPECT_EQ(Written(), QStringList());
    }
}

// Applies one rule at a time and compares the whole path. An empty source text leaves the path as
// it was; other failure texts become part of the name, as in x00000000.jpg for the CRC-32 suffix.
// The colon of the SHA-256 message turns into an underscore in the name.
TEST_P(SpecialFiles, RuleSourcesInsertTheirFailureText)
{
    RenameEngine engine;
    engine.m_exif.LoadTagTable(m_tagTable);
    const QString name = QString::fromUtf8(GetParam().name);
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString stem = m_folder + name.left(dot), extension = name.mid(dot);
    struct RuleCase {
        const char* rule;
        QString expected;
    };
    const RuleCase cases[] = {
        {"FileName prefix image Property:resolution", m_folder + u"0x0"_qs + name},
        {"FileName suffix image Property:format", m_path},
        {"FileName suffix exif_data Property:EquipMake", m_path},
        {"FileName suffix file_crc32_code", stem + u"00000000"_qs + extension},
        {"FileName suffix file_sha1_hash", m_path},
        {"FileName suffix file_sha256_hash",
         stem + u"File read error_ %1"_qs.arg(KindError(GetParam().kind)) + extension},
    };
    for (const RuleCase& c : cases) {
        SCOPED_TRACE(c.rule);
        const QString path = m_path;
        const QString result = Guarded([&] { return ApplyRenameRules({QString::fromUtf8(c.rule)}, &engine, path, 0); });
        EXPECT_EQ(result, c.expected);
    }
}

// The pipe is tried under three extensions, so a choice made by extension must not change the
// failure results. The labels become part of the test names and so must be unique and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Kinds, SpecialFiles,
                         ::testing::Values(SpecialCase{"pipe_jpg", Kind::Pipe, "x.jpg"},
                                           SpecialCase{"pipe_mp3", Kind::Pipe, "x.mp3"},
                                           SpecialCase{"pipe_docx", Kind::Pipe, "x.docx"},
                                           SpecialCase{"device_jpg", Kind::Device, "x.jpg"},
                                           SpecialCase{"folder_jpg", Kind::Folder, "x.jpg"}),
                         [](const auto& info) { return std::string(info.param.label); });

// The reader acts on the file it opened: a picture that is swapped for a pipe after its name was
// chosen gives the failure result, and the same name holding a picture again is read normally.
TEST(SpecialFilesSwap, PictureReplacedByAPipeIsNotWaitedFor)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(u"photo.jpg"_qs);
    ASSERT_TRUE(QFile::copy(QStringLiteral(CORVALE_TEST_DATA "/exif/canon_mm.jpg"), path));
    // Proves that the file is readable first. A result remembered for this path would then show up
    // as 8x8 in the last check instead of 0x0.
    EXPECT_EQ(GetImageProperty(path, u"resolution"_qs), u"8x8"_qs);
    const QByteArray native = NPublic::PathToBytes(path);
    ASSERT_EQ(::unlink(native.constData()), 0);
    ASSERT_EQ(::mkfifo(native.constData(), 0600), 0);
    EXPECT_EQ(testutil::CallWithHangGuard([&] { return GetImageProperty(path, u"resolution"_qs); }, {native}),
              u"0x0"_qs);
}

}  // namespace
