// Switching between the two steps gives each step back the panes and sizes the user left in it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QSettings>

#include "frame/Corvale4App.h"
#include "frame/DockablePaneResize.h"
#include "frame/MainFrame.h"
#include "MainFrameTestAccess.h"
#include "engine/NPublicFolders.h"
#include "engine/NPublicFiles.h"
#include "RibbonBar.h"

namespace {

// The tests switch the ribbon between category 0 and 1 and compare pane sizes read before and
// after. Each test starts from cleared settings and without Corv.cv, so no layout from an earlier
// run takes part. Sizes are only settled once the posted layout events have run, so Start,
// SwitchToStep and the resizes in the tests are followed by Pump, which processes events until its
// time is up.
void Pump(int ms = 100)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 20);
}

class StepPanesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CCorvale4App::SetRegistryKey(u"Ombrelin"_qs);
        QSettings(u"Ombrelin"_qs, CCorvale4App::GetProfileName()).clear();
        NPublic::DeleteFileIfExists(NPublic::GetDataFolder() + u"Corv.cv"_qs);
        Start();
    }
    void TearDown() override
    {
        // The pointer is null if InitInstance failed, and then there is no window to close.
        if (frame) Close();
    }
    // Returns void because ASSERT needs that. A fatal failure here counts as one of SetUp, so the
    // test body is skipped.
    void Start()
    {
        ASSERT_TRUE(CCorvale4App::InitInstance());
        frame = CCorvale4App::GetMainWnd();
        ASSERT_TRUE(frame);
        Pump();
    }
    void Close()
    {
        frame->close();
        // Destroys the closed frame now, before ExitInstance, instead of leaving its deletion to a
        // later event loop.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        CCorvale4App::ExitInstance(0);
    }
    void SwitchToStep(int step)
    {
        Inside(frame).Ribbon()->SetActiveCategory(step);
        Pump();
    }

    // The sizes that the user sees: width of the left-hand and side panes, height of the top ones.
    QList<int> StepOneSizes() const
    {
        const CMainFrameTestAccess in(frame);
        return {in.FolderPane()->width(), in.FilePane()->height(), in.FilePane()->width(), in.PicturePane()->width()};
    }
    QList<int> StepTwoSizes() const
    {
        return {Inside(frame).CategoryPane()->width(), Inside(frame).FavoritePane()->height()};
    }

    // Becomes null by itself when the window is destroyed, which the check in TearDown relies on.
    QPointer<CMainFrame> frame;
};

TEST_F(StepPanesTest, ARoundTripKeepsEveryPaneSize)
{
    const QList<int> first = StepOneSizes();
    EXPECT_EQ(first[0], 200);
    SwitchToStep(1);
    const QList<int> second = StepTwoSizes();
    // Further rounds catch sizes that drift only after the first return, such as a pane losing a
    // pixel at each switch.
    for (int round = 0; round < 3; ++round) {
        SwitchToStep(0);
        EXPECT_EQ(StepOneSizes(), first) << "round " << round;
        SwitchToStep(1);
        EXPECT_EQ(StepTwoSizes(), second) << "round " << round;
    }
}

TEST_F(StepPanesTest, SizesTheUserSetAreKept)
{
    frame->resizeDocks({Inside(frame).FolderPane()}, {260}, Qt::Horizontal);
    frame->resizeDocks({Inside(frame).FilePane()}, {300}, Qt::Vertical);
    Pump();
    const QList<int> mine = StepOneSizes();
    // Asserted, since comparing after the switches proves nothing about the user's sizes if the
    // resize itself did not take effect.
    ASSERT_EQ(mine[0], 260);
    ASSERT_EQ(mine[1], 300);

    SwitchToStep(1);
    // Changed while the second step is shown, so the first step's sizes must also survive a resize
    // made in the other one.
    frame->resizeDocks({Inside(frame).CategoryPane()}, {170}, Qt::Horizontal);
    Pump();
    const QList<int> mineTwo = StepTwoSizes();
    ASSERT_EQ(mineTwo[0], 170);

    SwitchToStep(0);
    EXPECT_EQ(StepOneSizes(), mine);
    SwitchToStep(1);
    EXPECT_EQ(StepTwoSizes(), mineTwo);
}

}  // namespace
