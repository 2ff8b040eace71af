/*
 * Builds the main window and ties its parts together: ribbon, status bar, client view, dock panes,
 * rename run and job files. LoadFrame has OnCreate build everything and then lays the saved
 * geometry and docking over the defaults. Commands from the ribbon, or posted by the view, enter
 * at OnCommand and pass through OnCmdMsg from level to level. The m_bShow flags hold which panes
 * the user wants, while the active ribbon category decides which of them are on screen. Closing
 * the window writes the options and the layout of step 1.
 */
#include "frame/MainFrame.h"

#include <QAbstractButton>
#include <QApplication>
#include <QChildEvent>
#include <QCloseEvent>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QScreen>
#include <QSettings>
#include <QStyle>
#include <QTimer>
#include <QToolTip>

#include <algorithm>
#include <stdexcept>

#include "frame/DockablePaneResize.h"
#include "online/ErrorReport.h"
#include "panes/Favorites.h"
#include "panes/FileBrowser.h"
#include "panes/FolderTree.h"
#include "frame/HandOverFile.h"
#include "jobs/RecentFileList.h"
#include "engine/NPublicFolders.h"
#include "engine/NPublicFiles.h"
#include "engine/NPublicLog.h"
#include "engine/NPublicSystem.h"
#include "panes/PicturePreview.h"
#include "frame/Resource.h"
#include "RibbonBar.h"
#include "RibbonLook.h"
#include "RibbonStatusBar.h"
#include "frame/ShellRegistration.h"
#include "support/RuleCategories.h"

namespace {

// GetActiveStep compares these two texts with the name of the active ribbon category. They must
// equal the names in the ribbon's XML exactly; with any difference the step becomes -1 and the
// panes no longer follow the category.
const QString kStep1 = u"Step 1: Select files to rename"_qs;
const QString kStep2 = u"Step 2: Set rules and start renaming"_qs;

constexpr int kMinWidth = 950;
constexpr int kMinHeight = 680;
constexpr int kPaneTimerMs = 200;
constexpr int kIdleUpdateMs = 250;

// The section of the settings that holds the window's options and layout.
const QString kWorkspace = u"Workspace"_qs;

// The framework's window and docking state in the settings.
const QString kWindowPlacement = u"WindowPlacement"_qs;
const QString kDockingState = u"DockingState"_qs;
// restoreState refuses a layout that was saved under another version number. The same constant
// therefore goes to every saveState and restoreState here, and changing it makes the frame drop
// stored layouts and start from the default one.
constexpr int kDockingStateVersion = 1;

// Shows the wait cursor for the life of the object.
class WaitCursor {
public:
    // Qt keeps override cursors on a stack, so these objects may be nested, but each set needs
    // exactly one restore. That is why copying is deleted: a copy would restore a second time.
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

QListWidget* MakeList(unsigned id, bool multiple, const QFont& font)
{
    auto* list = new QListWidget;
    list->setObjectName(QStringLiteral("list%1").arg(id));
    list->setSelectionMode(multiple ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    list->setFont(font);
    return list;
}

// The width a pane needs to show its whole caption beside its title buttons, in its own font.
int CaptionWidth(const QDockWidget* pane)
{
    const QStyle* style = pane->style();
    const int frame = style->pixelMetric(QStyle::PM_DockWidgetFrameWidth, nullptr, pane);
    const int margin = style->pixelMetric(QStyle::PM_DockWidgetTitleMargin, nullptr, pane);
    int buttons = 0;
    // Asks isHidden and not isVisible, so that the buttons count even while the pane itself is not
    // on screen. With a caption of 90 pixels, two buttons of 16, a margin of 2 and a frame of 1,
    // the result is 90 + 2 * (16 + 2) + 2 * 1 + 4 * 2 = 136.
    for (const QAbstractButton* button : pane->findChildren<QAbstractButton*>(Qt::FindDirectChildrenOnly))
        if (!button->isHidden()) buttons += button->sizeHint().width() + margin;
    return pane->fontMetrics().horizontalAdvance(pane->windowTitle()) + buttons + 2 * frame + 4 * margin;
}

// An integer setting of the workspace; `defaultValue` when it is missing or not a number.
int WorkspaceInt(const QString& entry, int defaultValue)
{
    QSettings settings;
    settings.beginGroup(kWorkspace);
    bool ok = false;
    // A missing entry gives an invalid QVariant, for which toInt clears ok just as it does for
    // text that is no number.
    const int value = settings.value(entry).toInt(&ok);
    return ok ? value : defaultValue;
}

void WriteWorkspaceValue(const QString& entry, const QVariant& value)
{
    QSettings settings;
    settings.beginGroup(kWorkspace);
    settings.setValue(entry, value);
}

}  // namespace

QString GetMainWindowTitle()
{
    return QString::fromUtf16(NPublic::kProductName) + u" Version "_qs + QString::fromUtf16(NPublic::kDisplayVersion);
}

CMainFrame::CMainFrame(CCmdTarget& appCommands, CRecentFileList* recentFiles)
    : m_appCommands(appCommands), m_recentFiles(recentFiles)
{
    // The look is only remembered here. OnCreate applies it, because OnApplicationLook needs the
    // ribbon, which does not exist yet.
    m_nAppLook = static_cast<unsigned>(WorkspaceInt(u"ApplicationLook"_qs, ID_VIEW_APPLOOK_WINDOWS_7));
    // Stays the first entry: FillFavoriteList selects item 0 of a fresh combo box, so this word is
    // the category at start.
    m_arrCategories.append(u"all"_qs);
    for (const char16_t* word : support::kRuleCategories) m_arrCategories.append(QString::fromUtf16(word));
    // The frame deletes itself once a close is accepted. The application holds it through a
    // QPointer, which then becomes null.
    setAttribute(Qt::WA_DeleteOnClose);
    MapMessages();
}

CMainFrame::~CMainFrame() = default;

void CMainFrame::MapMessages()
{
    // The range takes in every id from the first to the last look, so an id numbered between them
    // is treated as a look as well.
    MapCommandRange(ID_VIEW_APPLOOK_OFF_2007_BLUE, ID_VIEW_APPLOOK_WINDOWS_7,
                    [this](unsigned id) { OnApplicationLook(id); });
    MapUpdateRange(ID_VIEW_APPLOOK_OFF_2007_BLUE, ID_VIEW_APPLOOK_WINDOWS_7,
                   [this](CCmdUI* ui) { OnUpdateApplicationLook(ui); });

    MapCommand(ID_VIEW_FOLDER, [this] { OnViewFolder(); });
    MapUpdate(ID_VIEW_FOLDER, [this](CCmdUI* ui) { OnUpdateViewFolder(ui); });
    MapCommand(ID_VIEW_FILE_BROWSER, [this] { OnViewFileBrowser(); });
    MapUpdate(ID_VIEW_FILE_BROWSER, [this](CCmdUI* ui) { OnUpdateViewFileBrowser(ui); });
    MapCommand(ID_VIEW_MEDIA_VIEW, [this] { OnViewMediaView(); });
    MapUpdate(ID_VIEW_MEDIA_VIEW, [this](CCmdUI* ui) { OnUpdateViewMediaView(ui); });
    MapCommand(ID_VIEW_FILE_INFO, [this] { OnViewFileInfo(); });
    MapUpdate(ID_VIEW_FILE_INFO, [this](CCmdUI* ui) { OnUpdateViewFileInfo(ui); });
    MapCommand(ID_VIEW_FAVORITE_LIST, [this] { OnViewFavoriteList(); });
    MapUpdate(ID_VIEW_FAVORITE_LIST, [this](CCmdUI* ui) { OnUpdateViewFavoriteList(ui); });
    MapCommand(ID_VIEW_CAT_LIST, [this] { OnViewCatList(); });
    MapUpdate(ID_VIEW_CAT_LIST, [this](CCmdUI* ui) { OnUpdateViewCatList(ui); });
    MapCommand(ID_ADD_FILE_SUB, [this] { OnAddFileSub(); });
    MapUpdate(ID_ADD_FILE_SUB, [this](CCmdUI* ui) { OnUpdateAddFileSub(ui); });
    MapCommand(ID_VIEW_STATUS_BAR, [this] { OnViewStatusBar(); });
    MapUpdate(ID_VIEW_STATUS_BAR, [this](CCmdUI* ui) { OnUpdateViewStatusBar(ui); });

    MapCommand(ID_ADD_TO_RENAME, [this] { OnAddToRename(); });
    MapCommand(ID_COMBO_RULE_FILTER, [this] { OnComboRuleFilter(); });
    // The empty handler leaves the CCmdUI at its defaults, enabled and with no check set.
    MapUpdate(ID_COMBO_RULE_FILTER, [](CCmdUI*) {});
    MapCommand(ID_SHELL_MENU, [this] { OnShellMenu(); });
    MapUpdate(ID_SHELL_MENU, [this](CCmdUI* ui) { OnUpdateShellMenu(ui); });
    MapCommand(ID_APP_EXIT, [this] { close(); });
    // Does nothing when run, but its entry makes a probe succeed, so QueryCmdUI reports the item
    // as enabled. Without it no handler in this map would answer for the id and the item could be
    // greyed.
    MapCommand(ID_THEME, [] {});

    MapCommand(ID_UPDATE, [this] { OnUpdate(); });

    MapCommand(ID_OPEN_ERROR_REPORT, [this] { OnOpenErrorReport(); });
    MapCommand(ID_REPORT_ERROR, [this] { OnReportError(); });
    MapCommand(ID_WEBSITE, [this] { OnWebsite(); });
    MapCommand(ID_SUPPORT, [this] { OnSupport(); });
    MapCommand(IDHELP, [this] { OnHelp(); });

    // A run changes the rows' texts and whether the list is renamed: the status follows.
    MapCommand(ID_PREVIEW_RENAME, [this] {
        OnPreviewRename();
        UpdateStatusText();
    });
    MapCommand(ID_START_RENAME, [this] {
        OnStartRename();
        UpdateStatusText();
    });
    MapCommand(ID_UNDO_RENAME, [this] { OnUndoRename(); });
    MapUpdate(ID_UNDO_RENAME, [this](CCmdUI* ui) { OnUpdateUndoRename(ui); });
    MapCommand(ID_RELOAD_FILELIST, [this] { OnReloadFileList(); });
    MapCommand(ID_FILE_SAVE, [this] { OnFileSave(); });
    MapCommand(ID_FILE_OPEN, [this] { OnFileOpen(); });
}

bool CMainFrame::LoadFrame()
{
    // When this method returns false, InitInstance deletes the frame and the program ends. The
    // panes must exist before the saved docking state is restored, because restoreState finds them
    // by object name; hence OnCreate runs first.
    if (!PreCreateWindow()) return false;
    if (OnCreate() == -1) return false;
    // The framework's own window placement and docking layout of the last run.
    QSettings settings;
    settings.beginGroup(kWorkspace);
    const QByteArray placement = settings.value(kWindowPlacement).toByteArray();
    if (placement.isEmpty() || !restoreGeometry(placement)) {
        const QRect screen =
            QApplication::primaryScreen() ? QApplication::primaryScreen()->availableGeometry() : QRect(0, 0, 1280, 800);
        // Takes seven eighths of the free screen area, but not less than the minimum size. A free
        // area of 1920 x 1040 gives 1680 x 910; one of 1024 x 768 gives 896 x 672, which is raised
        // to 950 x 680.
        resize(qMin(qMax(kMinWidth, screen.width() * 7 / 8), screen.width()),
               qMin(qMax(kMinHeight, screen.height() * 7 / 8), screen.height()));
        move(screen.center() - rect().center());
    }
    const QByteArray docking = settings.value(kDockingState).toByteArray();
    // A restored layout brings its own pane sizes, so the default sizes still waiting are dropped;
    // otherwise showEvent would lay them over what the user had. When nothing is stored or the
    // state is refused, the defaults stay pending.
    if (!docking.isEmpty() && restoreState(docking, kDockingStateVersion)) m_pendingSizes.clear();
    return true;
}

bool CMainFrame::PreCreateWindow()
{
    // No client edge around the view.
    setContentsMargins(0, 0, 0, 0);
    return true;
}

CDockablePaneResize* CMainFrame::CreatePane(const QString& caption, unsigned id, QWidget* child)
{
    auto* pane = new CDockablePaneResize(caption, id, this);
    pane->SetChild(child);
    // Each pane reports a close by the user to the frame, which notes it in the matching show
    // flag. The pane is a child of the frame, so the captured pointer holds for as long as the
    // pane can call it.
    pane->SetCloseHandler([this](QWidget* p) { return OnCloseDockingPane(p); });
    return pane;
}

int CMainFrame::OnCreate()
{
    setMinimumSize(kMinWidth, kMinHeight);
    // GroupedDragging lets tabbed panes float together in one group window. Such a window is no
    // pane of ours, which is why childEvent and eventFilter watch it separately.
    setDockOptions(QMainWindow::AnimatedDocks | QMainWindow::AllowNestedDocks | QMainWindow::AllowTabbedDocks |
                   QMainWindow::GroupedDragging);
    // Panes docked first keep the outer edge: the left edge runs the full height.
    setCorner(Qt::TopLeftCorner, Qt::LeftDockWidgetArea);
    setCorner(Qt::BottomLeftCorner, Qt::LeftDockWidgetArea);
    setCorner(Qt::TopRightCorner, Qt::RightDockWidgetArea);
    setCorner(Qt::BottomRightCorner, Qt::RightDockWidgetArea);

    m_pPaneTimer = new QTimer(this);
    // Started only when a whole group of panes closes. The interval gives the group time to close
    // before OnTimer reads the state of its panes.
    m_pPaneTimer->setInterval(kPaneTimerMs);
    connect(m_pPaneTimer, &QTimer::timeout, this, [this] { OnTimer(IDT_PANE_CLOSED); });

    // The ribbon, built first so that the look can be applied to it.
    m_wndRibbonBar = new RibbonBar(this);
    // The application's constructor makes this call too, but when a plain QApplication runs the
    // program that constructor never ran. It has to come before the ribbon's XML is read from the
    // resources.
    InitDesktopResources();
    m_wndRibbonBar->LoadFromXML(QStringLiteral(":/resources/ribbon.xml"), LoadResString);
    m_wndRibbonBar->setFont(QApplication::font());
    m_MainButton = m_wndRibbonBar->GetApplicationButton();
    setMenuWidget(m_wndRibbonBar);

    // The status bar with its two elements.
    m_wndStatusBar = new RibbonStatusBar(this);
    m_wndStatusBar->AddElement(new RibbonStatusBarPane(ID_STATUSBAR_PANE1, LoadResString(IDS_STATUS_PANE1), false));
    m_wndStatusBar->AddExtendedElement(
        new RibbonStatusBarPane(ID_STATUSBAR_PANE2, LoadResString(IDS_STATUS_PANE2), true));
    setStatusBar(m_wndStatusBar);

    // Needs the ribbon, which it uses without a test, and comes after the status bar so that the
    // bar takes the look too. It also writes the look back to the settings and sets the window
    // title.
    OnApplicationLook(m_nAppLook);

    // The client view.
    m_wndView = new CChildView(this);
    m_wndView->setObjectName(QStringLiteral("view%1").arg(AFX_IDW_PANE_FIRST));
    // The run and the job files work on the view's file list and rule builder, so the view is made
    // first. The run holds whether the list is renamed; the job files read and set that state
    // through the two callbacks, which use m_run and so need it to exist when they are called.
    m_run = std::make_unique<RenameRun>(m_wndView->m_fileList, m_wndView->m_ruleBuilder, this);
    m_jobs = std::make_unique<JobFiles>(
        m_wndView->m_fileList, m_wndView->m_ruleBuilder, [this] { return m_run->Renamed(); },
        [this](bool renamed) { m_run->SetRenamed(renamed); }, m_recentFiles, this);
    connect(m_jobs.get(), &JobFiles::statusMessage, this, &CMainFrame::ShowStatusMessage);
    connect(m_jobs.get(), &JobFiles::loaded, this, &CMainFrame::UpdateStatusText);
    // The view knows the frame only through these four callbacks: whether to add subfolders,
    // posting a command, previewing a file and refreshing the status. Its commands are posted, not
    // run at once, so they start only after the view's own event handling has returned.
    m_wndView->SetHost({[this] { return AddSubFolders(); }, [this](int nID) { PostCommand(nID); },
                        [this](const QString& path) { PreviewFile(path); }, [this] { UpdateStatusText(); }});
    setCentralWidget(m_wndView);

    connect(m_wndRibbonBar, &RibbonBar::command, this, [this](unsigned id) { OnCommand(id); });
    connect(m_wndRibbonBar, &RibbonBar::categoryChanged, this, [this] { OnChangeRibbonCategory(); });
    connect(m_wndRibbonBar, &RibbonBar::prompt, this, [this](const QString& text) {
        if (text.isEmpty())
            m_wndStatusBar->clearMessage();
        else
            m_wndStatusBar->showMessage(text);
    });
    // The ribbon gets its item states by asking for each id here; QueryCmdUI sends the question
    // along the same route that a command takes.
    m_wndRibbonBar->SetCmdUISource([this](unsigned id) {
        const CCmdUI ui = QueryCmdUI(id);
        return RibbonCommandState{ui.m_bEnabled, ui.m_nCheck, ui.m_bRadio};
    });
    // The names are collected anew at each call, so they follow the list as it changes. Without a
    // recent-file list the result is empty.
    m_wndRibbonBar->SetRecentFilesSource([this] {
        QStringList names;
        if (const CRecentFileList* list = m_recentFiles) {
            for (int i = 0; i < list->GetSize(); ++i) names.append(list->GetDisplayName(i));
        }
        return names;
    });

    // Folder tree and file browser.
    m_wndFolderTree = new CFolderTree;
    m_wndFolderTree->setObjectName(QStringLiteral("folderTree%1").arg(IDC_FOLDER_TREE));
    m_wndFolderPane = CreatePane(u"Browse folders"_qs, ID_FOLDER_PANE, m_wndFolderTree);
    addDockWidget(Qt::LeftDockWidgetArea, m_wndFolderPane);
    m_wndFileBrowser = new CFileBrowser;
    m_wndFileBrowser->setObjectName(QStringLiteral("fileBrowser%1").arg(IDC_FILE_BROWSER));
    m_wndFilePane = CreatePane(u"Browse files"_qs, ID_FILE_PANE, m_wndFileBrowser);
    addDockWidget(Qt::TopDockWidgetArea, m_wndFilePane);
    m_wndFolderTree->SetRelatedList(m_wndFileBrowser);
    connect(m_wndFileBrowser, &CFileBrowser::ItemSelectedFocused, this,
            [this](int nItem) { OnShellListItemChanged(nItem); });

    // Picture preview, to the right of the file browser.
    m_wndPicture = new RKPicStatic;
    m_wndPicture->setObjectName(QStringLiteral("picturePreview"));
    m_wndPicturePane = CreatePane(u"Picture Preview"_qs, ID_PICTURE_PANE, m_wndPicture);
    // The file pane must already be docked, since the picture pane takes its place from it. The
    // same holds below, where the file information pane becomes a tab of the picture pane.
    splitDockWidget(m_wndFilePane, m_wndPicturePane, Qt::Horizontal);

    m_fontList = QApplication::font();
    m_fontList.setPixelSize(13);

    // File information, a tab beside the picture preview and the active one.
    m_wndFileInfo.m_edit = new QPlainTextEdit;
    m_wndFileInfo.m_edit->setObjectName(QStringLiteral("fileInfo%1").arg(IDC_FILE_INFO_EDIT));
    m_wndFileInfo.m_edit->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_wndFileInfo.m_edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_wndFileInfo.m_edit->setFont(m_fontList);
    m_wndFileInfoPane = CreatePane(u"File Property Info"_qs, ID_FILE_INFO_PANE, m_wndFileInfo.m_edit);
    tabifyDockWidget(m_wndPicturePane, m_wndFileInfoPane);
    m_wndFileInfoPane->show();
    m_wndFileInfoPane->raise();

    // Rule categories, hidden until step 2.
    m_wndCategoryList = MakeList(IDC_CATEGORY_LIST, false, m_fontList);
    m_wndCategoryList->addItems(m_arrCategories);
    m_wndCategoryPane = CreatePane(u"Rule Category"_qs, ID_CATEGORY_PANE, m_wndCategoryList);
    addDockWidget(Qt::LeftDockWidgetArea, m_wndCategoryPane);
    m_wndCategoryPane->hide();

    // Favourite rule files, hidden until step 2.
    m_wndFavoriteList = MakeList(IDC_FAVORITE_LIST, true, m_fontList);
    m_wndFavoritePane = CreatePane(u"Favorite Renaming Rules"_qs, ID_FAVORITE_PANE, m_wndFavoriteList);
    addDockWidget(Qt::TopDockWidgetArea, m_wndFavoritePane);
    m_wndFavoritePane->hide();
    connect(m_wndCategoryList, &QListWidget::itemSelectionChanged, this, [this] { OnCategorySelChange(); });
    connect(m_wndFavoriteList, &QListWidget::itemSelectionChanged, this, [this] { OnFavoriteSelChange(); });

    // Default sizes, a width for Horizontal and a height for Vertical, waiting until their pane is
    // first on screen. The file information pane has no entry because it shares the picture pane's
    // area as a tab.
    m_pendingSizes = {{m_wndFolderPane, {200, Qt::Horizontal}},
                      {m_wndFilePane, {350, Qt::Vertical}},
                      {m_wndPicturePane, {200, Qt::Horizontal}},
                      {m_wndCategoryPane, {120, Qt::Horizontal}},
                      {m_wndFavoritePane, {150, Qt::Vertical}}};

    // Comes after the ribbon and the favourite list exist, since it returns without doing anything
    // when either is missing. This first call also fills the category combo box.
    FillFavoriteList(QString());

    // A missing setting counts as shown. Of the pane flags only this one and the picture preview's
    // are read from the settings; those of the folder, file, category and favourite panes are not.
    m_bShowFileInfo = WorkspaceInt(u"View File Info"_qs, 1) != 0;
    ShowPane(m_wndFileInfoPane, m_bShowFileInfo);
    m_bShowPicturePreview = WorkspaceInt(u"Show Picture Preview"_qs, 1) != 0;
    ShowPane(m_wndPicturePane, m_bShowPicturePreview);
    m_bAddSubFolders = WorkspaceInt(u"Add Sub Folders"_qs, 0) != 0;
    m_bEnableShellDll = WorkspaceInt(u"Enable Shell Dll"_qs, 1) != 0;

    // Runs before the status texts are set, so that their counts include the files handed over.
    ReadHandOverFile();

    UpdateStatusText();

    m_pIdleTimer = new QTimer(this);
    // States can change without a command, for example when the user closes a pane by its title
    // button. The timer therefore has the ribbon ask for all states again four times a second.
    m_pIdleTimer->setInterval(kIdleUpdateMs);
    connect(m_pIdleTimer, &QTimer::timeout, this, [this] { OnUpdateCmdUI(); });
    m_pIdleTimer->start();
    OnUpdateCmdUI();
    return 0;
}

void CMainFrame::ReadHandOverFile()
{
    const QString path = NPublic::GetDataFolder() + u"Corv.cv"_qs;
    QByteArray data;
    // A missing, empty or unreadable file (also one that is not a regular file) adds nothing and stays.
    if (NPublic::ReadWholeFile(path, data) != 0 || data.isEmpty()) return;
    // Handed-over paths are added without their subfolders, whatever the user's option says. The
    // file is deleted afterwards, or the next start would add the same paths again.
    for (const QString& entry : HandOverFile::Parse(data)) m_wndView->AddPathToList(entry, false);
    NPublic::DeleteFileIfExists(path);
}

// ---------------------------------------------------------------------------------------------
// Command routing

bool CMainFrame::OnCmdMsg(unsigned id, CmdCode code, CCmdUI* pCmdUI)
{
    // The refresh ids are handled ahead of the maps and only for a real command; a probe or an
    // update request for them goes on to the levels below.
    if (code == CmdCode::Command) {
        if (id == ID_REFRESH_FAVORITES) {
            FillFavoriteList(QString());
            return true;
        }
        // Does not end the routing: the view, the frame's map and the application are still
        // offered the id.
        if (id == ID_REFRESH_STATUS) UpdateStatusText();
    }
    // The same CCmdUI goes to every level, so that each update handler sets the item itself.
    if (m_wndView && m_wndView->OnCmdMsg(id, code, pCmdUI)) return true;
    // The qualified call searches the frame's own map. An unqualified one would enter this
    // override again and never end.
    if (CCmdTarget::OnCmdMsg(id, code, pCmdUI)) return true;
    return m_appCommands.OnCmdMsg(id, code, pCmdUI);
}

// The update pass is queued with the frame as its context, so it is dropped if the command has
// closed and deleted the frame in the meantime.
void CMainFrame::OnCommand(unsigned id)
{
    OnCmdMsg(id, CmdCode::Command, nullptr);
    // The update pass follows every command.
    QTimer::singleShot(0, this, [this] { OnUpdateCmdUI(); });
}

bool CMainFrame::HasCommandHandler(unsigned id) { return OnCmdMsg(id, CmdCode::Probe, nullptr); }

CCmdUI CMainFrame::QueryCmdUI(unsigned id)
{
    CCmdUI ui(id);
    // An update handler has the first say. Without one the item is enabled exactly when some level
    // has a command handler: ID_FILE_SAVE has a command entry but no update entry in the frame's
    // map, so the probe enables it, while an id mapped nowhere is disabled.
    if (!OnCmdMsg(id, CmdCode::UpdateUI, &ui)) ui.Enable(HasCommandHandler(id));
    return ui;
}

void CMainFrame::OnUpdateCmdUI()
{
    if (m_wndRibbonBar) m_wndRibbonBar->UpdateCmdUI();
}

// Returns before the command runs; the event loop runs it later. A command still waiting when the
// frame is deleted is discarded, because the frame is the context object.
void CMainFrame::PostCommand(int nID)
{
    QMetaObject::invokeMethod(
        this, [this, nID] { OnCommand(static_cast<unsigned>(nID)); }, Qt::QueuedConnection);
}

// ---------------------------------------------------------------------------------------------
// Look

void CMainFrame::OnApplicationLook(unsigned id)
{
    WaitCursor wait;
    m_nAppLook = id;
    // Only the four Office 2007 looks have a colour style to choose. For another id the style
    // stays as it was, and the test below still selects the Windows 7 or the Office 2007 manager.
    switch (id) {
    case ID_VIEW_APPLOOK_OFF_2007_BLUE: RibbonLooks::SetOffice2007Style(Office2007Style::Blue); break;
    case ID_VIEW_APPLOOK_OFF_2007_BLACK: RibbonLooks::SetOffice2007Style(Office2007Style::Black); break;
    case ID_VIEW_APPLOOK_OFF_2007_SILVER: RibbonLooks::SetOffice2007Style(Office2007Style::Silver); break;
    case ID_VIEW_APPLOOK_OFF_2007_AQUA: RibbonLooks::SetOffice2007Style(Office2007Style::Aqua); break;
    default: break;
    }
    if (id == ID_VIEW_APPLOOK_WINDOWS_7) {
        RibbonLooks::SetManager(RibbonVisualManager::Windows7);
        m_wndRibbonBar->SetWindows7Look(true);
    } else {
        RibbonLooks::SetManager(RibbonVisualManager::Office2007);
        m_wndRibbonBar->SetWindows7Look(false);
    }
    // Reads the palette and colours of the current look, so it must follow the choice of style and
    // manager above; the ribbon is laid out again after that.
    ApplyLookToWidgets();
    m_wndRibbonBar->RecalcLayout();
    // Saved at each change, so OnClose does not write it with the other options.
    WriteWorkspaceValue(u"ApplicationLook"_qs, static_cast<int>(id));
    setWindowTitle(GetMainWindowTitle());
}

void CMainFrame::ApplyLookToWidgets()
{
    const QPalette palette = RibbonLooks::Palette();
    // Tooltips keep a palette of their own in Qt, so the application's palette alone would not
    // reach them.
    QApplication::setPalette(palette);
    QToolTip::setPalette(palette);
    const RibbonLook& look = RibbonLooks::Current();
    // Pane captions in the look's colours.
    setStyleSheet(QStringLiteral("QMainWindow { background: %1; }"
                                 "QMainWindow::separator { background: %1; width: 4px; height: 4px; }"
                                 "QDockWidget { color: %2; }"
                                 "QDockWidget::title { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, "
                                 "stop:0 %3, stop:1 %4); border: 1px solid %5; padding: 3px 5px; }")
                      .arg(look.frame.name(), look.captionText.name(), look.captionTop.name(),
                           look.captionBottom.name(), look.panelBorder.name()));
    if (m_wndStatusBar) m_wndStatusBar->ApplyLook();
}

// Each look item compares its own id with the current look, so only the item of the current look
// is marked.
void CMainFrame::OnUpdateApplicationLook(CCmdUI* pCmdUI) { pCmdUI->SetRadio(m_nAppLook == pCmdUI->m_nID); }

// ---------------------------------------------------------------------------------------------
// Steps and panes

int CMainFrame::GetActiveStep() const
{
    // Gives 0 for step 1, 1 for step 2 and -1 when there is no ribbon, no active category or one
    // with another name.
    const RibbonCategory* category = m_wndRibbonBar ? m_wndRibbonBar->GetActiveCategory() : nullptr;
    if (!category) return -1;
    if (category->GetName() == kStep1) return 0;
    if (category->GetName() == kStep2) return 1;
    return -1;
}

void CMainFrame::ShowPane(CDockablePaneResize* pane, bool show)
{
    // The two values are equal exactly when a change is needed: hidden and wanted, or shown and
    // unwanted. isHidden tells the pane's own state even while the frame is not on screen;
    // isVisible would be false for every pane during OnCreate. The show flags are not touched
    // here.
    if (pane && pane->isHidden() == show) pane->setVisible(show);
    if (show && isVisible()) ApplyPendingSize(pane);
}

void CMainFrame::ApplyPendingSize(CDockablePaneResize* pane)
{
    const auto it = m_pendingSizes.constFind(pane);
    // A pane that is still hidden keeps its entry, so the category and favourite panes get their
    // default size when step 2 first shows them.
    if (it == m_pendingSizes.constEnd() || pane->isHidden()) return;
    // A width is raised until the whole caption fits: with 200 wanted and a caption that needs 230
    // the pane gets 230, and with one that needs 136 it stays at 200. A height is taken as it is.
    const int size = it->orientation == Qt::Horizontal ? std::max(it->size, CaptionWidth(pane)) : it->size;
    resizeDocks({pane}, {size}, it->orientation);
    // Each default is used once. If the entry stayed, every later showing of the pane would undo
    // the size the user gave it.
    m_pendingSizes.erase(it);
}

void CMainFrame::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // Works on a copy of the keys, because ApplyPendingSize erases entries from the map during the
    // loop.
    const QList<CDockablePaneResize*> panes = m_pendingSizes.keys();
    for (CDockablePaneResize* pane : panes) ApplyPendingSize(pane);
}

void CMainFrame::ShowStepOnePanes()
{
    // Step 2's panes are hidden before step 1's are shown, and their flags stay as they are, so
    // the user's choice is still there when step 2 returns.
    ShowPane(m_wndCategoryPane, false);
    ShowPane(m_wndFavoritePane, false);
    ShowPane(m_wndFileInfoPane, m_bShowFileInfo);
    ShowPane(m_wndPicturePane, m_bShowPicturePreview);
    ShowPane(m_wndFolderPane, m_bShowFolderTree);
    ShowPane(m_wndFilePane, m_bShowFileBrowser);
}

void CMainFrame::OnChangeRibbonCategory()
{
    const int step = GetActiveStep();
    // Hiding one step's panes and showing the other's lets the dock areas share out the space
    // anew: each step's layout is kept when it is left and laid back when it comes again.
    if (step != m_shownStep) {
        // A layout is kept only for a real step and only while the frame is visible; before that
        // the docks have not been laid out on screen.
        if (m_shownStep >= 0 && isVisible()) m_stepLayouts.insert(m_shownStep, saveState(kDockingStateVersion));
        const auto it = m_stepLayouts.constFind(step);
        // restoreState also brings back which panes were hidden when the step was left. The
        // ShowPane calls below then set them by the current flags, so they must come after it.
        if (it != m_stepLayouts.constEnd()) restoreState(*it, kDockingStateVersion);
        m_shownStep = step;
    }
    // For step -1 neither branch applies and the panes stay as they are.
    if (step == 0) {
        ShowStepOnePanes();
    } else if (step == 1) {
        ShowPane(m_wndPicturePane, false);
        ShowPane(m_wndFileInfoPane, false);
        ShowPane(m_wndFolderPane, false);
        ShowPane(m_wndFilePane, false);
        ShowPane(m_wndCategoryPane, m_bShowCategoryList);
        ShowPane(m_wndFavoritePane, m_bShowFavoriteList);
    }
    if (m_wndView) {
        m_wndView->m_nRibbonStep = step;
        m_wndView->LayoutChildren(step == 1 && m_wndView->m_nShowRuleBuilder == 1);
    }
}

// Called for a single pane by its close handler and for a floating group by eventFilter. For a
// known pane it only clears the flag, and the true it returns lets the pane close itself. A group
// window matches no pane and does not say which panes it holds, so the timer is started and
// OnTimer finds out.
bool CMainFrame::OnCloseDockingPane(QWidget* pane)
{
    if (pane == m_wndFileInfoPane)
        m_bShowFileInfo = false;
    else if (pane == m_wndPicturePane)
        m_bShowPicturePreview = false;
    else if (pane == m_wndFavoritePane)
        m_bShowFavoriteList = false;
    else if (pane == m_wndCategoryPane)
        m_bShowCategoryList = false;
    else if (pane == m_wndFolderPane)
        m_bShowFolderTree = false;
    else if (pane == m_wndFilePane)
        m_bShowFileBrowser = false;
    else
        m_pPaneTimer->start();
    return true;
}

void CMainFrame::OnTimer(unsigned id)
{
    if (id != IDT_PANE_CLOSED) return;
    // The timer would repeat by itself; stopping it makes this a single delayed check. The flags
    // are then read back from the panes, now that the group window has had time to close.
    m_pPaneTimer->stop();
    m_bShowFileInfo = !m_wndFileInfoPane->isHidden();
    m_bShowPicturePreview = !m_wndPicturePane->isHidden();
    m_bShowFavoriteList = !m_wndFavoritePane->isHidden();
    m_bShowCategoryList = !m_wndCategoryPane->isHidden();
    m_bShowFolderTree = !m_wndFolderPane->isHidden();
    m_bShowFileBrowser = !m_wndFilePane->isHidden();
}

void CMainFrame::childEvent(QChildEvent* event)
{
    // A floating group of tabbed panes is a container of its own: closing it is watched.
    if (event->type() == QEvent::ChildAdded && event->child()->isWidgetType() &&
        event->child()->inherits("QDockWidgetGroupWindow"))
        event->child()->installEventFilter(this);
    QMainWindow::childEvent(event);
}

bool CMainFrame::eventFilter(QObject* watched, QEvent* event)
{
    // The class is private to Qt, so it is recognised by its name. The event is only observed: the
    // base class lets it pass on, and the group window handles its own close.
    if (event->type() == QEvent::Close && watched->inherits("QDockWidgetGroupWindow"))
        OnCloseDockingPane(static_cast<QWidget*>(watched));
    return QMainWindow::eventFilter(watched, event);
}

// Flips the user's wish first and then makes the pane follow it. The flag is passed by reference,
// so one method serves all six panes, and the next update pass shows the new check mark.
void CMainFrame::TogglePane(bool& flag, CDockablePaneResize* pane)
{
    flag = !flag;
    ShowPane(pane, flag);
}

void CMainFrame::OnViewFolder() { TogglePane(m_bShowFolderTree, m_wndFolderPane); }

// The bool becomes 1 or 0, either of which differs from the -1 that stands for a check not set.
// The other pane items do the same.
void CMainFrame::OnUpdateViewFolder(CCmdUI* pCmdUI) { pCmdUI->SetCheck(m_bShowFolderTree); }

void CMainFrame::OnViewFileBrowser() { TogglePane(m_bShowFileBrowser, m_wndFilePane); }

void CMainFrame::OnUpdateViewFileBrowser(CCmdUI* pCmdUI) { pCmdUI->SetCheck(m_bShowFileBrowser); }

void CMainFrame::OnViewMediaView() { TogglePane(m_bShowPicturePreview, m_wndPicturePane); }

void CMainFrame::OnUpdateViewMediaView(CCmdUI* pCmdUI) { pCmdUI->SetCheck(m_bShowPicturePreview); }

void CMainFrame::OnViewFileInfo() { TogglePane(m_bShowFileInfo, m_wndFileInfoPane); }

void CMainFrame::OnUpdateViewFileInfo(CCmdUI* pCmdUI) { pCmdUI->SetCheck(m_bShowFileInfo); }

void CMainFrame::OnViewFavoriteList() { TogglePane(m_bShowFavoriteList, m_wndFavoritePane); }

void CMainFrame::OnUpdateViewFavoriteList(CCmdUI* pCmdUI) { pCmdUI->SetCheck(m_bShowFavoriteList); }

void CMainFrame::OnViewCatList() { TogglePane(m_bShowCategoryList, m_wndCategoryPane); }

void CMainFrame::OnUpdateViewCatList(CCmdUI* pCmdUI) { pCmdUI->SetCheck(m_bShowCategoryList); }

void CMainFrame::OnAddFileSub() { m_bAddSubFolders = !m_bAddSubFolders; }

void CMainFrame::OnUpdateAddFileSub(CCmdUI* pCmdUI) { pCmdUI->SetCheck(m_bAddSubFolders); }

// The bar's own hidden state serves as the flag here, so there is no member to keep in step and
// nothing for OnClose to write.
void CMainFrame::OnViewStatusBar() { m_wndStatusBar->setVisible(m_wndStatusBar->isHidden()); }

void CMainFrame::OnUpdateViewStatusBar(CCmdUI* pCmdUI) { pCmdUI->SetCheck(!m_wndStatusBar->isHidden()); }

// ---------------------------------------------------------------------------------------------
// Adding files, preview and status

void CMainFrame::OnAddToRename()
{
    // The pane with the keyboard focus decides what is added: the selected folder of the tree or
    // the selected items of the file browser. With the focus anywhere else nothing is added, and
    // only the status is refreshed.
    QWidget* focus = QApplication::focusWidget();
    if (focus && focus == m_wndFolderTree) {
        const QString path = m_wndFolderTree->GetSelectedPath();
        if (!path.isEmpty()) m_wndView->AddPathToList(path, m_bAddSubFolders);
    } else if (focus && focus == m_wndFileBrowser) {
        for (int nItem : m_wndFileBrowser->GetSelectedItems()) {
            const QString path = m_wndFileBrowser->GetItemPath(nItem);
            if (!path.isEmpty()) m_wndView->AddPathToList(path, m_bAddSubFolders);
        }
    }
    UpdateStatusText();
}

void CMainFrame::OnShellListItemChanged(int nItem)
{
    // An index outside the list, such as -1, leaves the preview as it is.
    if (nItem >= 0 && nItem < m_wndFileBrowser->GetItemCount()) PreviewFile(m_wndFileBrowser->GetItemPath(nItem));
}

void CMainFrame::PreviewFile(const QString& path)
{
    // Each part runs only when its flag is set, so an unwanted pane causes no work. Both the view,
    // through its host callbacks, and the file browser lead here.
    if (m_bShowPicturePreview) {
        WaitCursor wait;
        m_wndPicture->m_imagePath = path;
        // Only schedules a repaint; the wait cursor is gone again before the event loop paints the
        // picture.
        m_wndPicture->update();
    }
    if (m_bShowFileInfo) {
        WaitCursor wait;
        // Set before the request, so that this placeholder cannot replace text which the request
        // puts into the edit.
        m_wndFileInfo.m_edit->setPlainText(u"Reading file info ..."_qs);
        m_wndFileInfo.RequestFile(path);
    }
}

int CMainFrame::GetRuleCount() const { return m_wndView ? m_wndView->m_ruleBuilder.GetRuleCount() : 0; }

// Returns the hint and the counts, testing the cases in order of need: no files, no rules,
// renamed, ready. With 0 files and 5 rules the hint asks for files; 3 files and 0 rules give the
// pointer to step 2 and "3 files, 0 rules.", even if renamed is true; 3 files and 2 rules give the
// undo hint when renamed and the ready text otherwise.
std::pair<QString, QString> CMainFrame::GetStatusTexts(int files, int rules, bool renamed)
{
    if (files == 0) {
        return {
            u"The file list is empty. Please add files using the tool button or drag file to the "
            u"\"Files To Rename\" list."_qs,
            u"No file added yet."_qs};
    }
    const QString counts = NPublic::FormatPrintf(u"%d files, %d rules.", {files, rules});
    if (rules == 0) {
        return {
            u"After adding files, please go to step 2 to select renaming rule from the \"Favorite "
            u"Renaming Rules\" or create rules using the \"Renaming Rule Builder\"."_qs,
            counts};
    }
    if (renamed) return {u"Files have been renamed. You can use \"Undo\" to cancel this change."_qs, counts};
    return {NPublic::FormatPrintf(u"%d %s", {files,
                                             u"file(s) are ready for batch renaming, you can start "
                                             u"renaming now in step 2."}),
            counts};
}

void CMainFrame::ShowStatusMessage(const QString& text)
{
    if (m_wndStatusBar) m_wndStatusBar->showMessage(text);
}

void CMainFrame::UpdateStatusText()
{
    // Returns early while the status bar or the view is missing, so it may be called at any point
    // of start-up. A run not yet made counts as not renamed.
    if (!m_wndStatusBar || !m_wndView) return;
    const auto [hint, counts] =
        GetStatusTexts(m_wndView->m_fileList.GetItemCount(), GetRuleCount(), m_run && m_run->Renamed());
    // Collects from both panes whether a text was changed, so that the bar is laid out and
    // repainted only when there is something new to show. Each pane is set in its own statement,
    // so a change in the first does not skip the second.
    bool changed = false;
    if (RibbonStatusBarPane* pane = m_wndStatusBar->GetElement(0)) changed |= pane->SetText(hint);
    if (RibbonStatusBarPane* pane = m_wndStatusBar->GetExElement(0)) changed |= pane->SetText(counts);
    if (changed) {
        m_wndStatusBar->RecalcLayout();
        m_wndStatusBar->update();
    }
}

// ---------------------------------------------------------------------------------------------
// Favourites, shell menu and job files.

void CMainFrame::FillFavoriteList(const QString& selectName)
{
    if (!m_wndRibbonBar || !m_wndFavoriteList) return;
    const QString folder = Favorites::GetFavoritesFolder();
    // The ribbon may hold several elements with this id, and those that are no combo box are
    // passed over. The favourite list is filled once for each combo box found, so the last one's
    // category is what remains, and without a combo box the list is left alone.
    for (RibbonElement* element : m_wndRibbonBar->FindAllByID(ID_COMBO_RULE_FILTER)) {
        auto* combo = qobject_cast<RibbonComboBox*>(element);
        if (!combo) continue;
        // Only a combo box that is still empty gets the category words, so later calls keep the
        // category the user has chosen.
        if (combo->GetCount() == 0) {
            for (const QString& word : m_arrCategories) combo->AddItem(word);
            combo->SelectItem(0);
            combo->SetEditText(combo->GetItem(0));
        }
        // Lowered because the user may type in the box: "All" then gives the same category as the
        // built-in word "all".
        const QString category = combo->GetEditText().toLower();
        Favorites::FillList(m_wndFavoriteList, Favorites::EnumerateRuleFiles(folder), category, selectName);
    }
}

void CMainFrame::OnComboRuleFilter() { FillFavoriteList(QString()); }

void CMainFrame::OnCategorySelChange()
{
    const QList<QListWidgetItem*> selected = m_wndCategoryList->selectedItems();
    for (RibbonElement* element : m_wndRibbonBar->FindAllByID(ID_COMBO_RULE_FILTER)) {
        auto* combo = qobject_cast<RibbonComboBox*>(element);
        // The category is passed through the combo box: FillFavoriteList reads it back from there,
        // so ribbon and list show the same one. With nothing selected the boxes keep their text
        // and the list is just filled again.
        if (combo && !selected.isEmpty()) combo->SetEditText(selected.constFirst()->text());
    }
    FillFavoriteList(QString());
}

void CMainFrame::OnFavoriteSelChange()
{
    // The selection loads into the view's own rule builder, the same object that the rename run
    // and the job files were built with.
    Favorites::LoadSelected(m_wndFavoriteList, Favorites::GetFavoritesFolder(), m_wndView->m_ruleBuilder);
}

void CMainFrame::OnShellMenu()
{
    const bool old = m_bEnableShellDll;
    m_bEnableShellDll = !old;
    if (old)
        UnregisterShellExtension();
    else
        RegisterShellExtension();
}

void CMainFrame::OnUpdateShellMenu(CCmdUI* pCmdUI) { pCmdUI->SetCheck(m_bEnableShellDll); }

bool CMainFrame::RegisterShellExtension()
{
    return ShellRegistration::Register(this, ShellRegistration::GetLibraryPath());
}

bool CMainFrame::UnregisterShellExtension()
{
    return ShellRegistration::Unregister(this, ShellRegistration::GetLibraryPath());
}

// ---------------------------------------------------------------------------------------------
// Commands that the frame's parts carry out

void CMainFrame::OnPreviewRename() { m_run->Preview(); }

void CMainFrame::OnStartRename() { m_run->Rename(); }

void CMainFrame::OnUndoRename() { m_run->Undo(); }

// Undo is offered only while the run reports the list as renamed, and is disabled as long as there
// is no run.
void CMainFrame::OnUpdateUndoRename(CCmdUI* pCmdUI) { pCmdUI->Enable(m_run && m_run->Renamed()); }

void CMainFrame::OnReloadFileList() { m_run->Reload(); }

void CMainFrame::OnFileSave() { m_jobs->SaveAs(); }

void CMainFrame::OnFileOpen() { m_jobs->Open(); }

void CMainFrame::OnUpdate() { m_update.Run(); }

void CMainFrame::OnOpenErrorReport() { ErrorReport::OpenErrorLog(); }

void CMainFrame::OnReportError() { ErrorReport::SendErrorReport(this); }

void CMainFrame::OnWebsite() { NPublic::OpenUrl(ErrorReport::WebSiteAddress()); }

void CMainFrame::OnSupport() { NPublic::OpenUrl(ErrorReport::SupportPageAddress()); }

void CMainFrame::OnHelp() { NPublic::OpenUrl(ErrorReport::ManualAddress()); }

// ---------------------------------------------------------------------------------------------
// Closing

void CMainFrame::OnClose()
{
    // Integers, as the settings have always held them.
    WriteWorkspaceValue(u"View File Info"_qs, static_cast<int>(m_bShowFileInfo));
    WriteWorkspaceValue(u"Show Picture Preview"_qs, static_cast<int>(m_bShowPicturePreview));
    WriteWorkspaceValue(u"Enable Shell Dll"_qs, static_cast<int>(m_bEnableShellDll));
    WriteWorkspaceValue(u"Add Sub Folders"_qs, static_cast<int>(m_bAddSubFolders));
    // The layout saved is step 1's, as the user left it when step 1 was last shown.
    if (m_shownStep != 0) {
        // Reached when the window closes in step 2 or outside both steps. Step 1 has a kept layout
        // only if it was left while the frame was visible; without one the current docking is used
        // as it stands.
        const auto it = m_stepLayouts.constFind(0);
        if (it != m_stepLayouts.constEnd()) restoreState(*it, kDockingStateVersion);
    }
    // Hides step 2's panes and sets step 1's by their flags, so the stored state matches the
    // arrangement in which OnCreate leaves the panes.
    ShowStepOnePanes();
    // The framework's window placement and docking layout.
    WriteWorkspaceValue(kWindowPlacement, saveGeometry());
    // Written after the switch back to step 1, because saveState records the position of each pane
    // and whether it is hidden.
    WriteWorkspaceValue(kDockingState, saveState(kDockingStateVersion));
}

void CMainFrame::closeEvent(QCloseEvent* event)
{
    // Stops the regular update passes first, then saves while all panes still exist. Accepting the
    // event comes last: it lets the window close, after which WA_DeleteOnClose deletes the frame.
    if (m_pIdleTimer) m_pIdleTimer->stop();
    OnClose();
    event->accept();
}
