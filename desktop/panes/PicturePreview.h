// The picture preview: a static control that paints the picture of a file, scaled to fill the
// control without distortion and centred, on a white background. The picture is decoded once
// for each file shown and kept; repaints draw the kept picture.
#pragma once

#include <QImage>
#include <QLabel>
#include <QRect>
#include <QSize>
#include <QString>

#include <sys/types.h>

class RKPicStatic : public QLabel {
    Q_OBJECT
    Q_PROPERTY(QString imagePath MEMBER m_imagePath)
public:
    explicit RKPicStatic(QWidget* parent = nullptr);
    ~RKPicStatic() override;

    // Where a picture of w by h pixels is drawn inside `client`: its ratio kept, enlarged or
    // reduced to touch two opposite sides, centred along the other direction.
    static QRect FitPicture(const QRect& client, int w, int h);

    // Full path of the file to show; empty paints white only.
    QString m_imagePath;

protected:
    void paintEvent(QPaintEvent* event) override;
    void OnPaint();

    // The picture of the file at `path`, decoded at most at `bound` (its ratio kept), and its
    // size in pixels in *fullSize; a null picture when it cannot be read.
    virtual QImage Decode(const QString& path, const QSize& bound, QSize* fullSize);

private:
    // The file the kept picture was decoded from: its path and its identity and change time,
    // so that a file replaced or rewritten under the same name is decoded again.
    struct Source {
        QString path;
        dev_t dev = 0;
        ino_t ino = 0;
        off_t size = 0;
        qint64 modified = 0;
        bool operator==(const Source&) const = default;
    };
    bool m_haveDecoded = false;
    Source m_decodedFrom;
    QImage m_picture;  // null when the file is not a picture that can be read
    QSize m_pictureSize;
};
