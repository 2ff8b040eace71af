// The picture preview: a static control that paints the picture of a file, scaled to fill the
// control without distortion and centred, on a white background. The picture is decoded on a
// worker thread once for each file shown and kept; the control stays white until it arrives,
// and repaints draw the kept picture. A picture too large to decode within kMaxDecodeBytes
// shows kTooLargeText instead.
#pragma once

#include <QImage>
#include <QLabel>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringView>
#include <QThreadPool>

#include <sys/types.h>

#include <atomic>
#include <functional>

class RKPicStatic : public QLabel {
    Q_OBJECT
    Q_PROPERTY(QString imagePath MEMBER m_imagePath)
public:
    // Memory a decoding may take for the picture it decodes before reducing it (less when Qt's
    // allocation limit is lower).
    static constexpr qint64 kMaxDecodeBytes = qint64(128) * 1024 * 1024;
    static constexpr QStringView kTooLargeText = u"Too large to preview";

    // Decodes the picture of the file at `path`, at most at `bound` (its ratio kept), with its
    // size in pixels in *fullSize; a null picture when it cannot be read. A null picture with a
    // valid *fullSize: the picture is too large to preview. Called on a worker thread; `stop`
    // answers true once the picture is no longer wanted, and may end it early.
    using Decoder = std::function<QImage(const QString& path, const QSize& bound, QSize* fullSize,
                                         const std::function<bool()>& stop)>;

    explicit RKPicStatic(QWidget* parent = nullptr);
    ~RKPicStatic() override;

    // Where a picture of w by h pixels is drawn inside `client`: its ratio kept, enlarged or
    // reduced to touch two opposite sides, centred along the other direction.
    static QRect FitPicture(const QRect& client, int w, int h);

    // The decoder of the control.
    static QImage Decode(const QString& path, const QSize& bound, QSize* fullSize,
                         const std::function<bool()>& stop = {});
    // Puts another decoder in place of Decode, for decodings asked for from now on.
    void SetDecoder(Decoder decoder) { m_decoder = std::move(decoder); }

    // True while the picture of the file last painted is being decoded.
    bool DecodePending() const { return m_pending; }

    // Full path of the file to show; empty paints white only.
    QString m_imagePath;

signals:
    // The decoding last asked for came back; the control shows its result from now on.
    void PictureArrived();

protected:
    void paintEvent(QPaintEvent* event) override;
    void OnPaint();

private:
    // The file a picture is decoded from: its path and its identity and change time, so that a
    // file replaced or rewritten under the same name is decoded again.
    struct Source {
        QString path;
        dev_t dev = 0;
        ino_t ino = 0;
        off_t size = 0;
        qint64 modified = 0;
        bool operator==(const Source&) const = default;
    };
    // Starts decoding `source` on the pool; what an earlier decoding brings back is dropped.
    void RequestDecode(const Source& source, const QSize& bound);
    // Takes in a decoding's result, unless a newer one was asked for since.
    void TakeDecoded(unsigned generation, const QImage& picture, const QSize& fullSize);
    // Drops the kept picture and any decoding under way.
    void Forget();

    Decoder m_decoder;
    bool m_haveDecoded = false;
    Source m_decodedFrom;
    QImage m_picture;  // null when the file is not a picture that can be read
    QSize m_pictureSize;
    bool m_tooLarge = false;  // the kept "picture" is a picture too large to preview
    bool m_pending = false;
    Source m_requested;
    // Counts the decodings asked for; a result of any but the last one is dropped.
    std::atomic<unsigned> m_generation{0};
    // The decodings' threads; destroyed (waiting for them) before the rest of the control.
    QThreadPool m_pool;
};
