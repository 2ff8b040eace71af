#include "Digest.h"

#include "engine/NPublicText.h"
#include "support/FileIo.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/vfs.h>
#include <linux/magic.h>
#include <unistd.h>

#include <libdeflate.h>
#include <openssl/evp.h>
#include <zlib.h>

namespace {

inline uint32_t RotateLeft(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }
inline uint32_t RotateRight(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

inline uint32_t LoadLe32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

inline uint32_t LoadBe32(const uint8_t* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

inline void StoreWord(uint8_t* p, uint32_t v, bool bigEndian)
{
    for (int k = 0; k < 4; ++k) p[k] = static_cast<uint8_t>(bigEndian ? v >> (24 - 8 * k) : v >> (8 * k));
}

// ---- MD5 (RFC 1321) ----

// Round functions written so that the operand b, the last one computed, enters as late as possible.
inline uint32_t Md5F(uint32_t x, uint32_t y, uint32_t z) { return z ^ (x & (y ^ z)); }
inline uint32_t Md5G(uint32_t x, uint32_t y, uint32_t z) { return (y & ~z) + (x & z); }  // disjoint bits
inline uint32_t Md5H(uint32_t x, uint32_t y, uint32_t z) { return x ^ (y ^ z); }
inline uint32_t Md5I(uint32_t x, uint32_t y, uint32_t z) { return y ^ (x | ~z); }

template <uint32_t (*F)(uint32_t, uint32_t, uint32_t)>
inline void Md5Step(uint32_t& a, uint32_t b, uint32_t c, uint32_t d, uint32_t x, uint32_t t, int s)
{
    a += x + t;
    a += F(b, c, d);
    a = RotateLeft(a, s) + b;
}

void Md5Compress(uint32_t* state, const uint8_t* blocks, size_t count)
{
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    for (; count > 0; --count, blocks += 64) {
        uint32_t x[16];
        for (int k = 0; k < 16; ++k) x[k] = LoadLe32(blocks + 4 * k);
        const uint32_t aa = a, bb = b, cc = c, dd = d;

        Md5Step<Md5F>(a, b, c, d, x[0], 0xd76aa478, 7);
        Md5Step<Md5F>(d, a, b, c, x[1], 0xe8c7b756, 12);
        Md5Step<Md5F>(c, d, a, b, x[2], 0x242070db, 17);
        Md5Step<Md5F>(b, c, d, a, x[3], 0xc1bdceee, 22);
        Md5Step<Md5F>(a, b, c, d, x[4], 0xf57c0faf, 7);
        Md5Step<Md5F>(d, a, b, c, x[5], 0x4787c62a, 12);
        Md5Step<Md5F>(c, d, a, b, x[6], 0xa8304613, 17);
        Md5Step<Md5F>(b, c, d, a, x[7], 0xfd469501, 22);
        Md5Step<Md5F>(a, b, c, d, x[8], 0x698098d8, 7);
        Md5Step<Md5F>(d, a, b, c, x[9], 0x8b44f7af, 12);
        Md5Step<Md5F>(c, d, a, b, x[10], 0xffff5bb1, 17);
        Md5Step<Md5F>(b, c, d, a, x[11], 0x895cd7be, 22);
        Md5Step<Md5F>(a, b, c, d, x[12], 0x6b901122, 7);
        Md5Step<Md5F>(d, a, b, c, x[13], 0xfd987193, 12);
        Md5Step<Md5F>(c, d, a, b, x[14], 0xa679438e, 17);
        Md5Step<Md5F>(b, c, d, a, x[15], 0x49b40821, 22);

        Md5Step<Md5G>(a, b, c, d, x[1], 0xf61e2562, 5);
        Md5Step<Md5G>(d, a, b, c, x[6], 0xc040b340, 9);
        Md5Step<Md5G>(c, d, a, b, x[11], 0x265e5a51, 14);
        Md5Step<Md5G>(b, c, d, a, x[0], 0xe9b6c7aa, 20);
        Md5Step<Md5G>(a, b, c, d, x[5], 0xd62f105d, 5);
        Md5Step<Md5G>(d, a, b, c, x[10], 0x02441453, 9);
        Md5Step<Md5G>(c, d, a, b, x[15], 0xd8a1e681, 14);
        Md5Step<Md5G>(b, c, d, a, x[4], 0xe7d3fbc8, 20);
        Md5Step<Md5G>(a, b, c, d, x[9], 0x21e1cde6, 5);
        Md5Step<Md5G>(d, a, b, c, x[14], 0xc33707d6, 9);
        Md5Step<Md5G>(c, d, a, b, x[3], 0xf4d50d87, 14);
        Md5Step<Md5G>(b, c, d, a, x[8], 0x455a14ed, 20);
        Md5Step<Md5G>(a, b, c, d, x[13], 0xa9e3e905, 5);
        Md5Step<Md5G>(d, a, b, c, x[2], 0xfcefa3f8, 9);
        Md5Step<Md5G>(c, d, a, b, x[7], 0x676f02d9, 14);
        Md5Step<Md5G>(b, c, d, a, x[12], 0x8d2a4c8a, 20);

        Md5Step<Md5H>(a, b, c, d, x[5], 0xfffa3942, 4);
        Md5Step<Md5H>(d, a, b, c, x[8], 0x8771f681, 11);
        Md5Step<Md5H>(c, d, a, b, x[11], 0x6d9d6122, 16);
        Md5Step<Md5H>(b, c, d, a, x[14], 0xfde5380c, 23);
        Md5Step<Md5H>(a, b, c, d, x[1], 0xa4beea44, 4);
        Md5Step<Md5H>(d, a, b, c, x[4], 0x4bdecfa9, 11);
        Md5Step<Md5H>(c, d, a, b, x[7], 0xf6bb4b60, 16);
        Md5Step<Md5H>(b, c, d, a, x[10], 0xbebfbc70, 23);
        Md5Step<Md5H>(a, b, c, d, x[13], 0x289b7ec6, 4);
        Md5Step<Md5H>(d, a, b, c, x[0], 0xeaa127fa, 11);
        Md5Step<Md5H>(c, d, a, b, x[3], 0xd4ef3085, 16);
        Md5Step<Md5H>(b, c, d, a, x[6], 0x04881d05, 23);
        Md5Step<Md5H>(a, b, c, d, x[9], 0xd9d4d039, 4);
        Md5Step<Md5H>(d, a, b, c, x[12], 0xe6db99e5, 11);
        Md5Step<Md5H>(c, d, a, b, x[15], 0x1fa27cf8, 16);
        Md5Step<Md5H>(b, c, d, a, x[2], 0xc4ac5665, 23);

        Md5Step<Md5I>(a, b, c, d, x[0], 0xf4292244, 6);
        Md5Step<Md5I>(d, a, b, c, x[7], 0x432aff97, 10);
        Md5Step<Md5I>(c, d, a, b, x[14], 0xab9423a7, 15);
        Md5Step<Md5I>(b, c, d, a, x[5], 0xfc93a039, 21);
        Md5Step<Md5I>(a, b, c, d, x[12], 0x655b59c3, 6);
        Md5Step<Md5I>(d, a, b, c, x[3], 0x8f0ccc92, 10);
        Md5Step<Md5I>(c, d, a, b, x[10], 0xffeff47d, 15);
        Md5Step<Md5I>(b, c, d, a, x[1], 0x85845dd1, 21);
        Md5Step<Md5I>(a, b, c, d, x[8], 0x6fa87e4f, 6);
        Md5Step<Md5I>(d, a, b, c, x[15], 0xfe2ce6e0, 10);
        Md5Step<Md5I>(c, d, a, b, x[6], 0xa3014314, 15);
        Md5Step<Md5I>(b, c, d, a, x[13], 0x4e0811a1, 21);
        Md5Step<Md5I>(a, b, c, d, x[4], 0xf7537e82, 6);
        Md5Step<Md5I>(d, a, b, c, x[11], 0xbd3af235, 10);
        Md5Step<Md5I>(c, d, a, b, x[2], 0x2ad7d2bb, 15);
        Md5Step<Md5I>(b, c, d, a, x[9], 0xeb86d391, 21);

        a += aa;
        b += bb;
        c += cc;
        d += dd;
    }
    state[0] = a;
    state[1] = b;
    state[2] = c;
    state[3] = d;
}

// ---- SHA-1 and SHA-256 (FIPS 180-4), portable forms ----

// Twenty rounds with one round function and constant; the schedule is a ring of sixteen words.
template <int First, class F>
inline void Sha1Rounds20(uint32_t (&w)[16], uint32_t (&v)[5], uint32_t k, F f)
{
    uint32_t a = v[0], b = v[1], c = v[2], d = v[3], e = v[4];
    for (int t = First; t < First + 20; ++t) {
        if (t >= 16) w[t & 15] = RotateLeft(w[(t + 13) & 15] ^ w[(t + 8) & 15] ^ w[(t + 2) & 15] ^ w[t & 15], 1);
        const uint32_t temp = RotateLeft(a, 5) + f(b, c, d) + e + k + w[t & 15];
        e = d;
        d = c;
        c = RotateLeft(b, 30);
        b = a;
        a = temp;
    }
    v[0] = a;
    v[1] = b;
    v[2] = c;
    v[3] = d;
    v[4] = e;
}

void Sha1CompressPortable(uint32_t* state, const uint8_t* blocks, size_t count)
{
    for (; count > 0; --count, blocks += 64) {
        uint32_t w[16];
        for (int k = 0; k < 16; ++k) w[k] = LoadBe32(blocks + 4 * k);
        uint32_t v[5] = {state[0], state[1], state[2], state[3], state[4]};
        Sha1Rounds20<0>(w, v, 0x5A827999, [](uint32_t b, uint32_t c, uint32_t d) { return d ^ (b & (c ^ d)); });
        Sha1Rounds20<20>(w, v, 0x6ED9EBA1, [](uint32_t b, uint32_t c, uint32_t d) { return b ^ c ^ d; });
        Sha1Rounds20<40>(w, v, 0x8F1BBCDC, [](uint32_t b, uint32_t c, uint32_t d) { return (b & c) | (d & (b | c)); });
        Sha1Rounds20<60>(w, v, 0xCA62C1D6, [](uint32_t b, uint32_t c, uint32_t d) { return b ^ c ^ d; });
        for (int k = 0; k < 5; ++k) state[k] += v[k];
    }
}

alignas(16) constexpr uint32_t kSha256K[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

inline void Sha256Round(uint32_t (&v)[8], int i, uint32_t kw)
{
    // The working variables rotate by index instead of by moving values.
    uint32_t& a = v[(0 - i) & 7];
    uint32_t& b = v[(1 - i) & 7];
    uint32_t& c = v[(2 - i) & 7];
    uint32_t& d = v[(3 - i) & 7];
    uint32_t& e = v[(4 - i) & 7];
    uint32_t& f = v[(5 - i) & 7];
    uint32_t& g = v[(6 - i) & 7];
    uint32_t& h = v[(7 - i) & 7];
    const uint32_t t1 = h + (RotateRight(e, 6) ^ RotateRight(e, 11) ^ RotateRight(e, 25)) + (g ^ (e & (f ^ g))) + kw;
    const uint32_t t2 = (RotateRight(a, 2) ^ RotateRight(a, 13) ^ RotateRight(a, 22)) + ((a & b) | (c & (a | b)));
    d += t1;
    h = t1 + t2;
}

void Sha256CompressPortable(uint32_t* state, const uint8_t* blocks, size_t count)
{
    for (; count > 0; --count, blocks += 64) {
        uint32_t w[16];
        uint32_t v[8];
        for (int k = 0; k < 8; ++k) v[k] = state[k];
#pragma GCC unroll 16
        for (int t = 0; t < 16; ++t) {
            w[t] = LoadBe32(blocks + 4 * t);
            Sha256Round(v, t, kSha256K[t] + w[t]);
        }
        for (int base = 16; base < 64; base += 16) {
#pragma GCC unroll 16
            for (int t = 0; t < 16; ++t) {
                const uint32_t w15 = w[(t + 1) & 15], w2 = w[(t + 14) & 15];
                const uint32_t s0 = RotateRight(w15, 7) ^ RotateRight(w15, 18) ^ (w15 >> 3);
                const uint32_t s1 = RotateRight(w2, 17) ^ RotateRight(w2, 19) ^ (w2 >> 10);
                w[t] += s0 + w[(t + 9) & 15] + s1;
                Sha256Round(v, t, kSha256K[base + t] + w[t]);
            }
        }
        for (int k = 0; k < 8; ++k) state[k] += v[k];
    }
}

// ---- choosing the implementation ----

std::atomic<bool> g_libraryAllowed{true};

// MD5, SHA-1 and SHA-256 as OpenSSL's default providers offer them, fetched once; an entry is null
// when they do not (a FIPS-only configuration has no MD5, for instance).
const EVP_MD* LibraryDigest(int index)
{
    static EVP_MD* const digests[3] = {EVP_MD_fetch(nullptr, "MD5", nullptr), EVP_MD_fetch(nullptr, "SHA1", nullptr),
                                       EVP_MD_fetch(nullptr, "SHA256", nullptr)};
    return g_libraryAllowed.load(std::memory_order_relaxed) ? digests[index] : nullptr;
}

// ---- text forms and file reading ----

QByteArray HexText(const uint8_t* bytes, int count, const char* digits)
{
    QByteArray text;
    text.reserve(2 * count);
    for (int k = 0; k < count; ++k) {
        text.append(digits[bytes[k] >> 4]);
        text.append(digits[bytes[k] & 15]);
    }
    return text;
}

constexpr char kUpperDigits[] = "0123456789ABCDEF";
constexpr char kLowerDigits[] = "0123456789abcdef";

// Reading in blocks keeps memory bounded. A block that fits the processor's second-level cache
// leaves the bytes there for the digest; reads of that size copy from the page cache fastest.
constexpr size_t kReadBlockSize = 128 * 1024;

enum class ReadOutcome { CannotOpen, ReadError, Complete };

// Opens the file at `path` for reading its bytes: 0, or the errno of the failure. The file
// opens through the regular-file opener: without blocking, under a shared advisory lock; a file that
// someone holds for writing, a folder or any other non-regular file cannot be opened.
int OpenToRead(const QString& path, support::UniqueFd& file, size_t& size)
{
    struct stat st;
    if (const int error = support::OpenForRead(NPublic::PathToBytes(path).toStdString(), file, &st); error != 0) {
        // A file locked for writing elsewhere reports the lock's own code.
        return error == EBUSY ? EWOULDBLOCK : error;
    }
    ::posix_fadvise(file.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    size = st.st_size > 0 ? static_cast<size_t>(st.st_size) : 0;
    return 0;
}

// Feeds the bytes from the file's offset to its end to `feed` block by block; `size` is the file's
// size when it was opened.
template <class Feed>
ReadOutcome ReadBlocks(int fd, size_t size, int& error, Feed&& feed)
{
    // A small file gets a small buffer, at least a page larger than the file so that one read
    // takes it whole even when it has grown a little.
    const size_t blockSize = std::min(kReadBlockSize, (std::min(size, kReadBlockSize) / 4096 + 2) * 4096);
    std::unique_ptr<uint8_t[]> buffer(new uint8_t[blockSize]);
    for (;;) {
        const ssize_t n = ::read(fd, buffer.get(), blockSize);
        if (n < 0) {
            if (errno == EINTR) continue;
            error = errno;
            return ReadOutcome::ReadError;
        }
        if (n == 0) return ReadOutcome::Complete;
        feed(buffer.get(), static_cast<size_t>(n));
    }
}

// Feeds the bytes of the file at `path` to `feed` block by block (OpenToRead, ReadBlocks).
template <class Feed>
ReadOutcome ReadFileBlocks(const QString& path, int& error, Feed&& feed)
{
    size_t size = 0;
    support::UniqueFd file;
    error = OpenToRead(path, file, size);
    if (error != 0) return ReadOutcome::CannotOpen;
    return ReadBlocks(file.get(), size, error, feed);
}

// A file at least this large has its CRC-32 read in up to four parts at once.
constexpr size_t kSplitCrcSize = 16 << 20;
constexpr unsigned kMostCrcParts = 4;

// Adds the bytes of [from, to) to `crc`, each read made with `flags` (preadv2); returns where the end
// of the file or an error (in `error`) stopped it, else `to`.
size_t ReadRange(int fd, size_t from, size_t to, uint32_t& crc, int& error, uint8_t* buffer, int flags = 0)
{
    while (from < to) {
        iovec block{buffer, std::min(kReadBlockSize, to - from)};
        const ssize_t n = ::preadv2(fd, &block, 1, static_cast<off_t>(from), flags);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) error = errno;
        if (n <= 0) break;
        crc = libdeflate_crc32(crc, buffer, static_cast<size_t>(n));
        from += static_cast<size_t>(n);
    }
    return from;
}

// A part of the file read by a thread of its own: its CRC-32 from `from` up to `end`, as far as the
// page cache holds it. Unless the file system keeps its files in memory, each read takes only bytes
// already there (RWF_NOWAIT), so a file that has to come from a disk is never read at two places at
// once. `end` is where the first block that was not there, a file system that cannot read that way,
// the end of the file or an error stopped it.
struct CachedPart {
    size_t from = 0;
    size_t end = 0;
    uint32_t crc = 0;
};

void ReadCachedPart(int fd, size_t to, bool inMemory, CachedPart& part)
{
    std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[kReadBlockSize]);
    if (!buffer) return;
    int error = 0;  // the reading thread meets it again where this part stopped
    part.end = ReadRange(fd, part.from, to, part.crc, error, buffer.get(), inMemory ? 0 : RWF_NOWAIT);
}

bool InMemoryFileSystem(int fd)
{
    struct statfs fs;
    return ::fstatfs(fd, &fs) == 0 && (fs.f_type == TMPFS_MAGIC || fs.f_type == RAMFS_MAGIC);
}

// The CRC-32 of the file's bytes from its start to its end, as one sequential read gives it. In a
// large file, threads read the later parts as far as the page cache holds them while this one reads
// the first; this one then combines the parts in order and reads what they left. A read error or an
// early end of the file ends the CRC there, as it ends a sequential read.
uint32_t FileCrc32(int fd, size_t size, int& error)
{
    uint32_t crc = 0;
    const auto feed = [&](const uint8_t* data, size_t n) { crc = libdeflate_crc32(crc, data, n); };
    const unsigned parts =
        size < kSplitCrcSize ? 1 : std::clamp(std::thread::hardware_concurrency(), 1u, kMostCrcParts);
    if (parts == 1) {
        ReadBlocks(fd, size, error, feed);
        return crc;
    }
    const size_t partSize = size / parts / kReadBlockSize * kReadBlockSize;
    const auto partEnd = [&](unsigned k) { return k + 1 < parts ? (k + 1) * partSize : size; };
    std::unique_ptr<uint8_t[]> buffer(new uint8_t[kReadBlockSize]);
    std::vector<CachedPart> later(parts - 1);
    for (unsigned k = 1; k < parts; ++k) later[k - 1].from = later[k - 1].end = k * partSize;
    std::vector<std::thread> readers;
    try {
        const bool inMemory = InMemoryFileSystem(fd);
        for (unsigned k = 1; k < parts; ++k)
            readers.emplace_back(ReadCachedPart, fd, partEnd(k), inMemory, std::ref(later[k - 1]));
    } catch (const std::system_error&) {
        // Fewer threads: the parts without one are read below.
    }
    const bool first = ReadRange(fd, 0, partSize, crc, error, buffer.get()) == partSize;
    for (std::thread& reader : readers) reader.join();
    if (!first) return crc;
    for (unsigned k = 1; k < parts; ++k) {
        const CachedPart& part = later[k - 1];
        crc = static_cast<uint32_t>(::crc32_combine(crc, part.crc, static_cast<z_off_t>(part.end - part.from)));
        if (k + 1 < parts && ReadRange(fd, part.end, partEnd(k), crc, error, buffer.get()) != partEnd(k)) return crc;
    }
    // The last part is read on to the end of the file, which may have grown.
    if (::lseek(fd, static_cast<off_t>(later.back().end), SEEK_SET) < 0) {
        error = errno;
        return crc;
    }
    ReadBlocks(fd, size, error, feed);
    return crc;
}

template <class Hasher>
ReadOutcome DigestFile(const QString& path, Hasher& hasher, int& error)
{
    return ReadFileBlocks(path, error, [&](const uint8_t* data, size_t n) { hasher.Update(data, n); });
}

template <class Hasher>
QByteArray FinishHex(Hasher& hasher, const char* digits)
{
    uint8_t digest[Hasher::kSize];
    hasher.Finish(digest);
    return HexText(digest, Hasher::kSize, digits);
}

}  // namespace

void Crc32Hasher::Update(const void* data, size_t length) { m_crc = libdeflate_crc32(m_crc, data, length); }

BlockHasher::BlockHasher(Algorithm algorithm)
{
    const int index = static_cast<int>(algorithm);
    if (const EVP_MD* digest = LibraryDigest(index)) {
        m_context = EVP_MD_CTX_new();
        if (m_context && !EVP_DigestInit_ex2(m_context, digest, nullptr)) {
            EVP_MD_CTX_free(m_context);
            m_context = nullptr;
        }
        if (m_context) return;
    }
    static constexpr uint32_t kInitial[3][8] = {
        {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476},
        {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0},
        {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19},
    };
    static constexpr Compress kCompress[3] = {Md5Compress, Sha1CompressPortable, Sha256CompressPortable};
    std::memcpy(m_state, kInitial[index], sizeof m_state);
    m_compress = kCompress[index];
    m_bigEndian = algorithm != Algorithm::Md5;
}

BlockHasher::~BlockHasher() { EVP_MD_CTX_free(m_context); }

void BlockHasher::Update(const void* data, size_t length)
{
    if (m_context) {
        // Fails only for a context that was never set up, which the constructor rules out.
        EVP_DigestUpdate(m_context, data, length);
        return;
    }
    const uint8_t* p = static_cast<const uint8_t*>(data);
    m_length += length;
    if (m_buffered > 0) {
        const size_t take = std::min(length, sizeof m_block - m_buffered);
        std::memcpy(m_block + m_buffered, p, take);
        m_buffered += take;
        p += take;
        length -= take;
        if (m_buffered < sizeof m_block) return;
        m_compress(m_state, m_block, 1);
        m_buffered = 0;
    }
    if (length >= 64) {
        m_compress(m_state, p, length / 64);
        p += length & ~size_t(63);
        length &= 63;
    }
    if (length > 0) {
        std::memcpy(m_block, p, length);
        m_buffered = length;
    }
}

void BlockHasher::FinishInto(uint8_t* digest, int words)
{
    if (m_context) {
        EVP_DigestFinal_ex(m_context, digest, nullptr);
        return;
    }
    const uint64_t bits = m_length * 8;
    uint8_t tail[128] = {0x80};
    const size_t padding = (m_buffered < 56 ? 56 : 120) - m_buffered;
    for (int k = 0; k < 8; ++k)
        tail[padding + k] = static_cast<uint8_t>(m_bigEndian ? bits >> (56 - 8 * k) : bits >> (8 * k));
    Update(tail, padding + 8);
    for (int k = 0; k < words; ++k) StoreWord(digest + 4 * k, m_state[k], m_bigEndian);
}

QString GetFileCrc32(const QString& path)
{
    uint32_t value = 0;
    int error = 0;
    try {
        size_t size = 0;
        support::UniqueFd file;
        error = OpenToRead(path, file, size);
        if (error == 0) value = FileCrc32(file.get(), size, error);
    } catch (const std::bad_alloc&) {
        throw;  // no memory fails the file; it is no empty value
    } catch (...) {
        // Reading stops; the text describes the bytes processed so far.
    }
    uint8_t bytes[4];
    StoreWord(bytes, value, true);
    return QString::fromLatin1(HexText(bytes, 4, kUpperDigits));
}

QString GetFileMd5(const QString& path)
{
    Md5Hasher hasher;
    int error = 0;
    DigestFile(path, hasher, error);
    return QString::fromLatin1(FinishHex(hasher, kUpperDigits));
}

QString GetFileSha1(const QString& path)
{
    Sha1Hasher hasher;
    int error = 0;
    if (DigestFile(path, hasher, error) == ReadOutcome::CannotOpen) return QString();
    return QString::fromLatin1(FinishHex(hasher, kUpperDigits));
}

QString GetFileSha256(const QString& path)
{
    Sha256Hasher hasher;
    int error = 0;
    if (DigestFile(path, hasher, error) != ReadOutcome::Complete) return u"File read error: %1"_qs.arg(error);
    return QString::fromLatin1(FinishHex(hasher, kLowerDigits));
}

QString GetBufferMd5(const void* data, size_t length)
{
    Md5Hasher hasher;
    hasher.Update(data, length);
    return QString::fromLatin1(FinishHex(hasher, kUpperDigits));
}

QByteArray GetBufferSha256(const void* data, size_t length)
{
    Sha256Hasher hasher;
    hasher.Update(data, length);
    return FinishHex(hasher, kLowerDigits);
}

namespace DigestCore {

void SetLibraryAllowed(bool allowed) { g_libraryAllowed.store(allowed); }

}  // namespace DigestCore
