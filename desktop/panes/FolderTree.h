// The "Browse folders" pane's tree: the file system's folders (no files) from the root down.
// Selecting a folder shows it in the related file browser; dragging a folder onto the file list
// adds it there.
#pragma once

#include <QString>
#include <QTreeView>

class QFileSystemModel;
class CFileBrowser;

class CFolderTree : public QTreeView {
    Q_OBJECT
public:
    explicit CFolderTree(QWidget* parent = nullptr);

    // File-system path of the selected (current) folder as the tree shows it, "" when none. A
    // name that is not UTF-8 shows with U+FFFD: FileBrowserFs::ResolveShownPath maps it back.
    QString GetSelectedPath() const;
    // Makes `folder` the selected folder, expanding its parents; false when it is not a folder.
    bool SelectPath(const QString& folder);
    // The browser that shows the selected folder (may be null).
    void SetRelatedList(CFileBrowser* list);

    QFileSystemModel* FileSystemModel() const { return m_model; }

signals:
    // A folder whose exact name cannot be told was not shown or dragged; the status text.
    void Refused(const QString& text);

protected:
    void startDrag(Qt::DropActions supportedActions) override;

private:
    void OnCurrentChanged(const QModelIndex& current);
    void ShowInRelatedList(const QString& shown);

    QFileSystemModel* m_model;
    CFileBrowser* m_relatedList = nullptr;
    bool m_scrollPending = false;  // a folder was just selected by the program
};
