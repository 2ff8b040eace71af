// cvcmd loads the readers beyond Qt Core from modules in its folder, only when a rule needs them.
#include "CvcmdRunner.h"
#include "TestUtil.h"
#include "support/ModuleSeal.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <link.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <unistd.h>

using testutil::CvcmdRunner;

namespace {

// Runs cvcmd on program folders whose reader modules are removed, cut, swapped or altered by one
// bit, and checks the exit code, the printed lines, the file names left and the error log.
// LayoutOf and PartsOf read the ELF headers of a built module to find offsets worth damaging, and
// their valid flag has to be checked before an offset is used. The tests with tables of damaged
// modules make a new CvcmdRunner for each case, so that each log starts fresh, while the sampled
// flips reuse the fixture's runner and delete its log between runs.
const QString kModules[] = {u"corvale-digest.so"_qs, u"corvale-exif.so"_qs, u"corvale-media.so"_qs};

class CvcmdReaderModules : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(cvcmd.valid());
        w = cvcmd.work() + u'/';
        // The text is no JPEG on purpose: the rules run on this file either use its name alone or
        // must fail before its content matters.
        ASSERT_TRUE(testutil::WriteFile(w + "a.jpg", "not a picture"));
    }
    // A failed assertion here returns from this helper only, so the calling test goes on with the
    // failure recorded.
    void RemoveModules()
    {
        for (const QString& module : kModules) ASSERT_TRUE(QFile::remove(cvcmd.programFolder() + module));
    }
    QStringList Names() const { return QDir(w).entryList(QDir::Files, QDir::Name); }

    CvcmdRunner cvcmd;
    QString w;
};

TEST_F(CvcmdReaderModules, RulesThatReadNothingRunWithoutThem)
{
    RemoveModules();
    // An uppercase rule works on the name alone, so it needs no module; it changes the stem and
    // leaves the extension, giving A.jpg.
    ASSERT_TRUE(cvcmd.AddRule("upper", {"FileName uppercase all"}));
    const auto r = cvcmd.Run({"/f=" + w + "a.jpg", "/r=upper"});
    EXPECT_EQ(r.exitCode, 0) << r.out.toStdString();
    EXPECT_EQ(Names(), QStringList{"A.jpg"});
    // An empty log shows that loading was not even tried, since a failed load would leave a line
    // there.
    EXPECT_EQ(cvcmd.ErrorLog(), QString());
}

// Each family's rule with its module gone: the file fails with the reason and keeps its name, and
// the log says which module could not be loaded.
TEST_F(CvcmdReaderModules, AMissingModuleFailsTheFileAndRenamesNothing)
{
    // The media module comes up three times because picture properties, song tags and picture
    // conversion are separate ways into the same module, and each has to report its absence.
    const struct {
        const char* module;
        QStringList rule;
    } cases[] = {
        {"corvale-digest.so", {"FileName suffix file_crc32_code"}},
        {"corvale-exif.so", {"FileName prefix exif_data Property:DateTimeOriginal"}},
        {"corvale-media.so", {"FileName prefix image Property:resolution"}},
        {"corvale-media.so", {"FileName prefix mp3tagv2 Property:Album"}},
        {"corvale-media.so", {"PictureConvert JPG JPG picture quality 70"}},
    };
    RemoveModules();
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rule.join(u' ').toStdString());
        // The cases share one runner, so each rule gets a name of its own: rule1, rule2 and so on.
        const QString name = u"rule%1"_qs.arg(++n);
        ASSERT_TRUE(cvcmd.AddRule(name, c.rule));
        // The preview and the real run use the same a.jpg, which works because neither may rename
        // it. The empty string stands for a run without /p.
        for (const char* preview : {"/p", ""}) {
            QStringList args{"/f=" + w + "a.jpg", "/r=" + name};
            if (*preview) args << preview;
            const auto r = cvcmd.Run(args);
            EXPECT_EQ(r.exitCode, 1);
            // 79 is the value of ELIBACC on Linux, the error for a shared library that cannot be
            // accessed.
            EXPECT_TRUE(r.out.contains(u"File \"%1a.jpg\" rename FAILED, error: [79]"_qs.arg(w)))
                << r.out.toStdString();
            EXPECT_EQ(Names(), QStringList{"a.jpg"});
        }
        EXPECT_TRUE(cvcmd.ErrorLog().contains(u"Reader module not loaded: "_qs + cvcmd.programFolder() + c.module))
            << cvcmd.ErrorLog().toStdString();
    }
}

// Where the parts of a built module lie, to cut it inside each.
struct ModuleLayout {
    qint64 programHeaders = 0;  // the second program header
    qint64 segment = 0;         // the middle of its largest loaded segment past the headers
    bool valid = false;
};

// Each early return leaves valid false, so a buffer too short for its own headers gives no usable
// offsets. The header structures are copied out with memcpy because the byte array promises no
// alignment for them.
ModuleLayout LayoutOf(const QByteArray& elf)
{
    ModuleLayout layout;
    ElfW(Ehdr) eh;
    if (elf.size() < qsizetype(sizeof eh)) return layout;
    std::memcpy(&eh, elf.constData(), sizeof eh);
    const qint64 phEnd = qint64(eh.e_phoff) + qint64(eh.e_phnum) * qint64(sizeof(ElfW(Phdr)));
    if (eh.e_phnum < 2 || phEnd > elf.size()) return layout;
    // The cut falls 8 bytes into the second program header, so the first one stays whole. With the
    // table at offset 64 and 56-byte entries this is 64 + 56 + 8 = 128, which is why at least two
    // entries are required above.
    layout.programHeaders = qint64(eh.e_phoff) + qint64(sizeof(ElfW(Phdr))) + 8;
    ElfW(Phdr) largest{};
    for (int i = 0; i < eh.e_phnum; ++i) {
        ElfW(Phdr) ph;
        std::memcpy(&ph, elf.constData() + eh.e_phoff + i * sizeof ph, sizeof ph);
        // A segment that starts before the end of the program headers is passed over, since a cut
        // in its middle could land in the headers and test another case. The strict comparison
        // keeps the first of equally large segments.
        if (ph.p_type == PT_LOAD && qint64(ph.p_offset) >= phEnd && ph.p_filesz > largest.p_filesz) largest = ph;
    }
    // The number of bytes kept, so the cut leaves half of the segment: an offset of 0x1000 and a
    // size of 0x800 give 0x1400.
    layout.segment = qint64(largest.p_offset + largest.p_filesz / 2);
    // Two bytes are the least that can be cut in the middle. If no segment qualified, largest is
    // still zeroed and the layout stays invalid.
    layout.valid = largest.p_filesz > 1;
    return layout;
}

// Selects what the switch in the test below puts in the module's place. Only Cut reads the case's
// byte count and only CopyOf reads its source path.
enum class Damage { Cut, Fifo, Folder, Text, CopyOf };

// A damaged module under a family's name: each file the family's rule meets fails with ELIBACC and
// keeps its name, the run goes on to the next, and the log names the file and what is wrong, once:
// the load is not tried again.
TEST_F(CvcmdReaderModules, ADamagedModuleFailsEveryFileAndIsTriedOnce)
{
    const QString built = QStringLiteral(CORVALE_BIN_DIR "/");
    const QByteArray digest = testutil::ReadFile(built + "corvale-digest.so");
    const ModuleLayout layout = LayoutOf(digest);
    ASSERT_TRUE(layout.valid);
    const QString crc = u"FileName suffix file_crc32_code"_qs;
    const QString exif = u"FileName prefix exif_data Property:DateTimeOriginal"_qs;
    // Filled in two steps, the length first and the part second: 20 and "its ELF header" give "cut
    // short at 20 bytes, before the end of its ELF header".
    const QString cutShort = u"cut short at %1 bytes, before the end of %2"_qs;
    const struct {
        const char* what;
        const char* module;
        QString rule;
        Damage damage;
        qint64 cut;  // Cut: the bytes kept
        QString copied;
        QString reason;
    } cases[] = {
        {"inside the ELF header",
         "corvale-digest.so",
         crc,
         Damage::Cut,
         20,
         {},
         cutShort.arg(20).arg("its ELF header")},
        {"inside the program headers",
         "corvale-digest.so",
         crc,
         Damage::Cut,
         layout.programHeaders,
         {},
         cutShort.arg(layout.programHeaders).arg("its program headers")},
        {"inside a loaded segment",
         "corvale-digest.so",
         crc,
         Damage::Cut,
         layout.segment,
         {},
         cutShort.arg(layout.segment).arg("a loaded segment")},
        {"one byte short",
         "corvale-digest.so",
         crc,
         Damage::Cut,
         digest.size() - 1,
         {},
         cutShort.arg(digest.size() - 1).arg("its section headers")},
        {"empty", "corvale-digest.so", crc, Damage::Cut, 0, {}, u"empty file"_qs},
        {"a FIFO", "corvale-digest.so", crc, Damage::Fifo, 0, {}, u"not a regular file"_qs},
        {"a folder", "corvale-digest.so", crc, Damage::Folder, 0, {}, u"a folder, not a module"_qs},
        {"text", "corvale-digest.so", crc, Damage::Text, 0, {}, u"not an ELF file"_qs},
        {"another family's module", "corvale-digest.so", crc, Damage::CopyOf, 0, built + "corvale-exif.so",
         u"holds the exif readers, not the digest readers"_qs},
        {"another family's module", "corvale-exif.so", exif, Damage::CopyOf, 0, built + "corvale-media.so",
         u"holds the media readers, not the exif readers"_qs},
        {"another build's module", "corvale-exif.so", exif, Damage::CopyOf, 0,
         QStringLiteral(CORVALE_OTHER_BUILD_MODULE), u"made by another build (0.0.0 another compiler)"_qs},
        {"a module of this build made with another layout", "corvale-exif.so", exif, Damage::CopyOf, 0,
         QStringLiteral(CORVALE_OTHER_LAYOUT_MODULE), u"made with another layout of what crosses to the module"_qs},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.module) + ": " + c.what);
        // A new runner for each case gives a fresh log, which the count of exactly one line below
        // depends on.
        CvcmdRunner run;
        ASSERT_TRUE(run.valid());
        const QString work = run.work() + u'/';
        ASSERT_TRUE(testutil::WriteFile(work + "a.txt", "one"));
        ASSERT_TRUE(testutil::WriteFile(work + "b.txt", "two"));
        // The installed module is a link to the built one: replace the link, never write through it.
        const QString module = run.programFolder() + c.module;
        ASSERT_TRUE(QFile::remove(module));
        switch (c.damage) {
        // Cut always shortens the digest module, whatever name the case has. A count of 0 writes
        // an empty file, which has a reason of its own instead of the cut-short text.
        case Damage::Cut: ASSERT_TRUE(testutil::WriteFile(module, digest.left(c.cut))); break;
        // Opening a FIFO for reading normally blocks until a writer comes, and none does here, so
        // a plain open of the module would hang the run.
        case Damage::Fifo: ASSERT_EQ(::mkfifo(QFile::encodeName(module).constData(), 0600), 0); break;
        case Damage::Folder: ASSERT_TRUE(QDir().mkdir(module)); break;
        case Damage::Text: ASSERT_TRUE(testutil::WriteFile(module, "not a module\n")); break;
        // QFile::copy does not overwrite an existing file, so the link has to be gone by now.
        case Damage::CopyOf: ASSERT_TRUE(QFile::copy(c.copied, module)); break;
        }
        ASSERT_TRUE(run.AddRule("rule", {c.rule}));

        // The pattern matches two files, so one run shows both that it goes on after the first
        // failure and that the second file causes no new load.
        const auto r = run.Run({"/f=" + work + "*.txt", "/r=rule"});
        EXPECT_EQ(r.exitCode, 1);
        for (const char* file : {"a.txt", "b.txt"})
            EXPECT_TRUE(r.out.contains(u"File \"%1%2\" rename FAILED, error: [79]"_qs.arg(work, file)))
                << r.out.toStdString();
        EXPECT_EQ(QDir(work).entryList(QDir::Files, QDir::Name), (QStringList{"a.txt", "b.txt"}));
        const QString log = run.ErrorLog();
        // The line end is part of the expected text, so nothing may follow the reason.
        EXPECT_TRUE(log.contains(u"Reader module not loaded: %1: %2\r\n"_qs.arg(module, c.reason)))
            << log.toStdString();
        EXPECT_EQ(log.count(u"Reader module not loaded"_qs), 1) << log.toStdString();
    }
}

// Where the parts of a built module lie, to damage it there.
struct ModuleParts {
    // Byte offsets in the file; each End is one past the last byte, so End minus start is the
    // length.
    qint64 programHeaders = 0, programHeadersEnd = 0;
    qint64 dynamic = 0, dynamicEnd = 0;  // the dynamic section
    qint64 code = 0;                     // the middle of its executable loaded segment
    qint64 seal = 0;                     // its seal
    bool valid = false;
};

// The path and the bytes must belong to the same file: the headers are read from the bytes, but
// the seal is looked up through a descriptor opened on the path.
ModuleParts PartsOf(const QString& path, const QByteArray& elf)
{
    ModuleParts parts;
    ElfW(Ehdr) eh;
    if (elf.size() < qsizetype(sizeof eh)) return parts;
    std::memcpy(&eh, elf.constData(), sizeof eh);
    parts.programHeaders = qint64(eh.e_phoff);
    parts.programHeadersEnd = parts.programHeaders + eh.e_phnum * qint64(sizeof(ElfW(Phdr)));
    if (parts.programHeadersEnd > elf.size()) return parts;
    for (int i = 0; i < eh.e_phnum; ++i) {
        ElfW(Phdr) ph;
        std::memcpy(&ph, elf.constData() + eh.e_phoff + i * sizeof ph, sizeof ph);
        if (ph.p_type == PT_DYNAMIC)
            parts.dynamic = qint64(ph.p_offset), parts.dynamicEnd = qint64(ph.p_offset + ph.p_filesz);
        // If several loaded segments are executable, the last one wins.
        if (ph.p_type == PT_LOAD && (ph.p_flags & PF_X)) parts.code = qint64(ph.p_offset + ph.p_filesz / 2);
    }
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    support::FoundSeal found;
    // An empty result from FindModuleSeal counts as success. The test on fd comes first, so the
    // lookup is not made on a failed open, and sealed is then false.
    const bool sealed = fd >= 0 && support::FindModuleSeal(fd, uint64_t(elf.size()), found).empty();
    if (fd >= 0) ::close(fd);
    parts.seal = qint64(found.offset);
    parts.valid = sealed && parts.dynamicEnd > parts.dynamic && parts.code > 0;
    return parts;
}

// Bits are numbered through the whole file, lowest bit of each byte first: 0x18 * 8 + 5 is 197,
// which is byte 24 with mask 0x20. The array is taken by value, so the caller's copy stays whole
// for the next flip. The bit must lie inside the array.
QByteArray Flipped(QByteArray bytes, qint64 bit)
{
    bytes[bit / 8] = char(bytes[bit / 8] ^ (1 << (bit % 8)));
    return bytes;
}

// One reason serves flips in the headers, the code and the seal itself.
constexpr const char* kDamaged = "damaged: its bytes are not the ones its build sealed";

// A module is judged by its bytes before it is loaded: one bit changed anywhere, or a library that
// is no module of this build, fails each file with ELIBACC and a log line, the run goes on, and no
// code of it runs (its initialiser would write a marker, then end cvcmd with exit code 0).
TEST_F(CvcmdReaderModules, ADamagedOrForeignModuleNeverRuns)
{
    const QString built = QStringLiteral(CORVALE_BIN_DIR "/corvale-digest.so");
    const QByteArray digest = testutil::ReadFile(built);
    const ModuleParts parts = PartsOf(built, digest);
    ASSERT_TRUE(parts.valid);
    const QString tests = QStringLiteral(CORVALE_TEST_MODULES);
    // The seal's fields are found with offsetof, so these two offsets follow a change of the
    // structure's layout.
    const qint64 sealDigest = parts.seal + qint64(offsetof(support::ModuleSeal, digest));
    const qint64 sealBuild = parts.seal + qint64(offsetof(support::ModuleSeal, build));
    // The literal offsets are those of 64-bit ELF: 0x30 and 0x18 are the flags and the entry in
    // the file header. In the program header case, 56 skips the first entry and 16 reaches the
    // virtual address of the second.
    const struct {
        const char* what;
        QByteArray module;
        QString reason;
    } cases[] = {
        {"a flip in the ELF header's flags", Flipped(digest, 0x30 * 8), kDamaged},
        {"a flip in the ELF header's entry", Flipped(digest, 0x18 * 8 + 5), kDamaged},
        {"a flip in a program header's address", Flipped(digest, (parts.programHeaders + 56 + 16) * 8 + 3), kDamaged},
        {"a flip in the dynamic section", Flipped(digest, (parts.dynamic + parts.dynamicEnd) / 2 * 8 + 1), kDamaged},
        {"a flip in the code", Flipped(digest, parts.code * 8 + 6), kDamaged},
        {"a flip in the seal's digest", Flipped(digest, sealDigest * 8 + 7), kDamaged},
        {"a flip in the seal's build", Flipped(digest, sealBuild * 8), kDamaged},
        {"a library of this build never sealed", testutil::ReadFile(tests + "initialiser_unsealed.so"),
         u"never sealed by the build"_qs},
        {"a library with no seal", testutil::ReadFile(tests + "initialiser_no_seal.so"),
         u"not a reader module: it has no seal"_qs},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // An empty array would be refused as an empty file and so would test another check than
        // the one named.
        ASSERT_FALSE(c.module.isEmpty());
        CvcmdRunner run;
        ASSERT_TRUE(run.valid());
        const QString work = run.work() + u'/';
        ASSERT_TRUE(testutil::WriteFile(work + "a.txt", "one"));
        ASSERT_TRUE(testutil::WriteFile(work + "b.txt", "two"));
        const QString module = run.programFolder() + "corvale-digest.so";
        ASSERT_TRUE(QFile::remove(module));
        ASSERT_TRUE(testutil::WriteFile(module, c.module));
        ASSERT_TRUE(run.AddRule("rule", {u"FileName suffix file_crc32_code"_qs}));
        const QString marker = run.programFolder() + "initialised";
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Both variables are for the initialiser of the test libraries. The marker path is new
        // with each runner, so a marker found after the run can only come from that run.
        env.insert("CORVALE_TEST_INIT_MARKER", marker);
        env.insert("CORVALE_TEST_INIT_EXIT", "1");

        const auto r = run.Run({"/f=" + work + "*.txt", "/r=rule"}, {}, env);
        EXPECT_EQ(r.exitCode, 1);
        for (const char* file : {"a.txt", "b.txt"})
            EXPECT_TRUE(r.out.contains(u"File \"%1%2\" rename FAILED, error: [79]"_qs.arg(work, file)))
                << r.out.toStdString();
        EXPECT_EQ(QDir(work).entryList(QDir::Files, QDir::Name), (QStringList{"a.txt", "b.txt"}));
        EXPECT_FALSE(QFile::exists(marker));
        const QString log = run.ErrorLog();
        EXPECT_TRUE(log.contains(u"Reader module not loaded: %1: %2\r\n"_qs.arg(module, c.reason)))
            << log.toStdString();
        EXPECT_EQ(log.count(u"Reader module not loaded"_qs), 1) << log.toStdString();
    }
}

// One-bit flips sampled over the program headers and the dynamic section, where the loader would
// follow them: each is refused before loading, for a reason of the file's own checks.
TEST_F(CvcmdReaderModules, SampledFlipsInTheHeadersAreRefusedBeforeLoading)
{
    const QString built = QStringLiteral(CORVALE_BIN_DIR "/corvale-digest.so");
    const QByteArray digest = testutil::ReadFile(built);
    const ModuleParts parts = PartsOf(built, digest);
    ASSERT_TRUE(parts.valid);
    const qint64 headerBits = (parts.programHeadersEnd - parts.programHeaders) * 8;
    const qint64 dynamicBits = (parts.dynamicEnd - parts.dynamic) * 8;
    // The seed is fixed and the generator's sequence is set by the C++ standard, so a given build
    // of the module gets the same flips in each run. A standard distribution could give other
    // numbers with another library, hence the plain remainder below.
    std::mt19937_64 random(20240611);
    ASSERT_TRUE(cvcmd.AddRule("rule", {u"FileName suffix file_crc32_code"_qs}));
    const QString module = cvcmd.programFolder() + "corvale-digest.so";
    const QString log = cvcmd.data() + "/Corvale4/ErrorLog.txt";
    ASSERT_TRUE(testutil::WriteFile(w + "b.txt", "two"));
    for (int i = 0; i < 24; ++i) {
        const qint64 pick = qint64(random() % uint64_t(headerBits + dynamicBits));
        // The two areas are joined into one range of bit numbers. With 4480 header bits, pick 100
        // is bit 100 of the program headers and pick 4500 is bit 20 of the dynamic section.
        const qint64 bit =
            pick < headerBits ? parts.programHeaders * 8 + pick : parts.dynamic * 8 + (pick - headerBits);
        SCOPED_TRACE(bit);
        // The first pass removes the installed link and later ones the previous damaged copy. The
        // log goes too, so the reason found below belongs to this flip; it may not exist yet, so
        // neither result is checked.
        QFile::remove(module);
        QFile::remove(log);
        ASSERT_TRUE(testutil::WriteFile(module, Flipped(digest, bit)));

        const auto r = cvcmd.Run({"/f=" + w + "a.jpg|" + w + "b.txt|", "/r=rule"});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.out.count(u"rename FAILED, error: [79]"_qs), 2) << r.out.toStdString();
        const QString line = cvcmd.ErrorLog();
        const QString prefix = u"Reader module not loaded: "_qs + module + ": ";
        // More than one reason is right here: a flip in a segment's offset or size can make it
        // reach past the end of the file, which reads as a file cut short at its full, unchanged
        // length.
        const bool refused = line.contains(prefix + kDamaged) ||
                             line.contains(prefix + "cut short at " + QString::number(digest.size())) ||
                             line.contains(prefix + "no loaded segments");
        EXPECT_TRUE(refused) << line.toStdString();
    }
    // Checked once after all the runs, since a rename in one of them would still show here.
    EXPECT_EQ(Names(), (QStringList{"a.jpg", "b.txt"}));
}

// The built modules pass the checks: one run loads all three families.
TEST_F(CvcmdReaderModules, WholeModulesOfEachFamilyLoad)
{
    ASSERT_TRUE(QFile::copy(QStringLiteral(CORVALE_TEST_DATA "/exif/canon_mm.jpg"), w + "photo.jpg"));
    ASSERT_TRUE(cvcmd.AddRule("all", {"FileName suffix file_crc32_code", "FileName prefix image Property:resolution",
                                      "FileName prefix exif_data Property:DateTimeOriginal"}));
    const auto r = cvcmd.Run({"/f=" + w + "photo.jpg", "/r=all"});
    EXPECT_EQ(r.exitCode, 0) << r.out.toStdString();
    // The rules apply in order: the CRC goes behind "photo", then 8x8 goes in front, then the date
    // goes in front of that. Each piece therefore proves that one family was loaded. The other
    // file was not named in /f and keeps its name.
    EXPECT_EQ(Names(), (QStringList{"2010.05.17 14.05.098x8photo19988057.jpg", "a.jpg"}));
    EXPECT_EQ(cvcmd.ErrorLog(), QString());
}

}  // namespace
