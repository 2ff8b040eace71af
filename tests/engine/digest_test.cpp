/*
 * Checks the hashers and the digest functions for buffers and files against published vectors,
 * reference tools and zlib. The in-memory tests compare the library form with the portable form
 * through DigestCore::SetLibraryAllowed, a setting that outlasts a test, so those that turn it off
 * turn it on again at the end. The file tests write known content to a temporary folder and
 * compare the whole returned text, including its letter case. The same functions are then checked
 * on files that are missing, locked or very large, and finally as sources in rename rules.
 */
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

// The C++ standard fixes the output of mt19937 for a given seed, so size and seed determine the
// bytes on every platform. The digests kept in the SizeDigests table depend on this: drawing the
// bytes in another way, for example four from one number, would invalidate them.
QByteArray RandomBytes(qsizetype size, uint32_t seed)
{
    std::mt19937 gen(seed);
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype k = 0; k < size; ++k) bytes[k] = static_cast<char>(gen() & 0xFF);
    return bytes;
}

// Hashes data in a single Update, as the reference for the tests that feed pieces. Hasher must
// offer kSize, Update and a Finish that writes kSize bytes. The result is lower-case hex, as in
// the vector tables.
template <class Hasher>
QByteArray HashHex(const QByteArray& data)
{
    Hasher h;
    h.Update(data.constData(), static_cast<size_t>(data.size()));
    uint8_t digest[Hasher::kSize];
    h.Finish(digest);
    return QByteArray(reinterpret_cast<const char*>(digest), Hasher::kSize).toHex();
}

// Stands apart from HashHex because the CRC hasher returns a number. QByteArray::number drops
// leading zeros, so the text is padded to 8 digits: a CRC of 0 becomes "00000000".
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
    // A tool that is missing, runs for more than two minutes or exits with an error gives an empty
    // string, which fails the caller's comparison rather than skipping it.
    if (!p.waitForFinished(120000) || p.exitCode() != 0) return QString();
    // The coreutils print the digest, spaces and the path, so the text before the first space is
    // the digest. The Python call prints the number alone, and trimmed() takes off its line end.
    return QString::fromLatin1(p.readAllStandardOutput()).section(u' ', 0, 0).trimmed();
}

struct Vector {
    // Selects the hasher in MatchStandard: "crc32", "md5" or "sha1", and anything else runs as
    // SHA-256. A misspelt name therefore shows up as a wrong digest, not as an unknown algorithm.
    const char* algorithm;
    QByteArray input;
    const char* hex;  // lower case
};

// Only the first 20 bytes are printed, which keeps the input of a million bytes out of the test
// output.
void PrintTo(const Vector& v, std::ostream* os) { *os << v.algorithm << " of " << v.input.left(20).constData(); }

class PublishedVectors : public ::testing::TestWithParam<Vector> {};

TEST_P(PublishedVectors, MatchStandard)
{
    const Vector& v = GetParam();
    const QByteArray algorithm(v.algorithm);
    const QByteArray expected(v.hex);
    // The library form and the portable form must both agree with the standard.
    for (bool allowLibrary : {true, false}) {
        // Has to come before the helpers below, since they create their hashers anew on each call.
        DigestCore::SetLibraryAllowed(allowLibrary);
        if (algorithm == "crc32")
            EXPECT_EQ(Crc32Hex(v.input), expected);
        else if (algorithm == "md5")
            EXPECT_EQ(HashHex<Md5Hasher>(v.input), expected);
        else if (algorithm == "sha1")
            EXPECT_EQ(HashHex<Sha1Hasher>(v.input), expected);
        else
            EXPECT_EQ(HashHex<Sha256Hasher>(v.input), expected);
    }
    // Without this, the tests that follow in the same process would run with the library switched
    // off.
    DigestCore::SetLibraryAllowed(true);
}

// A million bytes are exactly 15,625 blocks of 64, so the padding takes up a further block by
// itself.
const QByteArray kMillionA(1000000, 'a');
// These 56 bytes are the shortest length whose padding no longer fits the same block: 56 bytes,
// the 0x80 marker and the 8-byte length make 65, one more than 64.
const QByteArray k448Bits("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq");

// Of the MD5 inputs, the one of 62 bytes needs a second block for its padding and the one of 80
// bytes for its own content.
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

// Feeds the same random pieces to all four hashers and compares each result with that of a single
// Update. What is tested is the buffering between calls, so the cuts fall at arbitrary places
// within a block.
TEST(Digest, IncrementalFeedingMatchesOnePass)
{
    const QByteArray data = RandomBytes(5000, 7);
    std::mt19937 gen(11);
    Crc32Hasher crc;
    Md5Hasher md5;
    Sha1Hasher sha1;
    Sha256Hasher sha256;
    for (qsizetype at = 0; at < data.size();) {
        // Pieces are 0 to 149 bytes long. An empty piece must change nothing. A long one can do
        // everything in one call: with 10 bytes buffered, 149 more complete that block with 54,
        // pass one whole block and leave 31 over. The minimum keeps the last piece inside the
        // data.
        const qsizetype n = std::min<qsizetype>(gen() % 150, data.size() - at);
        crc.Update(data.constData() + at, n);
        md5.Update(data.constData() + at, n);
        sha1.Update(data.constData() + at, n);
        sha256.Update(data.constData() + at, n);
        at += n;
    }
    // The sizes are the digest lengths of MD5, SHA-1 and SHA-256; Finish writes that many bytes.
    uint8_t d5[16], d1[20], d256[32];
    md5.Finish(d5);
    sha1.Finish(d1);
    sha256.Finish(d256);
    EXPECT_EQ(QByteArray::number(crc.Finish(), 16).rightJustified(8, '0'), Crc32Hex(data));
    EXPECT_EQ(QByteArray(reinterpret_cast<char*>(d5), 16).toHex(), HashHex<Md5Hasher>(data));
    EXPECT_EQ(QByteArray(reinterpret_cast<char*>(d1), 20).toHex(), HashHex<Sha1Hasher>(data));
    EXPECT_EQ(QByteArray(reinterpret_cast<char*>(d256), 32).toHex(), HashHex<Sha256Hasher>(data));
}

// The portable code stands in when OpenSSL does not offer an algorithm: both forms agree on every
// padding length, fed whole and in two pieces.
TEST(Digest, LibraryAndPortableFormsAgreeOnEveryPaddingLength)
{
    // Cuts at a third of the length, so the second Update usually starts inside a block: 200 bytes
    // are fed as 66 and 134. Lengths 0 to 2 give an empty first piece.
    const auto twoPieces = [](const QByteArray& piece) {
        Md5Hasher h;
        const qsizetype cut = piece.size() / 3;
        h.Update(piece.constData(), static_cast<size_t>(cut));
        h.Update(piece.constData() + cut, static_cast<size_t>(piece.size() - cut));
        uint8_t digest[Md5Hasher::kSize];
        h.Finish(digest);
        return QByteArray(reinterpret_cast<const char*>(digest), Md5Hasher::kSize).toHex();
    };
    for (uint32_t seed : {3u, 5u}) {
        const QByteArray data = RandomBytes(300, seed);
        // Lengths 0 to 300 pass each remainder modulo 64 at least four times. The turning point is
        // at 55 and 56: with marker and length field, 55 bytes fill one block exactly and 56 need
        // another.
        for (qsizetype n = 0; n <= data.size(); ++n) {
            const QByteArray piece = data.left(n);
            DigestCore::SetLibraryAllowed(true);
            // The library results are taken first and serve as the expected values once the switch
            // below selects the portable code.
            const QByteArray md5 = HashHex<Md5Hasher>(piece), sha1 = HashHex<Sha1Hasher>(piece),
                             sha256 = HashHex<Sha256Hasher>(piece);
            DigestCore::SetLibraryAllowed(false);
            EXPECT_EQ(HashHex<Md5Hasher>(piece), md5) << seed << ':' << n;
            EXPECT_EQ(twoPieces(piece), md5) << seed << ':' << n;
            EXPECT_EQ(HashHex<Sha1Hasher>(piece), sha1) << seed << ':' << n;
            EXPECT_EQ(HashHex<Sha256Hasher>(piece), sha256) << seed << ':' << n;
        }
    }
    DigestCore::SetLibraryAllowed(true);
}

TEST(Digest, BufferTextForms)
{
    // The letter case is part of the contract: MD5 text is upper case, SHA-256 text is lower case.
    EXPECT_EQ(GetBufferMd5("abc", 3), u"900150983CD24FB0D6963F7D28E17F72"_qs);
    // A null buffer is accepted with length 0 and gives the digest of no bytes.
    EXPECT_EQ(GetBufferMd5(nullptr, 0), u"D41D8CD98F00B204E9800998ECF8427E"_qs);
    EXPECT_EQ(GetBufferSha256("abc", 3),
              QByteArray("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
}

// The digests of RandomBytes(size, size) as md5sum, sha1sum, sha256sum and zlib's crc32 give them.
struct SizeDigests {
    int size;
    bool live;  // also run the tools on it
    // Kept in upper case with 8 digits, as GetFileCrc32 returns it. The three hashes below are in
    // the lower case that the tools print, and the test converts them where needed.
    const char* crc32;
    const char* md5;
    const char* sha1;
    const char* sha256;
};

void PrintTo(const SizeDigests& d, std::ostream* os) { *os << d.size << " bytes"; }

class FileDigestSizes : public ::testing::TestWithParam<SizeDigests> {};

// The texts agree with coreutils and zlib on random content around the block boundaries: with the
// tools run again for a few sizes, with their answers kept in the table for the others.
TEST_P(FileDigestSizes, AgreeWithReferenceTools)
{
    const SizeDigests& d = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(u"data.bin"_qs);
    // The size is also the seed, so a new table row needs digests computed from RandomBytes(size,
    // size).
    ASSERT_TRUE(testutil::WriteFile(path, RandomBytes(d.size, static_cast<uint32_t>(d.size))));

    // Live rows need md5sum, sha1sum, sha256sum and python3 on the machine. They show that the
    // table itself is right; the calls after this block then compare the code with the table for
    // every row.
    if (d.live) {
        EXPECT_EQ(FirstWordOf(u"md5sum"_qs, {path}), QString::fromLatin1(d.md5));
        EXPECT_EQ(FirstWordOf(u"sha1sum"_qs, {path}), QString::fromLatin1(d.sha1));
        EXPECT_EQ(FirstWordOf(u"sha256sum"_qs, {path}), QString::fromLatin1(d.sha256));
        // Python's zlib module gives the CRC as a number; the format pads it to 8 upper-case
        // digits to match the table.
        EXPECT_EQ(FirstWordOf(u"python3"_qs, {u"-c"_qs,
                                              u"import sys, zlib; print('%08X' % (zlib.crc32(open(sys.argv[1], "
                                              u"'rb').read()) & 0xFFFFFFFF))"_qs,
                                              path}),
                  QString::fromLatin1(d.crc32));
    }
    // MD5 and SHA-1 of a file come in upper case, so the lower-case table text is converted before
    // comparing.
    EXPECT_EQ(GetFileMd5(path), QString::fromLatin1(d.md5).toUpper());
    EXPECT_EQ(GetFileSha1(path), QString::fromLatin1(d.sha1).toUpper());
    EXPECT_EQ(GetFileSha256(path), QString::fromLatin1(d.sha256));  // lower case, also for an empty file
    EXPECT_EQ(GetFileCrc32(path), QString::fromLatin1(d.crc32));
}

// Sizes around the read block (128 KiB), the small-file buffer (a page above the size) and the
// size from which the CRC-32 is read in two halves (16 MiB).
INSTANTIATE_TEST_SUITE_P(
    Digest, FileDigestSizes,
    ::testing::Values(SizeDigests{0, true, "00000000", "d41d8cd98f00b204e9800998ecf8427e",
                                  "da39a3ee5e6b4b0d3255bfef95601890afd80709",
                                  "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
                      SizeDigests{1, true, "99063BCA", "0bcef9c45bd8a48eda1b26eb0c61c869",
                                  "4345cb1fa27885a8fbfe7c0c830a592cc76a552b",
                                  "bbf3f11cb5b43e700273a78d12de55e4a7eab741ed2abf13787a4d2dc832b8ec"},
                      SizeDigests{4095, false, "C3CB018C", "16a63fe8542f67251933a630fd292d82",
                                  "847602d4464c77683d55e7980f9ec68751c43e4c",
                                  "88dfb2006de09dcc475b50b5082f4a5b1ab357b6a3832094025370646e45ce7d"},
                      SizeDigests{4096, false, "A0F1E337", "1136f9b902ea5f85d945f6d9a39270d0",
                                  "84dcd067c0f82b20cc3bd51250e58c8afb2d0022",
                                  "70ab3cc4ccef6359e70fbaaa80f7bf89ccdb749a6e03615a23c76c3e86df7235"},
                      SizeDigests{4097, false, "6F84ED84", "07dc6167951019e12a196d8e4c18597f",
                                  "8969cae3039124fdd7beeea8b04632d78f0f655b",
                                  "76332f0dd67e7e7ffa466aae1cf8649f2009ee99f8056c2e3bb0803037faa96d"},
                      SizeDigests{8191, false, "CA938843", "ab10c06996cc9ec88e26fc4e956b1939",
                                  "6c5747c72191a006d34c09fdf117a1d8cc201d50",
                                  "a6a994236fc1a6665d50f231752a3f3bc690fe05f090d33f452d09076d005386"},
                      SizeDigests{8192, false, "A8368302", "4e1bf81637491be8298cb5f9eb35d376",
                                  "e44910762a561e31994957cecdd549fda15c8791",
                                  "8bae7882899c76d053120a2b8b46dadec7494d84afcc67f02d6a22027b7fe57c"},
                      SizeDigests{122879, false, "44E3B459", "9ba69448c7662997dd52d002d035d7a5",
                                  "daad85cd97ed964e38b9ac11754f7e764492def2",
                                  "8d4fc5dbed5be3d80e329d7244deae63263a9d740ec2639450a4e47d5fab7ac0"},
                      SizeDigests{122880, false, "46BC366D", "6b1b685e79897fc735a54d0031d359a4",
                                  "acf522f25db755813d285ea51dff048b9e022c4d",
                                  "5bfc3b2d5746e3bbdbe004b2d4f5c7d9d0e6336672d23d690a5fd40ffddd6898"},
                      SizeDigests{131071, false, "79D91C8C", "1383fd9f32fdcd54fa3991eab51d8869",
                                  "7b2c9930966aeea71162900aa22cf2df1521e1cf",
                                  "7a905770d56bc6f7c6d37a6b8435247bc1d0b0cb36bfd406db3143c61747f1fe"},
                      SizeDigests{131072, true, "EBE69801", "35eb7c80965527b1184b8a26e24cc1fa",
                                  "ee742d68898afc75bc1f8dbf9cddf23207e6c870",
                                  "f92a95e9ec16d14b7b12c01ce2dd9c26e8d3219612a7de9fde60d8f3f0c904f0"},
                      SizeDigests{131073, false, "FCA37A47", "15392f3438a3d5b60508822740819e4d",
                                  "f82a06dff7592b68334274684132abbc14e64bd1",
                                  "866262a600d8314731d79d3b5077f87c454340184bd98c869c596d8724b82449"},
                      SizeDigests{3 * 131072 + 1, false, "D3FD606B", "79bba506384884ae3f6c5751bcfd1876",
                                  "23d83e1f6bac2e0d7b53a433931e1fffae52b379",
                                  "137615358a921dc8e08871033f2d3581f1f50260dcfaec93bf9f9a4e62a78394"},
                      SizeDigests{10000000, false, "1EA9AB1B", "844a94ed7d06d630febdd61cb4d36cb8",
                                  "110c34a52da4614b4efd6070b2810f5c11b1d2c9",
                                  "138f96434e3951a3123a4b7f1199f70269e5dd7c92442834b29693f3c743eaaa"},
                      SizeDigests{(16 << 20) - 1, false, "7E98025F", "98ebc20511a1e2f095122c1ef43e3e77",
                                  "f6f945554381ebe887022a7a1a2024e1bf9e5546",
                                  "3557d288287b44882f29d132e16faa2f66a04276648ab68a49b16dfcd2eb24ff"},
                      SizeDigests{16 << 20, false, "F9D200A7", "bbf80a63d53de7268ad21a87c9e2e8d4",
                                  "44a73895cb5c797308f628ecba95731a36bb53c7",
                                  "150cfdf6096c8fef79e38565c0d81c6ab6e022a1a6454de278a952c5a0711800"},
                      SizeDigests{(16 << 20) + 131072 + 1, true, "CAB75530", "d8034acd19dca2ce43b2635540d7f75d",
                                  "1565b7b94892d50248147e84dfd45de2b5dc5307",
                                  "8c4ace340032d6bc00cfc9d93f63e25821d43a9a79753c83b6eb35d87b106da5"},
                      SizeDigests{40000001, false, "F9942444", "d6e3a0242fc485286e5ba541b6a71723",
                                  "52fc772bb0ee19e92d96cc6b954343bc245fb3c5",
                                  "e83c24831edb1ee98cc1a8b00c1e2de32c1d1e0a60150ffd285fe863fd229221"}));

// A large file that is not in the page cache: the half read at the same time takes only what is
// there, and the CRC is that of the whole file in order.
TEST(Digest, LargeFileCrcLeftOutOfThePageCache)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(u"cold.bin"_qs);
    // 20 MiB is above the 16 MiB from which the CRC is read in two halves, which here meet at 10
    // MiB.
    const QByteArray content = RandomBytes(20 << 20, 7);
    ASSERT_TRUE(testutil::WriteFile(path, content));
    // Computed by zlib from the bytes in memory, so the expected value does not depend on how the
    // file is read or on what is cached.
    const uint32_t expected = ::crc32(0, reinterpret_cast<const Bytef*>(content.constData()), content.size());
    // The first round drops the cache from 10 MiB to the end and leaves the first half in place;
    // the second drops it from byte 0, which covers the whole file.
    for (const bool dropFirstHalf : {false, true}) {
        // This descriptor serves only to flush and to advise. The kernel does not drop dirty
        // pages, so fdatasync must come before the POSIX_FADV_DONTNEED calls, or the freshly
        // written content would stay cached.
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

// The CRC and MD5 texts here are the same as for an unreadable file. Only SHA-1 and SHA-256 tell
// the two apart, by giving real digests for an empty file.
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

// One way in which a path cannot be read, with the errno that the SHA-256 text must carry.
struct Unreadable {
    const char* name;
    // Gets the temporary folder and returns the path to read. It is a plain function pointer, so
    // the lambdas in the table must not capture anything.
    QString (*make)(const QString& dir);
    int error;
};

void PrintTo(const Unreadable& u, std::ostream* os) { *os << u.name; }

class UnreadableFile : public ::testing::TestWithParam<Unreadable> {};

TEST_P(UnreadableFile, GivesTheDocumentedTexts)
{
    QTemporaryDir dir;
    const QString path = GetParam().make(dir.path());
    // CRC-32 and MD5 report a failure as if the file were empty, SHA-1 gives an empty string, and
    // only SHA-256 tells the reason. Callers depend on these differences, so the four functions
    // cannot be given one common error result without changing this test.
    EXPECT_EQ(GetFileCrc32(path), u"00000000"_qs);
    EXPECT_EQ(GetFileMd5(path), u"D41D8CD98F00B204E9800998ECF8427E"_qs);
    EXPECT_EQ(GetFileSha1(path), QString());
    EXPECT_EQ(GetFileSha256(path), u"File read error: %1"_qs.arg(GetParam().error));
}

// Linux lets a directory be opened read-only and refuses the read with EISDIR, so the folder case
// covers a failure other than a missing file.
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
    // The size is 2147483649, two more than a signed 32-bit integer can hold, so a length or
    // offset kept in an int would fail here. The cast comes before the shift because 1 << 31 does
    // not fit an int either.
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
    // An flock lock belongs to the open file description, not to the process. A lock held through
    // this descriptor therefore conflicts with the file being opened again in the same process,
    // and no second process is needed.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    ASSERT_GE(fd, 0);

    // Shared locks do not exclude each other, so the digests of "abc" come out while this one is
    // held.
    ASSERT_EQ(::flock(fd, LOCK_SH), 0);
    EXPECT_EQ(GetFileMd5(path), u"900150983CD24FB0D6963F7D28E17F72"_qs);
    EXPECT_EQ(GetFileSha1(path), u"A9993E364706816ABA3E25717850C26C9CD0D89D"_qs);

    // Converts the lock held on the same descriptor from shared to exclusive.
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    EXPECT_EQ(GetFileCrc32(path), u"00000000"_qs);
    EXPECT_EQ(GetFileMd5(path), u"D41D8CD98F00B204E9800998ECF8427E"_qs);
    EXPECT_EQ(GetFileSha1(path), QString());
    // EWOULDBLOCK is the result of a lock attempt that does not wait: a held file fails at once
    // with the same texts as an unreadable one, instead of blocking until the holder lets go.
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
    // Each call starts again from the original path, so check.txt must still be there under that
    // name for the later digests to come out right.
    const auto apply = [&](const QStringList& rules) { return ApplyRenameRules(rules, &engine, path, 0); };

    // The first rule has already changed the name when the second asks for the CRC. The value is
    // still that of check.txt, and it goes after the base name, before the extension.
    EXPECT_EQ(apply({u"FileName prefix \"renamed\""_qs, u"FileName suffix file_crc32_code"_qs}),
              folder + u"renamedcheckCBF43926.txt"_qs);
    // Removing the whole base name first leaves the digest as the only text before the extension.
    EXPECT_EQ(apply({u"FileName remove all"_qs, u"FileName prefix file_md5_hash"_qs}),
              folder + u"25F9E794323B453885F5181F1B624D0B.txt"_qs);
    EXPECT_EQ(apply({u"FileName remove all"_qs, u"FileName prefix file_sha1_hash"_qs}),
              folder + u"F7C3BC1D808E04732ADF679965CCC34CA7AE3441.txt"_qs);
    // The SHA-256 text keeps its lower case in the name, unlike the other three.
    EXPECT_EQ(apply({u"FileName remove all"_qs, u"FileName prefix file_sha256_hash"_qs}),
              folder + u"15e2b0d3c33891ebb0f1ef609ec419420c20e320ce94c65fbc8c3312448eb225.txt"_qs);
    // A failed read does not stop the rule: the error text goes into the name like a digest would.
    // The 2 is ENOENT, since gone.txt was never created.
    EXPECT_EQ(ApplyRenameRules({u"FileExtension suffix file_sha256_hash"_qs}, &engine, folder + u"gone.txt"_qs, 0),
              folder + u"gone.txtFile read error_ 2"_qs);  // ":" is replaced in names
}

}  // namespace
