// A package whose directory does not fit in the memory left is out of memory (std::bad_alloc),
// never a damaged package: opened in a child process with a cap on its address space.
#include "CvcmdRunner.h"
#include "DocumentFixture.h"

#include "word/ZipPackage.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <new>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using testutil::PutLittleEndian;

// A package of `entries` empty stored entries, all described by the one local header at its start.
bool WriteManyEntries(const QString& path, uint64_t entries)
{
    QByteArray out("PK\x03\x04\x14\0\0\0\0\0", 10);
    out.append(16, '\0');
    PutLittleEndian(out, 2, 2);  // name length
    PutLittleEndian(out, 0, 2);
    out += "e0";
    const uint64_t directoryAt = static_cast<uint64_t>(out.size());
    for (uint64_t i = 0; i < entries; ++i) {
        const QByteArray name = "e" + QByteArray::number(static_cast<qulonglong>(i));
        PutLittleEndian(out, 0x02014b50, 4);
        PutLittleEndian(out, 20, 2);
        PutLittleEndian(out, 20, 2);
        out.append(20, '\0');  // flags, method, time, date, crc, sizes
        PutLittleEndian(out, static_cast<uint64_t>(name.size()), 2);
        out.append(16, '\0');  // extra, comment, disk, attributes, offset of the local header
        out += name;
    }
    const uint64_t directorySize = static_cast<uint64_t>(out.size()) - directoryAt;
    const uint64_t end64At = static_cast<uint64_t>(out.size());
    testutil::AppendZip64End(out, entries, directoryAt, directorySize, end64At);
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(out) == out.size();
}

// The address space this process uses now, in bytes; 0 when unknown.
uint64_t AddressSpaceInUse()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmSize:", 0) == 0) return std::stoull(line.substr(7)) * 1024;
    return 0;
}

}  // namespace

TEST(WordPackageMemory, ADirectoryThatDoesNotFitIsOutOfMemory)
{
    if (testutil::kSanitized) GTEST_SKIP() << "needs a cap on the address space, which AddressSanitizer rules out";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(u"many.docx"_qs);
    // Each entry takes a few hundred bytes once read: a hundred megabytes in all.
    constexpr uint64_t kEntries = 400000;
    ASSERT_TRUE(WriteManyEntries(path, kEntries));

    const pid_t pid = ::fork();
    if (pid == 0) {
        // Room for the table of entries (32 bytes each) but not for the entries themselves.
        const uint64_t inUse = AddressSpaceInUse();
        const rlimit limit{inUse + (16u << 20), inUse + (16u << 20)};
        if (inUse == 0 || ::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(10);
        try {
            const word::ZipArchive zip(path);
            ::_exit(zip.isOpen() ? 11 : 12);
        } catch (const std::bad_alloc&) {
            ::_exit(0);
        } catch (...) {
            ::_exit(13);
        }
    }
    ASSERT_GT(pid, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    // 11: it fitted after all, 12: taken for a damaged package, 13: another exception.
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // With the memory it needs, the package opens (after the child, whose heap would otherwise
    // have room left by this open).
    EXPECT_TRUE(word::ZipArchive(path).contains(("e" + std::to_string(kEntries - 1)).c_str()));
}
