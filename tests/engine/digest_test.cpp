#include "Digest.h"
#include "engine/RenameEngine.h"
#include "engine/RenameRules.h"
#include "TestUtil.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <random>
#include <sys/file.h>
#include <unistd.h>
#include <zlib.h>

namespace {

QByteArray RandomBytes(qsizetype size, uint32_t seed)
{
    std::mt19937 gen(seed);
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype k = 0; k < size; ++k) bytes[k] = static_cast<char>(gen() & 0xFF);
    return bytes;
}

template <class Hasher>
QByteArray HashHex(const QByteArray& data)
{
    Hasher h;
    h.Update(data.constData(), static_cast<size_t>(data.size()));
    uint8_t digest[Hasher::kSize];
    h.Finish(digest);
    return QByteArray(reinterpret_cast<const char*>(digest), Hasher::kSize).toHex();
}

QByteArray Crc32Hex(const QByteArray& data)
{
    Crc32Hasher h;
    h.Update(data.constData(), static_cast<size_t>(data.size()));
    return QByteArray::number(h.Finish(), 16).rightJustified(8, '0');
}

// Runs a tool and returns the first word of its output, or "" when it did not run.
QString FirstWordOf(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(120000) || p.exitCode() != 0) return QString();
    return QString::fromLatin1(p.readAllStandardOutput()).section(u' ', 0, 0).trimmed();
}

struct Vector {
    const char* algorithm;
    QByteArray input;
    const char* hex;  // lower case
};

void PrintTo(const Vector& v, std::ostream* os) { *os << v.algorithm << " of " << v.input.left(20).constData(); }

class PublishedVectors : public ::testing::TestWithParam<Vector> {};

TEST_P(PublishedVectors, MatchStandard)
{
    const Vector& v = GetParam();
    const QByteArray algorithm(v.algorithm);
    const QByteArray expected(v.hex);
    // Both compression forms must agree with the standard; without SHA extensions both are portable.
    for (bool allowHardware : {true, false}) {
        DigestCore::SetShaExtensionsAllowed(allowHardware);
        if (algorithm == "crc32")
            EXPECT_EQ(Crc32Hex(v.input), expected);
        else if (algorithm == "md5")
            EXPECT_EQ(HashHex<Md5Hasher>(v.input), expected);
        else if (algorithm == "sha1")
            EXPECT_EQ(HashHex<Sha1Hasher>(v.input), expected);
        else
            EXPECT_EQ(HashHex<Sha256Hasher>(v.input), expected);
    }
    DigestCore::SetShaExtensionsAllowed(true);
}

const QByteArray kMillionA(1000000, 'a');
const QByteArray k448Bits("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq");

INSTANTIATE_TEST_SUITE_P(
    Digests, PublishedVectors,
    ::testing::Values(Vector{"crc32", "123456789", "cbf43926"}, Vector{"crc32", "", "00000000"},
                      Vector{"md5", "", "d41d8cd98f00b204e9800998ecf8427e"},
                      Vector{"md5", "a", "0cc175b9c0f1b6a831c399e269772661"},
                      Vector{"md5", "abc", "900150983cd24fb0d6963f7d28e17f72"},
                      Vector{"md5", "message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
                      Vector{"md5", "abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
                      Vector{"md5", "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
                             "d174ab98d277d9f5a5611c2c9f419d9f"},
                      Vector{"md5", "12345678901234567890123456789012345678901234567890123456789012345678901234567890",
                             "57edf4a22be3c955ac49da2e2107b67a"},
                      Vector{"sha1", "", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
                      Vector{"sha1", "abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
                      Vector{"sha1", k448Bits, "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
                      Vector{"sha1", kMillionA, "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
                      Vector{"sha256", "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
                      Vector{"sha256", "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
                      Vector{"sha256", k448Bits, "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
                      Vector{"sha256", kMillionA, "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"}));

TEST(Digest, IncrementalFeedingMatchesOnePass)
{
    const QByteArray data = RandomBytes(5000, 7);
    std::mt19937 gen(11);
    Crc32Hasher crc;
    Md5Hasher md5;
    Sha1Hasher sha1;
    Sha256Hasher sha256;
    for (qsizetype at = 0; at < data.size();) {
        const qsizetype n = std::min<qsizetype>(gen() % 150, data.size() - at);
        crc.Update(data.constData() + at, n);
        md5.Update(data.constData() + at, n);
        sha1.Update(data.constData() + at, n);
        sha256.Update(data.constData() + at, n);
        at += n;
    }
    uint8_t d5[16], d1[20], d256[32];
    md5.Finish(d5);
    sha1.Finish(d1);
    sha256.Finish(d256);
    EXPECT_EQ(QByteArray::number(crc.Finish(), 16).rightJustified(8, '0'), Crc32Hex(data));
    EXPECT_EQ(QByteArray(reinterpret_cast<char*>(d5), 16).toHex(), HashHex<Md5Hasher>(data));
    EXPECT_EQ(QByteArray(reinterpret_cast<char*>(d1), 20).toHex(), HashHex<Sha1Hasher>(data));
    EXPECT_EQ(QByteArray(reinterpret_cast<char*>(d256), 32).toHex(), HashHex<Sha256Hasher>(data));
}

TEST(Digest, HardwareAndPortableShaAgreeOnEveryPaddingLength)
{
    if (!DigestCore::HasShaExtensions()) GTEST_SKIP() << "no SHA extensions on this processor";
    const QByteArray data = RandomBytes(300, 3);
    for (qsizetype n = 0; n <= data.size(); ++n) {
        const QByteArray piece = data.left(n);
        DigestCore::SetShaExtensionsAllowed(true);
        const QByteArray hw1 = HashHex<Sha1Hasher>(piece), hw256 = HashHex<Sha256Hasher>(piece);
        DigestCore::SetShaExtensionsAllowed(false);
        EXPECT_EQ(HashHex<Sha1Hasher>(piece), hw1) << n;
        EXPECT_EQ(HashHex<Sha256Hasher>(piece), hw256) << n;
    }
    DigestCore::SetShaExtensionsAllowed(true);
}

// The portable code stands in when OpenSSL does not offer an algorithm: both forms agree on every
// padding length, fed whole and in two pieces.
TEST(Digest, LibraryAndPortableFormsAgreeOnEveryPaddingLength)
{
    const QByteArray data = RandomBytes(300, 5);
    const auto twoPieces = [](const QByteArray& piece) {
        Md5Hasher h;
        const qsizetype cut = piece.size() / 3;
        h.Update(piece.constData(), static_cast<size_t>(cut));
        h.Update(piece.constData() + cut, static_cast<size_t>(piece.size() - cut));
        uint8_t digest[Md5Hasher::kSize];
        h.Finish(digest);
        return QByteArray(reinterpret_cast<const char*>(digest), Md5Hasher::kSize).toHex();
    };
    for (qsizetype n = 0; n <= data.size(); ++n) {
        const QByteArray piece = data.left(n);
        DigestCore::SetShaExtensionsAllowed(true);
        const QByteArray md5 = HashHex<Md5Hasher>(piece), sha1 = HashHex<Sha1Hasher>(piece),
                         sha256 = HashHex<Sha256Hasher>(piece);
        DigestCore::SetShaExtensionsAllowed(false);
        EXPECT_EQ(HashHex<Md5Hasher>(piece), md5) << n;
        EXPECT_EQ(twoPieces(piece), md5) << n;
        EXPECT_EQ(HashHex<Sha1Hasher>(piece), sha1) << n;
        EXPECT_EQ(HashHex<Sha256Hasher>(piece), sha256) << n;
    }
    DigestCore::SetShaExtensionsAllowed(true);
}

TEST(Digest, BufferTextForms)
{
    EXPECT_EQ(GetBufferMd5("abc", 3), u"900150983CD24FB0D6963F7D28E17F72"_qs);
    EXPECT_EQ(GetBufferMd5(nullptr, 0), u"D41D8CD98F00B204E9800998ECF8427E"_qs);
    EXPECT_EQ(GetBufferSha256("abc", 3),
              QByteArray("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
}

class FileDigestSizes : public ::testing::TestWithParam<int> {};

// The texts agree with coreutils and zlib on random content around the block boundaries.
TEST_P(FileDigestSizes, AgreeWithReferenceTools)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(u"data.bin"_qs);
    ASSERT_TRUE(testutil::WriteFile(path, RandomBytes(GetParam(), static_cast<uint32_t>(GetParam()))));

    const QString md5 = FirstWordOf(u"md5sum"_qs, {path});
    const QString sha1 = FirstWordOf(u"sha1sum"_qs, {path});
    const QString sha256 = FirstWordOf(u"sha256sum"_qs, {path});
    const QString crc = FirstWordOf(
        u"python3"_qs,
        {u"-c"_qs, u"import sys, zlib; print('%08X' % (zlib.crc32(open(sys.argv[1], 'rb').read()) & 0xFFFFFFFF))"_qs,
         path});
    ASSERT_EQ(md5.size(), 32);
    ASSERT_EQ(sha1.size(), 40);
    ASSERT_EQ(sha256.size(), 64);
    ASSERT_EQ(crc.size(), 8);

    EXPECT_EQ(GetFileMd5(path), md5.toUpper());
    EXPECT_EQ(GetFileSha1(path), sha1.toUpper());
    EXPECT_EQ(GetFileSha256(path), sha256);  // lower case, also for an empty file
    EXPECT_EQ(GetFileCrc32(path), crc);
}

// Sizes around the read block (128 KiB), the small-file buffer (a page above the size) and the
// size from which the CRC-32 is read in two halves (16 MiB).
INSTANTIATE_TEST_SUITE_P(Digest, FileDigestSizes,
                         ::testing::Values(0, 1, 4095, 4096, 4097, 8191, 8192, 122879, 122880, 131071, 131072, 131073,
                                           3 * 131072 + 1, 10000000, (16 << 20) - 1, 16 << 20, (16 << 20) + 131072 + 1,
                                           40000001));

// A large file that is not in the page cache: the half read at the same time takes only what is
// there, and the CRC is that of the whole file in order.
TEST(Digest, LargeFileCrcLeftOutOfThePageCache)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(u"cold.bin"_qs);
    const QByteArray content = RandomBytes(20 << 20, 7);
    ASSERT_TRUE(testutil::WriteFile(path, content));
    const uint32_t expected = ::crc32(0, reinterpret_cast<const Bytef*>(content.constData()), content.size());
    for (const bool dropFirstHalf : {false, true}) {
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
        ASSERT_GE(fd, 0);
        ::fdatasync(fd);
        // Pages of a disk file leave the cache (on tmpfs they stay: the result must not change).
        const off_t from = dropFirstHalf ? 0 : content.size() / 2;
        ::posix_fadvise(fd, from, content.size() - from, POSIX_FADV_DONTNEED);
        ::posix_fadvise(fd, content.size() / 2 + (3 << 20), 1 << 20, POSIX_FADV_DONTNEED);
        ::close(fd);
        EXPECT_EQ(GetFileCrc32(path), QString::asprintf("%08X", expected)) << dropFirstHalf;
    }
}

TEST(Digest, EmptyFileHasDigestsOfNoBytes)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"empty"_qs);
    ASSERT_TRUE(testutil::WriteFile(path, QByteArray()));
    EXPECT_EQ(GetFileCrc32(path), u"00000000"_qs);
    EXPECT_EQ(GetFileMd5(path), u"D41D8CD98F00B204E9800998ECF8427E"_qs);
    EXPECT_EQ(GetFileSha1(path), u"DA39A3EE5E6B4B0D3255BFEF95601890AFD80709"_qs);
    EXPECT_EQ(GetFileSha256(path), u"e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"_qs);
}

struct Unreadable {
    const char* name;
    QString (*make)(const QString& dir);
    int error;
};

void PrintTo(const Unreadable& u, std::ostream* os) { *os << u.name; }

class UnreadableFile : public ::testing::TestWithParam<Unreadable> {};

TEST_P(UnreadableFile, GivesTheDocumentedTexts)
{
    QTemporaryDir dir;
    const QString path = GetParam().make(dir.path());
    EXPECT_EQ(GetFileCrc32(path), u"00000000"_qs);
    EXPECT_EQ(GetFileMd5(path), u"D41D8CD98F00B204E9800998ECF8427E"_qs);
    EXPECT_EQ(GetFileSha1(path), QString());
    EXPECT_EQ(GetFileSha256(path), u"File read error: %1"_qs.arg(GetParam().error));
}

INSTANTIATE_TEST_SUITE_P(Digest, UnreadableFile,
                         ::testing::Values(Unreadable{"missing",
                                                      [](const QString& d) { return d + u"/missing.bin"_qs; }, ENOENT},
                                           Unreadable{"no path", [](const QString&) { return QString(); }, ENOENT},
                                           Unreadable{"folder", [](const QString& d) { return d; }, EISDIR}));

// Files of 2 GiB and more are streamed like any other (a sparse file of 2 GiB + 1 zero bytes).
TEST(Digest, FileOfMoreThanTwoGibibytes)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"large.bin"_qs);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_TRUE(file.resize((qint64(1) << 31) + 1));
    file.close();
    EXPECT_EQ(GetFileSha256(path), u"b8030a8ab89280935633d8d991da3d9907c0f12e8b6fc3bfc515f4d440872b6e"_qs);
}

// A file that another process holds for writing (exclusive lock) cannot be opened; a file held by
// another reader can.
TEST(Digest, AdvisoryLocks)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"held.bin"_qs);
    ASSERT_TRUE(testutil::WriteFile(path, "abc"));
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    ASSERT_GE(fd, 0);

    ASSERT_EQ(::flock(fd, LOCK_SH), 0);
    EXPECT_EQ(GetFileMd5(path), u"900150983CD24FB0D6963F7D28E17F72"_qs);
    EXPECT_EQ(GetFileSha1(path), u"A9993E364706816ABA3E25717850C26C9CD0D89D"_qs);

    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    EXPECT_EQ(GetFileCrc32(path), u"00000000"_qs);
    EXPECT_EQ(GetFileMd5(path), u"D41D8CD98F00B204E9800998ECF8427E"_qs);
    EXPECT_EQ(GetFileSha1(path), QString());
    EXPECT_EQ(GetFileSha256(path), u"File read error: %1"_qs.arg(EWOULDBLOCK));
    ::close(fd);
}

// The sources read the file under its original path, whatever earlier rules did to the name.
TEST(Digest, SourcesInRuleLines)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"check.txt"_qs);
    ASSERT_TRUE(testutil::WriteFile(path, "123456789"));
    RenameEngine engine;
    const QString folder = dir.path() + u'/';
    const auto apply = [&](const QStringList& rules) { return ApplyRenameRules(rules, &engine, path, 0); };

    EXPECT_EQ(apply({u"FileName prefix \"renamed\""_qs, u"FileName suffix file_crc32_code"_qs}),
              folder + u"renamedcheckCBF43926.txt"_qs);
    EXPECT_EQ(apply({u"FileName remove all"_qs, u"FileName prefix file_md5_hash"_qs}),
              folder + u"25F9E794323B453885F5181F1B624D0B.txt"_qs);
    EXPECT_EQ(apply({u"FileName remove all"_qs, u"FileName prefix file_sha1_hash"_qs}),
              folder + u"F7C3BC1D808E04732ADF679965CCC34CA7AE3441.txt"_qs);
    EXPECT_EQ(apply({u"FileName remove all"_qs, u"FileName prefix file_sha256_hash"_qs}),
              folder + u"15e2b0d3c33891ebb0f1ef609ec419420c20e320ce94c65fbc8c3312448eb225.txt"_qs);
    EXPECT_EQ(ApplyRenameRules({u"FileExtension suffix file_sha256_hash"_qs}, &engine, folder + u"gone.txt"_qs, 0),
              folder + u"gone.txtFile read error_ 2"_qs);  // ":" is replaced in names
}

}  // namespace
