// The "Enable Shell Menu" check box of the main frame: the mark follows the user's clicks, is
// kept across runs, and only a click touches the extension library.
#include <gtest/gtest.h>

#include <QFile>
#include <QPointer>
#include <QSettings>

#include "frame/Corvale4App.h"
#include "frame/MainFrame.h"
#include "MessageBoxCapture.h"
#include "engine/NPublicFolders.h"
#include "frame/Resource.h"
#include "frame/ShellRegistration.h"

namespace {

using testutil::MessageBoxCapture;

// Starts the application with cleared settings and no extension library present, so any attempt to
// use the library shows up as an error box. Start and Close can be repeated within a test to
// imitate a second program run on the same settings.
class ShellMenuTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CCorvale4App::SetRegistryKey(u"Ombrelin"_qs);
        QSettings(u"Ombrelin"_qs, CCorvale4App::GetProfileName()).clear();
        ASSERT_FALSE(QFile::exists(ShellRegistration::GetLibraryPath()))
            << "these tests expect no extension library beside the test program";
    }
    void TearDown() override
    {
        // The frame is null if SetUp or Start failed, and then there is nothing to close.
        if (frame) Close();
    }
    void Start()
    {
        ASSERT_TRUE(CCorvale4App::InitInstance());
        frame = CCorvale4App::GetMainWnd();
    }
    void Close()
    {
        frame->close();
        // No event loop is running here, so the deferred deletion is delivered by hand before
        // ExitInstance.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        CCorvale4App::ExitInstance(0);
    }
    bool Checked() { return frame->QueryCmdUI(ID_SHELL_MENU).m_nCheck == 1; }

    QPointer<CMainFrame> frame;
};

TEST_F(ShellMenuTest, CheckMarkFollowsTheClickAndIsKeptWithoutTouchingTheLibrary)
{
    // Error 2 is "no such file": the load fails because the library is absent.
    const QString expected =
        u"Can not load file \""_qs + NPublic::GetProgramFolder() + u"CorvShell.so\", Error ID:2"_qs;
    {
        MessageBoxCapture capture;
        Start();
        EXPECT_TRUE(Checked());
        EXPECT_TRUE(capture.boxes.isEmpty()) << "nothing is registered at start-up";

        // The box starts checked, so this click asks to unregister.
        frame->OnCommand(ID_SHELL_MENU);
        EXPECT_FALSE(Checked()) << "the mark flips even though unregistering failed";
        ASSERT_EQ(capture.boxes.size(), 1);
        EXPECT_EQ(capture.boxes[0].text, expected);
        EXPECT_EQ(capture.boxes[0].owner, frame.data());
        EXPECT_EQ(capture.boxes[0].caption, CCorvale4App::GetProfileName());
    }
    {
        // The capture is in place before Close, so a box from closing or restarting would be
        // counted.
        MessageBoxCapture capture;
        Close();
        Start();
        // Start does not clear the settings, so the unchecked state was carried over from the
        // first run.
        EXPECT_FALSE(Checked());
        EXPECT_TRUE(capture.boxes.isEmpty());
        frame->OnCommand(ID_SHELL_MENU);
        EXPECT_TRUE(Checked());
        ASSERT_EQ(capture.boxes.size(), 1);
        EXPECT_EQ(capture.boxes[0].text, expected);
    }
}

}  // namespace
