// The main frame as the program starts it: settings, steps and panes, the look, the hand-over
// file, adding the browsers' selection and the status texts.
#include "MessageBoxCapture.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QItemSelectionModel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSettings>
#include <QTemporaryDir>

#include "frame/ChildView.h"
#include "frame/Corvale4App.h"
#include "frame/DockablePaneResize.h"
#include "panes/FileBrowser.h"
#include "panes/FolderTree.h"
#include "frame/MainFrame.h"
#include "MainFrameTestAccess.h"
#include "PaneTestTools.h"
#include "engine/NPublicFolders.h"
#include "engine/NPublicFiles.h"
#include "frame/Resource.h"
#include "jobs/RecentFileList.h"
#include "RibbonBar.h"
#include "RibbonLook.h"
#include "RibbonStatusBar.h"
#include "TestUtil.h"

namespace {

// Runs the event loop for at least ms milliseconds, so that timers and posted commands arrive. The
// 20 caps one processEvents call, so the return can come slightly late.
void Pump(int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 20);
}

// The name is appended directly, so the data folder has to end with a separator.
QString HandOverPath() { return NPublic::GetDataFolder() + u"Corv.cv"_qs; }

// Each test starts from an empty settings store and no hand-over file, then calls Start() itself.
// That leaves room to write settings or the hand-over file first, since both are read during
// start-up.
class FrameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CCorvale4App::SetRegistryKey(u"Ombrelin"_qs);
        // Closing a frame writes settings, so an earlier test's values would otherwise become this
        // test's defaults. The temporary stores the cleared state when it is destroyed at the end
        // of the statement.
        QSettings(u"Ombrelin"_qs, CCorvale4App::GetProfileName()).clear();
        NPublic::DeleteFileIfExists(HandOverPath());
    }

    void TearDown() override
    {
        // The pointer is null if the test never started a frame or has already closed it, and then
        // there is nothing to shut down.
        if (frame) Close();
        NPublic::DeleteFileIfExists(HandOverPath());
    }

    // EXPECT is used because gtest's ASSERT macros cannot stand in a function that returns a
    // value. Callers assert on the returned pointer instead.
    CMainFrame* Start()
    {
        EXPECT_TRUE(CCorvale4App::InitInstance());
        frame = CCorvale4App::GetMainWnd();
        return frame;
    }

    void Close()
    {
        frame->close();
        // The closed frame is deleted through a DeferredDelete event, which processEvents called
        // from here would not deliver. Sending it by hand makes the deletion happen now, and the
        // null QPointer proves it.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(frame.isNull());
        // The application's exit step runs after the frame is gone, the same order as in a real
        // shutdown, so that Restart() begins from a fully ended instance.
        CCorvale4App::ExitInstance(0);
    }

    void Restart()
    {
        Close();
        Start();
    }

    // Whether a pane is shown (closed panes and panes hidden by a step are not).
    static bool Shown(const CDockablePaneResize* pane) { return !pane->isHidden(); }

    // Which panes are shown: folders, files, picture, information, categories, favourites.
    QList<bool> ShownPanes() const
    {
        QList<bool> shown;
        const CMainFrameTestAccess in(frame);
        for (const CDockablePaneResize* pane : {in.FolderPane(), in.FilePane(), in.PicturePane(), in.FileInfoPane(),
                                                in.CategoryPane(), in.FavoritePane()})
            shown.append(Shown(pane));
        return shown;
    }
    // Same order as ShownPanes(): the first four panes belong to step 1, the last two, categories
    // and favourites, to step 2.
    static inline const QList<bool> kStepOnePanes{true, true, true, true, false, false};

    // Steps count from 0 here, so SwitchToStep(1) goes to what the texts and test names call step
    // 2.
    void SwitchToStep(int step) { Inside(frame).Ribbon()->SetActiveCategory(step); }

    // Check marks are refreshed only by the update pass, so it is run first. An id the ribbon does
    // not know reads as unchecked.
    bool RibbonChecked(unsigned id)
    {
        frame->OnUpdateCmdUI();
        RibbonElement* element = Inside(frame).Ribbon()->FindByID(id);
        return element && element->IsChecked();
    }

    // Returns -1 for a key that was never written, which keeps "absent" distinct from a stored 0.
    // A new QSettings object is opened for each read.
    static int Setting(const QString& name)
    {
        QSettings settings(u"Ombrelin"_qs, CCorvale4App::GetProfileName());
        settings.beginGroup(u"Workspace"_qs);
        return settings.value(name, -1).toInt();
    }

    // Takes effect for the frame only if called before Start(), since the stored value is applied
    // there.
    static void SetSetting(const QString& name, int value)
    {
        QSettings settings(u"Ombrelin"_qs, CCorvale4App::GetProfileName());
        settings.beginGroup(u"Workspace"_qs);
        settings.setValue(name, value);
    }

    QStringList Rows() const
    {
        QStringList rows;
        for (int i = 0; i < Inside(frame).View()->m_fileList.GetItemCount(); ++i)
            rows.append(Inside(frame).View()->m_fileList.GetItemText(i, 0));
        return rows;
    }

    QString MainStatus() const { return Inside(frame).StatusBar()->GetElement(0)->text(); }
    QString CountStatus() const { return Inside(frame).StatusBar()->GetExElement(0)->text(); }

    // Becomes null by itself when the frame is destroyed, which Close() and TearDown() rely on.
    QPointer<CMainFrame> frame;
};

// SetUp emptied the store, so each value checked here is a built-in default and not something an
// earlier run left behind.
TEST_F(FrameTest, FirstStartUsesTheDefaults)
{
    ASSERT_TRUE(Start());
    EXPECT_EQ(frame->windowTitle(), u"Corvale Pro Version 4.51"_qs);
    EXPECT_EQ(Inside(frame).AppLook(), ID_VIEW_APPLOOK_WINDOWS_7);
    EXPECT_EQ(RibbonLooks::Manager(), RibbonVisualManager::Windows7);
    EXPECT_EQ(Setting(u"ApplicationLook"_qs),
              static_cast<int>(ID_VIEW_APPLOOK_WINDOWS_7));  // the look applied at creation is written

    EXPECT_TRUE(Inside(frame).ShowFileInfo());
    EXPECT_TRUE(Inside(frame).ShowPicturePreview());
    EXPECT_FALSE(frame->AddSubFolders());
    EXPECT_TRUE(Inside(frame).EnableShellDll());
    EXPECT_EQ(Inside(frame).View()->m_nShowRuleBuilder, 1);
    EXPECT_TRUE(RibbonChecked(ID_SHELL_MENU));
    EXPECT_FALSE(RibbonChecked(ID_ADD_FILE_SUB));

    EXPECT_EQ(frame->GetActiveStep(), 0);
    EXPECT_EQ(ShownPanes(), kStepOnePanes);
    // Qt leaves the queried pane out of this list, so a single entry means exactly two tabs:
    // picture and information.
    EXPECT_EQ(frame->tabifiedDockWidgets(Inside(frame).PicturePane()),
              QList<QDockWidget*>{Inside(frame).FileInfoPane()});

    EXPECT_EQ(Inside(frame).FolderPane()->windowTitle(), u"Browse folders"_qs);
    EXPECT_EQ(Inside(frame).FilePane()->windowTitle(), u"Browse files"_qs);
    EXPECT_EQ(Inside(frame).PicturePane()->windowTitle(), u"Picture Preview"_qs);
    EXPECT_EQ(Inside(frame).FileInfoPane()->windowTitle(), u"File Property Info"_qs);
    EXPECT_EQ(Inside(frame).CategoryPane()->windowTitle(), u"Rule Category"_qs);
    EXPECT_EQ(Inside(frame).FavoritePane()->windowTitle(), u"Favorite Renaming Rules"_qs);
    EXPECT_EQ(frame->dockWidgetArea(Inside(frame).FolderPane()), Qt::LeftDockWidgetArea);
    EXPECT_EQ(frame->dockWidgetArea(Inside(frame).FilePane()), Qt::TopDockWidgetArea);
    // The step-2 panes are hidden at this point but already docked, so their areas can be checked
    // without switching steps.
    EXPECT_EQ(frame->dockWidgetArea(Inside(frame).CategoryPane()), Qt::LeftDockWidgetArea);
    EXPECT_EQ(frame->dockWidgetArea(Inside(frame).FavoritePane()), Qt::TopDockWidgetArea);

    // The first and last entries are compared as well as the count, so a shifted or cut list is
    // noticed: 27 items run from index 0 to 26.
    ASSERT_EQ(Inside(frame).CategoryList()->count(), 27);
    EXPECT_EQ(Inside(frame).CategoryList()->item(0)->text(), u"all"_qs);
    EXPECT_EQ(Inside(frame).CategoryList()->item(26)->text(), u"video"_qs);
    EXPECT_EQ(Inside(frame).FavoriteList()->selectionMode(), QAbstractItemView::ExtendedSelection);
    EXPECT_EQ(Inside(frame).CategoryList()->selectionMode(), QAbstractItemView::SingleSelection);
    EXPECT_EQ(Inside(frame).ListFont().pixelSize(), 13);

    EXPECT_EQ(frame->minimumSize(), QSize(950, 680));
    EXPECT_TRUE(QDir(NPublic::GetAppDataFolder() + u"Corvale4"_qs).exists());
    ASSERT_NE(CCorvale4App::GetRecentFileList(), nullptr);
    // The size agrees with the command range: ID_FILE_MRU_FILE10 is the last recent-file id that
    // has a handler.
    EXPECT_EQ(CCorvale4App::GetRecentFileList()->GetSize(), 10);
}

// Three options are flipped away from their defaults (preview 1 to 0, sub folders 0 to 1, shell
// library 1 to 0). File info is left alone and must still be written as 1.
TEST_F(FrameTest, SettingsAreWrittenAtCloseAndReadAtTheNextStart)
{
    ASSERT_TRUE(Start());
    frame->OnCommand(ID_VIEW_MEDIA_VIEW);
    frame->OnCommand(ID_ADD_FILE_SUB);
    {
        // The extension library is not beside the test program: its message is answered.
        testutil::MessageBoxCapture boxes;
        frame->OnCommand(ID_SHELL_MENU);
    }
    // Nothing is written before the window closes.
    EXPECT_EQ(Setting(u"Show Picture Preview"_qs), -1);
    Restart();
    EXPECT_EQ(Setting(u"View File Info"_qs), 1);
    EXPECT_EQ(Setting(u"Show Picture Preview"_qs), 0);
    EXPECT_EQ(Setting(u"Add Sub Folders"_qs), 1);
    EXPECT_EQ(Setting(u"Enable Shell Dll"_qs), 0);

    EXPECT_FALSE(Inside(frame).ShowPicturePreview());
    EXPECT_FALSE(Shown(Inside(frame).PicturePane()));
    EXPECT_TRUE(Shown(Inside(frame).FileInfoPane()));
    EXPECT_TRUE(frame->AddSubFolders());
    EXPECT_TRUE(RibbonChecked(ID_ADD_FILE_SUB));
    EXPECT_FALSE(RibbonChecked(ID_SHELL_MENU));
    EXPECT_FALSE(RibbonChecked(ID_VIEW_MEDIA_VIEW));

    // Shown again at exit, shown again at the next start.
    frame->OnCommand(ID_VIEW_MEDIA_VIEW);
    Restart();
    EXPECT_TRUE(Inside(frame).ShowPicturePreview());
    EXPECT_TRUE(Shown(Inside(frame).PicturePane()));
}

// Closing in step 2 happens while the step-1 panes are hidden. That must not be stored as the user
// having switched them off, and the step itself is not remembered.
TEST_F(FrameTest, ClosingInStepTwoStartsAgainWithTheStepOnePanes)
{
    ASSERT_TRUE(Start());
    SwitchToStep(1);
    EXPECT_EQ(frame->GetActiveStep(), 1);
    EXPECT_TRUE(Shown(Inside(frame).FavoritePane()));
    EXPECT_TRUE(Shown(Inside(frame).CategoryPane()));
    Restart();
    EXPECT_EQ(frame->GetActiveStep(), 0);
    EXPECT_EQ(ShownPanes(), kStepOnePanes);
}

// A pane can be hidden for two reasons: its step is not active, or the user unticked it. The test
// unticks one pane in each step and goes back and forth to show that only the second reason
// survives a switch.
TEST_F(FrameTest, EachStepGetsBackThePanesChosenForIt)
{
    ASSERT_TRUE(Start());
    frame->OnCommand(ID_VIEW_FOLDER);
    EXPECT_FALSE(Shown(Inside(frame).FolderPane()));
    EXPECT_FALSE(RibbonChecked(ID_VIEW_FOLDER));

    SwitchToStep(1);
    // The category and favourite panes appear although no command asked for them, because their
    // flags are on by default.
    EXPECT_EQ(ShownPanes(), (QList<bool>{false, false, false, false, true, true}));
    EXPECT_EQ(Inside(frame).View()->m_nRibbonStep, 1);

    frame->OnCommand(ID_VIEW_FAVORITE_LIST);
    EXPECT_FALSE(Shown(Inside(frame).FavoritePane()));
    EXPECT_FALSE(RibbonChecked(ID_VIEW_FAVORITE_LIST));

    SwitchToStep(0);
    EXPECT_EQ(Inside(frame).View()->m_nRibbonStep, 0);
    // The folder pane unticked in step 1 stays hidden.
    EXPECT_EQ(ShownPanes(), (QList<bool>{false, true, true, true, false, false}));
    // These flags hold the user's choice. Both are off because of the commands above, not because
    // of the step change.
    EXPECT_FALSE(Inside(frame).ShowFolderTree());
    EXPECT_FALSE(Inside(frame).ShowFavoriteList());

    SwitchToStep(1);
    EXPECT_FALSE(Shown(Inside(frame).FavoritePane()));  // stays hidden until ticked again
    EXPECT_TRUE(Shown(Inside(frame).CategoryPane()));
    frame->OnCommand(ID_VIEW_FAVORITE_LIST);
    EXPECT_TRUE(Shown(Inside(frame).FavoritePane()));
    EXPECT_TRUE(RibbonChecked(ID_VIEW_FAVORITE_LIST));
}

TEST_F(FrameTest, ClosingAPaneUnticksItsCheckBox)
{
    ASSERT_TRUE(Start());
    EXPECT_TRUE(RibbonChecked(ID_VIEW_MEDIA_VIEW));
    // Closing the pane directly must have the same effect as its menu command: the flag goes off
    // and the check box follows at the next update pass.
    Inside(frame).PicturePane()->close();
    EXPECT_FALSE(Shown(Inside(frame).PicturePane()));
    EXPECT_FALSE(Inside(frame).ShowPicturePreview());
    EXPECT_FALSE(RibbonChecked(ID_VIEW_MEDIA_VIEW));
    EXPECT_TRUE(Inside(frame).ShowFileInfo());
    // The pane keeps its place in step 1 after a trip to step 2.
    SwitchToStep(1);
    SwitchToStep(0);
    EXPECT_FALSE(Shown(Inside(frame).PicturePane()));
    EXPECT_TRUE(Shown(Inside(frame).FileInfoPane()));
}

// OnCloseDockingPane is given a widget that is none of the panes, so the frame cannot tell which
// flag to clear. It reads all flags back from the panes' visibility after a delay.
TEST_F(FrameTest, ClosingATabGroupReadsAllFlagsFromThePanesLater)
{
    ASSERT_TRUE(Start());
    // A container closed while its tabs stay: every shown pane keeps its flag, the tab in the
    // background included.
    QWidget container;
    EXPECT_TRUE(frame->OnCloseDockingPane(&container));
    // The wait has to outlast the frame's delay. Shortening it would make the checks below run
    // before the flags are re-read.
    Pump(400);
    EXPECT_TRUE(Inside(frame).ShowPicturePreview());
    EXPECT_TRUE(Inside(frame).ShowFileInfo());
    EXPECT_TRUE(Inside(frame).ShowFolderTree());

    // The container of the tabbed picture and information panes closes both.
    Inside(frame).PicturePane()->hide();
    Inside(frame).FileInfoPane()->hide();
    EXPECT_TRUE(frame->OnCloseDockingPane(&container));
    EXPECT_TRUE(Inside(frame).ShowPicturePreview());  // not yet
    Pump(400);
    EXPECT_FALSE(Inside(frame).ShowPicturePreview());
    EXPECT_FALSE(Inside(frame).ShowFileInfo());
    EXPECT_TRUE(Inside(frame).ShowFolderTree());
    EXPECT_TRUE(Inside(frame).ShowFileBrowser());
    // The step-2 panes are hidden in step 1, so their flags clear as well.
    EXPECT_FALSE(Inside(frame).ShowFavoriteList());
    EXPECT_FALSE(Inside(frame).ShowCategoryList());
    // The delayed reading has switched off both step-2 flags, so entering step 2 now shows neither
    // pane.
    SwitchToStep(1);
    EXPECT_FALSE(Shown(Inside(frame).FavoritePane()));
    EXPECT_FALSE(Shown(Inside(frame).CategoryPane()));
}

TEST_F(FrameTest, LookCommandSetsTheStyleAndWritesTheSetting)
{
    ASSERT_TRUE(Start());
    frame->OnCommand(ID_VIEW_APPLOOK_OFF_2007_AQUA);
    EXPECT_EQ(Inside(frame).AppLook(), ID_VIEW_APPLOOK_OFF_2007_AQUA);
    EXPECT_EQ(RibbonLooks::Manager(), RibbonVisualManager::Office2007);
    EXPECT_EQ(RibbonLooks::Style(), Office2007Style::Aqua);
    EXPECT_FALSE(Inside(frame).Ribbon()->IsWindows7Look());
    // The look is stored as soon as the command runs, unlike the view options, which wait for the
    // window to close.
    EXPECT_EQ(Setting(u"ApplicationLook"_qs), static_cast<int>(ID_VIEW_APPLOOK_OFF_2007_AQUA));
    EXPECT_EQ(frame->windowTitle(), u"Corvale Pro Version 4.51"_qs);
    EXPECT_TRUE(frame->QueryCmdUI(ID_VIEW_APPLOOK_OFF_2007_AQUA).m_nCheck == 1);
    // The looks form a radio group: the active one reports a check and the radio flag, and the
    // others report 0.
    EXPECT_TRUE(frame->QueryCmdUI(ID_VIEW_APPLOOK_OFF_2007_AQUA).m_bRadio);
    EXPECT_EQ(frame->QueryCmdUI(ID_VIEW_APPLOOK_WINDOWS_7).m_nCheck, 0);

    // Row order matters. The Windows 7 row expects Silver and follows the Silver row, so it holds
    // whether that look sets the style or leaves the previous one in place.
    const struct {
        unsigned id;
        RibbonVisualManager manager;
        Office2007Style style;
    } looks[] = {{ID_VIEW_APPLOOK_OFF_2007_BLUE, RibbonVisualManager::Office2007, Office2007Style::Blue},
                 {ID_VIEW_APPLOOK_OFF_2007_BLACK, RibbonVisualManager::Office2007, Office2007Style::Black},
                 {ID_VIEW_APPLOOK_OFF_2007_SILVER, RibbonVisualManager::Office2007, Office2007Style::Silver},
                 {ID_VIEW_APPLOOK_WINDOWS_7, RibbonVisualManager::Windows7, Office2007Style::Silver}};
    for (const auto& look : looks) {
        frame->OnCommand(look.id);
        EXPECT_EQ(RibbonLooks::Manager(), look.manager) << look.id;
        EXPECT_EQ(RibbonLooks::Style(), look.style) << look.id;
        EXPECT_EQ(Setting(u"ApplicationLook"_qs), static_cast<int>(look.id));
        // The title is compared again after each look, because applying one must not alter the
        // window text.
        EXPECT_EQ(frame->windowTitle(), u"Corvale Pro Version 4.51"_qs);
    }

    // The next start applies the stored look.
    frame->OnCommand(ID_VIEW_APPLOOK_OFF_2007_BLACK);
    Restart();
    EXPECT_EQ(Inside(frame).AppLook(), ID_VIEW_APPLOOK_OFF_2007_BLACK);
    EXPECT_EQ(RibbonLooks::Style(), Office2007Style::Black);
}

// A number matching no known look is kept as it is, so AppLook() returns 300, while the visual
// manager falls back to Office 2007.
TEST_F(FrameTest, UnknownStoredLookGivesTheOfficeManager)
{
    SetSetting(u"ApplicationLook"_qs, 300);
    ASSERT_TRUE(Start());
    EXPECT_EQ(RibbonLooks::Manager(), RibbonVisualManager::Office2007);
    EXPECT_EQ(Inside(frame).AppLook(), 300u);
    EXPECT_EQ(frame->windowTitle(), u"Corvale Pro Version 4.51"_qs);
}

// ---------------------------------------------------------------------------------------------
// Hand-over file

struct HandOverCase {
    // Used as the test's name suffix, so it must be unique and consist of letters, digits or
    // underscores.
    const char* name;
    // Raw bytes of the file, so line endings and UTF-8 sequences reach the reader exactly as
    // written here.
    QByteArray content;
    QStringList rows;
    // Whether the file is gone after the start; false means it was left in place.
    bool deleted;
};

class HandOverTest : public FrameTest, public ::testing::WithParamInterface<HandOverCase> {};

TEST_P(HandOverTest, PathsAreAddedAndTheFileIsDeleted)
{
    const HandOverCase& c = GetParam();
    // Written before Start(), because the frame picks the file up while it is being created.
    ASSERT_TRUE(testutil::WriteFile(HandOverPath(), c.content));
    ASSERT_TRUE(Start());
    EXPECT_EQ(Rows(), c.rows);
    EXPECT_EQ(!QFile::exists(HandOverPath()), c.deleted);
    // The count text has two forms: with no rows it is a fixed sentence, with two rows it becomes
    // "2 files, 0 rules."
    if (c.rows.isEmpty())
        EXPECT_EQ(CountStatus(), u"No file added yet."_qs);
    else
        EXPECT_EQ(CountStatus(), QStringLiteral("%1 files, 0 rules.").arg(c.rows.size()));
}

// Only CR LF ends a path. A last line without it is dropped, so two lines give one row, and a file
// with lone line feeds gives none. That file is still deleted, while an empty one stays.
// Duplicates are compared with case: a.txt and A.TXT are both kept, the repeated a.txt is not. The
// paths do not exist on disk, so adding them does not depend on that.
INSTANTIATE_TEST_SUITE_P(
    Cases, HandOverTest,
    ::testing::Values(
        HandOverCase{
            "TwoPaths", "/missing/a.txt\r\n/missing/b.txt\r\n", {u"/missing/a.txt"_qs, u"/missing/b.txt"_qs}, true},
        HandOverCase{"LastLineWithoutCrLf", "/missing/a.txt\r\n/missing/b.txt", {u"/missing/a.txt"_qs}, true},
        HandOverCase{"EmptyFile", "", {}, false},
        HandOverCase{"DuplicatePath",
                     "/missing/a.txt\r\n/missing/A.TXT\r\n/missing/a.txt\r\n",
                     {u"/missing/a.txt"_qs, u"/missing/A.TXT"_qs},
                     true},
        HandOverCase{"Utf8Path",
                     "/missing/\xc3\xa9t\xc3\xa9 \xe2\x82\xac.jpg\r\n",
                     {u"/missing/\u00e9t\u00e9 \u20ac.jpg"_qs},
                     true},
        HandOverCase{"LoneLineFeedsAreNotSeparators", "/missing/a.txt\n/missing/b.txt\n", {}, true}),
    [](const ::testing::TestParamInfo<HandOverCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// Status texts

TEST(StatusTexts, FollowFilesRulesAndTheRenamedFlag)
{
    const QString empty =
        u"The file list is empty. Please add files using the tool button or drag file "
        u"to the \"Files To Rename\" list."_qs;
    const QString noRules =
        u"After adding files, please go to step 2 to select renaming rule from the "
        u"\"Favorite Renaming Rules\" or create rules using the \"Renaming Rule "
        u"Builder\"."_qs;
    const QString renamed = u"Files have been renamed. You can use \"Undo\" to cancel this change."_qs;
    const QString ready = u"3 file(s) are ready for batch renaming, you can start renaming now in step 2."_qs;
    // The rows show the precedence of the hints. Without files the other two values do not matter
    // (0 files, 4 rules, renamed still gives the empty hint). Without rules the renamed flag is
    // ignored. Only with both does the flag choose between "ready" and "renamed".
    const struct {
        int files, rules;
        bool renamed;
        QString hint, counts;
    } cases[] = {
        {0, 0, false, empty, u"No file added yet."_qs},  {0, 4, true, empty, u"No file added yet."_qs},
        {3, 0, false, noRules, u"3 files, 0 rules."_qs}, {3, 0, true, noRules, u"3 files, 0 rules."_qs},
        {3, 2, false, ready, u"3 files, 2 rules."_qs},   {3, 2, true, renamed, u"3 files, 2 rules."_qs},
    };
    for (const auto& c : cases) {
        // A static function of three values, so no frame is started and plain TEST is enough.
        const auto [hint, counts] = CMainFrame::GetStatusTexts(c.files, c.rules, c.renamed);
        EXPECT_EQ(hint, c.hint) << c.files << ' ' << c.rules << ' ' << c.renamed;
        EXPECT_EQ(counts, c.counts) << c.files << ' ' << c.rules << ' ' << c.renamed;
    }
}

TEST_F(FrameTest, StatusBarFollowsTheFileList)
{
    ASSERT_TRUE(Start());
    EXPECT_EQ(CountStatus(), u"No file added yet."_qs);
    EXPECT_TRUE(MainStatus().startsWith(u"The file list is empty."_qs));
    // Adding straight through the view does not touch the status bar; only the refresh command
    // does.
    Inside(frame).View()->AddPathToList(u"/missing/a.txt"_qs, false);
    Inside(frame).View()->AddPathToList(u"/missing/b.txt"_qs, false);
    Inside(frame).View()->AddPathToList(u"/missing/c.txt"_qs, false);
    EXPECT_EQ(CountStatus(), u"No file added yet."_qs);  // until the refresh code arrives
    // The command is posted, not run, so the event loop has to turn before the texts change.
    frame->PostCommand(ID_REFRESH_STATUS);
    Pump(50);
    EXPECT_EQ(CountStatus(), u"3 files, 0 rules."_qs);
    EXPECT_TRUE(MainStatus().startsWith(u"After adding files, please go to step 2"_qs));
}

// ---------------------------------------------------------------------------------------------
// Adding the browsers' selection and previewing it

class SelectionTest : public FrameTest {
protected:
    // The base SetUp must come first, as it clears the settings, and the files must exist before
    // the browser opens the folder. A failed ASSERT here makes gtest skip the test body.
    void SetUp() override
    {
        FrameTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        // Ends with a slash so that root + name is a complete path.
        root = dir.path() + u'/';
        for (const char16_t* name : {u"a.jpg", u"b.txt", u"c.txt"})
            ASSERT_TRUE(testutil::WriteFile(root + QString::fromUtf16(name), "x"));
        ASSERT_TRUE(QDir().mkpath(root + u"sub"_qs));
        ASSERT_TRUE(testutil::WriteFile(root + u"sub/d.txt"_qs, "x"));
        ASSERT_TRUE(Start());
        // Qt reports a focus widget only inside the active window. Without this call setFocus()
        // would have no visible effect on QApplication::focusWidget(), which the tests below
        // check.
        QApplication::setActiveWindow(frame);
        ASSERT_TRUE(panetest::OpenFolder(*Inside(frame).FileBrowser(), root));
    }

    // Looks the row up by full path, so the tests do not depend on how the browser sorts its
    // entries. Returns -1 if the name is not listed.
    int BrowserRow(const QString& name) const
    {
        for (int i = 0; i < Inside(frame).FileBrowser()->GetItemCount(); ++i) {
            if (Inside(frame).FileBrowser()->GetItemPath(i) == root + name) return i;
        }
        return -1;
    }

    // ClearAndSelect replaces the selection and Select adds to it. The Rows flag extends either
    // one to the whole row.
    void SelectInBrowser(const QString& name, QItemSelectionModel::SelectionFlags flags)
    {
        CFileBrowser* browser = Inside(frame).FileBrowser();
        browser->selectionModel()->setCurrentIndex(browser->model()->index(BrowserRow(name), 0),
                                                   flags | QItemSelectionModel::Rows);
    }

    // The folder is removed when the fixture is destroyed, which is after TearDown() has closed
    // the frame that browses it.
    QTemporaryDir dir;
    QString root;
};

// c.txt is selected before a.jpg, yet a.jpg must come first in the result: the order is that of
// the browser's rows, not of the clicks.
TEST_F(SelectionTest, AddToRenameTakesTheBrowserSelectionInListOrder)
{
    SelectInBrowser(u"c.txt"_qs, QItemSelectionModel::ClearAndSelect);
    SelectInBrowser(u"a.jpg"_qs, QItemSelectionModel::Select);
    // The command takes its source from the pane that has the focus, so the focus is set and
    // verified before it runs.
    Inside(frame).FileBrowser()->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), Inside(frame).FileBrowser());
    frame->OnCommand(ID_ADD_TO_RENAME);
    EXPECT_EQ(Rows(), (QStringList{root + u"a.jpg"_qs, root + u"c.txt"_qs}));
    // No Pump() is needed here: this command updates the status texts itself, unlike a direct
    // AddPathToList call.
    EXPECT_EQ(CountStatus(), u"2 files, 0 rules."_qs);
    frame->OnCommand(ID_ADD_TO_RENAME);  // each path once
    EXPECT_EQ(Rows().size(), 2);
}

TEST_F(SelectionTest, AddToRenameTakesTheTreeFolderWithTheSubFolderOption)
{
    ASSERT_TRUE(Inside(frame).FolderTree()->SelectPath(root + u"sub"_qs));
    Inside(frame).FolderTree()->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), Inside(frame).FolderTree());
    frame->OnCommand(ID_ADD_TO_RENAME);
    ASSERT_EQ(Rows().size(), 1);
    // Only the start of the path is compared, which leaves open how the folder row ends.
    EXPECT_TRUE(Rows()[0].startsWith(root + u"sub"_qs));

    // The list is emptied first because a path already in it is not added twice. With the option
    // on, the same folder then gives two rows: the folder and sub/d.txt.
    Inside(frame).View()->m_fileList.DeleteAllItems();
    frame->OnCommand(ID_ADD_FILE_SUB);
    frame->OnCommand(ID_ADD_TO_RENAME);
    ASSERT_EQ(Rows().size(), 2);
    EXPECT_EQ(Rows()[1], root + u"sub/d.txt"_qs);
}

TEST_F(SelectionTest, AddToRenameWithTheFocusElsewhereAddsNothing)
{
    SelectInBrowser(u"b.txt"_qs, QItemSelectionModel::ClearAndSelect);
    auto* combo = qobject_cast<RibbonComboBox*>(Inside(frame).Ribbon()->FindByID(ID_COMBO_RULE_FILTER));
    ASSERT_NE(combo, nullptr);
    // The step is switched before the focus is set, since a widget that is not showing cannot take
    // the focus.
    SwitchToStep(1);
    combo->GetComboBox()->setFocus();
    frame->OnCommand(ID_ADD_TO_RENAME);
    // b.txt is still selected in the browser, so an empty list shows that the selection alone is
    // not enough.
    EXPECT_TRUE(Rows().isEmpty());
    EXPECT_EQ(CountStatus(), u"No file added yet."_qs);
}

TEST_F(SelectionTest, BrowserSelectionFeedsThePreviewPanesThatAreShown)
{
    SelectInBrowser(u"a.jpg"_qs, QItemSelectionModel::ClearAndSelect);
    EXPECT_EQ(Inside(frame).Picture()->property("imagePath").toString(), root + u"a.jpg"_qs);
    // No events are processed in between, so what can be seen is the placeholder set at once, not
    // the finished information.
    EXPECT_EQ(Inside(frame).FileInfo().m_edit->toPlainText(), u"Reading file info ..."_qs);

    // Both commands toggle, so from the default state they hide the two preview panes.
    frame->OnCommand(ID_VIEW_MEDIA_VIEW);
    frame->OnCommand(ID_VIEW_FILE_INFO);
    // Cleared so that any text written for b.txt would show up. The picture keeps a.jpg for the
    // same reason: hidden panes are not fed.
    Inside(frame).FileInfo().m_edit->clear();
    SelectInBrowser(u"b.txt"_qs, QItemSelectionModel::ClearAndSelect);
    EXPECT_EQ(Inside(frame).Picture()->property("imagePath").toString(), root + u"a.jpg"_qs);
    EXPECT_EQ(Inside(frame).FileInfo().m_edit->toPlainText(), QString());
}

// ---------------------------------------------------------------------------------------------
// Command routing and the update pass

TEST_F(FrameTest, CommandsReachTheViewFirstAndItemsWithoutHandlerAreDisabled)
{
    ASSERT_TRUE(Start());
    Inside(frame).View()->AddPathToList(u"/missing/a.txt"_qs, false);
    // The list belongs to the view, so emptying it through the frame's OnCommand shows that the
    // command was passed on.
    frame->OnCommand(ID_CLEAR_LIST);
    EXPECT_TRUE(Rows().isEmpty());

    frame->OnUpdateCmdUI();
    const RibbonBar* ribbon = Inside(frame).Ribbon();
    // Enabling follows from having a handler, not from state: remove and start are enabled even
    // though the list has just been emptied.
    EXPECT_TRUE(ribbon->FindByID(ID_REMOVE_FROM_RENAME)->isEnabled());
    EXPECT_TRUE(ribbon->FindByID(ID_START_RENAME)->isEnabled());
    EXPECT_TRUE(ribbon->FindByID(ID_COMBO_RULE_FILTER)->isEnabled());
    EXPECT_TRUE(ribbon->FindByID(ID_APP_ABOUT)->isEnabled());
    EXPECT_FALSE(ribbon->FindByID(ID_FILE_NEW)->isEnabled());
    EXPECT_FALSE(ribbon->FindByID(ID_FILE_PRINT_DIRECT)->isEnabled());

    // The view's own check box.
    const bool builder = Inside(frame).View()->m_nShowRuleBuilder == 1;
    EXPECT_EQ(RibbonChecked(ID_VIEW_FILE_LIST), builder);
    frame->OnCommand(ID_VIEW_FILE_LIST);
    EXPECT_EQ(RibbonChecked(ID_VIEW_FILE_LIST), !builder);
    frame->OnCommand(ID_VIEW_FILE_LIST);
}

TEST_F(FrameTest, EveryLevelAnswersFromItsOwnMessageMap)
{
    ASSERT_TRUE(Start());
    // The view's (the rule builder's buttons among them), the frame's and the application's.
    for (unsigned id : {ID_REMOVE_FROM_RENAME, ID_CLEAR_LIST, ID_MOVE_UP, ID_MOVE_DOWN, ID_SELECT_ALL, ID_INVERT_SELECT,
                        ID_ADD_RULE, ID_UPDATE_RULE, IDC_REMOVE_RULE, ID_RULE_MOVE_UP, ID_RULE_MOVE_DOWN, IDC_SAVE_RULE,
                        ID_ADD_TO_RENAME, ID_RELOAD_FILELIST, ID_APP_ABOUT, ID_FILE_MRU_FILE1, ID_FILE_MRU_FILE10}) {
        // A probe carries no CCmdUI and only reports whether some level has a handler. QueryCmdUI
        // must agree with it, as an item is enabled when a handler exists.
        EXPECT_TRUE(frame->OnCmdMsg(id, CmdCode::Probe, nullptr)) << id;
        EXPECT_TRUE(frame->QueryCmdUI(id).m_bEnabled) << id;
    }
    // ID_FILE_MRU_FILE10 + 1 is the first id past the recent-file range, which checks that the
    // range ends where it should.
    for (unsigned id : {ID_FILE_NEW, ID_FILE_PRINT_DIRECT, ID_FILE_MRU_FILE10 + 1}) {
        EXPECT_FALSE(frame->OnCmdMsg(id, CmdCode::Probe, nullptr)) << id;
        EXPECT_FALSE(frame->QueryCmdUI(id).m_bEnabled) << id;
    }

    // The view's update handler fills the frame's CCmdUI itself: a check box, enabled.
    for (int shown : {0, 1}) {
        // The field is set directly and both values are tried, so a check mark that merely kept
        // its default would fail one of the rounds.
        Inside(frame).View()->m_nShowRuleBuilder = shown;
        CCmdUI ui(ID_VIEW_FILE_LIST);
        ASSERT_TRUE(frame->OnCmdMsg(ID_VIEW_FILE_LIST, CmdCode::UpdateUI, &ui));
        EXPECT_EQ(ui.m_nCheck, shown);
        EXPECT_FALSE(ui.m_bRadio);
        EXPECT_TRUE(ui.m_bEnabled);
    }
    // The application's map has no update handlers: its items are enabled by their handlers.
    CCmdUI about(ID_APP_ABOUT);
    // False means that no level filled the CCmdUI, so the caller has to fall back on whether a
    // handler exists.
    EXPECT_FALSE(frame->OnCmdMsg(ID_APP_ABOUT, CmdCode::UpdateUI, &about));
}

// Every command the ribbon shows reaches a handler at some level. The toolbar entries hidden at
// start (the framework's New and Quick Print) may have none: they stay disabled.
TEST_F(FrameTest, EveryRibbonCommandHasAHandler)
{
    ASSERT_TRUE(Start());
    const RibbonBar* ribbon = Inside(frame).Ribbon();
    QList<const RibbonElement*> hidden;
    // GetQuickAccessItems() returns hidden entries too. They are gathered here so that the loop
    // below can leave them out.
    for (const RibbonElement* e : ribbon->GetQuickAccessItems()) {
        if (e->isHidden()) hidden.append(e);
    }
    const QList<RibbonElement*> all = ribbon->GetAllElements();
    ASSERT_FALSE(all.isEmpty());
    for (const RibbonElement* e : all) {
        // Elements that are not commands and the application button have no command to route, so a
        // missing handler says nothing about them.
        if (!e->IsCommand() || e == ribbon->GetApplicationButton() || hidden.contains(e)) continue;
        EXPECT_TRUE(frame->OnCmdMsg(e->GetID(), CmdCode::Probe, nullptr))
            << e->GetID() << " " << e->GetText().toStdString();
    }
}

// The command toggles: the first run hides the bar, the second brings it back, and the check box
// follows through the update pass.
TEST_F(FrameTest, StatusBarCheckBoxShowsAndHidesTheStatusBar)
{
    ASSERT_TRUE(Start());
    EXPECT_TRUE(RibbonChecked(ID_VIEW_STATUS_BAR));
    frame->OnCommand(ID_VIEW_STATUS_BAR);
    EXPECT_TRUE(Inside(frame).StatusBar()->isHidden());
    EXPECT_FALSE(RibbonChecked(ID_VIEW_STATUS_BAR));
    frame->OnCommand(ID_VIEW_STATUS_BAR);
    EXPECT_FALSE(Inside(frame).StatusBar()->isHidden());
}

TEST_F(FrameTest, RibbonClicksRunTheFrameCommands)
{
    ASSERT_TRUE(Start());
    RibbonElement* box = Inside(frame).Ribbon()->FindByID(ID_VIEW_FILE_BROWSER);
    ASSERT_NE(box, nullptr);
    // Goes through the ribbon element instead of OnCommand, so the link from the element to the
    // frame is tested as well. The flag and the pane change immediately.
    box->Click();
    EXPECT_FALSE(Inside(frame).ShowFileBrowser());
    EXPECT_FALSE(Shown(Inside(frame).FilePane()));
    Pump(30);  // the update pass that follows the command
    // Read directly and not through RibbonChecked(), which would run the update pass itself and
    // hide a missing one.
    EXPECT_FALSE(box->IsChecked());
    // The nine include the entries that are hidden at start.
    EXPECT_EQ(Inside(frame).Ribbon()->GetQuickAccessItems().size(), 9);
}

TEST_F(FrameTest, TheWindowCannotShrinkBelowItsMinimum)
{
    ASSERT_TRUE(Start());
    // Both values lie below the 950 by 680 minimum, so Qt has to raise them. The checks use "at
    // least" because the layout may ask for more.
    frame->resize(700, 500);
    EXPECT_GE(frame->width(), 950);
    EXPECT_GE(frame->height(), 680);
}

}  // namespace
