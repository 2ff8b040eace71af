// The picture preview: a static control that paints the picture of a file, scaled to fill the
// control without distortion and centred, on a white background. The picture is decoded from
// its file at every paint; nothing is kept between paints.
#pragma once

#include <QLabel>
#include <QRect>
#include <QString>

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
};
