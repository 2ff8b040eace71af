// How far the EXIF reader reads: a JPEG whose markers stop is read only a bounded way on, a stop
// request ends a read, and a file shortened while it is mapped fails the file, never the process.
#include "ExifInput.h"
#include "engine/ExifEditor.h"
#include "support/FileIo.h"
#include "TestUtil.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <fstream>
#include <string>
#include <system_error>
#include <thread>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const QString kPictures = QStringLiteral(CORVALE_TEST_DATA "/exif/");
constexpr off_t kTwoGiB = off_t(2) << 30;
constexpr uint64_t kReadBound = 8 << 20;

ExifEditor ShippedEditor()
{
    ExifEditor editor;
    EXPECT_TRUE(editor.LoadTagTable(QStringLiteral(CORVALE_BIN_DIR "/PropertyTag.txt")));
    return editor;
}

// The bytes a thread has read so far through system calls ("rchar" of its I/O counters).
uint64_t BytesRead(const std::string& task = "thread-self")
{
    std::ifstream io("/proc/" + task + "/io");
    std::string key;
    uint64_t value = 0;
    while (io >> key >> value)
        if (key == "rchar:") return value;
    ADD_FAILURE() << "no I/O counters for " << task;
    return 0;
}

// `head`, then zeros up to `size` bytes: a hole that costs no disk.
void WriteSparse(const QString& path, const QByteArray& head, off_t size)
{
    ASSERT_TRUE(testutil::WriteFile(path, head));
    ASSERT_EQ(::truncate(QFile::encodeName(path).constData(), size), 0);
}

// The start of a JPEG up to and including its Exif segment (APP1 "Exif\0\0").
QByteArray UpToExifSegment(const QByteArray& jpeg)
{
    qsizetype at = 2;
    while (at + 4 <= jpeg.size() && static_cast<uint8_t>(jpeg[at]) == 0xFF) {
        const int length = (static_cast<uint8_t>(jpeg[at + 2]) << 8) | static_cast<uint8_t>(jpeg[at + 3]);
        if (static_cast<uint8_t>(jpeg[at + 1]) == 0xE1 && jpeg.mid(at + 4, 6) == QByteArray("Exif\0\0", 6))
            return jpeg.left(at + 2 + length);
        at += 2 + length;
    }
    return QByteArray();
}

// A JPEG of `count` empty APP5 segments, which Exiv2 reads one by one and skips.
QByteArray ManySegments(int count)
{
    QByteArray bytes = testutil::Hex("FFD8");
    bytes.reserve(2 + qsizetype(count) * 4);
    for (int i = 0; i < count; ++i) bytes += testutil::Hex("FFE50002");
    return bytes;
}

// Reads the date of `path` with `editor`: the value, "none", or the errno thrown.
std::string DateOf(const ExifEditor& editor, const QString& path)
{
    try {
        ExifEditor::PropData value;
        return editor.GetTagValue(path, u"DateTimeOriginal"_qs, value) ? value.value.toStdString() : "none";
    } catch (const std::system_error& e) {
        return "errno " + std::to_string(e.code().value());
    }
}

// ---- Where no marker follows -------------------------------------------------------------------

// A JPEG start followed by 2 GiB of zeros is read a bounded way, as a picture without the tag; one
// whose Exif segment is followed by zeros keeps its date. The bound is on bytes read, not time.
TEST(ExifBounds, NoMarkerAfterTheSegmentsEndsTheReadEarly)
{
    QTemporaryDir dir;
    const ExifEditor editor = ShippedEditor();
    const QByteArray exifStart = UpToExifSegment(testutil::ReadFile(kPictures + "canon_mm.jpg"));
    ASSERT_FALSE(exifStart.isEmpty());
    const struct {
        const char* name;
        QByteArray head;
        std::string date;
    } cases[] = {
        {"pre-allocated download", testutil::Hex("FFD8FFE1FFFF"), "none"},
        {"Exif segment, then zeros", exifStart, "2010:05:17 14:05:09"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(u"big.jpg"_qs);
        QFile::remove(path);
        WriteSparse(path, c.head, kTwoGiB);
        const uint64_t before = BytesRead();
        EXPECT_EQ(DateOf(editor, path), c.date);
        ExifEditor copy = editor;
        ExifEditor::PropDataMap all;
        copy.ReadAllTags(path, all);
        EXPECT_EQ(all.IsEmpty(), c.date == "none");
        EXPECT_LT(BytesRead() - before, 2 * kReadBound);
    }
}

// Real JPEGs keep reading as before: fill bytes before a marker, a few stray bytes between two
// segments, and large segments before the Exif one.
TEST(ExifBounds, FillBytesAndLargeSegmentsStillRead)
{
    QTemporaryDir dir;
    const ExifEditor editor = ShippedEditor();
    const QByteArray jpeg = testutil::ReadFile(kPictures + "canon_mm.jpg");
    ASSERT_GT(jpeg.size(), 4);
    const QByteArray rest = jpeg.mid(2);  // from its first segment on
    QByteArray app2(0xFFFF + 2, 'i');
    app2[0] = '\xFF';
    app2[1] = '\xE2';
    app2[2] = '\xFF';
    app2[3] = '\xFF';
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"as made", jpeg},
        {"fill bytes before the first marker", testutil::Hex("FFD8") + QByteArray(5000, '\xFF') + rest},
        {"64 KiB segments first", testutil::Hex("FFD8") + app2 + app2 + app2 + rest},
    };
    for (const auto& c : cases) {
        const QString path = dir.filePath(QString::fromUtf8(c.name) + u".jpg"_qs);
        ASSERT_TRUE(testutil::WriteFile(path, c.bytes));
        EXPECT_EQ(DateOf(editor, path), "2010:05:17 14:05:09") << c.name;
    }
}

// getb() gives the end after a bounded run of calls; a read or seek starts a new run.
TEST(ExifBounds, ByteByByteRunsAreBounded)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"zeros"_qs);
    WriteSparse(path, QByteArray(), 4 * DescriptorIo::kMaxByteRun);
    const std::string name = QFile::encodeName(path).toStdString();
    support::UniqueFd fd;
    ASSERT_EQ(support::OpenForRead(name, fd), 0);
    DescriptorIo io(std::move(fd), name);
    ASSERT_EQ(io.open(), 0);
    for (int run = 0; run < 2; ++run) {
        long zeros = 0;
        while (io.getb() == 0) ++zeros;
        EXPECT_EQ(zeros, DescriptorIo::kMaxByteRun);
        EXPECT_TRUE(io.eof());
        ASSERT_EQ(io.seek(0, Exiv2::BasicIo::cur), 0);
        EXPECT_FALSE(io.eof());
    }
    EXPECT_EQ(io.tell(), 2 * DescriptorIo::kMaxByteRun);
}

// ---- Stopping a read ---------------------------------------------------------------------------

// A stop request fails the picture in hand with EINTR, whether made before its read or while it
// runs; the next editor without a request reads it whole.
TEST(ExifStop, AStopRequestEndsTheRead)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"segments.jpg"_qs);
    const int count = 16 << 20;  // 64 MiB of segments
    ASSERT_TRUE(testutil::WriteFile(path, ManySegments(count)));

    std::atomic<bool> stop{true};
    ExifEditor editor = ShippedEditor();
    editor.m_stop = &stop;
    EXPECT_EQ(DateOf(editor, path), "errno " + std::to_string(EINTR));
    EXPECT_EQ(DateOf(editor, kPictures + "canon_mm.jpg"), "errno " + std::to_string(EINTR));

    // Mid-read: the request comes once the reading thread has read its first megabyte.
    stop = false;
    std::atomic<pid_t> reader{0};
    std::string result;
    uint64_t readerBytes = 0;
    std::thread reading([&] {
        reader = ::gettid();
        const uint64_t before = BytesRead();
        result = DateOf(editor, path);
        readerBytes = BytesRead() - before;
    });
    while (reader == 0) std::this_thread::yield();
    const std::string task = "self/task/" + std::to_string(reader.load());
    const uint64_t start = BytesRead(task);
    while (BytesRead(task) - start < (1 << 20)) std::this_thread::yield();
    stop = true;
    reading.join();
    EXPECT_EQ(result, "errno " + std::to_string(EINTR));
    EXPECT_LT(readerBytes, uint64_t(count) * 4 / 2);

    editor.m_stop = nullptr;
    EXPECT_EQ(DateOf(editor, kPictures + "canon_mm.jpg"), "2010:05:17 14:05:09");
}

// ---- A file shortened while it is mapped -------------------------------------------------------

void Shorten(const std::string& name) { ASSERT_EQ(::truncate(name.c_str(), 0), 0); }

struct ShortenAfterMapping {
    ShortenAfterMapping() { DescriptorIo::s_mappedHook = Shorten; }
    ~ShortenAfterMapping() { DescriptorIo::s_mappedHook = nullptr; }
};

// Reading the mapping beyond the file's new end finds zeros instead of SIGBUS, and the outcome
// tells that the file changed.
TEST(ExifMapping, AFileShortenedWhileMappedReadsAsZerosAndIsMarked)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"scan.tif"_qs);
    ASSERT_TRUE(testutil::WriteFile(path, QByteArray(3 << 16, 'T')));
    const std::string name = QFile::encodeName(path).toStdString();
    support::UniqueFd fd;
    ASSERT_EQ(support::OpenForRead(name, fd), 0);
    InputOutcome outcome;
    {
        DescriptorIo io(std::move(fd), name, nullptr, &outcome);
        const ShortenAfterMapping seam;
        ASSERT_EQ(io.open(), 0);
        const volatile Exiv2::byte* mapped = io.mmap(false);
        uint64_t sum = 0;
        for (size_t i = 0; i < (3u << 16); i += 4096) sum += mapped[i];
        EXPECT_EQ(sum, 0u);
        EXPECT_FALSE(outcome.changed);  // known once the mapping is let go
        EXPECT_EQ(io.munmap(), 0);
    }
    EXPECT_TRUE(outcome.changed);
    EXPECT_FALSE(outcome.stopped);
}

// Through the editor: the TIFF fails with EBUSY, and pictures read after it still give their date.
TEST(ExifMapping, AShortenedTiffFailsWithBusyAndTheNextPicturesRead)
{
    QTemporaryDir dir;
    const ExifEditor editor = ShippedEditor();
    const QString path = dir.filePath(u"date.tif"_qs);
    ASSERT_TRUE(QFile::copy(kPictures + "date_ii.tif", path));
    {
        const ShortenAfterMapping seam;
        EXPECT_EQ(DateOf(editor, path), "errno " + std::to_string(EBUSY));
    }
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(QFile::copy(kPictures + "date_ii.tif", path));
    EXPECT_EQ(DateOf(editor, path), "2011:06:18 15:06:10");
    EXPECT_EQ(DateOf(editor, kPictures + "date_mm.tif"), "2012:07:19 16:07:11");
}

// A SIGBUS outside the reader's mappings still ends the process as before.
TEST(ExifMapping, OtherBusErrorsStillEndTheProcess)
{
    QTemporaryDir dir;
    const std::string guarded = QFile::encodeName(dir.filePath(u"guarded"_qs)).toStdString();
    const std::string other = QFile::encodeName(dir.filePath(u"other"_qs)).toStdString();
    ASSERT_TRUE(testutil::WriteFile(QString::fromStdString(guarded), QByteArray(8192, 'g')));
    ASSERT_TRUE(testutil::WriteFile(QString::fromStdString(other), QByteArray(8192, 'o')));
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        support::UniqueFd fd;
        if (support::OpenForRead(guarded, fd) != 0) ::_exit(2);
        DescriptorIo io(std::move(fd), guarded);
        io.mmap(false);  // the handler is in place
        const int otherFd = ::open(other.c_str(), O_RDONLY);
        auto* mapped = static_cast<volatile char*>(::mmap(nullptr, 8192, PROT_READ, MAP_SHARED, otherFd, 0));
        if (::truncate(other.c_str(), 0) != 0) ::_exit(3);
        const char c = mapped[4096];
        ::_exit(c == 0 ? 4 : 5);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    if (WIFSIGNALED(status))
        EXPECT_EQ(WTERMSIG(status), SIGBUS);
    else  // a sanitizer's handler, found in place, reports the fault and exits
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 4 && WEXITSTATUS(status) != 5) << status;
}

}  // namespace
