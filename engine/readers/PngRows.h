// PNG pictures read row by row through libpng. Every row comes as RGBA, 8 bits a sample or 16 bits
// in the machine's byte order, whatever the file holds: palettes, grey, fewer than 8 bits a sample
// and transparency keys (tRNS) are expanded. An interlaced picture comes pass by pass, each row of a
// pass holding only that pass's pixels, with where they lie in the picture.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>

class QIODevice;

namespace PngRows {

// Gives up to `size` bytes of the file into `data`: how many, 0 at its end, -1 on a read error.
// It must not throw.
using ReadFunction = std::function<int64_t(void* data, size_t size)>;

// Reads a descriptor from its current position (retrying interrupted reads), or a device.
ReadFunction DescriptorInput(int fd);
ReadFunction DeviceInput(QIODevice& device);

enum class Samples {
    Rgba8,   // 4 bytes a pixel; 16-bit files are cut to their high bytes
    Rgba16,  // 8 bytes a pixel, each sample a uint16_t; files of fewer bits are widened exactly
};

// What the caller allows a picture to need; a picture beyond either is refused.
struct Limits {
    uint64_t maxRowBytes = UINT64_MAX;    // one delivered row of the whole width
    uint64_t maxImageBytes = UINT64_MAX;  // all rows of the picture, delivered
};

// The picture as its header describes it.
struct Header {
    uint32_t width = 0;
    uint32_t height = 0;
    int bitDepth = 0;    // per sample (or per palette index)
    int colourType = 0;  // 0 grey, 2 RGB, 3 palette, 4 grey and alpha, 6 RGBA
    bool interlaced = false;
    bool transparency = false;  // an alpha channel or a tRNS chunk
    bool grey() const { return colourType == 0 || colourType == 4; }
};

// What the file says besides its pixels, from the chunks read so far.
struct Details {
    QByteArray iccProfile;  // iCCP, uncompressed
    bool srgb = false;      // an sRGB chunk with a known rendering intent
    double gamma = 0;       // gAMA, the file's gamma (0.45455 for 1/2.2); 0 when absent
    bool chromaticities = false;
    double white[2] = {}, red[2] = {}, green[2] = {}, blue[2] = {};  // cHRM, x and y
    int dotsPerMeterX = 0, dotsPerMeterY = 0;                        // pHYs in metres; 0 when absent
    bool pixelOffset = false;
    int offsetX = 0, offsetY = 0;              // oFFs in pixels
    QList<std::pair<QString, QString>> texts;  // tEXt, zTXt and iTXt: keyword and text
};

// Where the pixels of a delivered row lie: row y, from column x0 every dx-th column, `count` pixels.
struct RowPlace {
    int pass = 0;  // 0 for a picture that is not interlaced, else the Adam7 pass, 0 to 6
    uint32_t y = 0;
    uint32_t x0 = 0;
    uint32_t dx = 1;
    uint32_t count = 0;
};

enum class Step { Row, Done, Failed };

// One reading of one file. A failure of the file (damaged, cut short, beyond the limits) gives
// false or Step::Failed with a message in Error(); a failed allocation throws std::bad_alloc.
// Nothing else is thrown.
class Reader {
public:
    explicit Reader(ReadFunction input);
    ~Reader();
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    // Reads the signature and the chunks before the image data.
    bool ReadHeader();
    const Header& header() const;
    // The chunks read so far: those before the image data after ReadHeader, all after Step::Done.
    const Details& details() const;

    // Chooses the rows' samples; refused when a row or the picture is beyond `limits`.
    bool Start(Samples samples, const Limits& limits);
    // Bytes of a delivered row of the whole width (a pass's row fills the start of it).
    size_t RowBytes() const;

    // Reads the next row into `row` (RowBytes() bytes) and tells where it lies. After the last row
    // the rest of the file is read and checked: Step::Done when it is sound.
    Step NextRow(void* row, RowPlace* place);

    QString Error() const;

    struct State;  // the reading's own, shared with libpng's callbacks

private:
    std::unique_ptr<State> m_state;
};

}  // namespace PngRows
