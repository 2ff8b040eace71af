// The seal of a reader module: a record in a section of its own that names the build, the layout
// and the family the module was made for, and a digest of the module's whole file. The build
// writes the record when it compiles the module and fills in the digest once the module is linked
// (tools/sealmodule.cpp); a program reads it from the file and recomputes the digest before it
// loads the module, so a damaged or foreign module is refused without running any of its code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

namespace support {

// The section a module's seal is put in, with [[gnu::used, gnu::section(...)]].
#define CORVALE_MODULE_SEAL_SECTION ".corvale.seal"
inline constexpr char kModuleSealSection[] = CORVALE_MODULE_SEAL_SECTION;
inline constexpr char kModuleSealMagic[16] = "Corvale seal 01";

struct ModuleSeal {
    char magic[16];   // kModuleSealMagic
    uint64_t digest;  // ModuleDigest of the file, taken with these 8 bytes as zero; 0 until sealed
    uint64_t layout;  // the layout of what crosses between program and module
    uint32_t family;  // the family of readers it holds
    uint32_t zero;    // 0
    char build[224];  // the build identity, ended by a zero byte
};
static_assert(std::is_standard_layout_v<ModuleSeal> && std::is_trivially_copyable_v<ModuleSeal>);
static_assert(sizeof(ModuleSeal) == 264);

// The record a module holds before it is sealed. The build identity must leave room for its zero byte.
constexpr ModuleSeal MakeModuleSeal(uint32_t family, uint64_t layout, std::string_view build)
{
    ModuleSeal seal{};
    for (size_t i = 0; i < sizeof seal.magic; ++i) seal.magic[i] = kModuleSealMagic[i];
    seal.layout = layout;
    seal.family = family;
    if (build.size() >= sizeof seal.build) throw "build identity too long for a module seal";
    for (size_t i = 0; i < build.size(); ++i) seal.build[i] = build[i];
    return seal;
}

// A seal found in a file: where it lies and what it holds.
struct FoundSeal {
    uint64_t offset = 0;  // of the record in the file
    ModuleSeal seal{};
};

// Whether `count` pieces of `size` bytes from `offset` lie within a file of `fileSize` bytes, with
// no overflow on the way.
bool WithinFile(uint64_t offset, uint64_t count, uint64_t size, uint64_t fileSize);

// Finds the one seal of an open ELF file of this machine of `fileSize` bytes through its section
// headers: an empty text with `found` filled in, or why there is none. Every offset read from the
// file is checked against its size first.
std::string FindModuleSeal(int fd, uint64_t fileSize, FoundSeal& found);

// The digest of the file's `fileSize` bytes, the 8 bytes of the digest field of the seal at
// `sealOffset` counted as zero, read in blocks: 0 with `digest` set, or the errno.
int ModuleDigest(int fd, uint64_t fileSize, uint64_t sealOffset, uint64_t& digest);

// The 64-bit hash behind ModuleDigest, over bytes given in pieces of any size: four lanes of
// multiply-rotate rounds on 8-byte little-endian words, then a mixing finish. Fast, not
// cryptographic: it catches damage, the build identity keeps foreign modules out.
class ModuleHash {
public:
    void Add(const unsigned char* data, size_t size);
    uint64_t Finish() const;

private:
    void Stripe(const unsigned char* p);

    uint64_t m_lanes[4] = {0x9E3779B97F4A7C15ull, 0xD6E8FEB86659FD93ull, 0xA0761D6478BD642Full, 0xE7037ED1A0B428DBull};
    unsigned char m_pending[32] = {};
    size_t m_pendingSize = 0;
    uint64_t m_length = 0;
};

}  // namespace support
