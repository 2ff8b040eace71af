// The "Browse files" pane's list: the folders and files of one folder, with the columns of the
// shell-columns provider. Multiple selection; the selection is what "Add To Rename" adds and what
// the picture preview shows; dragging the selection onto the file list adds it there.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QTreeView>

#include <functional>
#include <memory>

class FileBrowserModel;
class FolderWatcher;
class QTimer;
struct Relisting;
template <typename Result>
class LatestWorker;

class CFileBrowser : public QTreeView {
    Q_OBJECT
public:
    explicit CFileBrowser(QWidget* parent = nullptr);
    ~CFileBrowser() override;

    // Shows `folder`, empty at once, and lists it on a worker; false (and the list unchanged) when
    // it is not a folder that can be read.
    bool DisplayFolder(const QString& folder);
    QString GetCurrentFolder() const;  // ends in "/", "" before the first folder
    // True while the folder shown is being read (opened, or read again after a change).
    bool IsListing() const;

    int GetItemCount() const;
    // File-system path of item `nItem` in list order, "" when out of range.
    QString GetItemPath(int nItem) const;
    QList<int> GetSelectedItems() const;   // ascending list order
    QStringList GetSelectedPaths() const;  // in list order

    FileBrowserModel* Model() const { return m_model; }

    // Reads the column values of one file (shell::ColumnValues unless replaced). It runs on a
    // worker thread; the list shows the name at once and the other columns as they arrive.
    using ColumnReader = std::function<QStringList(const QString& filePath)>;
    void SetColumnReader(ColumnReader reader);

signals:
    // An item became selected and focused (the current item): its index in list order.
    void ItemSelectedFocused(int nItem);
    // A folder was opened from the list itself (double click or Enter).
    void FolderOpened(const QString& folder);

protected:
    void startDrag(Qt::DropActions supportedActions) override;

    friend struct FileBrowserTestAccess;

private:
    void OnActivated(const QModelIndex& index);
    void CheckSelectedFocused();
    // Reads the folder again after a change on disk, keeping the selection by name.
    void Reload();
    // Reads `folder` on the worker, finding the rows of the names `selected` and `current`.
    void List(const QString& folder, QStringList selected, const QString& current);
    void ShowListing(Relisting& listing);

    FileBrowserModel* m_model;
    FolderWatcher* m_watcher;
    QTimer* m_reloadTimer;
    std::unique_ptr<LatestWorker<Relisting>> m_lister;
    bool m_relistAgain = false;     // the folder changed while it was being read
    quint64 m_selectionEdits = 0;   // changes of the selection or current item made by the user
    quint64 m_relistSelection = 0;  // m_selectionEdits when the reading was asked for
    int m_lastSelectedFocused = -1;
    int m_quiet = 0;
};
