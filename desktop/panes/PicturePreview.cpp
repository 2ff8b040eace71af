#include "panes/PicturePreview.h"

#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QScreen>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "engine/NPublicText.h"
#include "engine/NPublicFiles.h"
#include "panes/PngScaled.h"

namespace {

// Decodings that run at once: a newer picture need not wait for a stale one that cannot stop.
constexpr int kDecodeThreads = 2;

// Memory a decoding may take for the whole picture: the preview's own bound, or Qt's allocation
// limit when that is lower (the readers refuse a picture beyond it).
qint64 DecodeBudget()
{
    const qint64 qtLimit = qint64(QImageReader::allocationLimit()) * 1024 * 1024;
    return qtLimit > 0 ? std::min(qtLimit, RKPicStatic::kMaxDecodeBytes) : RKPicStatic::kMaxDecodeBytes;
}

// Bytes of a picture of `size` at `bitsPerPixel`; 0 when the size is not known.
qint64 WholeBytes(const QSize& size, int bitsPerPixel)
{
    if (!size.isValid()) return 0;
    return qint64(size.width()) * size.height() * bitsPerPixel / 8;
}

}  // namespace

RKPicStatic::RKPicStatic(QWidget* parent) : QLabel(parent), m_decoder(&RKPicStatic::Decode)
{
    // The control paints its whole area itself, white first: no separate erase.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_pool.setMaxThreadCount(kDecodeThreads);
}

RKPicStatic::~RKPicStatic()
{
    // A decoding under way is told to stop and waited for; what it posts is dropped with the control.
    ++m_generation;
    m_pool.waitForDone();
}

void RKPicStatic::paintEvent(QPaintEvent*) { OnPaint(); }

QRect RKPicStatic::FitPicture(const QRect& client, int w, int h)
{
    int left = client.left();
    int top = client.top();
    const int cw = client.width();
    const int ch = client.height();
    const float r = static_cast<float>(w) / static_cast<float>(h);
    const float q = static_cast<float>(cw) / static_cast<float>(ch);
    int width = cw;
    int height = ch;
    if (q > 1.0f) {
        const int fw = static_cast<int>(static_cast<float>(ch) * r);
        if (fw <= cw) {
            left += (cw - fw) / 2;
            width = fw;
        } else {
            const int fh = static_cast<int>(static_cast<float>(cw) / r);
            top += (ch - fh) / 2;
            height = fh;
        }
    } else {
        const int fh = static_cast<int>(static_cast<float>(cw) / r);
        if (fh <= ch) {
            top += (ch - fh) / 2;
            height = fh;
        } else {
            const int fw = static_cast<int>(static_cast<float>(ch) * r);
            left += (cw - fw) / 2;
            width = fw;
        }
    }
    return QRect(left, top, width, height);
}

void RKPicStatic::OnPaint()
{
    const QRect client = rect();
    if (client.width() == 0 && client.height() == 0) return;
    QPainter painter(this);
    painter.fillRect(client, Qt::white);
    if (m_imagePath.isEmpty()) {
        Forget();
        return;
    }

    // The file is looked at (not read) at every paint; it is decoded only when it is another
    // file than the one kept, or the same name now holds other content.
    Source source;
    struct stat st;
    const QByteArray native = NPublic::PathToBytes(m_imagePath);
    if (native.contains('\0') || ::stat(native.constData(), &st) != 0) {
        Forget();
        return;
    }
    source.path = m_imagePath;
    source.dev = st.st_dev;
    source.ino = st.st_ino;
    source.size = st.st_size;
    source.modified = static_cast<qint64>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    if (!m_haveDecoded || !(source == m_decodedFrom)) {
        m_haveDecoded = false;
        m_picture = QImage();
        m_tooLarge = false;
        if (m_pending && source == m_requested) return;  // on its way
        // Decoded at most at the size of the screen (or of the control, when larger), so that a
        // huge picture is kept small and any size of the pane draws from the one decoding.
        QSize bound = client.size();
        if (const QScreen* shown = screen())
            bound = bound.expandedTo(shown->geometry().size() * shown->devicePixelRatio());
        RequestDecode(source, bound);
        return;
    }
    if (m_tooLarge) {
        painter.setPen(Qt::black);  // on the white background, whatever the style's colours
        painter.drawText(client, Qt::AlignCenter | Qt::TextWordWrap, kTooLargeText.toString());
        return;
    }
    // A file that cannot be read as a picture, or a damaged one, leaves the area white.
    if (m_picture.isNull() || m_pictureSize.width() <= 0 || m_pictureSize.height() <= 0) return;
    const QRect target = FitPicture(client, m_pictureSize.width(), m_pictureSize.height());
    if (target.isEmpty()) return;
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, m_picture);
}

void RKPicStatic::RequestDecode(const Source& source, const QSize& bound)
{
    const unsigned generation = ++m_generation;
    m_pending = true;
    m_requested = source;
    // The task holds copies of what it needs, and `this` only for the generation count and to
    // post its result: the control waits for its tasks before it goes.
    m_pool.start([this, decoder = m_decoder, path = source.path, bound, generation] {
        const auto stale = [this, generation] { return m_generation.load() != generation; };
        if (stale()) return;  // a newer picture was asked for while this one waited
        QSize fullSize;
        const QImage picture = decoder(path, bound, &fullSize, stale);
        QMetaObject::invokeMethod(
            this, [this, generation, picture, fullSize] { TakeDecoded(generation, picture, fullSize); },
            Qt::QueuedConnection);
    });
}

void RKPicStatic::TakeDecoded(unsigned generation, const QImage& picture, const QSize& fullSize)
{
    if (generation != m_generation.load()) return;
    m_pending = false;
    m_haveDecoded = true;
    m_decodedFrom = m_requested;
    m_picture = picture;
    m_pictureSize = picture.isNull() ? QSize() : fullSize;
    m_tooLarge = picture.isNull() && fullSize.isValid() && !fullSize.isEmpty();
    update();
    emit PictureArrived();
}

void RKPicStatic::Forget()
{
    if (m_pending) ++m_generation;
    m_pending = false;
    m_haveDecoded = false;
    m_picture = QImage();
    m_tooLarge = false;
}

QImage RKPicStatic::Decode(const QString& path, const QSize& bound, QSize* fullSize, const std::function<bool()>& stop)
{
    // Opened on the path's exact bytes, without blocking and only when it is a regular file: a
    // pipe, device or folder is "cannot be read".
    support::UniqueFd fd;
    if (NPublic::OpenForRead(path, fd) != 0) return QImage();
    QFile file;
    if (!file.open(fd.get(), QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) return QImage();
    fd.release();
    // The content decides the format; a format that cannot be told from its content is tried by
    // the name's extension, as a reader given the name would.
    QImageReader reader(&file);
    if (!reader.canRead()) {
        const QString name = path.mid(path.lastIndexOf(u'/') + 1);
        const qsizetype dot = name.lastIndexOf(u'.');
        if (dot < 0 || !file.seek(0)) return QImage();
        reader.setDevice(&file);
        reader.setFormat(name.mid(dot + 1).toLower().toLatin1());
    }
    reader.setAutoTransform(false);
    // The picture's size from its header, or from the decoded picture when the format has no
    // size without decoding.
    const QSize size = reader.size();
    const bool larger = size.isValid() && (size.width() > bound.width() || size.height() > bound.height());
    const qint64 budget = DecodeBudget();
    // A PNG file larger than the bound, or too large to read whole, is read row by row and reduced
    // as it is read.
    if (reader.format() == "png" && (larger || WholeBytes(size, 64) > budget)) {
        if (!file.seek(0)) return QImage();
        PngScaled::Outcome outcome = PngScaled::Outcome::Failed;
        QImage image = PngScaled::Read(file, bound, fullSize, stop, &outcome);
        if (outcome == PngScaled::Outcome::TooLarge && size.isValid()) *fullSize = size;
        return image;
    }
    if (larger && reader.supportsOption(QImageIOHandler::ScaledSize)) {
        // The reader decodes at a reduced size itself (a JPEG by eighths at most).
        if (WholeBytes(QSize((size.width() + 7) / 8, (size.height() + 7) / 8), 32) > budget) {
            *fullSize = size;
            return QImage();
        }
        reader.setScaledSize(size.scaled(bound, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
    } else {
        // Any other reader decodes the whole picture first: refused here when it is too large.
        const QImage::Format format = reader.imageFormat();
        const int depth = format == QImage::Format_Invalid ? 32 : QImage::toPixelFormat(format).bitsPerPixel();
        if (WholeBytes(size, std::max(depth, 32)) > budget) {
            *fullSize = size;
            return QImage();
        }
    }
    QImage image = reader.read();
    if (image.isNull()) return QImage();
    *fullSize = size.isValid() ? size : image.size();
    if (image.width() > bound.width() || image.height() > bound.height()) {
        if (image.colorCount() > 0) image = image.convertToFormat(QImage::Format_ARGB32);
        image = image.scaled(bound, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    return image;
}
