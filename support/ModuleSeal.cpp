/*
 * Locates the seal record inside an ELF file and computes a 64-bit digest of the whole file with
 * the seal's digest field taken as zero. FindModuleSeal walks from the ELF header over the section
 * table to the section names, and returns an empty string on success or the reason as text. The
 * offset it stores in `found` is what ModuleDigest needs to know which bytes to blank.
 * ModuleDigest feeds the file block by block to ModuleHash; comparing the result with the stored
 * digest is left to the caller.
 */
#include "support/ModuleSeal.h"

#include "support/FileIo.h"

#include <link.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace support {

namespace {

// Part of the digest's definition: digests computed with different constants cannot be compared.
constexpr uint64_t kPrime1 = 0x9E3779B185EBCA87ull;
constexpr uint64_t kPrime2 = 0xC2B2AE3D27D4EB4Full;
constexpr uint64_t kPrime3 = 0x165667B19E3779F9ull;
constexpr uint64_t kPrime4 = 0x85EBCA77C2B2AE63ull;

// `r` must lie between 1 and 63, since a shift by 64 is undefined.
constexpr uint64_t Rotl(uint64_t x, int r) { return (x << r) | (x >> (64 - r)); }

constexpr uint64_t Round(uint64_t lane, uint64_t word) { return Rotl(lane + word * kPrime2, 31) * kPrime1; }

// The bytes are read as little-endian on every machine, so a file has the same digest everywhere.
// memcpy allows `p` to be unaligned.
uint64_t Word(const unsigned char* p)
{
    uint64_t w;
    std::memcpy(&w, p, sizeof w);
    if constexpr (__BYTE_ORDER__ == __ORDER_BIG_ENDIAN__) w = __builtin_bswap64(w);
    return w;
}

std::string ReadError(int error)
{
    char buf[256];
    // This relies on the GNU strerror_r, which returns the text and may leave `buf` unused.
    return std::string("cannot be read: ") + ::strerror_r(error, buf, sizeof buf);
}

// Section names are searched in at most this many bytes.
constexpr uint64_t kMaxSectionNames = 1 << 20;

}  // namespace

bool WithinFile(uint64_t offset, uint64_t count, uint64_t size, uint64_t fileSize)
{
    uint64_t length = 0;
    // Comparing with what is left after `offset` avoids an overflow in offset + length, and offset
    // <= fileSize keeps the subtraction from wrapping. In a file of 100 bytes, 2 items of 5 at
    // offset 90 fit exactly, while 2 of 6 do not.
    return !__builtin_mul_overflow(count, size, &length) && offset <= fileSize && length <= fileSize - offset;
}

void ModuleHash::Stripe(const unsigned char* p)
{
    for (int i = 0; i < 4; ++i) m_lanes[i] = Round(m_lanes[i], Word(p + 8 * i));
}

// The result does not depend on how the data is split. With stripes of 32 bytes, two calls of 20
// hash one stripe, made of 20 + 12 bytes, and hold back 8.
void ModuleHash::Add(const unsigned char* data, size_t size)
{
    m_length += size;
    if (m_pendingSize > 0) {
        const size_t take = std::min(size, sizeof m_pending - m_pendingSize);
        std::memcpy(m_pending + m_pendingSize, data, take);
        m_pendingSize += take;
        data += take;
        size -= take;
        // Still short of a stripe. Going on would set m_pendingSize to 0 below and lose the bytes
        // held.
        if (m_pendingSize < sizeof m_pending) return;
        Stripe(m_pending);
        m_pendingSize = 0;
    }
    for (; size >= sizeof m_pending; data += sizeof m_pending, size -= sizeof m_pending) Stripe(data);
    std::memcpy(m_pending, data, size);
    m_pendingSize = size;
}

uint64_t ModuleHash::Finish() const
{
    // Works on a copy of the lanes, so more data may be added afterwards and a repeated call gives
    // the same value.
    uint64_t lanes[4] = {m_lanes[0], m_lanes[1], m_lanes[2], m_lanes[3]};
    // The last bytes, padded with zeros to a stripe; the length below tells the padding apart.
    if (m_pendingSize > 0) {
        unsigned char last[sizeof m_pending] = {};
        std::memcpy(last, m_pending, m_pendingSize);
        for (int i = 0; i < 4; ++i) lanes[i] = Round(lanes[i], Word(last + 8 * i));
    }
    uint64_t h = Rotl(lanes[0], 1) + Rotl(lanes[1], 7) + Rotl(lanes[2], 12) + Rotl(lanes[3], 18);
    for (const uint64_t lane : lanes) h = (h ^ Round(0, lane)) * kPrime1 + kPrime4;
    h ^= m_length * kPrime3;
    // Multiplication carries changes only towards higher bits; the shifts bring them back down, so
    // the low bits depend on the high ones as well.
    h ^= h >> 33;
    h *= kPrime2;
    h ^= h >> 29;
    h *= kPrime3;
    h ^= h >> 32;
    return h;
}

// `found` is complete only when the result is empty; its seal may already be overwritten when the
// magic does not match.
std::string FindModuleSeal(int fd, uint64_t fileSize, FoundSeal& found)
{
    ElfW(Ehdr) eh{};
    if (!WithinFile(0, 1, sizeof eh, fileSize)) return "no ELF header";
    if (const int error = ReadAllAt(fd, &eh, sizeof eh, 0)) return ReadError(error);
    if (std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0) return "not an ELF file";
    // The ElfW types have the layout of this process's own class, so the other class could not be
    // read with them.
    if (eh.e_ident[EI_CLASS] != (__ELF_NATIVE_CLASS == 64 ? ELFCLASS64 : ELFCLASS32))
        return "an ELF file of another class";
    if (eh.e_shoff == 0 || eh.e_shentsize != sizeof(ElfW(Shdr))) return "no section headers";
    ElfW(Shdr) first{};
    if (!WithinFile(eh.e_shoff, 1, sizeof first, fileSize)) return "section headers past the end";
    if (const int error = ReadAllAt(fd, &first, sizeof first, static_cast<off_t>(eh.e_shoff))) return ReadError(error);
    // Past SHN_LORESERVE sections, the count and the names' index are kept in the first header.
    const uint64_t count = eh.e_shnum != 0 ? eh.e_shnum : first.sh_size;
    const uint64_t namesIndex = eh.e_shstrndx != SHN_XINDEX ? eh.e_shstrndx : first.sh_link;
    // Checked before the vector is allocated, so a false count cannot ask for a table larger than
    // the file.
    if (!WithinFile(eh.e_shoff, count, sizeof first, fileSize)) return "section headers past the end";
    if (namesIndex == SHN_UNDEF || namesIndex >= count) return "no section names";
    std::vector<ElfW(Shdr)> sections(static_cast<size_t>(count));
    if (const int error =
            ReadAllAt(fd, sections.data(), sections.size() * sizeof first, static_cast<off_t>(eh.e_shoff)))
        return ReadError(error);
    const ElfW(Shdr)& namesSection = sections[static_cast<size_t>(namesIndex)];
    if (namesSection.sh_type != SHT_STRTAB || namesSection.sh_size > kMaxSectionNames ||
        !WithinFile(namesSection.sh_offset, 1, namesSection.sh_size, fileSize))
        return "no section names";
    std::vector<char> names(static_cast<size_t>(namesSection.sh_size));
    if (const int error = ReadAllAt(fd, names.data(), names.size(), static_cast<off_t>(namesSection.sh_offset)))
        return ReadError(error);
    const ElfW(Shdr)* seal = nullptr;
    for (const ElfW(Shdr) & section : sections) {
        // The first test keeps the subtraction from wrapping, and the second keeps memcmp inside
        // the table even if the last name lacks its terminator.
        if (section.sh_name >= names.size() || names.size() - section.sh_name < sizeof kModuleSealSection ||
            std::memcmp(names.data() + section.sh_name, kModuleSealSection, sizeof kModuleSealSection) != 0)
            continue;
        // The search goes on after a match to find this case: with two seals it would be unclear
        // which digest field counts.
        if (seal) return "more than one seal";
        seal = &section;
    }
    if (!seal) return "not a reader module: it has no seal";
    // SHT_PROGBITS means that the section has bytes in the file. It may be larger than ModuleSeal;
    // only its start is read.
    if (seal->sh_type != SHT_PROGBITS || seal->sh_size < sizeof(ModuleSeal) ||
        !WithinFile(seal->sh_offset, 1, sizeof(ModuleSeal), fileSize))
        return "its seal is damaged";
    if (const int error = ReadAllAt(fd, &found.seal, sizeof found.seal, static_cast<off_t>(seal->sh_offset)))
        return ReadError(error);
    if (std::memcmp(found.seal.magic, kModuleSealMagic, sizeof kModuleSealMagic) != 0)
        return "its seal is of another kind";
    found.offset = seal->sh_offset;
    return {};
}

int ModuleDigest(int fd, uint64_t fileSize, uint64_t sealOffset, uint64_t& digest)
{
    // The stored digest cannot cover itself, so its eight bytes are hashed as zeros.
    const uint64_t zeroFrom = sealOffset + offsetof(ModuleSeal, digest);
    const uint64_t zeroTo = zeroFrom + sizeof(uint64_t);
    std::vector<unsigned char> block(256 * 1024);
    ModuleHash hash;
    for (uint64_t at = 0; at < fileSize;) {
        const size_t size = static_cast<size_t>(std::min<uint64_t>(block.size(), fileSize - at));
        if (const int error = ReadAllAt(fd, block.data(), size, static_cast<off_t>(at))) return error;
        // The field may straddle two blocks. If it starts at 262140, the first block clears its
        // last 4 bytes and the second, starting at 262144, its first 4. For other blocks `from` is
        // not below `to`.
        const uint64_t from = std::max(at, zeroFrom);
        const uint64_t to = std::min(at + size, zeroTo);
        if (from < to) std::memset(block.data() + (from - at), 0, static_cast<size_t>(to - from));
        hash.Add(block.data(), size);
        at += size;
    }
    digest = hash.Finish();
    return 0;
}

}  // namespace support
