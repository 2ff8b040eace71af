// cvcmd loads the libraries that only some rules need (QtGui with the display, font and OpenGL
// libraries it pulls in, Exiv2, id3lib, libzip, giflib, OpenSSL's libcrypto, libdeflate) when one of
// them is first called: a run that renames by name alone never loads them, and loading them takes
// longer than renaming thousands of files.
//
// Every function the engine calls in them is defined here as a jump through a slot. A slot starts
// out at a binder that loads the function's library, points the library's slots at the real
// functions and goes on into the function with the caller's registers as they were. The few pieces
// of data the engine takes from them are defined here too: QImage's vtable (inline constructors store
// it) is a copy filled in at the same moment, before any QImage exists; Exiv2::AnyError's type
// information (for a catch) and id3lib's END_OF_READER are fixed, and checked against the library's.
// The program is linked with --as-needed, so the libraries are no load-time dependency while these
// definitions cover every use; a new use makes its library one again, which works as before, only
// slower to start.

#include <dlfcn.h>
#include <link.h>
#include <pthread.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <typeinfo>

#if !defined(__x86_64__) || !defined(__ELF__)
#error "the lazy binding is written for x86-64 ELF; link the libraries directly elsewhere (cli/CMakeLists.txt)"
#endif

// The libraries, by their sonames (CORVALE_LAZY_SONAMES: one string per library, in this order).
enum Library { kGui, kExiv2, kId3, kZip, kGif, kCrypto, kDeflate, kLibraryCount };
const char* const kSonames[kLibraryCount] = {CORVALE_LAZY_SONAMES};

#define CV_FUNCTIONS(X)                                                                             \
    X(0, kGui, _ZN10QTransform6rotateEdN2Qt4AxisE)                                                  \
    X(1, kGui, _ZN12QImageReader16setAutoTransformEb)                                               \
    X(2, kGui, _ZN12QImageReader18setAllocationLimitEi)                                             \
    X(3, kGui, _ZN12QImageReader4readEv)                                                            \
    X(4, kGui, _ZN12QImageReaderC1EP9QIODeviceRK10QByteArray)                                       \
    X(5, kGui, _ZN12QImageReaderD1Ev)                                                               \
    X(6, kGui, _ZN12QImageWriter10setQualityEi)                                                     \
    X(7, kGui, _ZN12QImageWriter21supportedImageFormatsEv)                                          \
    X(8, kGui, _ZN12QImageWriter5writeERK6QImage)                                                   \
    X(9, kGui, _ZN12QImageWriterC1EP9QIODeviceRK10QByteArray)                                       \
    X(10, kGui, _ZN12QImageWriterD1Ev)                                                              \
    X(11, kGui, _ZN12QPaintDeviceC2Ev)                                                              \
    X(12, kGui, _ZN6QImage4fillEN2Qt11GlobalColorE)                                                 \
    X(13, kGui, _ZN6QImageC1ERKS_)                                                                  \
    X(14, kGui, _ZN6QImageC1EiiNS_6FormatE)                                                         \
    X(15, kGui, _ZN6QImageC1Ev)                                                                     \
    X(16, kGui, _ZN6QImageD1Ev)                                                                     \
    X(17, kGui, _ZN8QPainter13setRenderHintENS_10RenderHintEb)                                      \
    X(18, kGui, _ZN8QPainter3endEv)                                                                 \
    X(19, kGui, _ZN8QPainter9drawImageERK6QRectFRK6QImageS2_6QFlagsIN2Qt19ImageConversionFlagEE)    \
    X(20, kGui, _ZN8QPainterC1EP12QPaintDevice)                                                     \
    X(21, kGui, _ZN8QPainterD1Ev)                                                                   \
    X(22, kGui, _ZNK12QImageReader4sizeEv)                                                          \
    X(23, kGui, _ZNK12QImageReader7canReadEv)                                                       \
    X(24, kGui, _ZNK6QImage11transformedERK10QTransformN2Qt18TransformationModeE)                   \
    X(25, kGui, _ZNK6QImage13constScanLineEi)                                                       \
    X(26, kGui, _ZNK6QImage15mirrored_helperEbb)                                                    \
    X(27, kGui, _ZNK6QImage22convertToFormat_helperENS_6FormatE6QFlagsIN2Qt19ImageConversionFlagEE) \
    X(28, kGui, _ZNK6QImage5widthEv)                                                                \
    X(29, kGui, _ZNK6QImage6heightEv)                                                               \
    X(30, kGui, _ZNK6QImage6isNullEv)                                                               \
    X(31, kExiv2, _ZN5Exiv212ImageFactory4openESt8auto_ptrINS_7BasicIoEE)                           \
    X(32, kExiv2, _ZN5Exiv26FileIoC1ERKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEE)        \
    X(33, kExiv2, _ZN5Exiv26LogMsg8setLevelENS0_5LevelE)                                            \
    X(34, kExiv2, _ZN5Exiv29XmpParser10initializeEPFvPvbES1_)                                       \
    X(35, kId3, _ZN7ID3_Tag4LinkER10ID3_Readert)                                                    \
    X(36, kId3, _ZN7ID3_Tag5ClearEv)                                                                \
    X(37, kId3, _ZN7ID3_TagC1EPKc)                                                                  \
    X(38, kId3, _ZN7ID3_TagD1Ev)                                                                    \
    X(39, kId3, _ZNK7ID3_Tag16GetMp3HeaderInfoEv)                                                   \
    X(40, kId3, _ZNK7ID3_Tag4FindE11ID3_FrameID)                                                    \
    X(41, kId3, _ZNK7ID3_Tag9NumFramesEv)                                                           \
    X(42, kId3, _ZNK9ID3_Frame14CreateIteratorEv)                                                   \
    X(43, kZip, zip_discard)                                                                        \
    X(44, kZip, zip_fclose)                                                                         \
    X(45, kZip, zip_fdopen)                                                                         \
    X(46, kZip, zip_fopen)                                                                          \
    X(47, kZip, zip_fread)                                                                          \
    X(48, kZip, zip_name_locate)                                                                    \
    X(49, kGif, EGifCloseFile)                                                                      \
    X(50, kGif, EGifGCBToExtension)                                                                 \
    X(51, kGif, EGifOpen)                                                                           \
    X(52, kGif, EGifPutExtension)                                                                   \
    X(53, kGif, EGifPutImageDesc)                                                                   \
    X(54, kGif, EGifPutLine)                                                                        \
    X(55, kGif, EGifPutScreenDesc)                                                                  \
    X(56, kGif, EGifSetGifVersion)                                                                  \
    X(57, kGif, GifFreeMapObject)                                                                   \
    X(58, kGif, GifMakeMapObject)                                                                   \
    X(59, kGif, GifQuantizeBuffer)                                                                  \
    X(60, kCrypto, EVP_DigestFinal_ex)                                                              \
    X(61, kCrypto, EVP_DigestInit_ex2)                                                              \
    X(62, kCrypto, EVP_DigestUpdate)                                                                \
    X(63, kCrypto, EVP_MD_CTX_free)                                                                 \
    X(64, kCrypto, EVP_MD_CTX_new)                                                                  \
    X(65, kCrypto, EVP_MD_fetch)                                                                    \
    X(66, kDeflate, libdeflate_crc32)

#define CV_COUNT(i, lib, name) +1
constexpr size_t kFunctionCount = 0 CV_FUNCTIONS(CV_COUNT);

#define CV_NAME(i, lib, name) #name,
const char* const kFunctionNames[kFunctionCount] = {CV_FUNCTIONS(CV_NAME)};
#define CV_LIBRARY(i, lib, name) lib,
const Library kFunctionLibraries[kFunctionCount] = {CV_FUNCTIONS(CV_LIBRARY)};

// QImage's vtable as Qt 6 lays it out: offset, type information and eight virtual functions.
constexpr size_t kImageVtableSize = 80;

extern "C" {
// Read by the jumps below; each starts at its function's binder and is set once, by CvBindLibrary.
extern void* cvLazySlots[kFunctionCount];
alignas(16) unsigned char _ZTV6QImage[kImageVtableSize];
void CvBindLibrary(void** slot);
}

// Exiv2::AnyError's type information as the compiler lays it out (a class with one base,
// std::exception): a catch matches a thrown Exiv2 error by the name.
asm(".section .data.rel.ro,\"aw\"\n"
    ".globl _ZTIN5Exiv28AnyErrorE\n"
    ".type _ZTIN5Exiv28AnyErrorE, @object\n"
    ".size _ZTIN5Exiv28AnyErrorE, 24\n"
    ".p2align 3\n"
    "_ZTIN5Exiv28AnyErrorE:\n"
    "  .quad _ZTVN10__cxxabiv120__si_class_type_infoE+16\n"
    "  .quad cvAnyErrorName\n"
    "  .quad _ZTISt9exception\n"
    ".section .rodata\n"
    "cvAnyErrorName: .asciz \"N5Exiv28AnyErrorE\"\n"
    // id3lib's ID3_Reader::END_OF_READER: char_traits<char>::eof() as its 16-bit int_type.
    ".globl _ZN10ID3_Reader13END_OF_READERE\n"
    ".type _ZN10ID3_Reader13END_OF_READERE, @object\n"
    ".size _ZN10ID3_Reader13END_OF_READERE, 2\n"
    ".p2align 1\n"
    "_ZN10ID3_Reader13END_OF_READERE: .short -1\n"
    ".text\n");
extern "C" const unsigned char _ZN10ID3_Reader13END_OF_READERE[2];

// One entry per function: the exported name jumps through its slot; the slot first holds the
// address of the name's binder, which calls CvBindLibrary and then jumps through the same slot again.
#define CV_ENTRY(i, lib, name)      \
    asm(".text\n"                   \
        ".globl " #name             \
        "\n"                        \
        ".type " #name              \
        ", @function\n"             \
        ".p2align 4\n" #name        \
        ":\n"                       \
        "  jmp *cvLazySlots+8*" #i  \
        "(%rip)\n"                  \
        ".size " #name ", .-" #name \
        "\n"                        \
        "cvLazyFirst" #i            \
        ":\n"                       \
        "  leaq cvLazySlots+8*" #i  \
        "(%rip), %r11\n"            \
        "  jmp cvLazyBind\n");
CV_FUNCTIONS(CV_ENTRY)

// The binder keeps every register a call may pass arguments in (and %rax, %r11) across
// CvBindLibrary, which it hands the slot.
asm(".text\n"
    ".p2align 4\n"
    "cvLazyBind:\n"
    "  pushq %rbp\n"
    "  movq %rsp, %rbp\n"
    "  andq $-16, %rsp\n"
    "  subq $192, %rsp\n"
    "  movq %rdi, 0(%rsp)\n"
    "  movq %rsi, 8(%rsp)\n"
    "  movq %rdx, 16(%rsp)\n"
    "  movq %rcx, 24(%rsp)\n"
    "  movq %r8, 32(%rsp)\n"
    "  movq %r9, 40(%rsp)\n"
    "  movq %rax, 48(%rsp)\n"
    "  movq %r11, 56(%rsp)\n"
    "  movdqa %xmm0, 64(%rsp)\n"
    "  movdqa %xmm1, 80(%rsp)\n"
    "  movdqa %xmm2, 96(%rsp)\n"
    "  movdqa %xmm3, 112(%rsp)\n"
    "  movdqa %xmm4, 128(%rsp)\n"
    "  movdqa %xmm5, 144(%rsp)\n"
    "  movdqa %xmm6, 160(%rsp)\n"
    "  movdqa %xmm7, 176(%rsp)\n"
    "  movq %r11, %rdi\n"
    "  call CvBindLibrary\n"
    "  movq 0(%rsp), %rdi\n"
    "  movq 8(%rsp), %rsi\n"
    "  movq 16(%rsp), %rdx\n"
    "  movq 24(%rsp), %rcx\n"
    "  movq 32(%rsp), %r8\n"
    "  movq 40(%rsp), %r9\n"
    "  movq 48(%rsp), %rax\n"
    "  movq 56(%rsp), %r11\n"
    "  movdqa 64(%rsp), %xmm0\n"
    "  movdqa 80(%rsp), %xmm1\n"
    "  movdqa 96(%rsp), %xmm2\n"
    "  movdqa 112(%rsp), %xmm3\n"
    "  movdqa 128(%rsp), %xmm4\n"
    "  movdqa 144(%rsp), %xmm5\n"
    "  movdqa 160(%rsp), %xmm6\n"
    "  movdqa 176(%rsp), %xmm7\n"
    "  movq %rbp, %rsp\n"
    "  popq %rbp\n"
    "  jmp *(%r11)\n");

#define CV_FIRST(i, lib, name) void cvLazyFirst##i();
extern "C" {
CV_FUNCTIONS(CV_FIRST)
}

#define CV_FIRST_ADDRESS(i, lib, name) reinterpret_cast<void*>(&cvLazyFirst##i),
void* cvLazySlots[kFunctionCount] = {CV_FUNCTIONS(CV_FIRST_ADDRESS)};

namespace {

[[noreturn]] void Fail(const char* library, const char* what, const char* detail)
{
    std::fprintf(stderr, "cvcmd: cannot use %s (%s): %s\n", library, what, detail ? detail : "");
    std::fflush(stderr);
    std::abort();
}

// The size of the data symbol `name` in `library`, which must be `size` bytes; its address.
const void* DataOf(void* library, const char* soname, const char* name, size_t size)
{
    void* data = ::dlsym(library, name);
    Dl_info info;
    void* entry = nullptr;
    if (!data || ::dladdr1(data, &info, &entry, RTLD_DL_SYMENT) == 0 || !entry ||
        static_cast<const ElfW(Sym)*>(entry)->st_size != size)
        Fail(soname, name, "missing or of another size");
    return data;
}

void Bind(Library which)
{
    const char* soname = kSonames[which];
    void* library = ::dlopen(soname, RTLD_NOW | RTLD_GLOBAL);
    if (!library) Fail(soname, "loading", ::dlerror());
    if (which == kGui) {
        std::memcpy(_ZTV6QImage, DataOf(library, soname, "_ZTV6QImage", kImageVtableSize), kImageVtableSize);
    } else if (which == kExiv2) {
        const auto* real = static_cast<const std::type_info*>(DataOf(library, soname, "_ZTIN5Exiv28AnyErrorE", 24));
        if (std::strcmp(real->name(), "N5Exiv28AnyErrorE") != 0) Fail(soname, "Exiv2::AnyError", "another name");
    } else if (which == kId3) {
        if (std::memcmp(DataOf(library, soname, "_ZN10ID3_Reader13END_OF_READERE", 2), _ZN10ID3_Reader13END_OF_READERE,
                        2) != 0)
            Fail(soname, "ID3_Reader::END_OF_READER", "another value");
    }
    void* found[kFunctionCount] = {};
    for (size_t i = 0; i < kFunctionCount; ++i) {
        if (kFunctionLibraries[i] != which) continue;
        found[i] = ::dlsym(library, kFunctionNames[i]);
        if (!found[i]) Fail(soname, kFunctionNames[i], ::dlerror());
    }
    for (size_t i = 0; i < kFunctionCount; ++i)
        if (found[i]) __atomic_store_n(&cvLazySlots[i], found[i], __ATOMIC_RELEASE);
}

pthread_mutex_t g_binding = PTHREAD_MUTEX_INITIALIZER;
bool g_bound[kLibraryCount] = {};

// A library that is loaded already (a use this file does not cover made it a dependency) is bound
// before main, so its own code finds QImage's vtable filled in from the start.
__attribute__((constructor)) void BindLoadedLibraries()
{
    bool loaded[kLibraryCount] = {};
    ::dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            const char* slash = info->dlpi_name ? std::strrchr(info->dlpi_name, '/') : nullptr;
            const char* name = slash ? slash + 1 : info->dlpi_name;
            for (int which = 0; name && which < kLibraryCount; ++which)
                if (std::strcmp(name, kSonames[which]) == 0) static_cast<bool*>(data)[which] = true;
            return 0;
        },
        loaded);
    for (int which = 0; which < kLibraryCount; ++which) {
        if (!loaded[which]) continue;
        Bind(static_cast<Library>(which));
        g_bound[which] = true;
    }
}

}  // namespace

extern "C" void CvBindLibrary(void** slot)
{
    const Library which = kFunctionLibraries[slot - cvLazySlots];
    ::pthread_mutex_lock(&g_binding);
    if (!g_bound[which]) {
        Bind(which);
        g_bound[which] = true;
    }
    ::pthread_mutex_unlock(&g_binding);
}
