// The folders of the file system as a tree from "/" down, each listed by the exact bytes of its
// name (NPublic::ListFolder), so that a name that is not UTF-8 is one folder of its own. A folder's
// sub-folders are read on a worker when the tree first asks for them, and again when the folder
// changes on disk; a folder the program asks for (IndexOf) shows at once, before its parent is
// read. Hidden folders (names starting with ".") are left out, except one a program selects.
#pragma once

#include <QAbstractItemModel>
#include <QFileIconProvider>
#include <QSet>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>

class FolderWatcher;
class QTimer;
template <typename Result>
class LatestWorker;

class FolderTreeModel : public QAbstractItemModel {
    Q_OBJECT
public:
    explicit FolderTreeModel(QObject* parent = nullptr);
    ~FolderTreeModel() override;

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    bool hasChildren(const QModelIndex& parent = QModelIndex()) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;
    // The display text is the name as FileBrowserFs::ShownName writes it.
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // The exact path of the folder at `index`, "" for none.
    QString FilePath(const QModelIndex& index) const;
    // The folder "/".
    QModelIndex RootIndex() const;
    // The index of the folder at the absolute, clean path `path`, showing the folders on the way
    // as needed (their parents are read on the worker); invalid when it is not a folder. A hidden
    // folder on the way is shown from then on.
    QModelIndex IndexOf(const QString& path);

private:
    struct Node;
    struct Listing;

    Node* NodeOf(const QModelIndex& index) const;
    QModelIndex IndexOfNode(const Node* node) const;
    QString PathOf(const Node* node) const;
    // Of the folder names `all` read in `path`, those to show, in listing order.
    QStringList Shown(const QString& path, const QStringList& all) const;
    // Reads the sub-folders of `node` again at once.
    void Refresh(Node* node);
    // Shows the folder `name` under `node` before `node` is read, at the end.
    Node* AddChild(Node* node, const QString& name);
    // Puts the sub-folders of `node`, all among `names`, in the order of `names`.
    void Reorder(Node* node, const QStringList& names);
    // Reads the sub-folders of `node` on the worker; one reading per folder at a time.
    void Read(Node* node);
    void ShowListing(Listing& listing);
    // Shows `names` as the sub-folders of `node`: all of them when it was not listed yet, else
    // the folders gone and new.
    void Apply(Node* node, const QStringList& names);
    // The node of `path` among the folders read so far, or null.
    Node* FindNode(const QString& path) const;
    // Stops watching the folders of `node`'s subtree.
    void Forget(Node* node);
    void OnFolderChanged(const QString& path);
    void RefreshChanged();

    std::unique_ptr<Node> m_top;  // holds "/" as its one child
    FolderWatcher* m_watcher;
    QTimer* m_refreshTimer;
    QSet<QString> m_changed;      // folders changed on disk, not yet read again
    QSet<QString> m_shownHidden;  // hidden folders shown because they were selected
    QFileIconProvider m_icons;
    uint64_t m_readings = 0;  // readings asked of the worker
    std::unique_ptr<LatestWorker<Listing>> m_worker;
};
