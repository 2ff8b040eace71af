// The "Browse folders" pane's tree: the file system's folders (no files) from the root down,
// listed by the exact bytes of their names. Selecting a folder shows it in the related file
// browser; dragging a folder onto the file list adds it there.
#pragma once

#include <QString>
#include <QTreeView>

class CFileBrowser;
class FolderTreeModel;

class CFolderTree : public QTreeView {
    Q_OBJECT
public:
    explicit CFolderTree(QWidget* parent = nullptr);

    // Path of the selected (current) folder, "" when none.
    QString GetSelectedPath() const;
    // Makes `folder` the selected folder, expanding its parents; false when it is not a folder.
    bool SelectPath(const QString& folder);
    // The browser that shows the selected folder (may be null).
    void SetRelatedList(CFileBrowser* list);

    FolderTreeModel* Model() const { return m_model; }

protected:
    void startDrag(Qt::DropActions supportedActions) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void OnCurrentChanged(const QModelIndex& current);
    void LeaveRemovedRows(const QModelIndex& parent, int first, int last);
    void KeepInSight();

    FolderTreeModel* m_model;
    CFileBrowser* m_relatedList = nullptr;
    bool m_scrollPending = false;  // a folder was just selected by the program
};
