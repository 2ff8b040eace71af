// No text is clipped at the default font: the labels of the rule builder's rows, whatever the
// cascade shows in them, and the captions of the panes of both steps at first start.
#include "rulebuilder_fixture.h"

#include <QAbstractButton>
#include <QElapsedTimer>
#include <QPointer>
#include <QSettings>
#include <QStyle>

#include "frame/Corvale4App.h"
#include "frame/DockablePaneResize.h"
#include "frame/MainFrame.h"
#include "MainFrameTestAccess.h"
#include "frame/Resource.h"
#include "RibbonBar.h"

namespace {

// The tests compare the width of a text in its widget's own font with the room the widget gives
// it. LabelFit walks the rule builder's combo boxes from row 0 to row 2 and calls ExpectLabelsFit
// after each pick, because a pick can change the rows that follow. CaptionFit starts the whole
// program with cleared settings and measures the pane titles in both steps against CaptionRoom.
class LabelFit : public RuleBuilderFixture {
protected:
    // Every shown label holds its whole text and ends before its row's combo box begins.
    void ExpectLabelsFit(const std::string& where)
    {
        for (int n = 1; n <= 6; ++n) {
            const QLabel* label = Label(n);
            if (!Shown(label)) continue;
            const int needed = label->fontMetrics().horizontalAdvance(label->text());
            EXPECT_LE(needed, label->contentsRect().width())
                << where << ": \"" << label->text().toStdString() << "\" is clipped";
            // Geometry is relative to the parent widget, so this comparison needs the label and
            // its combo box to have the same parent.
            EXPECT_LE(label->geometry().right(), Row(n)->geometry().left()) << where << ": row " << n;
        }
        for (const QLabel* label : builder->findChildren<QLabel*>()) {
            if (label->text() == u"General command:"_qs) {
                EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->contentsRect().width());
            }
        }
        const QWidget* group = builder->findChild<QWidget*>(u"control%1"_qs.arg(IDC_BUILDER_GROUP));
        ASSERT_NE(group, nullptr);
        // Starts at 0, unlike the label loop, so the first combo box is held inside the group as
        // well.
        for (int n = 0; n <= 6; ++n)
            EXPECT_LE(Row(n)->geometry().right(), group->geometry().right()) << where << ": row " << n;
    }
};

TEST_F(LabelFit, EveryLabelOfTheCascadeShowsWhole)
{
    int checked = 0;
    const QStringList targets = Items(Row(0));
    for (const QString& target : targets) {
        Pick(Row(0), target);
        ExpectLabelsFit(target.toStdString());
        // The operations are read after the target is picked, since they may differ from one
        // target to the next.
        for (const QString& operation : Items(Row(1))) {
            Pick(Row(1), operation);
            const std::string where = target.toStdString() + " / " + operation.toStdString();
            ExpectLabelsFit(where);
            // Without a third row there are no values to walk, and the labels for this operation
            // were checked just above.
            if (!Shown(Row(2))) continue;
            for (const QString& value : Items(Row(2))) {
                Pick(Row(2), value);
                ExpectLabelsFit(where + " / " + value.toStdString());
                ++checked;
            }
        }
    }
    // The walk reached the rows whose texts are longest ("Which part of filename:").
    EXPECT_GT(checked, 0);
}

// Runs events for the given time so that pending layouts are done before widths are measured.
void Pump(int ms = 100)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 20);
}

// The room left for a pane's caption: from the frame to the first title button.
int CaptionRoom(const CDockablePaneResize* pane)
{
    const QStyle* style = pane->style();
    const int frame = style->pixelMetric(QStyle::PM_DockWidgetFrameWidth, nullptr, pane);
    const int margin = style->pixelMetric(QStyle::PM_DockWidgetTitleMargin, nullptr, pane);
    int right = pane->width() - frame;
    // Only direct children count, so buttons inside the pane's content do not narrow the caption.
    // isHidden is true only for a button hidden itself, not for one whose window is not shown yet.
    for (const QAbstractButton* button : pane->findChildren<QAbstractButton*>(Qt::FindDirectChildrenOnly))
        if (!button->isHidden()) right = std::min(right, button->geometry().left());
    // With width 200, frame 1, margin 4 and the first button at 160, the room is 160 - 1 - 8 =
    // 151; with no button it is 199 - 1 - 8 = 190.
    return right - frame - 2 * margin;
}

TEST(CaptionFit, EveryPaneCaptionShowsWholeAtFirstStart)
{
    CCorvale4App::SetRegistryKey(u"Ombrelin"_qs);
    // Clearing the saved settings before InitInstance gives the pane sizes of a first start.
    QSettings(u"Ombrelin"_qs, CCorvale4App::GetProfileName()).clear();
    ASSERT_TRUE(CCorvale4App::InitInstance());
    QPointer<CMainFrame> frame = CCorvale4App::GetMainWnd();
    ASSERT_TRUE(frame);
    Pump();
    for (int step = 0; step < 2; ++step) {
        Inside(frame).Ribbon()->SetActiveCategory(step);
        Pump();
        const CMainFrameTestAccess in(frame);
        for (const CDockablePaneResize* pane : {in.FolderPane(), in.FilePane(), in.CategoryPane(), in.FavoritePane()}) {
            // Panes that this step does not show are skipped, as their width need not be a
            // laid-out one.
            if (pane->isHidden()) continue;
            EXPECT_LE(pane->fontMetrics().horizontalAdvance(pane->windowTitle()), CaptionRoom(pane))
                << "step " << step + 1 << ": \"" << pane->windowTitle().toStdString() << "\" is cut";
        }
    }
    frame->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    CCorvale4App::ExitInstance(0);
}

}  // namespace
