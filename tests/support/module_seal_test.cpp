// The seal of a reader module: found through the section headers of any bytes without reading
// outside the file, and a digest that covers every byte but its own field.
#include "support/Fd.h"
#include "support/ModuleSeal.h"

#include <gtest/gtest.h>
#include <link.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// Puts the bytes into an anonymous file in memory, so the code under test reads a real descriptor.
// Empty input skips the write and still gives a valid, empty file; a failed or short write gives
// an empty descriptor for the caller to check.
support::UniqueFd MemoryFile(const Bytes& bytes)
{
    support::UniqueFd fd(::memfd_create("seal", MFD_CLOEXEC));
    if (fd && !bytes.empty() && ::pwrite(fd.get(), bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size()))
        fd.reset();
    return fd;
}

// A small ELF file: its header, the seal's section, the section names and three section headers
// (none, the names, the seal).
struct SmallElf {
    static constexpr size_t kSeal = sizeof(ElfW(Ehdr));
    // Offset 0 holds the empty name, ".shstrtab" fills 1 to 9, its NUL is at 10, and the seal's
    // section name starts at 11. These are the name offsets the section headers use.
    static constexpr char kNames[] = "\0.shstrtab\0" CORVALE_MODULE_SEAL_SECTION;
    static constexpr size_t kNamesAt = kSeal + sizeof(support::ModuleSeal);
    // Rounds up to a multiple of 8 to align the headers: an end at 201 gives 208, and an end at
    // 208 stays 208.
    static constexpr size_t kHeaders = (kNamesAt + sizeof kNames + 7) / 8 * 8;

    ElfW(Ehdr) eh{};
    ElfW(Shdr) sh[3]{};
    support::ModuleSeal seal = support::MakeModuleSeal(1, 42, "a build");

    // Sets only the fields that lead to the sections. All others, such as the file type and
    // machine, stay zero, so finding the seal must not depend on them.
    SmallElf()
    {
        std::memcpy(eh.e_ident, ELFMAG, SELFMAG);
        eh.e_ident[EI_CLASS] = __ELF_NATIVE_CLASS == 64 ? ELFCLASS64 : ELFCLASS32;
        eh.e_shoff = kHeaders;
        eh.e_shentsize = sizeof(ElfW(Shdr));
        eh.e_shnum = 3;
        eh.e_shstrndx = 1;
        sh[1] = {1, SHT_STRTAB, 0, 0, kNamesAt, sizeof kNames, 0, 0, 1, 0};
        sh[2] = {11, SHT_PROGBITS, SHF_ALLOC, 0, kSeal, sizeof seal, 0, 0, 8, 0};
    }
    // Copies the structs as they stand at the call and checks nothing, so a damage made to a
    // SmallElf beforehand reaches the bytes unchanged.
    Bytes Write() const
    {
        Bytes bytes(kHeaders + sizeof sh);
        std::memcpy(bytes.data(), &eh, sizeof eh);
        std::memcpy(bytes.data() + kSeal, &seal, sizeof seal);
        std::memcpy(bytes.data() + kNamesAt, kNames, sizeof kNames);
        std::memcpy(bytes.data() + kHeaders, sh, sizeof sh);
        return bytes;
    }
};

// An empty result means success. A file that could not be made gives a text that matches no
// expected reason, so it can't pass for a result.
std::string Find(const Bytes& bytes, support::FoundSeal& found)
{
    const support::UniqueFd fd = MemoryFile(bytes);
    if (!fd) return "no memory file";
    return support::FindModuleSeal(fd.get(), bytes.size(), found);
}

TEST(ModuleSeal, FoundInAWholeFile)
{
    support::FoundSeal found;
    EXPECT_EQ(Find(SmallElf().Write(), found), "");
    EXPECT_EQ(found.offset, SmallElf::kSeal);
    EXPECT_EQ(found.seal.layout, 42u);
    EXPECT_EQ(found.seal.family, 1u);
    EXPECT_STREQ(found.seal.build, "a build");
}

// Offsets, counts and indexes anywhere in the file or past it: a reason, never a read outside.
TEST(ModuleSeal, DamagedHeadersGiveAReason)
{
    // Each case makes one damage. On 64-bit, a names offset of ~0ull - 4 plus the size wraps round
    // to a small number, so a bounds check by plain addition would accept it. Taking one byte off
    // the names removes only the last NUL, which leaves the seal's name unterminated.
    const struct {
        const char* what;
        std::function<void(SmallElf&)> damage;
        const char* reason;
    } cases[] = {
        {"section headers past the end", [](SmallElf& e) { e.eh.e_shoff = 1u << 30; }, "section headers past the end"},
        {"too many sections", [](SmallElf& e) { e.eh.e_shnum = 0xFFFF; }, "section headers past the end"},
        {"count in the first header", [](SmallElf& e) { e.eh.e_shnum = 0, e.sh[0].sh_size = ~0ull; },
         "section headers past the end"},
        {"no section headers", [](SmallElf& e) { e.eh.e_shoff = 0; }, "no section headers"},
        {"names index past the count", [](SmallElf& e) { e.eh.e_shstrndx = 7; }, "no section names"},
        {"names index in the first header", [](SmallElf& e) { e.eh.e_shstrndx = SHN_XINDEX, e.sh[0].sh_link = 9; },
         "no section names"},
        {"names past the end", [](SmallElf& e) { e.sh[1].sh_offset = ~0ull - 4; }, "no section names"},
        {"names longer than the file", [](SmallElf& e) { e.sh[1].sh_size = 1u << 20; }, "no section names"},
        {"names not a string table", [](SmallElf& e) { e.sh[1].sh_type = SHT_PROGBITS; }, "no section names"},
        {"seal's name past the names", [](SmallElf& e) { e.sh[2].sh_name = 4000; },
         "not a reader module: it has no seal"},
        {"seal's name cut by the end of the names", [](SmallElf& e) { e.sh[1].sh_size -= 1; },
         "not a reader module: it has no seal"},
        {"seal past the end", [](SmallElf& e) { e.sh[2].sh_offset = ~0ull - 100; }, "its seal is damaged"},
        {"seal too small", [](SmallElf& e) { e.sh[2].sh_size = 16; }, "its seal is damaged"},
        {"seal of another type", [](SmallElf& e) { e.sh[2].sh_type = SHT_NOBITS; }, "its seal is damaged"},
        {"two seals", [](SmallElf& e) { e.sh[0] = e.sh[2]; }, "more than one seal"},
        {"another magic", [](SmallElf& e) { e.seal.magic[3] ^= 1; }, "its seal is of another kind"},
        {"not ELF", [](SmallElf& e) { e.eh.e_ident[1] = 'x'; }, "not an ELF file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new file for each case keeps the damages from adding up.
        SmallElf elf;
        c.damage(elf);
        support::FoundSeal found;
        EXPECT_EQ(Find(elf.Write(), found), c.reason);
    }
    support::FoundSeal found;
    // Ten bytes are fewer than an ELF header takes, which has a reason of its own, apart from a
    // wrong magic.
    EXPECT_EQ(Find(Bytes(10, 0x7F), found), "no ELF header");
}

// The size is the seed: the same size gives the same bytes in every run, so a failure can be
// repeated.
Bytes RandomBytes(size_t size)
{
    std::mt19937_64 random(size);
    Bytes bytes(size);
    for (unsigned char& b : bytes) b = static_cast<unsigned char>(random());
    return bytes;
}

// Bytes given in pieces of any size hash as the same bytes given at once.
TEST(ModuleSeal, HashOfPiecesIsTheHashOfTheWhole)
{
    const Bytes bytes = RandomBytes(1000);
    support::ModuleHash whole;
    whole.Add(bytes.data(), bytes.size());
    // Pieces of 31, 32 and 33 drift against 32-byte boundaries in both directions or not at all; 7
    // leaves a last piece of 6 bytes and 999 one of a single byte.
    for (const size_t piece : {1, 7, 31, 32, 33, 100, 999}) {
        SCOPED_TRACE(piece);
        support::ModuleHash pieces;
        for (size_t at = 0; at < bytes.size(); at += piece)
            pieces.Add(bytes.data() + at, std::min(piece, bytes.size() - at));
        // Finish is called on the same whole hash in every round and again below, so it must not
        // change the state it reads.
        EXPECT_EQ(pieces.Finish(), whole.Finish());
    }
    // Zeros at the end count: the last stripe's padding is not the same as bytes of zero.
    support::ModuleHash longer;
    longer.Add(bytes.data(), bytes.size());
    const unsigned char zero = 0;
    longer.Add(&zero, 1);
    EXPECT_NE(longer.Finish(), whole.Finish());
}

// The file digest, read in blocks, is the hash of all its bytes with the digest field as zero.
TEST(ModuleSeal, DigestCoversTheFileButItsOwnField)
{
    for (const size_t size : {size_t{300}, size_t{600 * 1024 + 13}}) {
        SCOPED_TRACE(size);
        Bytes bytes = RandomBytes(size);
        // Puts the seal at offset 10 in the small file and 614123 in the large one, neither of
        // them a multiple of 8.
        const size_t sealAt = size - 290;
        const size_t field = sealAt + offsetof(support::ModuleSeal, digest);
        Bytes zeroed = bytes;
        // Only this copy has the field cleared. The file keeps random bytes there, so equal
        // results show that ModuleDigest itself counts them as zero.
        std::memset(zeroed.data() + field, 0, 8);
        support::ModuleHash hash;
        hash.Add(zeroed.data(), zeroed.size());
        uint64_t digest = 0;
        {
            const support::UniqueFd fd = MemoryFile(bytes);
            ASSERT_TRUE(fd);
            ASSERT_EQ(support::ModuleDigest(fd.get(), size, sealAt, digest), 0);
        }
        EXPECT_EQ(digest, hash.Finish());
        // Every byte outside the field counts: one bit of each flipped in turn.
        if (size > 1000) continue;
        for (size_t at = 0; at < size; ++at) {
            // Moves through the bit positions along with the bytes: byte 13 gives bit 109, which
            // is bit 5 of byte 13.
            const size_t bit = at * 8 + at % 8;
            Bytes flipped = bytes;
            flipped[bit / 8] ^= static_cast<unsigned char>(1u << (bit % 8));
            const support::UniqueFd fd = MemoryFile(flipped);
            uint64_t other = 0;
            ASSERT_EQ(support::ModuleDigest(fd.get(), size, sealAt, other), 0);
            // The field is the half-open range of 8 bytes from its offset; a flip inside it must
            // leave the digest as it was.
            if (bit / 8 >= field && bit / 8 < field + 8)
                EXPECT_EQ(other, digest) << bit;
            else
                EXPECT_NE(other, digest) << bit;
        }
    }
}

}  // namespace
