// File and buffer digests: CRC-32, MD5, SHA-1 and SHA-256, each with an incremental form.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>

// CRC-32 of ISO 3309 / IEEE 802.3 (reflected polynomial 0xEDB88320, register 0xFFFFFFFF,
// final complement).
class Crc32Hasher {
public:
    void Update(const void* data, size_t length);
    uint32_t Finish() const { return ~m_register; }

private:
    uint32_t m_register = 0xFFFFFFFFu;
};

// Merkle-Damgard digests over 64-byte blocks; the derived classes pick the compression function,
// the initial state and the byte order of the length and the result.
class BlockHasher {
public:
    using Compress = void (*)(uint32_t* state, const uint8_t* blocks, size_t count);
    void Update(const void* data, size_t length);

protected:
    BlockHasher(Compress compress, bool bigEndian) : m_compress(compress), m_bigEndian(bigEndian) {}
    // Pads, adds the bit length and writes the first `words` state words to `digest`.
    void FinishInto(uint8_t* digest, int words);

    uint32_t m_state[8] = {};

private:
    Compress m_compress;
    bool m_bigEndian;
    uint8_t m_block[64];
    size_t m_buffered = 0;
    uint64_t m_length = 0;
};

class Md5Hasher : public BlockHasher {
public:
    static constexpr int kSize = 16;
    Md5Hasher();
    void Finish(uint8_t digest[kSize]) { FinishInto(digest, 4); }
};

class Sha1Hasher : public BlockHasher {
public:
    static constexpr int kSize = 20;
    Sha1Hasher();
    void Finish(uint8_t digest[kSize]) { FinishInto(digest, 5); }
};

class Sha256Hasher : public BlockHasher {
public:
    static constexpr int kSize = 32;
    Sha256Hasher();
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

// The SHA-1 and SHA-256 compression uses the processor's SHA extensions when it has them.
namespace DigestCore {
bool HasShaExtensions();
// Makes new hashers use the portable compression (for comparing both forms); not thread-safe.
void SetShaExtensionsAllowed(bool allowed);
}  // namespace DigestCore
