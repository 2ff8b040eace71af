#include "panes/PicturePreview.h"

#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QScreen>

#include <sys/stat.h>
#include <unistd.h>

#include "engine/NPublic.h"

RKPicStatic::RKPicStatic(QWidget* parent) : QLabel(parent)
{
    // The control paints its whole area itself, white first: no separate erase.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

RKPicStatic::~RKPicStatic() = default;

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
    if (m_imagePath.isEmpty()) return;

    // The file is looked at (not read) at every paint; it is decoded only when it is another
    // file than the one kept, or the same name now holds other content.
    Source source;
    struct stat st;
    const QByteArray native = NPublic::PathToBytes(m_imagePath);
    if (native.contains('\0') || ::stat(native.constData(), &st) != 0) {
        m_haveDecoded = false;
        m_picture = QImage();
        return;
    }
    source.path = m_imagePath;
    source.dev = st.st_dev;
    source.ino = st.st_ino;
    source.size = st.st_size;
    source.modified = static_cast<qint64>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    if (!m_haveDecoded || !(source == m_decodedFrom)) {
        // Decoded at most at the size of the screen (or of the control, when larger), so that a
        // huge picture is kept small and any size of the pane draws from the one decoding.
        QSize bound = client.size();
        if (const QScreen* shown = screen())
            bound = bound.expandedTo(shown->geometry().size() * shown->devicePixelRatio());
        m_pictureSize = QSize();
        m_picture = Decode(m_imagePath, bound, &m_pictureSize);
        m_decodedFrom = source;
        m_haveDecoded = true;
    }
    // A file that cannot be read as a picture, or a damaged one, leaves the area white.
    if (m_picture.isNull() || m_pictureSize.width() <= 0 || m_pictureSize.height() <= 0) return;
    const QRect target = FitPicture(client, m_pictureSize.width(), m_pictureSize.height());
    if (target.isEmpty()) return;
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, m_picture);
}

QImage RKPicStatic::Decode(const QString& path, const QSize& bound, QSize* fullSize)
{
    // Opened on the path's exact bytes, without blocking and only when it is a regular file: a
    // pipe, device or folder is "cannot be read".
    const int fd = NPublic::OpenForRead(path);
    if (fd < 0) return QImage();
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return QImage();
    }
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
    const bool tooLarge = size.isValid() && (size.width() > bound.width() || size.height() > bound.height());
    // A picture with a colour table loses it when the reader scales it: such a picture (one or
    // eight bits a pixel, small in memory) is read whole and scaled here.
    const QImage::Format format = reader.imageFormat();
    const bool indexed =
        format == QImage::Format_Mono || format == QImage::Format_MonoLSB || format == QImage::Format_Indexed8;
    if (tooLarge && !indexed) reader.setScaledSize(size.scaled(bound, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
    QImage image = reader.read();
    if (image.isNull()) return QImage();
    *fullSize = size.isValid() ? size : image.size();
    if (image.width() > bound.width() || image.height() > bound.height()) {
        if (image.colorCount() > 0) image = image.convertToFormat(QImage::Format_ARGB32);
        image = image.scaled(bound, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    return image;
}
