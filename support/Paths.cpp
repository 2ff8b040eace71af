#include "support/Paths.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace support {

namespace {

// Copies the leading run of units in [low, high) (both below 0x100) to `out` as one byte each and
// returns its length; eight units at a time where the processor has SSE2.
size_t CopyByteRun(char* out, const char16_t* in, size_t n, char16_t low, char16_t high)
{
    size_t i = 0;
#if defined(__SSE2__)
    // A unit is in range when (unit - low), taken unsigned, is below (high - low); SSE2 compares
    // signed, so both sides are shifted by 0x8000.
    const __m128i shift = _mm_set1_epi16(static_cast<short>(0x8000 - low));
    const __m128i last = _mm_set1_epi16(static_cast<short>(high - low - 1 - 0x8000));
    for (; i + 8 <= n; i += 8) {
        const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
        const __m128i outside = _mm_cmpgt_epi16(_mm_add_epi16(units, shift), last);
        if (_mm_movemask_epi8(outside) != 0) break;
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(units, units));
    }
#endif
    for (; i < n && in[i] >= low && in[i] < high; ++i) out[i] = static_cast<char>(in[i]);
    return i;
}

// Length of the valid UTF-8 sequence at `p` (1..4), or 0 when the bytes there are not one.
size_t Utf8SequenceLength(const unsigned char* p, size_t left, char32_t& cp)
{
    const unsigned char b0 = p[0];
    if (b0 < 0x80) {
        cp = b0;
        return 1;
    }
    auto cont = [&](size_t i) { return i < left && (p[i] & 0xC0) == 0x80; };
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        if (!cont(1)) return 0;
        cp = ((b0 & 0x1Fu) << 6) | (p[1] & 0x3Fu);
        return 2;
    }
    if (b0 >= 0xE0 && b0 <= 0xEF) {
        if (!cont(1) || !cont(2)) return 0;
        cp = ((b0 & 0x0Fu) << 12) | ((p[1] & 0x3Fu) << 6) | (p[2] & 0x3Fu);
        if (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;  // overlong or a surrogate
        return 3;
    }
    if (b0 >= 0xF0 && b0 <= 0xF4) {
        if (!cont(1) || !cont(2) || !cont(3)) return 0;
        cp = ((b0 & 0x07u) << 18) | ((p[1] & 0x3Fu) << 12) | ((p[2] & 0x3Fu) << 6) | (p[3] & 0x3Fu);
        if (cp < 0x10000 || cp > 0x10FFFF) return 0;
        return 4;
    }
    return 0;
}

void AppendUtf8(std::string& out, char32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

std::string WithSlash(std::string folder)
{
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder;
}

}  // namespace

std::u16string BytesToWide(std::string_view bytes)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const size_t n = bytes.size();
    // The leading ASCII run is copied as it is; the rest is decoded.
    size_t ascii = 0;
    while (ascii < n && p[ascii] < 0x80) ++ascii;
    std::u16string out(ascii, u'\0');
    for (size_t i = 0; i < ascii; ++i) out[i] = static_cast<char16_t>(p[i]);
    if (ascii == n) return out;
    out.reserve(n);
    for (size_t i = ascii; i < n;) {
        char32_t cp = 0;
        const size_t len = Utf8SequenceLength(p + i, n - i, cp);
        if (len == 0) {
            out += static_cast<char16_t>(0xDC00 + p[i]);
            ++i;
            continue;
        }
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (cp >> 10));
            out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
        i += len;
    }
    return out;
}

void AppendBytes(std::string& out, std::u16string_view wide)
{
    const size_t n = wide.size();
    const size_t at = out.size();
    // The leading ASCII run is copied as it is, in the same pass that finds its end; the rest is
    // encoded.
    out.resize(at + n);
    const size_t ascii = CopyByteRun(out.data() + at, wide.data(), n, 0, 0x80);
    if (ascii == n) return;
    out.resize(at + ascii);
    out.reserve(at + n + (n - ascii) * 2);
    for (size_t i = ascii; i < n; ++i) {
        const char16_t c = wide[i];
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && wide[i + 1] >= 0xDC00 && wide[i + 1] <= 0xDFFF) {
            AppendUtf8(out, 0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) + (wide[i + 1] - 0xDC00));
            ++i;
        } else if (c >= 0xDC80 && c <= 0xDCFF) {
            out += static_cast<char>(c - 0xDC00);
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            AppendUtf8(out, 0xFFFD);
        } else {
            AppendUtf8(out, c);
        }
    }
}

std::string WideToBytes(std::u16string_view wide)
{
    std::string out;
    AppendBytes(out, wide);
    return out;
}

bool IsUsablePath(std::string_view path) { return !path.empty() && path.find('\0') == std::string_view::npos; }

std::string ProgramFolder()
{
    char buf[PATH_MAX + 1];
    const ssize_t n = ::readlink("/proc/self/exe", buf, PATH_MAX);
    if (n <= 0) return std::string();
    const std::string exe(buf, static_cast<size_t>(n));
    return exe.substr(0, exe.rfind('/') + 1);
}

std::string AppDataFolder()
{
    const char* xdg = std::getenv("XDG_DATA_HOME");
    std::string folder = xdg ? xdg : "";
    if (folder.empty() || folder[0] != '/') {
        const char* home = std::getenv("HOME");
        if (!home || !*home) return std::string();
        folder = WithSlash(home) + ".local/share";
    }
    folder = WithSlash(folder);
    CreateFolderPath(folder);
    return folder;
}

std::string DataFolder()
{
    static const std::string cached = [] {
        const std::string base = AppDataFolder();
        return base.empty() ? std::string() : base + "Corvale4/";
    }();
    return cached;
}

std::string TempFolder()
{
    const char* tmp = std::getenv("TMPDIR");
    return WithSlash(tmp && *tmp ? tmp : "/tmp");
}

int CreateFolderPath(std::string path, bool* created)
{
    if (created) *created = false;
    if (path.empty()) return ENOENT;
    if (!IsUsablePath(path)) return EINVAL;
    if (path.back() != '/') path += '/';
    bool made = false;
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        if (path[slash - 1] == '/') continue;
        made = ::mkdir(path.substr(0, slash).c_str(), 0777) == 0;
        if (!made && errno != EEXIST) return errno;
    }
    // A deepest level that was there already must be a folder (a level above that is not one
    // fails the next mkdir with ENOTDIR).
    if (!made) {
        struct stat st;
        if (::stat(path.c_str(), &st) != 0) return errno;
        if (!S_ISDIR(st.st_mode)) return ENOTDIR;
    }
    if (created) *created = made;
    return 0;
}

std::string_view FolderOf(std::string_view path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash + 1);
}

std::u16string EscapeControls(std::u16string_view text)
{
    static const char16_t kHex[] = u"0123456789ABCDEF";
    auto isControl = [](char16_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); };
    size_t plain = 0;
    while (plain < text.size() && !isControl(text[plain])) ++plain;
    std::u16string out(text.substr(0, plain));
    if (plain == text.size()) return out;
    out.reserve(text.size() + 8);
    for (const char16_t c : text.substr(plain)) {
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) {
            out += u"\\x";
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        } else {
            out += c;
        }
    }
    return out;
}

void AppendEscapedBytes(std::string& out, std::u16string_view text)
{
    // Printable ASCII is its own byte, copied in the pass that finds where it ends; from the first
    // other character on, the general way.
    const size_t at = out.size();
    out.resize(at + text.size());
    const size_t plain = CopyByteRun(out.data() + at, text.data(), text.size(), 0x20, 0x7F);
    out.resize(at + plain);
    if (plain < text.size()) AppendBytes(out, EscapeControls(text.substr(plain)));
}

}  // namespace support
