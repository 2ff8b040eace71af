// The main window's client view: the file list (the files and folders a run renames) with the
// rule builder's place above it. It collects paths (drops from other programs, drags from the
// two browsing panes, paths handed over by the main window) and carries out the list commands.
#pragma once

#include <QFrame>
#include <QString>
#include <QWidget>

#include <functional>
#include <utility>

#include "frame/CmdTarget.h"
#include "panes/FileListCtrl.h"
#include "rules/RuleBuilder.h"

class QDragEnterEvent;
class QDragMoveEvent;
class QDropEvent;

// What the view needs of its main window, given by the window that makes the view. A part that
// is not set does nothing; without addSubFolders the option reads as false.
struct ChildViewHost {
    std::function<bool()> addSubFolders;                   // the "Add Sub Folders" option
    std::function<void(int nID)> postCommand;              // queued, handled after the current work
    std::function<void(const QString& path)> previewFile;  // picture preview and file information
    std::function<void()> updateStatusText;
};

// The view's message map (set up in OnCreate) is the first level the main frame routes to.
class CChildView : public QFrame, public CCmdTarget {
    Q_OBJECT
public:
    // Creates the view as a bordered child of `parent` (the main frame) and runs OnCreate.
    explicit CChildView(QWidget* parent = nullptr);
    ~CChildView() override;

    // Adds `path` to the list: no duplicates (letter case ignored), "*" patterns expanded,
    // folders expanded when `recurse` is set.
    void AddPathToList(QString path, bool recurse);
    // Places the rule builder and the list.
    void LayoutChildren(bool showRuleBuilder);

    void SetHost(ChildViewHost host) { m_host = std::move(host); }

    // Handlers.
    int OnCreate();
    void OnDestroy();
    void OnItemChangedFileList(int nItem);
    void OnRemoveFromRename();
    void OnClearList();
    void OnMoveUp();
    void OnMoveDown();
    void OnSelectAll();
    void OnInvertSelect();
    void OnViewRuleBuilder();
    void OnUpdateViewRuleBuilder(CCmdUI* pCmdUI);

    // Paths dropped from another program (in order), and paths dragged from a browsing pane
    // onto the file list.
    void OnDropFiles(const QStringList& paths);
    void OnDropFromPane(const QStringList& paths);

    RuleBuilder m_ruleBuilder;  // the rule builder above the list
    CFileListCtrl m_fileList;
    int m_nShowRuleBuilder = 1;
    int m_nRibbonStep = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    bool AddSubFolders() const { return m_host.addSubFolders && m_host.addSubFolders(); }
    void PostRefreshStatus();
    bool DropAccepted(const QDropEvent* event) const;
    struct AddState;
    void AddPath(const QString& path, bool recurse, AddState& state);
    void AddPattern(const QString& pattern, bool recurse, AddState& state);
    void AddEntry(const QString& path, AddState& state);
    void KeepResponsive(AddState& state);

    ChildViewHost m_host;
    AddState* m_adding = nullptr;  // the addition in progress, if any
};
