// The tests' view of the main frame's children and flags, which the frame keeps private.
#pragma once

#include "frame/MainFrame.h"

// Hands tests the main frame's private panes, flags, font and rename objects through one thin
// wrapper. It holds only a reference to the frame, and each accessor reads the frame's member at
// the moment of the call, so a test sees the current state, not a snapshot. Private access is
// granted to this class by name, so a new member needs its accessor here, not in a test.
class CMainFrameTestAccess {
public:
    // The pointer is dereferenced at once, so it must not be null, and the frame must outlive this
    // object.
    explicit CMainFrameTestAccess(CMainFrame* frame) : m_frame(*frame) {}

    RibbonBar* Ribbon() const { return m_frame.m_wndRibbonBar; }
    RibbonStatusBar* StatusBar() const { return m_frame.m_wndStatusBar; }
    CChildView* View() const { return m_frame.m_wndView; }

    CDockablePaneResize* FolderPane() const { return m_frame.m_wndFolderPane; }
    CFolderTree* FolderTree() const { return m_frame.m_wndFolderTree; }
    CDockablePaneResize* FilePane() const { return m_frame.m_wndFilePane; }
    CFileBrowser* FileBrowser() const { return m_frame.m_wndFileBrowser; }
    CDockablePaneResize* FavoritePane() const { return m_frame.m_wndFavoritePane; }
    QListWidget* FavoriteList() const { return m_frame.m_wndFavoriteList; }
    CDockablePaneResize* CategoryPane() const { return m_frame.m_wndCategoryPane; }
    QListWidget* CategoryList() const { return m_frame.m_wndCategoryList; }
    CDockablePaneResize* PicturePane() const { return m_frame.m_wndPicturePane; }
    RKPicStatic* Picture() const { return m_frame.m_wndPicture; }
    CDockablePaneResize* FileInfoPane() const { return m_frame.m_wndFileInfoPane; }
    // A const accessor can return a mutable reference because constness stops at the reference
    // m_frame and does not reach the frame itself.
    FileInfoDisplay& FileInfo() const { return m_frame.m_wndFileInfo; }

    bool ShowFolderTree() const { return m_frame.m_bShowFolderTree; }
    bool ShowFileBrowser() const { return m_frame.m_bShowFileBrowser; }
    bool ShowFavoriteList() const { return m_frame.m_bShowFavoriteList; }
    bool ShowCategoryList() const { return m_frame.m_bShowCategoryList; }
    bool ShowPicturePreview() const { return m_frame.m_bShowPicturePreview; }
    bool ShowFileInfo() const { return m_frame.m_bShowFileInfo; }
    bool EnableShellDll() const { return m_frame.m_bEnableShellDll; }
    const QFont& ListFont() const { return m_frame.m_fontList; }
    unsigned AppLook() const { return m_frame.m_nAppLook; }

    RenameRun& Run() const { return *m_frame.m_run; }
    // Goes through m_run, as the other rename accessors do, so the frame must already have its run
    // object.
    RenameEngine& Engine() const { return m_frame.m_run->Engine(); }
    ProgressDlg& Progress() const { return m_frame.m_run->Progress(); }
    bool RenameRunning() const { return m_frame.m_run->Running(); }
    // This dialog belongs to m_update; Progress() gives the separate one of the rename run.
    ProgressDlg& UpdateProgress() const { return m_frame.m_update.Progress(); }
    ApplyRulesFunction& ApplyRules() const { return m_frame.m_run->ApplyRules(); }

private:
    CMainFrame& m_frame;
};

inline CMainFrameTestAccess Inside(CMainFrame* frame) { return CMainFrameTestAccess(frame); }
