#include "ReaderModule.h"
#include "ReaderModuleBuild.h"

#include "engine/NPublicText.h"
#include "engine/NPublicFolders.h"
#include "engine/NPublicLog.h"
#include "engine/RuleGrammar.h"
#include "support/FileIo.h"
#include "support/ModuleSeal.h"

#include <dlfcn.h>
#include <link.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace {

// The module file of each family, in the program folder.
constexpr const char16_t* kModuleFiles[kReaderFamilies] = {u"corvale-digest.so", u"corvale-exif.so",
                                                           u"corvale-media.so"};

// The one symbol a module exports.
constexpr const char* kModuleEntry = "corvale_reader_module";

constexpr uint64_t kLayout = ReaderModuleLayout();

// Set while static objects are made (LinkedReaders.cpp), so constant-initialized.
constinit const ReaderModule* g_registered[kReaderFamilies] = {};

struct Family {
    std::once_flag loaded;
    const ReaderModule* module = nullptr;
    std::string error;  // why the module could not be loaded
};

Family g_families[kReaderFamilies];

Family& FamilyOf(ReaderFamily family) { return g_families[static_cast<int>(family)]; }

// The ELF identity of this program: a module of any other is refused before it is loaded.
#if defined(__x86_64__)
constexpr uint16_t kElfMachine = EM_X86_64;
#elif defined(__aarch64__)
constexpr uint16_t kElfMachine = EM_AARCH64;
#elif defined(__i386__)
constexpr uint16_t kElfMachine = EM_386;
#elif defined(__arm__)
constexpr uint16_t kElfMachine = EM_ARM;
#elif defined(__powerpc64__)
constexpr uint16_t kElfMachine = EM_PPC64;
#elif defined(__s390x__)
constexpr uint16_t kElfMachine = EM_S390;
#elif defined(__riscv)
constexpr uint16_t kElfMachine = EM_RISCV;
#elif defined(__mips__)
constexpr uint16_t kElfMachine = EM_MIPS;
#else
#error "the ELF machine of this processor is not known here"
#endif
constexpr unsigned char kElfClass = __ELF_NATIVE_CLASS == 64 ? ELFCLASS64 : ELFCLASS32;
constexpr unsigned char kElfData = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? ELFDATA2LSB : ELFDATA2MSB;

constexpr const char* kFamilyNames[kReaderFamilies] = {"digest", "exif", "media"};

std::string ErrnoText(int code)
{
    char buf[256];
    return ::strerror_r(code, buf, sizeof buf);
}

std::string CutShort(uint64_t fileSize, const char* what)
{
    return "cut short at " + std::to_string(fileSize) + " bytes, before the end of " + what;
}

// Why the open file is not a whole shared object of this machine, or empty when it is one: its
// program headers, loaded segments and section headers must lie within the file, as mapping a
// segment past the end faults at the first touch.
std::string ElfProblem(int fd, uint64_t fileSize)
{
    if (fileSize == 0) return "empty file";
    ElfW(Ehdr) eh{};
    const size_t head = fileSize < sizeof eh ? static_cast<size_t>(fileSize) : sizeof eh;
    if (const int error = support::ReadAllAt(fd, &eh, head, 0)) return "cannot be read: " + ErrnoText(error);
    if (head < SELFMAG || std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0) return "not an ELF file";
    if (head < sizeof eh) return CutShort(fileSize, "its ELF header");
    if (eh.e_ident[EI_CLASS] != kElfClass || eh.e_ident[EI_DATA] != kElfData || eh.e_ident[EI_VERSION] != EV_CURRENT ||
        eh.e_type != ET_DYN || eh.e_machine != kElfMachine)
        return "not a shared object of this machine";
    if (eh.e_phentsize != sizeof(ElfW(Phdr))) return "program headers of another size";
    if (eh.e_phnum == 0) return "no program headers";
    if (!support::WithinFile(eh.e_phoff, eh.e_phnum, sizeof(ElfW(Phdr)), fileSize))
        return CutShort(fileSize, "its program headers");
    std::vector<ElfW(Phdr)> phdrs(eh.e_phnum);
    if (const int error =
            support::ReadAllAt(fd, phdrs.data(), phdrs.size() * sizeof phdrs[0], static_cast<off_t>(eh.e_phoff)))
        return "cannot be read: " + ErrnoText(error);
    bool loads = false;
    for (const auto& ph : phdrs) {
        if (ph.p_type != PT_LOAD) continue;
        loads = true;
        if (!support::WithinFile(ph.p_offset, 1, ph.p_filesz, fileSize)) return CutShort(fileSize, "a loaded segment");
    }
    if (!loads) return "no loaded segments";
    if (eh.e_shoff != 0) {
        if (eh.e_shentsize != sizeof(ElfW(Shdr))) return "section headers of another size";
        uint64_t sections = eh.e_shnum;
        if (sections == 0) {  // more than SHN_LORESERVE: the count is the first header's sh_size
            ElfW(Shdr) first;
            if (!support::WithinFile(eh.e_shoff, 1, sizeof first, fileSize))
                return CutShort(fileSize, "its section headers");
            if (const int error = support::ReadAllAt(fd, &first, sizeof first, static_cast<off_t>(eh.e_shoff)))
                return "cannot be read: " + ErrnoText(error);
            sections = first.sh_size;
        }
        if (!support::WithinFile(eh.e_shoff, sections, sizeof(ElfW(Shdr)), fileSize))
            return CutShort(fileSize, "its section headers");
    }
    return {};
}

// The build identity a seal names, printable.
std::string BuildOf(const support::ModuleSeal& seal)
{
    std::string build;
    for (const char c : seal.build) {
        if (c == '\0') return build;
        build += c >= ' ' && c <= '~' ? c : '?';
    }
    return "?";
}

// Why the open module is not one of this build for the family, judged by its seal alone, or empty
// when it is: the seal must be there, the file's digest must be the one the build sealed, and the
// build, the layout and the family must be this program's.
std::string SealProblem(int fd, uint64_t fileSize, ReaderFamily family)
{
    support::FoundSeal found;
    if (std::string problem = support::FindModuleSeal(fd, fileSize, found); !problem.empty()) return problem;
    uint64_t digest = 0;
    if (const int error = support::ModuleDigest(fd, fileSize, found.offset, digest))
        return "cannot be read: " + ErrnoText(error);
    const support::ModuleSeal& seal = found.seal;
    if (seal.digest == 0) return "never sealed by the build";
    if (seal.digest != digest) return "damaged: its bytes are not the ones its build sealed";
    if (const std::string build = BuildOf(seal); build != kReaderModuleBuild)
        return "made by another build (" + build + ")";
    if (seal.layout != kLayout) return "made with another layout of what crosses to the module";
    if (seal.family != static_cast<uint32_t>(family)) {
        const uint32_t other = seal.family;
        return std::string("holds the ") + (other < kReaderFamilies ? kFamilyNames[other] : "unknown") +
               " readers, not the " + kFamilyNames[static_cast<int>(family)] + " readers";
    }
    return {};
}

// Loads the family's module into the slot, or sets why it could not. The file is opened as a
// regular file without blocking, checked whole, its seal and digest included, and that very file
// is loaded through its descriptor.
void Load(Family& slot, ReaderFamily family)
{
    const int index = static_cast<int>(family);
    const QString path = NPublic::GetProgramFolder() + QString::fromUtf16(kModuleFiles[index]);
    const std::string file = NPublic::NativePath(path);
    struct stat st;
    support::UniqueFd fd;
    if (const int error = support::OpenForRead(file, fd, &st); error != 0) {
        slot.error = file + (error == EISDIR   ? ": a folder, not a module"
                             : error == EINVAL ? ": not a regular file"
                                               : ": cannot be opened: " + ErrnoText(error));
        return;
    }
    // Nothing of the module runs before its bytes have passed both checks.
    std::string problem = ElfProblem(fd.get(), static_cast<uint64_t>(st.st_size));
    if (problem.empty()) problem = SealProblem(fd.get(), static_cast<uint64_t>(st.st_size), family);
    if (!problem.empty()) {
        slot.error = file + ": " + problem;
        return;
    }
    const std::string loaded = support::DescriptorPath(fd.get());
    void* handle = ::dlopen(loaded.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = ::dlerror();
        std::string text = why ? why : "cannot be loaded";
        if (text.starts_with(loaded + ": ")) text.erase(0, loaded.size() + 2);
        slot.error = file + ": " + text;
        return;
    }
    // The loader knows the module by its descriptor's name: the descriptor stays open so that name
    // never comes to stand for another file.
    fd.release();
    using Entry = const ReaderModuleEntry* (*)();
    const auto entry = reinterpret_cast<Entry>(::dlsym(handle, kModuleEntry));
    const ReaderModuleEntry* made = entry ? entry() : nullptr;
    // The entry says again what the seal said: the build and the layout first.
    const ReaderModule* module = nullptr;
    if (!made) {
        slot.error = file + ": not a reader module";
    } else if (!made->build || std::strcmp(made->build, kReaderModuleBuild) != 0) {
        slot.error = file + ": made by another build (" + (made->build ? made->build : "?") + ")";
    } else if (made->layout != kLayout) {
        slot.error = file + ": made with another layout of what crosses to the module";
    } else if (module = made->readers; !module) {
        slot.error = file + ": not a reader module";
    } else if (module->family != family) {
        const int other = static_cast<int>(module->family);
        slot.error = file + ": holds the " + (other >= 0 && other < kReaderFamilies ? kFamilyNames[other] : "unknown") +
                     " readers, not the " + kFamilyNames[index] + " readers";
    } else {
        slot.module = module;
        return;
    }
    ::dlclose(handle);
}

}  // namespace

const ReaderModule& Readers(ReaderFamily family)
{
    if (const ReaderModule* linked = g_registered[static_cast<int>(family)]) return *linked;
    Family& slot = FamilyOf(family);
    std::call_once(slot.loaded, [&] {
        Load(slot, family);
        if (!slot.module) NPublic::WriteErrorLog(u"Reader module not loaded: %s", QString::fromLocal8Bit(slot.error));
    });
    if (!slot.module) throw ReaderModuleError(slot.error);
    return *slot.module;
}

void RegisterReaders(ReaderFamily family, const ReaderModule& module)
{
    g_registered[static_cast<int>(family)] = &module;
}
