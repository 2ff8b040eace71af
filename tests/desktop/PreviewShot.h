// What the picture preview shows once the decoding that its paint asks for has come back, and the
// readers' allocation limit lowered for a test.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QImage>
#include <QImageReader>

#include "panes/PicturePreview.h"

namespace testutil {

// Waits (serving events) until `control` has no decoding under way; false after `ms`.
inline bool WaitForDecode(RKPicStatic& control, int ms = 60000)
{
    const QDeadlineTimer deadline(ms);
    while (control.DecodePending()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// Paints `control`, which asks for the picture of its file, and paints it again once the
// picture has come.
inline QImage ShownPicture(RKPicStatic& control)
{
    control.grab();
    EXPECT_TRUE(WaitForDecode(control)) << "the picture did not come";
    return control.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// Lowers the readers' allocation limit while it lives.
class AllocationLimit {
public:
    explicit AllocationLimit(int megabytes) : m_previous(QImageReader::allocationLimit())
    {
        QImageReader::setAllocationLimit(megabytes);
    }
    ~AllocationLimit() { QImageReader::setAllocationLimit(m_previous); }
    AllocationLimit(const AllocationLimit&) = delete;
    AllocationLimit& operator=(const AllocationLimit&) = delete;

private:
    int m_previous;
};

}  // namespace testutil
