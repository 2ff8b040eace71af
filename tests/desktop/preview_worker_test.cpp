// The picture preview decodes on a worker thread: a paint never waits for the decoder, and of
// two decodings under way only the one asked for last is shown, whichever comes back first.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QHash>
#include <QImage>
#include <QSet>
#include <QTemporaryDir>

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "HangGuard.h"
#include "MediaFixture.h"
#include "panes/PicturePreview.h"
#include "PreviewShot.h"
#include "TestUtil.h"

namespace {

// A decoder that holds each file's decoding until the test lets it go, and notes whether the
// decoding had been told to stop by then.
class GatedDecoder {
public:
    QImage operator()(const QString& path, const QSize& bound, QSize* fullSize, const std::function<bool()>& stop)
    {
        ++started;
        {
            std::unique_lock lock(m_mutex);
            m_changed.wait(lock, [&] { return m_open.contains(path); });
            m_stopped[path] = stop();
        }
        QImage picture = RKPicStatic::Decode(path, bound, fullSize, stop);
        ++finished;
        return picture;
    }
    void Open(const QString& path)
    {
        std::lock_guard lock(m_mutex);
        m_open.insert(path);
        m_changed.notify_all();
    }
    bool StoppedWhenOpened(const QString& path)
    {
        std::lock_guard lock(m_mutex);
        return m_stopped.value(path);
    }

    std::atomic<int> started{0};
    std::atomic<int> finished{0};

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    QSet<QString> m_open;
    QHash<QString, bool> m_stopped;
};

// Serves events until `done` holds; false after `ms`.
bool ServeUntil(const std::function<bool()>& done, int ms = 30000)
{
    const QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

QRgb Centre(RKPicStatic& control)
{
    const QImage shot = control.grab().toImage().convertToFormat(QImage::Format_RGB32);
    return shot.pixel(shot.width() / 2, shot.height() / 2);
}

TEST(PreviewWorkerTest, TheNewerSelectionWinsWhicheverDecodingComesBackFirst)
{
    QTemporaryDir dir;
    const QString red = dir.filePath(u"red.png"_qs);
    const QString blue = dir.filePath(u"blue.png"_qs);
    ASSERT_TRUE(testutil::MakePicture(red, {u"-size"_qs, u"30x30"_qs, u"xc:red"_qs}));
    ASSERT_TRUE(testutil::MakePicture(blue, {u"-size"_qs, u"30x30"_qs, u"xc:blue"_qs}));
    const QRgb white = qRgb(255, 255, 255);

    for (const bool olderFirst : {true, false}) {
        SCOPED_TRACE(olderFirst ? "the older decoding comes back first" : "the newer decoding comes back first");
        GatedDecoder gate;  // outlives the control, which waits for its decodings
        RKPicStatic control;
        control.SetDecoder(std::ref(gate));
        int arrivals = 0;
        QObject::connect(&control, &RKPicStatic::PictureArrived, [&] { ++arrivals; });
        control.resize(40, 40);

        // Each paint asks for its file and returns at once, white, while the decoder is held.
        {
            HangGuard guard("painting while the decoder is held");
            control.m_imagePath = red;
            EXPECT_EQ(Centre(control), white);
            ASSERT_TRUE(ServeUntil([&] { return gate.started == 1; }));
            control.m_imagePath = blue;
            EXPECT_EQ(Centre(control), white);
            ASSERT_TRUE(ServeUntil([&] { return gate.started == 2; }));
        }
        EXPECT_TRUE(control.DecodePending());

        if (olderFirst) {
            gate.Open(red);
            ASSERT_TRUE(ServeUntil([&] { return gate.finished == 1; }));
            // Whatever the older decoding posted is served, and dropped.
            ServeUntil([] { return false; }, 100);
            EXPECT_EQ(arrivals, 0);
            EXPECT_TRUE(control.DecodePending());
            EXPECT_EQ(Centre(control), white);
            gate.Open(blue);
            ASSERT_TRUE(testutil::WaitForDecode(control));
        } else {
            gate.Open(blue);
            ASSERT_TRUE(testutil::WaitForDecode(control));
            EXPECT_EQ(Centre(control), qRgb(0, 0, 255));
            gate.Open(red);
            ASSERT_TRUE(ServeUntil([&] { return gate.finished == 2; }));
            ServeUntil([] { return false; }, 100);
        }
        EXPECT_EQ(Centre(control), qRgb(0, 0, 255));
        EXPECT_EQ(arrivals, 1);
        EXPECT_EQ(gate.finished, 2);
        // The older decoding was told to stop; the newer one was not.
        EXPECT_TRUE(gate.StoppedWhenOpened(red));
        EXPECT_FALSE(gate.StoppedWhenOpened(blue));
    }
}

TEST(PreviewWorkerTest, AnEmptyPathDropsTheDecodingUnderWay)
{
    QTemporaryDir dir;
    const QString red = dir.filePath(u"red.png"_qs);
    ASSERT_TRUE(testutil::MakePicture(red, {u"-size"_qs, u"30x30"_qs, u"xc:red"_qs}));
    GatedDecoder gate;
    RKPicStatic control;
    control.SetDecoder(std::ref(gate));
    control.resize(40, 40);
    control.m_imagePath = red;
    control.grab();
    ASSERT_TRUE(ServeUntil([&] { return gate.started == 1; }));
    control.m_imagePath.clear();
    control.grab();
    EXPECT_FALSE(control.DecodePending());
    gate.Open(red);
    ASSERT_TRUE(ServeUntil([&] { return gate.finished == 1; }));
    ServeUntil([] { return false; }, 100);
    EXPECT_TRUE(gate.StoppedWhenOpened(red));
    EXPECT_EQ(Centre(control), qRgb(255, 255, 255));
}

}  // namespace
