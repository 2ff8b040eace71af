#include "PictureConverter.h"

#include "GifWriter.h"
#include "engine/NPublicText.h"
#include "engine/NPublicFiles.h"
#include "engine/NPublicSystem.h"
#include "engine/RenameRules.h"
#include "engine/RuleGrammar.h"
#include "engine/TextUtil.h"
#include "support/FileIo.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QTransform>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <string_view>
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

// Decodes the picture at `path` with no automatic orientation. Returns 0 or the errno of the failure.
int LoadPicture(const QString& path, QImage& image)
{
    // Only a regular file opens, without blocking; one someone is writing cannot be opened.
    support::UniqueFd fd;
    if (const int error = NPublic::OpenForRead(path, fd); error != 0)
        return error == EBUSY ? EWOULDBLOCK : error;  // a write lock reports the lock's own code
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
        if (!writer.write(image)) return EINVAL;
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
