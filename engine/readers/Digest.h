// File and buffer digests: CRC-32, MD5, SHA-1 and SHA-256, each with an incremental form.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>

// CRC-32 of ISO 3309 / IEEE 802.3 (reflected polynomial 0xEDB88320, register 0xFFFFFFFF,
// final complement), computed by libdeflate.
class Crc32Hasher {
public:
    void Update(const void* data, size_t length);
    uint32_t Finish() const { return m_crc; }

private:
    uint32_t m_crc = 0;  // the CRC of the bytes so far, in its final (complemented) form
};

struct evp_md_ctx_st;

// Merkle-Damgard digests over 64-byte blocks. OpenSSL computes them when its providers offer the
// algorithm; otherwise (or when the portable form is asked for) the portable code here does, with
// the derived classes picking the compression function, the initial state and the byte order.
class BlockHasher {
public:
    void Update(const void* data, size_t length);
    BlockHasher(const BlockHasher&) = delete;
    BlockHasher& operator=(const BlockHasher&) = delete;

protected:
    enum class Algorithm { Md5, Sha1, Sha256 };
    explicit BlockHasher(Algorithm algorithm);
    ~BlockHasher();
    // Pads, adds the bit length and writes the `words` words of the digest to `digest`.
    void FinishInto(uint8_t* digest, int words);

private:
    using Compress = void (*)(uint32_t* state, const uint8_t* blocks, size_t count);
    evp_md_ctx_st* m_context = nullptr;  // set when OpenSSL computes the digest
    Compress m_compress = nullptr;
    bool m_bigEndian = true;
    uint32_t m_state[8] = {};
    uint8_t m_block[64];
    size_t m_buffered = 0;
    uint64_t m_length = 0;
};

class Md5Hasher : public BlockHasher {
public:
    static constexpr int kSize = 16;
    Md5Hasher() : BlockHasher(Algorithm::Md5) {}
    void Finish(uint8_t digest[kSize]) { FinishInto(digest, 4); }
};

class Sha1Hasher : public BlockHasher {
public:
    static constexpr int kSize = 20;
    Sha1Hasher() : BlockHasher(Algorithm::Sha1) {}
    void Finish(uint8_t digest[kSize]) { FinishInto(digest, 5); }
};

class Sha256Hasher : public BlockHasher {
public:
    static constexpr int kSize = 32;
    Sha256Hasher() : BlockHasher(Algorithm::Sha256) {}
    void Finish(uint8_t digest[kSize]) { FinishInto(digest, 8); }
};

// Digest texts of a file's bytes. The file is read in blocks under a shared advisory lock; a file
// that is missing, not a regular file or locked for writing counts as one that cannot be opened.
QString GetFileCrc32(const QString& path);   // "%08X"; "00000000" when it cannot be opened
QString GetFileMd5(const QString& path);     // 32 uppercase digits; the MD5 of no bytes when it cannot be opened
QString GetFileSha1(const QString& path);    // 40 uppercase digits; "" when it cannot be opened
QString GetFileSha256(const QString& path);  // 64 lowercase digits, or "File read error: %d" with errno

QString GetBufferMd5(const void* data, size_t length);        // 32 uppercase digits
QByteArray GetBufferSha256(const void* data, size_t length);  // 64 lowercase digits

namespace DigestCore {
// With false, new MD5, SHA-1 and SHA-256 hashers use the portable code instead of OpenSSL (for
// comparing both forms); not thread-safe.
void SetLibraryAllowed(bool allowed);
}  // namespace DigestCore
