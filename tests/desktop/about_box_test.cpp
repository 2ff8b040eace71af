// The About box: its texts, the promotion link and how it closes.
#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSettings>

#include "frame/AboutDlg.h"
#include "frame/Corvale4App.h"
#include "engine/NPublicSystem.h"
#include "PaneTestTools.h"
#include "frame/Resource.h"

namespace {

// Checks the About box both as a directly built dialog and as the modal window that the
// application command opens. Each test starts from cleared settings, so a promotion address stored
// by one test cannot change the link another expects. The modal tests arm a timer watcher before
// the blocking call, and the watcher closes the box from inside its event loop.
class AboutBoxTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CCorvale4App::SetRegistryKey(u"Ombrelin"_qs);
        QSettings(u"Ombrelin"_qs, CCorvale4App::GetProfileName()).clear();
    }
};

TEST_F(AboutBoxTest, ShowsTheBannerTheLinkAndClose)
{
    AboutDlg dlg;
    EXPECT_EQ(dlg.windowTitle(), u"About Corvale"_qs);
    EXPECT_TRUE(dlg.isModal());

    // The banner's line breaks are kept: product line, maker line, then an empty line.
    const QStringList lines = dlg.m_banner->text().split(u'\n');
    // Fatal on a mismatch, since the checks below index into the list. Empty parts are kept by
    // split, so the blank third line counts towards the four.
    ASSERT_EQ(lines.size(), 4) << dlg.m_banner->text().toStdString();
    EXPECT_EQ(lines[0], u"Corvale Pro Version 4.51 (4.5.1.1)"_qs);
    EXPECT_FALSE(lines[1].isEmpty());
    EXPECT_TRUE(lines[2].isEmpty());
    // The label holds the banner with bare line feeds, so CR LF pairs are converted before
    // comparing; this also covers the last line, which has no check of its own.
    EXPECT_EQ(dlg.m_banner->text(), NPublic::GetVersionBanner().replace(u"\r\n"_qs, u"\n"_qs));
    EXPECT_EQ(dlg.m_banner->textFormat(), Qt::PlainText);

    EXPECT_EQ(dlg.m_promoLink->text(),
              u"<a href=\"https://www.ombrelin.com/promotion.htm\">Check out our latest promotions here.</a>"_qs);
    EXPECT_EQ(dlg.m_closeButton->text(), u"Close"_qs);

    // The layout in dialog units: the banner right of the icon, Close in the bottom right corner.
    EXPECT_LT(dlg.m_banner->geometry().right(), dlg.width());
    EXPECT_LT(dlg.m_closeButton->geometry().bottom(), dlg.height());
    EXPECT_GT(dlg.m_closeButton->geometry().left(), dlg.width() / 2);
    EXPECT_GT(dlg.m_promoLink->geometry().top(), dlg.m_banner->geometry().top());
}

TEST_F(AboutBoxTest, PromotionAddressIsASetting)
{
    // Stored before the dialog is built, because the link text is read right after construction.
    // In the expected markup & becomes &amp; and each quote &quot;, so a quote in the address
    // cannot end the href attribute early.
    QSettings().setValue(u"Workspace/PromotionAddress"_qs, u"https://example.org/a?b=1&c=\"2\""_qs);
    AboutDlg dlg;
    EXPECT_EQ(
        dlg.m_promoLink->text(),
        u"<a href=\"https://example.org/a?b=1&amp;c=&quot;2&quot;\">Check out our latest promotions here.</a>"_qs);
}

TEST_F(AboutBoxTest, ClickingTheLinkOpensThePageAndKeepsTheDialogOpen)
{
    // Must exist before the link is activated: it replaces PATH, so the recording script is found
    // and no real browser starts.
    panetest::FakeOpenTools tools;
    AboutDlg dlg;
    dlg.show();
    emit dlg.m_promoLink->linkActivated(u"https://www.ombrelin.com/promotion.htm"_qs);
    EXPECT_TRUE(dlg.isVisible());
    // The browser is started detached: its call is recorded once it has run.
    ASSERT_TRUE(panetest::PumpUntil([&] { return !tools.Calls(u"xdg-open"_qs).isEmpty(); }));
    ASSERT_EQ(tools.Calls(u"xdg-open"_qs), QList<QStringList>{{u"https://www.ombrelin.com/promotion.htm"_qs}});
}

TEST_F(AboutBoxTest, AboutCommandShowsTheBoxModallyUntilClose)
{
    QString seenTitle;
    // Keep the returned watcher in a variable: destroying it stops the timer, and the modal call
    // below would then wait for ever.
    auto watch = panetest::WhenModalShown([](QWidget* w) { return qobject_cast<AboutDlg*>(w) != nullptr; },
                                          [&](QWidget* w) {
                                              seenTitle = w->windowTitle();
                                              // The cast relies on the filter above, which accepts
                                              // only an AboutDlg.
                                              static_cast<AboutDlg*>(w)->m_closeButton->click();
                                          });
    EXPECT_TRUE(CCorvale4App::GetCmdTarget().OnCmdMsg(ID_APP_ABOUT, CmdCode::Command, nullptr));
    // The title is still empty if no About box was shown modally.
    EXPECT_EQ(seenTitle, u"About Corvale"_qs);
}

TEST_F(AboutBoxTest, EscapeClosesTheBox)
{
    auto watch = panetest::WhenModalShown([](QWidget* w) { return qobject_cast<AboutDlg*>(w) != nullptr; },
                                          [](QWidget* w) {
                                              QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                                              // Delivered synchronously to the dialog itself,
                                              // whichever child has the focus, so the event can
                                              // live on the stack.
                                              QApplication::sendEvent(w, &press);
                                          });
    AboutDlg dlg;
    EXPECT_EQ(dlg.exec(), QDialog::Rejected);
}

}  // namespace
