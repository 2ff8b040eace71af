// cvcmd loads Qt's GUI library, and the display, font and OpenGL libraries it needs, only when a
// picture is first read or written: most runs never touch one, and loading them takes longer than
// renaming thousands of files.
//
// Every QtGui function the engine calls is defined here as a jump through a slot. A slot starts out
// at a binder that loads the library, points every slot at the real function and goes on into it
// with the caller's registers as they were. QImage's vtable, the one piece of data the engine takes
// from the library (inline constructors store it), is a copy filled in at the same moment, before
// any QImage exists. The program is linked with --as-needed, so the library is no load-time
// dependency while these definitions cover every use; a new use makes it one again, which works
// as before, only slower to start.

#include <dlfcn.h>
#include <link.h>
#include <pthread.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#if !defined(__x86_64__) || !defined(__ELF__)
#error "the lazy QtGui binding is written for x86-64 ELF; link Qt6::Gui directly elsewhere"
#endif

#define CV_GUI_FUNCTIONS(X)                                                           \
    X(0, _ZN10QTransform6rotateEdN2Qt4AxisE)                                          \
    X(1, _ZN12QImageReader16setAutoTransformEb)                                       \
    X(2, _ZN12QImageReader18setAllocationLimitEi)                                     \
    X(3, _ZN12QImageReader4readEv)                                                    \
    X(4, _ZN12QImageReaderC1EP9QIODeviceRK10QByteArray)                               \
    X(5, _ZN12QImageReaderD1Ev)                                                       \
    X(6, _ZN12QImageWriter10setQualityEi)                                             \
    X(7, _ZN12QImageWriter21supportedImageFormatsEv)                                  \
    X(8, _ZN12QImageWriter5writeERK6QImage)                                           \
    X(9, _ZN12QImageWriterC1EP9QIODeviceRK10QByteArray)                               \
    X(10, _ZN12QImageWriterD1Ev)                                                      \
    X(11, _ZN12QPaintDeviceC2Ev)                                                      \
    X(12, _ZN6QImage4fillEN2Qt11GlobalColorE)                                         \
    X(13, _ZN6QImageC1ERKS_)                                                          \
    X(14, _ZN6QImageC1EiiNS_6FormatE)                                                 \
    X(15, _ZN6QImageC1Ev)                                                             \
    X(16, _ZN6QImageD1Ev)                                                             \
    X(17, _ZN8QPainter13setRenderHintENS_10RenderHintEb)                              \
    X(18, _ZN8QPainter3endEv)                                                         \
    X(19, _ZN8QPainter9drawImageERK6QRectFRK6QImageS2_6QFlagsIN2Qt19ImageConversionFlagEE) \
    X(20, _ZN8QPainterC1EP12QPaintDevice)                                             \
    X(21, _ZN8QPainterD1Ev)                                                           \
    X(22, _ZNK12QImageReader4sizeEv)                                                  \
    X(23, _ZNK12QImageReader7canReadEv)                                               \
    X(24, _ZNK6QImage11transformedERK10QTransformN2Qt18TransformationModeE)           \
    X(25, _ZNK6QImage13constScanLineEi)                                               \
    X(26, _ZNK6QImage15mirrored_helperEbb)                                            \
    X(27, _ZNK6QImage22convertToFormat_helperENS_6FormatE6QFlagsIN2Qt19ImageConversionFlagEE) \
    X(28, _ZNK6QImage5widthEv)                                                        \
    X(29, _ZNK6QImage6heightEv)                                                       \
    X(30, _ZNK6QImage6isNullEv)

#define CV_COUNT(i, name) +1
constexpr size_t kGuiFunctionCount = 0 CV_GUI_FUNCTIONS(CV_COUNT);

#define CV_NAME(i, name) #name,
const char* const kGuiFunctionNames[kGuiFunctionCount] = {CV_GUI_FUNCTIONS(CV_NAME)};

// QImage's vtable as Qt 6 lays it out: offset, type information and eight virtual functions.
constexpr size_t kImageVtableSize = 80;

extern "C" {
// Read by the jumps below; each starts at its function's binder and is set once, by CvBindGui.
extern void* cvGuiSlots[kGuiFunctionCount];
alignas(16) unsigned char _ZTV6QImage[kImageVtableSize];
void CvBindGui();
}

// One entry per function: the exported name jumps through its slot; the slot first holds the
// address of the name's binder, which calls CvBindGui and then jumps through the same slot again.
#define CV_ENTRY(i, name)                                        \
    asm(".text\n"                                                \
        ".globl " #name "\n"                                     \
        ".type " #name ", @function\n"                           \
        ".p2align 4\n" #name ":\n"                               \
        "  jmp *cvGuiSlots+8*" #i "(%rip)\n"                     \
        ".size " #name ", .-" #name "\n"                         \
        "cvGuiFirst" #i ":\n"                                    \
        "  leaq cvGuiSlots+8*" #i "(%rip), %r11\n"               \
        "  jmp cvGuiBind\n");
CV_GUI_FUNCTIONS(CV_ENTRY)

// The binder keeps every register a call may pass arguments in (and %rax, %r11) across CvBindGui.
asm(".text\n"
    ".p2align 4\n"
    "cvGuiBind:\n"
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
    "  call CvBindGui\n"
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

#define CV_FIRST(i, name) void cvGuiFirst##i();
extern "C" {
CV_GUI_FUNCTIONS(CV_FIRST)
}

#define CV_FIRST_ADDRESS(i, name) reinterpret_cast<void*>(&cvGuiFirst##i),
void* cvGuiSlots[kGuiFunctionCount] = {CV_GUI_FUNCTIONS(CV_FIRST_ADDRESS)};

namespace {

[[noreturn]] void Fail(const char* what, const char* detail)
{
    std::fprintf(stderr, "cvcmd: cannot use the picture library (%s): %s\n", what, detail ? detail : "");
    std::fflush(stderr);
    std::abort();
}

void Bind()
{
    void* gui = ::dlopen("libQt6Gui.so.6", RTLD_NOW | RTLD_GLOBAL);
    if (!gui) Fail("libQt6Gui.so.6", ::dlerror());
    void* vtable = ::dlsym(gui, "_ZTV6QImage");
    Dl_info info;
    void* entry = nullptr;
    if (!vtable || ::dladdr1(vtable, &info, &entry, RTLD_DL_SYMENT) == 0 || !entry
        || static_cast<const ElfW(Sym)*>(entry)->st_size != kImageVtableSize)
        Fail("_ZTV6QImage", "missing or of another size");
    std::memcpy(_ZTV6QImage, vtable, kImageVtableSize);
    void* found[kGuiFunctionCount];
    for (size_t i = 0; i < kGuiFunctionCount; ++i) {
        found[i] = ::dlsym(gui, kGuiFunctionNames[i]);
        if (!found[i]) Fail(kGuiFunctionNames[i], ::dlerror());
    }
    for (size_t i = 0; i < kGuiFunctionCount; ++i) __atomic_store_n(&cvGuiSlots[i], found[i], __ATOMIC_RELEASE);
}

pthread_once_t g_bound = PTHREAD_ONCE_INIT;

}  // namespace

extern "C" void CvBindGui()
{
    ::pthread_once(&g_bound, Bind);
}
