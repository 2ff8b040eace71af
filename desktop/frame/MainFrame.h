// The main window: the ribbon, the status bar, the client view with the file list, and the six
// dockable panes. It owns the renaming run (with its engine context and progress dialog), the
// job files and the update flow, takes over the paths that the file-manager extension hands
// over, and routes commands to the view, itself and the application.
#pragma once

#include <QFont>
#include <QHash>
#include <QMainWindow>
#include <QString>
#include <QStringList>

#include <memory>
#include <utility>

#include "frame/ChildView.h"
#include "frame/CmdTarget.h"
#include "jobs/JobFile.h"
#include "online/UpdateFlow.h"
#include "panes/FileInfo.h"
#include "panes/PicturePreview.h"
#include "run/RenameRun.h"

class CDockablePaneResize;
class CFileBrowser;
class CFolderTree;
class CRecentFileList;
class QListWidget;
class QPlainTextEdit;
class QTimer;
class RibbonApplicationButton;
class RibbonBar;
class RibbonStatusBar;

// Title of the main window.
QString GetMainWindowTitle();

class CMainFrame : public QMainWindow, public CCmdTarget {
    Q_OBJECT
public:
    // `appCommands` is the last level of command routing, the application's; a job file saved
    // or opened goes first in `recentFiles` (when there is one), which the application menu shows.
    CMainFrame(CCmdTarget& appCommands, CRecentFileList* recentFiles);
    ~CMainFrame() override;

    // Creates the window with all its children and restores the saved window layout; false
    // when the creation was refused.
    bool LoadFrame();
    bool PreCreateWindow();
    int OnCreate();

    // Command routing: the private codes, then the view, the frame and the application.
    bool OnCmdMsg(unsigned id, CmdCode code, CCmdUI* pCmdUI) override;
    // Runs a command now, as a click on the ribbon does.
    void OnCommand(unsigned id);
    // The state of a command's items, from its update handler or, without one, from whether
    // any handler exists.
    CCmdUI QueryCmdUI(unsigned id);
    // The update pass over the ribbon.
    void OnUpdateCmdUI();

    // What the view asks of the window (its ChildViewHost).
    bool AddSubFolders() const { return m_bAddSubFolders; }
    void PostCommand(int nID);
    void PreviewFile(const QString& path);
    void UpdateStatusText();
    // Shows `text` in the status bar until the next message or prompt replaces it.
    void ShowStatusMessage(const QString& text);

    // Texts of the status bar's main and extended elements.
    static std::pair<QString, QString> GetStatusTexts(int files, int rules, bool renamed);

    // The look.
    void OnApplicationLook(unsigned id);
    void OnUpdateApplicationLook(CCmdUI* pCmdUI);

    // Steps.
    void OnChangeRibbonCategory();
    int GetActiveStep() const;

    // Panes.
    bool OnCloseDockingPane(QWidget* pane);
    void OnTimer(unsigned id);
    void OnViewFolder();
    void OnUpdateViewFolder(CCmdUI* pCmdUI);
    void OnViewFileBrowser();
    void OnUpdateViewFileBrowser(CCmdUI* pCmdUI);
    void OnViewMediaView();
    void OnUpdateViewMediaView(CCmdUI* pCmdUI);
    void OnViewFileInfo();
    void OnUpdateViewFileInfo(CCmdUI* pCmdUI);
    void OnViewFavoriteList();
    void OnUpdateViewFavoriteList(CCmdUI* pCmdUI);
    void OnViewCatList();
    void OnUpdateViewCatList(CCmdUI* pCmdUI);
    void OnAddFileSub();
    void OnUpdateAddFileSub(CCmdUI* pCmdUI);
    void OnViewStatusBar();
    void OnUpdateViewStatusBar(CCmdUI* pCmdUI);

    // Adding the selection of the folder tree or the file browser.
    void OnAddToRename();
    void OnShellListItemChanged(int nItem);

    // Favourites (rebuilt from the favourites folder under the current category).
    void FillFavoriteList(const QString& selectName);
    void OnComboRuleFilter();
    void OnCategorySelChange();
    void OnFavoriteSelChange();

    // Error log, error report and the web site.
    void OnOpenErrorReport();
    void OnReportError();
    void OnWebsite();
    void OnSupport();
    void OnHelp();

    // Online update: the check and, on the user's consent, the setup download.
    void OnUpdate();

    // Shell menu.
    void OnShellMenu();
    void OnUpdateShellMenu(CCmdUI* pCmdUI);
    bool RegisterShellExtension();
    bool UnregisterShellExtension();

    // The renaming run's commands: Preview, Start, Undo (enabled while the list holds a rename)
    // and Reload.
    void OnPreviewRename();
    void OnStartRename();
    void OnUndoRename();
    void OnUpdateUndoRename(CCmdUI* pCmdUI);
    void OnReloadFileList();

    // Job files.
    void OnFileSave();
    void OnFileOpen();

    // The frame's parts, made with the window (LoadFrame).
    RenameRun& Renaming() { return *m_run; }
    JobFiles& Jobs() { return *m_jobs; }

    void OnClose();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void childEvent(QChildEvent* event) override;

private:
    friend class CMainFrameTestAccess;  // the tests' view of the children and flags

    void MapMessages();
    CDockablePaneResize* CreatePane(const QString& caption, unsigned id, QWidget* child);
    void ShowPane(CDockablePaneResize* pane, bool show);
    void TogglePane(bool& flag, CDockablePaneResize* pane);
    void ShowStepOnePanes();
    void ReadHandOverFile();
    int GetRuleCount() const;
    bool HasCommandHandler(unsigned id);
    void ApplyLookToWidgets();

    CCmdTarget& m_appCommands;
    CRecentFileList* m_recentFiles;
    // Command id of the look in force (ID_VIEW_APPLOOK_OFF_2007_BLUE to ID_VIEW_APPLOOK_WINDOWS_7).
    unsigned m_nAppLook = 0;
    RibbonBar* m_wndRibbonBar = nullptr;
    RibbonApplicationButton* m_MainButton = nullptr;
    RibbonStatusBar* m_wndStatusBar = nullptr;
    CChildView* m_wndView = nullptr;
    CDockablePaneResize* m_wndFolderPane = nullptr;
    CFolderTree* m_wndFolderTree = nullptr;
    CDockablePaneResize* m_wndFilePane = nullptr;
    CFileBrowser* m_wndFileBrowser = nullptr;
    bool m_bShowFolderTree = true;
    bool m_bShowFileBrowser = true;
    bool m_bShowFavoriteList = true;
    bool m_bShowCategoryList = true;
    bool m_bShowPicturePreview = true;
    bool m_bShowFileInfo = true;
    bool m_bEnableShellDll = true;
    int m_nDragSource = 0;
    CDockablePaneResize* m_wndFavoritePane = nullptr;
    QListWidget* m_wndFavoriteList = nullptr;
    CDockablePaneResize* m_wndCategoryPane = nullptr;
    QListWidget* m_wndCategoryList = nullptr;
    CDockablePaneResize* m_wndPicturePane = nullptr;
    CDockablePaneResize* m_wndFileInfoPane = nullptr;
    RKPicStatic* m_wndPicture = nullptr;  // picture preview control
    FileInfoDisplay m_wndFileInfo;        // file-information text and its worker thread
    std::unique_ptr<RenameRun> m_run;     // over the view's lists: made with the view
    std::unique_ptr<JobFiles> m_jobs;     // likewise
    UpdateFlow m_update;
    QStringList m_arrCategories;
    QFont m_fontList;
    bool m_bAddSubFolders = false;

    struct PaneSize {
        int size;
        Qt::Orientation orientation;
    };
    // Creation sizes of the panes, applied when a pane is first shown in a laid-out window.
    QHash<CDockablePaneResize*, PaneSize> m_pendingSizes;
    void ApplyPendingSize(CDockablePaneResize* pane);
    // The docking layout each step was left in, given back when the step is shown again.
    QHash<int, QByteArray> m_stepLayouts;
    int m_shownStep = 0;  // the program starts in step 1

    QTimer* m_pPaneTimer = nullptr;
    QTimer* m_pIdleTimer = nullptr;
};
