/*
 * Decodes a PNG through libpng one row at a time, keeping the whole reading in one State that
 * libpng's callbacks reach through the pointers given at creation. The calls must come in order:
 * the constructor, ReadHeader, Start, then NextRow until it stops giving rows. Bytes flow from the
 * ReadFunction through OnRead into libpng, and pixels come out in the caller's row buffer. A
 * libpng error jumps back into Guarded, whose false result Fail turns into an error text or
 * std::bad_alloc.
 */
#include "PngRows.h"

#include <png.h>

#include <QIODevice>
#include <QSysInfo>

#include <cerrno>
#include <csetjmp>
#include <cstring>
#include <new>
#include <unistd.h>

namespace PngRows {

ReadFunction DescriptorInput(int fd)
{
    return [fd](void* data, size_t size) -> int64_t {
        for (;;) {
            const ssize_t n = ::read(fd, data, size);
            if (n >= 0) return n;
            // A signal can interrupt a read before it delivers anything; returning -1 for that
            // would end the whole decoding in OnRead.
            if (errno != EINTR) return -1;
        }
    };
}

ReadFunction DeviceInput(QIODevice& device)
{
    // The device is captured by reference, so it must outlive the Reader that holds this function.
    return [&device](void* data, size_t size) -> int64_t {
        return device.read(static_cast<char*>(data), static_cast<qint64>(size));
    };
}

// libpng keeps this object's address, so it must not move while `png` exists.
struct Reader::State {
    ReadFunction input;
    png_structp png = nullptr;
    png_infop info = nullptr;
    bool outOfMemory = false;  // an allocation failed, whatever libpng made of it
    char message[200] = {};    // libpng's error, kept without allocating
    QString error;
    bool failed = false;
    bool done = false;
    bool started = false;
    Header header;
    Details details;
    size_t rowBytes = 0;
    int pass = 0;
    // Together with `pass`, the position of the row the next png_read_row call will give.
    uint32_t rowInPass = 0;
};

namespace {

using State = Reader::State;

State& StateOf(png_const_structrp png) { return *static_cast<State*>(png_get_error_ptr(png)); }

[[noreturn]] void OnError(png_structp png, png_const_charp message)
{
    State& state = StateOf(png);
    // At most 199 characters are copied into the zero-filled array, so the text stays terminated
    // however long it is.
    std::strncpy(state.message, message ? message : "damaged PNG", sizeof state.message - 1);
    png_longjmp(png, 1);
}

void OnWarning(png_structp, png_const_charp) {}

png_voidp OnAllocate(png_structp png, png_alloc_size_t size)
{
    // An exception must not travel through libpng's C frames, so failure is a null result and a
    // flag. The flag matters because libpng may carry on after a failed allocation and merely drop
    // a chunk.
    void* memory = ::operator new(size, std::nothrow);
    if (!memory) static_cast<State*>(png_get_mem_ptr(png))->outOfMemory = true;
    return memory;
}

void OnFree(png_structp, png_voidp memory) { ::operator delete(memory); }

// libpng expects exactly `size` bytes, so short reads are joined: a request for 8 may be met by 5
// and then 3. Exceptions from the input are caught here and become a plain message.
void OnRead(png_structp png, png_bytep data, size_t size)
{
    State& state = *static_cast<State*>(png_get_io_ptr(png));
    const char* failure = nullptr;
    try {
        while (size > 0) {
            const int64_t n = state.input(data, size);
            // A count above `size` is refused too, since subtracting it below would wrap the
            // unsigned remainder.
            if (n <= 0 || static_cast<uint64_t>(n) > size) {
                failure = n == 0 ? "the file is cut short" : "the file cannot be read";
                break;
            }
            data += n;
            size -= static_cast<size_t>(n);
        }
    } catch (const std::bad_alloc&) {
        state.outOfMemory = true;
        failure = "out of memory";
    } catch (...) {
        failure = "the file cannot be read";
    }
    // Raised only after the try block has ended, because png_error jumps away and must not skip
    // the clean-up of a caught exception.
    if (failure) png_error(png, failure);
}

// Runs `body`, which calls into libpng, behind the boundary libpng's errors jump back to. Neither
// `body` nor anything it calls may hold an object with a destructor across a libpng call.
template <class Body>
bool Guarded(png_structp png, const Body& body)
{
    // The jump is valid only while this frame is alive, which is why the body runs inside this
    // call.
    if (setjmp(png_jmpbuf(png))) return false;
    body();
    return true;
}

// Where the pixels of each Adam7 pass start and how far apart they are.
constexpr uint32_t kPassX0[7] = {0, 4, 0, 2, 0, 1, 0};
constexpr uint32_t kPassY0[7] = {0, 0, 4, 0, 2, 0, 1};
constexpr uint32_t kPassDx[7] = {8, 8, 4, 4, 2, 2, 1};
constexpr uint32_t kPassDy[7] = {8, 8, 8, 4, 4, 2, 2};

uint32_t PassColumns(const Header& h, int pass)
{
    if (!h.interlaced) return h.width;
    // Rounds up the columns left from the pass's start. For width 10 in pass 1 (start 4, step 8)
    // it gives (10 - 4 + 7) / 8 = 1, column 4. The comparison first keeps the unsigned subtraction
    // from wrapping when width is 4 or less.
    return h.width <= kPassX0[pass] ? 0 : (h.width - kPassX0[pass] + kPassDx[pass] - 1) / kPassDx[pass];
}

uint32_t PassRows(const Header& h, int pass)
{
    if (!h.interlaced) return h.height;
    return h.height <= kPassY0[pass] ? 0 : (h.height - kPassY0[pass] + kPassDy[pass] - 1) / kPassDy[pass];
}

// Fills a fresh Details and then replaces the old one, so the second call, at the end of the file,
// adds late chunks without listing earlier texts twice.
void ReadDetails(State& s)
{
    Details d;
    png_const_structrp png = s.png;
    png_inforp info = s.info;
    png_charp name = nullptr;
    int compression = 0;
    png_bytep profile = nullptr;
    png_uint_32 profileLength = 0;
    if (png_get_iCCP(png, info, &name, &compression, &profile, &profileLength) && profile)
        d.iccProfile = QByteArray(reinterpret_cast<const char*>(profile), static_cast<qsizetype>(profileLength));
    int intent = -1;
    d.srgb = png_get_sRGB(png, info, &intent) && intent >= 0 && intent <= 3;
    double gamma = 0;
    if (png_get_gAMA(png, info, &gamma) && gamma > 0) d.gamma = gamma;
    d.chromaticities = png_get_cHRM(png, info, &d.white[0], &d.white[1], &d.red[0], &d.red[1], &d.green[0], &d.green[1],
                                    &d.blue[0], &d.blue[1]) != 0;
    png_uint_32 resX = 0, resY = 0;
    int unit = 0;
    // Without the metre unit the chunk gives only a pixel aspect ratio, so the densities stay 0;
    // they also stay 0 when a value would not fit an int.
    if (png_get_pHYs(png, info, &resX, &resY, &unit) && unit == PNG_RESOLUTION_METER && resX <= INT32_MAX &&
        resY <= INT32_MAX) {
        d.dotsPerMeterX = static_cast<int>(resX);
        d.dotsPerMeterY = static_cast<int>(resY);
    }
    png_int_32 offX = 0, offY = 0;
    if (png_get_oFFs(png, info, &offX, &offY, &unit) && unit == PNG_OFFSET_PIXEL) {
        d.pixelOffset = true;
        d.offsetX = offX;
        d.offsetY = offY;
    }
    png_textp texts = nullptr;
    int textCount = 0;
    png_get_text(png, info, &texts, &textCount);
    for (int i = 0; i < textCount && texts; ++i) {
        const png_text& t = texts[i];
        const QString key = QString::fromLatin1(t.key);
        const char* text = t.text ? t.text : "";
        // libpng sets itxt_length only for iTXt, whose text is UTF-8; tEXt and zTXt are Latin-1
        // and use text_length. An empty iTXt takes the second branch and still gives an empty
        // string.
        d.texts.append({key, t.itxt_length > 0 ? QString::fromUtf8(text, static_cast<qsizetype>(t.itxt_length))
                                               : QString::fromLatin1(text, static_cast<qsizetype>(t.text_length))});
    }
    s.details = std::move(d);
}

}  // namespace

Reader::Reader(ReadFunction input) : m_state(std::make_unique<State>())
{
    State& s = *m_state;
    s.input = std::move(input);
    s.png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, &s, OnError, OnWarning, &s, OnAllocate, OnFree);
    if (s.png) s.info = png_create_info_struct(s.png);
    if (!s.png || !s.info) {
        // With `png` made but `info` missing, only an allocation can have failed. A missing `png`
        // without the flag points elsewhere, such as a library version that does not match the
        // headers.
        const bool outOfMemory = s.outOfMemory || s.png;
        // Done before the throw, since the destructor does not run for an object whose constructor
        // throws. It also nulls `png`, so the destructor has nothing to free after the plain
        // failure.
        png_destroy_read_struct(s.png ? &s.png : nullptr, nullptr, nullptr);
        if (outOfMemory) throw std::bad_alloc();
        s.failed = true;
        s.error = u"libpng cannot be set up"_qs;
        return;
    }
    png_set_read_fn(s.png, &s, OnRead);
}

Reader::~Reader()
{
    if (m_state->png) png_destroy_read_struct(&m_state->png, &m_state->info, nullptr);
}

namespace {

// Turns a failure that came back through the boundary into the reader's error, or into
// std::bad_alloc when an allocation failed.
bool Fail(State& s, const char* message = nullptr)
{
    // Set before the throw, so that later calls on the reader are refused either way.
    s.failed = true;
    if (s.outOfMemory) throw std::bad_alloc();
    s.error = QString::fromUtf8(message ? message : s.message);
    return false;
}

}  // namespace

bool Reader::ReadHeader()
{
    State& s = *m_state;
    if (s.failed || s.started) return false;
    png_structp png = s.png;
    png_infop info = s.info;
    const bool read = Guarded(png, [png, info] {
#if defined(PNG_SET_OPTION_SUPPORTED) && defined(PNG_MAXIMUM_INFLATE_WINDOW)
        // Reads the pictures some writers make with a wrong window size, as the system's decoder does.
        png_set_option(png, PNG_MAXIMUM_INFLATE_WINDOW, PNG_OPTION_ON);
#endif
        png_read_info(png, info);
    });
    if (!read) return Fail(s);
    png_uint_32 width = 0, height = 0;
    int depth = 0, colourType = 0, interlace = 0;
    png_get_IHDR(png, info, &width, &height, &depth, &colourType, &interlace, nullptr, nullptr);
    s.header.width = width;
    s.header.height = height;
    s.header.bitDepth = depth;
    s.header.colourType = colourType;
    s.header.interlaced = interlace != PNG_INTERLACE_NONE;
    // Start adds an opaque alpha channel only when this is false; a tRNS chunk counts because
    // expansion turns it into alpha.
    s.header.transparency = (colourType & PNG_COLOR_MASK_ALPHA) || png_get_valid(png, info, PNG_INFO_tRNS);
    if (s.outOfMemory) throw std::bad_alloc();  // a chunk libpng dropped for want of memory
    ReadDetails(s);
    return true;
}

const Header& Reader::header() const { return m_state->header; }

const Details& Reader::details() const { return m_state->details; }

bool Reader::Start(Samples samples, const Limits& limits)
{
    State& s = *m_state;
    // Width is still 0 until ReadHeader has succeeded, as libpng rejects a header with zero width.
    if (s.failed || s.started || s.header.width == 0) return false;
    const Header& h = s.header;
    const uint64_t pixelBytes = samples == Samples::Rgba16 ? 8 : 4;
    const uint64_t rowBytes = uint64_t(h.width) * pixelBytes;
    // Dividing the limit avoids a product that could overflow. With rows of 4000 bytes, 500 rows
    // and a limit of 1000000, 4000 exceeds 2000 and the picture is refused.
    if (rowBytes > limits.maxRowBytes || rowBytes > SIZE_MAX ||
        (h.height > 0 && rowBytes > limits.maxImageBytes / h.height))
        return Fail(s, "the picture is larger than allowed");
    png_structp png = s.png;
    png_infop info = s.info;
    const bool wide = samples == Samples::Rgba16;
    const bool set = Guarded(png, [png, info, wide, &h] {
        png_set_expand(png);  // palette to RGB, grey to 8 bits, tRNS to alpha
        if (wide && h.bitDepth < 16) png_set_expand_16(png);
        if (!wide && h.bitDepth == 16) png_set_strip_16(png);
        if (h.grey()) png_set_gray_to_rgb(png);
        if (!h.transparency) png_set_add_alpha(png, wide ? 0xffff : 0xff, PNG_FILLER_AFTER);
        // PNG stores 16-bit samples high byte first.
        if (wide && QSysInfo::ByteOrder == QSysInfo::LittleEndian) png_set_swap(png);
        // Makes the info describe the transformed rows, which the check below relies on. No
        // interlace handling is requested, so libpng gives each pass's own pixels packed together.
        png_read_update_info(png, info);
    });
    if (!set) return Fail(s);
    // Callers size their buffers by RowBytes(), so a layout other than the computed one must stop
    // here, before libpng writes a row.
    if (png_get_rowbytes(png, info) != rowBytes || png_get_channels(png, info) != 4 ||
        png_get_bit_depth(png, info) != (wide ? 16 : 8))
        return Fail(s, "the picture's rows cannot be given as RGBA");
    s.rowBytes = static_cast<size_t>(rowBytes);
    s.started = true;
    return true;
}

size_t Reader::RowBytes() const { return m_state->rowBytes; }

Step Reader::NextRow(void* row, RowPlace* place)
{
    State& s = *m_state;
    if (s.failed || !s.started) return Step::Failed;
    if (s.done) return Step::Done;
    const Header& h = s.header;
    const int passes = h.interlaced ? 7 : 1;
    // libpng passes over the passes without pixels, as here.
    while (s.pass < passes && (s.rowInPass >= PassRows(h, s.pass) || PassColumns(h, s.pass) == 0)) {
        // Small pictures leave passes empty: a 1 by 1 picture has a pixel in pass 0 only, so after
        // its single row this loop runs on to the end.
        ++s.pass;
        s.rowInPass = 0;
    }
    png_structp png = s.png;
    if (s.pass >= passes) {
        png_infop info = s.info;
        if (!Guarded(png, [png, info] { png_read_end(png, info); })) {
            Fail(s);
            return Step::Failed;
        }
        if (s.outOfMemory) throw std::bad_alloc();
        // Read again to pick up chunks that follow the image data, such as trailing texts.
        ReadDetails(s);
        s.done = true;
        return Step::Done;
    }
    auto* bytes = static_cast<png_bytep>(row);
    if (!Guarded(png, [png, bytes] { png_read_row(png, bytes, nullptr); })) {
        Fail(s);
        return Step::Failed;
    }
    const int p = s.pass;
    place->pass = p;
    place->x0 = h.interlaced ? kPassX0[p] : 0;
    place->dx = h.interlaced ? kPassDx[p] : 1;
    // For example, the second row of pass 2 (start 4, step 8) is picture row 4 + 1 * 8 = 12; at
    // width 10 it holds 3 pixels, in columns 0, 4 and 8.
    place->y = h.interlaced ? kPassY0[p] + s.rowInPass * kPassDy[p] : s.rowInPass;
    place->count = PassColumns(h, p);
    ++s.rowInPass;
    return Step::Row;
}

QString Reader::Error() const { return m_state->error; }

}  // namespace PngRows
