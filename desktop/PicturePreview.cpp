#include "PicturePreview.h"

#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QPainter>

#include <unistd.h>

#include "NPublic.h"

RKPicStatic::RKPicStatic(QWidget* parent) : QLabel(parent)
{
    // The control paints its whole area itself, white first: no separate erase.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

RKPicStatic::~RKPicStatic() = default;

void RKPicStatic::paintEvent(QPaintEvent*)
{
    OnPaint();
}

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
    if (client.width() == 0 && client.height() == 0)
        return;
    QPainter painter(this);
    painter.fillRect(client, Qt::white);
    if (m_imagePath.isEmpty())
        return;

    // Opened on the path's exact bytes, without blocking and only when it is a regular file: a
    // pipe, device or folder is "cannot be read" and leaves the area white.
    const int fd = NPublic::OpenForRead(m_imagePath);
    if (fd < 0)
        return;
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return;
    }
    // The content decides the format; a format that cannot be told from its content is tried by
    // the name's extension, as a reader given the name would.
    QImageReader reader(&file);
    if (!reader.canRead()) {
        const QString name = m_imagePath.mid(m_imagePath.lastIndexOf(u'/') + 1);
        const qsizetype dot = name.lastIndexOf(u'.');
        if (dot < 0 || !file.seek(0))
            return;
        reader.setDevice(&file);
        reader.setFormat(name.mid(dot + 1).toLower().toLatin1());
    }
    reader.setAutoTransform(false);
    // The picture's size from its header, or from the decoded picture when the format has no
    // size without decoding; a file that cannot be read as a picture counts as 0 by 0.
    QSize size = reader.size();
    QImage image;
    if (!size.isValid()) {
        image = reader.read();
        size = image.size();
    }
    if (size.width() <= 0 || size.height() <= 0)
        return;
    const QRect target = FitPicture(client, size.width(), size.height());
    if (target.isEmpty())
        return;
    if (image.isNull()) {
        // Decoded straight to the size it is drawn at.
        reader.setScaledSize(target.size());
        image = reader.read();
    }
    // A damaged picture leaves the area white.
    if (image.isNull())
        return;
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, image);
}
