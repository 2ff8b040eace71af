#include "PictureConverter.h"

#include "GifWriter.h"
#include "PngRows.h"
#include "engine/NPublicText.h"
#include "engine/NPublicFiles.h"
#include "engine/NPublicSystem.h"
#include "engine/RenameRules.h"
#include "engine/RuleGrammar.h"
#include "engine/TextUtil.h"
#include "support/FileIo.h"

#include <QBuffer>
#include <QColorSpace>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QTransform>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>
#include <utility>
#include <vector>
#include <fcntl.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using RuleGrammar::PictureEdit;
using RuleGrammar::PictureFormat;
using RuleGrammar::Word;

// The installed encoders, in the order the system's image library lists its built-in ones.
struct EncoderEntry {
    const char16_t* mimeType;
    const char* format;
};
constexpr EncoderEntry kEncoders[] = {
    {u"image/bmp", "bmp"},   {u"image/jpeg", "jpeg"}, {u"image/gif", "gif"},
    {u"image/tiff", "tiff"}, {u"image/png", "png"},
};
constexpr char kGifFormat[] = "gif";
constexpr char kJpegFormat[] = "jpeg";
constexpr char kTiffFormat[] = "tiff";

// Decoded pictures may be large photographs; the reader's default limit would refuse them. A picture
// written at a new size is held to the same limit.
constexpr int kDecodeLimitMegabytes = 1024;

// Whether a 32-bit bitmap of width by height pixels stays within the decode limit.
bool FitsDecodeLimit(int width, int height)
{
    return int64_t(width) * height * 4 <= int64_t(kDecodeLimitMegabytes) * 1024 * 1024;
}

QString AsciiLower(QString text)
{
    for (QChar& c : text) c = TextUtil::AsciiLower(c);
    return text;
}

// The MIME type of a format word or extension; "JPEG" counts only where `jpegWord` allows it.
QString MimeTypeForWord(const QString& word, bool jpegWord)
{
    const auto is = [&](QStringView w) { return word.compare(w, Qt::CaseInsensitive) == 0; };
    if (is(Word(PictureFormat::Jpg)) || (jpegWord && is(u"JPEG"))) return u"image/jpeg"_qs;
    if (is(Word(PictureFormat::Gif))) return u"image/gif"_qs;
    if (is(Word(PictureFormat::Bmp))) return u"image/bmp"_qs;
    if (is(Word(PictureFormat::Tiff))) return u"image/tiff"_qs;
    if (is(Word(PictureFormat::Png))) return u"image/png"_qs;
    return QString();
}

// Reads a number as the C runtime's string-to-double does, whatever the process's locale.
double StrToDouble(const QString& text)
{
    static const locale_t cLocale = ::newlocale(LC_NUMERIC_MASK, "C", locale_t(nullptr));
    const QByteArray bytes = text.toUtf8();
    return ::strtod_l(bytes.constData(), nullptr, cLocale);
}

// Truncation toward zero; values an int cannot hold give INT_MIN, as the processor's conversion does.
int TruncateToInt(double value)
{
    if (!(value > static_cast<double>(INT_MIN) - 1.0 && value < static_cast<double>(INT_MAX) + 1.0)) return INT_MIN;
    return static_cast<int>(value);
}

// Position of the last "." of the file name in `path` (not of a folder), or -1.
qsizetype NameDot(const QString& path)
{
    const qsizetype dot = path.lastIndexOf(u'.');
    return dot > path.lastIndexOf(u'/') ? dot : -1;
}

// A name without an extension gets the new one after a ".".
QString WithExtension(const QString& path, const QString& extension)
{
    const qsizetype dot = NameDot(path);
    return (dot < 0 ? path + u'.' : path.left(dot + 1)) + extension;
}

// The mark goes before the extension, or at the end of a name without one.
QString WithMark(QString path, const QString& mark)
{
    const qsizetype dot = NameDot(path);
    return path.insert(dot < 0 ? path.size() : dot, mark);
}

// The image a PNG file's rows fill, in the format the system's decoder gives such a file: grey stays
// grey, 16-bit samples stay 16-bit, and a colour table is widened to its colours.
QImage::Format PngFormat(const PngRows::Header& header)
{
    const bool grey = header.grey() && !header.transparency;
    if (header.bitDepth == 16)
        return grey ? QImage::Format_Grayscale16
                    : (header.transparency ? QImage::Format_RGBA64 : QImage::Format_RGBX64);
    return grey ? QImage::Format_Grayscale8 : (header.transparency ? QImage::Format_RGBA8888 : QImage::Format_RGBX8888);
}

// The colour space a PNG file names: its ICC profile, else its sRGB chunk, else its gamma with its
// chromaticities or sRGB's.
QColorSpace PngColourSpace(const PngRows::Details& details)
{
    if (!details.iccProfile.isEmpty()) {
        const QColorSpace profile = QColorSpace::fromIccProfile(details.iccProfile);
        if (profile.isValid()) return profile;
    }
    if (details.srgb) return QColorSpace(QColorSpace::SRgb);
    if (details.gamma <= 0) return QColorSpace();
    const auto gamma = static_cast<float>(1.0 / details.gamma);
    if (details.chromaticities) {
        const QColorSpace space(QPointF(details.white[0], details.white[1]), QPointF(details.red[0], details.red[1]),
                                QPointF(details.green[0], details.green[1]), QPointF(details.blue[0], details.blue[1]),
                                QColorSpace::TransferFunction::Gamma, gamma);
        if (space.isValid()) return space;
    }
    return QColorSpace(QColorSpace::Primaries::SRgb, QColorSpace::TransferFunction::Gamma, gamma);
}

// Decodes the PNG file at `fd` through libpng, held to the decode limit. Returns 0 or the errno of
// the failure; a failed allocation throws std::bad_alloc.
int LoadPng(int fd, QImage& image)
{
    PngRows::Reader reader(PngRows::DescriptorInput(fd));
    if (!reader.ReadHeader()) return EINVAL;
    const PngRows::Header& header = reader.header();
    const QImage::Format format = PngFormat(header);
    const int pixelBytes = QImage::toPixelFormat(format).bitsPerPixel() / 8;
    const uint64_t limit = uint64_t(kDecodeLimitMegabytes) * 1024 * 1024;
    if (header.width > uint32_t(INT_MAX) || header.height > uint32_t(INT_MAX) ||
        uint64_t(header.width) * header.height * pixelBytes > limit)
        return ENOMEM;
    const bool wide = header.bitDepth == 16;
    if (!reader.Start(wide ? PngRows::Samples::Rgba16 : PngRows::Samples::Rgba8, {limit, UINT64_MAX})) return EINVAL;

    QImage decoded(static_cast<int>(header.width), static_cast<int>(header.height), format);
    if (decoded.isNull()) throw std::bad_alloc();
    // Rows of the whole width and of the RGBA format go straight into the picture; grey rows and
    // the rows of an interlaced picture's passes are spread into it from a row of their own.
    const bool direct = !header.interlaced && pixelBytes == (wide ? 8 : 4);
    std::vector<uint8_t> spare(direct ? 0 : reader.RowBytes());
    PngRows::RowPlace place;
    for (uint32_t next = 0;; ++next) {
        uint8_t* const row =
            direct ? decoded.scanLine(static_cast<int>(std::min(next, header.height - 1))) : spare.data();
        const PngRows::Step step = reader.NextRow(row, &place);
        if (step == PngRows::Step::Failed) return EINVAL;
        if (step == PngRows::Step::Done) break;
        if (direct) continue;
        uint8_t* const line = decoded.scanLine(static_cast<int>(place.y));
        for (uint32_t i = 0; i < place.count; ++i) {
            const size_t x = place.x0 + size_t(i) * place.dx;
            if (pixelBytes == 1)
                line[x] = spare[4 * size_t(i)];
            else if (pixelBytes == 2)
                std::memcpy(line + 2 * x, spare.data() + 8 * size_t(i), 2);
            else
                std::memcpy(line + pixelBytes * x, spare.data() + pixelBytes * size_t(i), size_t(pixelBytes));
        }
    }

    const PngRows::Details& details = reader.details();
    if (details.dotsPerMeterX > 0) decoded.setDotsPerMeterX(details.dotsPerMeterX);
    if (details.dotsPerMeterY > 0) decoded.setDotsPerMeterY(details.dotsPerMeterY);
    if (details.pixelOffset) decoded.setOffset(QPoint(details.offsetX, details.offsetY));
    for (const auto& [key, text] : details.texts) decoded.setText(key, text);
    if (const QColorSpace space = PngColourSpace(details); space.isValid()) decoded.setColorSpace(space);
    // 8-bit colour in the system's own 32-bit formats, converted where the pixels lie.
    if (format == QImage::Format_RGBA8888) decoded.convertTo(QImage::Format_ARGB32);
    if (format == QImage::Format_RGBX8888) decoded.convertTo(QImage::Format_RGB32);
    if (decoded.isNull()) throw std::bad_alloc();
    image = std::move(decoded);
    return 0;
}

// Whether the file at `fd` starts as a PNG file does.
bool IsPng(int fd)
{
    static constexpr char kSignature[8] = {'\x89', 'P', 'N', 'G', '\r', '\n', '\x1a', '\n'};
    char head[8];
    ssize_t n;
    do {
        n = ::pread(fd, head, sizeof head, 0);
    } while (n < 0 && errno == EINTR);
    return n == sizeof head && std::memcmp(head, kSignature, sizeof head) == 0;
}

// Decodes the picture at `path` with no automatic orientation: a PNG file through libpng, any
// other through the system's image readers. Returns 0 or the errno of the failure.
int LoadPicture(const QString& path, QImage& image)
{
    // Only a regular file opens, without blocking; one someone is writing cannot be opened.
    support::UniqueFd fd;
    if (const int error = NPublic::OpenForRead(path, fd); error != 0)
        return error == EBUSY ? EWOULDBLOCK : error;  // a write lock reports the lock's own code
    if (IsPng(fd.get())) return LoadPng(fd.get(), image);
    QFile file;
    if (!file.open(fd.get(), QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) return EIO;
    fd.release();
    QImageReader reader(&file);
    reader.setAutoTransform(false);
    reader.setAllocationLimit(kDecodeLimitMegabytes);
    image = reader.read();
    return image.isNull() ? EINVAL : 0;
}

// Encodes `image` with the encoder `format` (quality only for JPEG, when 0 or more) and writes it as a
// new file. Returns 0 or the errno of the failure; an existing file at `target` is left alone (EEXIST),
// and nothing is written under a name NewPathError refuses.
// The picture as the TIFF writer keeps its colours. That writer stores a 1-bit picture as black and
// white and an 8-bit colour table without its transparency: a 1-bit picture of other colours becomes
// an 8-bit one with the same table, and a table with transparency gives way to 32-bit ARGB.
QImage ForTiff(const QImage& image)
{
    const QImage::Format format = image.format();
    const bool mono = format == QImage::Format_Mono || format == QImage::Format_MonoLSB;
    if (!mono && format != QImage::Format_Indexed8) return image;
    const QList<QRgb> table = image.colorTable();
    const bool transparent = std::any_of(table.begin(), table.end(), [](QRgb c) { return qAlpha(c) != 255; });
    const QRgb black = qRgb(0, 0, 0), white = qRgb(255, 255, 255);
    const bool blackAndWhite =
        table.size() == 2 && ((table[0] == black && table[1] == white) || (table[0] == white && table[1] == black));
    QImage kept = image;
    if (transparent)
        kept = image.convertToFormat(QImage::Format_ARGB32);
    else if (mono && !blackAndWhite)
        kept = image.convertToFormat(QImage::Format_Indexed8, table);
    if (kept.isNull()) throw std::bad_alloc();
    return kept;
}

int SavePicture(const QImage& image, const QString& target, const QByteArray& format, int quality)
{
    if (const int error = NewPathError(target)) return error;
    struct stat st;
    if (::lstat(NPublic::PathToBytes(target).constData(), &st) == 0) return EEXIST;
    QByteArray data;
    if (format == kGifFormat) {
        if (!WriteGifImage(image, data)) return EINVAL;
    } else {
        QBuffer buffer(&data);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, format);
        if (quality >= 0 && format == kJpegFormat) writer.setQuality(quality);
        if (!writer.write(format == kTiffFormat ? ForTiff(image) : image)) return EINVAL;
    }
    // Written whole into an unnamed file and only then given its name, so the name never shows a
    // partly written picture and a process killed meanwhile leaves nothing beside it.
    return support::WriteNewFile(NPublic::PathToBytes(target).toStdString(),
                                 std::string_view(data.constData(), static_cast<size_t>(data.size())));
}

// The picture drawn scaled into a new 32-bit ARGB bitmap of width by height pixels.
QImage ScaledPicture(const QImage& image, int width, int height)
{
    QImage bitmap(width, height, QImage::Format_ARGB32_Premultiplied);
    if (bitmap.isNull()) return bitmap;
    bitmap.fill(Qt::transparent);
    QPainter painter(&bitmap);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRect(0, 0, width, height), image);
    painter.end();
    return bitmap.convertToFormat(QImage::Format_ARGB32);
}

// Cuts the marker off `newPath` and gives the text after it; false when the marker is missing or first.
bool TakeParameters(QString& newPath, const char16_t* marker, QString& params)
{
    const QString markerText = QString::fromUtf16(marker);
    const qsizetype at = newPath.indexOf(markerText);
    if (at < 1) return false;
    params = newPath.mid(at + markerText.size());
    newPath.truncate(at);
    return true;
}

// Whether `params` holds an edit's word and a blank; `rest` is then what follows the length of both
// from the start, where the builder writes the word.
bool EditParameters(const QString& params, PictureEdit edit, QString& rest)
{
    const QString word = Word(edit).toString() + u' ';
    if (!params.contains(word)) return false;
    rest = params.mid(word.size());
    return true;
}

}  // namespace

int FindImageEncoder(const QString& mimeType, QByteArray& encoderId)
{
    const QList<QByteArray> writable = QImageWriter::supportedImageFormats();
    int index = 0;
    for (const EncoderEntry& entry : kEncoders) {
        if (qstrcmp(entry.format, kGifFormat) != 0 && !writable.contains(QByteArray(entry.format))) continue;
        if (mimeType == QStringView(entry.mimeType)) {
            encoderId = entry.format;
            return index;
        }
        ++index;
    }
    return -1;
}

namespace {

int ConvertPictureFile(QString& newPath, const QString& sourcePath, bool perform)
{
    QString params;
    if (!TakeParameters(newPath, kPictureConvertMarker, params)) return EINVAL;
    params = AsciiLower(params);
    int quality = -1;
    // The quality follows the last word of the builder's setting, in any letter case.
    const QStringView setting = RuleGrammar::kJpegQualitySetting;
    const QString qualityWord = u' ' + AsciiLower(setting.mid(setting.lastIndexOf(u' ') + 1).toString()) + u' ';
    const qsizetype qualityAt = params.indexOf(qualityWord);
    if (qualityAt >= 1) quality = TextUtil::StrToLong(QStringView(params).mid(qualityAt + qualityWord.size()));
    const qsizetype blank = params.indexOf(u' ');
    const QString format = blank < 0 ? params : params.left(blank);
    newPath = WithExtension(newPath, format);
    if (!perform) return 0;

    QImage image;
    if (const int error = LoadPicture(sourcePath, image)) return error;
    QByteArray encoder;
    if (FindImageEncoder(MimeTypeForWord(format, false), encoder) < 0) return ENOTSUP;
    return SavePicture(image, newPath, encoder, quality);
}

int AdjustPictureFile(QString& newPath, const QString& sourcePath, bool perform)
{
    QString params;
    if (!TakeParameters(newPath, kPictureAdjustMarker, params)) return EINVAL;
    // The adjusted picture keeps the format that the source's extension names.
    QByteArray encoder;
    const bool hasEncoder =
        FindImageEncoder(MimeTypeForWord(sourcePath.mid(sourcePath.lastIndexOf(u'.') + 1), true), encoder) >= 0;
    // Decoded in a preview too: a size in percent needs the picture's dimensions.
    QImage image;
    const int loadError = LoadPicture(sourcePath, image);

    QImage adjusted;
    QString size, rotation, direction;
    if (EditParameters(params, PictureEdit::Size, size)) {
        int width = 0, height = 0;
        const qsizetype percent = size.indexOf(u'%');
        const qsizetype star = size.indexOf(u'*');
        if (percent >= 1) {
            if (loadError) return loadError;
            const double factor = StrToDouble(size.left(percent)) / 100.0;
            width = TruncateToInt(image.width() * factor);
            height = TruncateToInt(image.height() * factor);
        } else if (star >= 1) {
            width = TextUtil::StrToLong(QStringView(size).left(star));
            height = TextUtil::StrToLong(QStringView(size).mid(star + 1));
        }
        if (width <= 0 || height <= 0) return EINVAL;
        newPath = WithMark(newPath, u"[%1x%2]"_qs.arg(width).arg(height));
        if (!perform) return 0;
        if (loadError) return loadError;
        if (!FitsDecodeLimit(width, height)) return ENOMEM;
        adjusted = ScaledPicture(image, width, height);
        if (adjusted.isNull()) return ENOMEM;
    } else if (EditParameters(params, PictureEdit::Rotate, rotation)) {
        const qsizetype degree = rotation.indexOf(RuleGrammar::kDegreeSuffix);
        const int angle = degree >= 1 ? TextUtil::StrToLong(QStringView(rotation).left(degree)) : 0;
        if (angle <= 0) return EINVAL;
        newPath = WithMark(newPath, u"[Rotate %1 degree]"_qs.arg(angle));
        if (!perform) return 0;
        if (loadError) return loadError;
        // Quarter turns only; any other angle leaves the picture as it is.
        adjusted =
            (angle == 90 || angle == 180 || angle == 270) ? image.transformed(QTransform().rotate(angle)) : image;
        if (adjusted.isNull()) return ENOMEM;
    } else if (EditParameters(params, PictureEdit::Flip, direction)) {
        const bool horizontal = direction.contains(Word(RuleGrammar::Flip::Horizontal));
        const bool vertical = !horizontal && direction.contains(Word(RuleGrammar::Flip::Vertical));
        if (horizontal) newPath = WithMark(newPath, u"[Flip horizontal]"_qs);
        if (vertical) newPath = WithMark(newPath, u"[Flip vertical]"_qs);
        if (!perform) return 0;
        if (loadError) return loadError;
        adjusted = image.mirrored(horizontal, vertical);
        if (adjusted.isNull()) return ENOMEM;
    } else {
        return EINVAL;
    }
    if (!hasEncoder) return ENOTSUP;
    return SavePicture(adjusted, newPath, encoder, -1);
}

}  // namespace

// Any exception fails the one picture with its errno, like every other failure.
int ConvertPicture(QString& newPath, QString sourcePath, bool perform)
{
    try {
        return ConvertPictureFile(newPath, sourcePath, perform);
    } catch (...) {
        return NPublic::CurrentExceptionError();
    }
}

int AdjustPicture(QString& newPath, QString sourcePath, bool perform)
{
    try {
        return AdjustPictureFile(newPath, sourcePath, perform);
    } catch (...) {
        return NPublic::CurrentExceptionError();
    }
}
