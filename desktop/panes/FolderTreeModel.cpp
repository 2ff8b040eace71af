#include "panes/FolderTreeModel.h"

#include <QTimer>

#include <QHash>
#include <QPersistentModelIndex>

#include <algorithm>
#include <new>
#include <utility>
#include <vector>

#include "engine/NPublicFiles.h"
#include "panes/FileBrowserFs.h"
#include "panes/FolderWatcher.h"
#include "work/LatestWorker.h"

namespace {

// Changes on disk often come in bursts (a copy, an unpacked archive): one reading for the burst,
// at most this long after its first change, however long the burst goes on.
constexpr int kRefreshDelayMs = 100;

QString Join(const QString& folder, const QString& name)
{
    return folder.endsWith(u'/') ? folder + name : folder + u'/' + name;
}

// The names of the folders in `path` (hidden ones too), in listing order; none when it cannot be
// read. No other entry is looked at.
QStringList FolderNamesIn(const QString& path, const std::function<bool()>& stop = {})
{
    QList<NPublic::FolderEntry> entries;
    NPublic::ListOptions options;
    options.foldersOnly = true;
    options.stop = stop;
    NPublic::ListFolder(path, entries, options);
    QStringList names;
    names.reserve(entries.size());
    for (NPublic::FolderEntry& entry : entries) names.append(std::move(entry.name));
    return names;
}

}  // namespace

// The sub-folders of one folder, read on the worker.
struct FolderTreeModel::Listing {
    uint64_t reading = 0;
    QString path;
    QStringList names;
    bool read = false;  // false when it ran out of memory
};

struct FolderTreeModel::Node {
    QString name;
    Node* parent = nullptr;
    int row = 0;
    bool listed = false;     // the sub-folders have been read
    uint64_t reading = 0;    // the worker's reading of the sub-folders under way, 0 when none
    bool readAgain = false;  // the folder changed while it was being read
    std::vector<std::unique_ptr<Node>> children;

    void Renumber(size_t from)
    {
        for (size_t i = from; i < children.size(); ++i) children[i]->row = static_cast<int>(i);
    }
};

FolderTreeModel::FolderTreeModel(QObject* parent)
    : QAbstractItemModel(parent),
      m_top(std::make_unique<Node>()),
      m_watcher(new FolderWatcher(this)),
      m_refreshTimer(new QTimer(this)),
      m_worker(std::make_unique<LatestWorker<Listing>>(this, [this](Listing& listing) { ShowListing(listing); }))
{
    auto root = std::make_unique<Node>();
    root->name = u"/"_qs;
    root->parent = m_top.get();
    m_top->children.push_back(std::move(root));
    m_top->listed = true;
    m_refreshTimer->setSingleShot(true);
    m_refreshTimer->setInterval(kRefreshDelayMs);
    connect(m_refreshTimer, &QTimer::timeout, this, &FolderTreeModel::RefreshChanged);
    connect(m_watcher, &FolderWatcher::DirectoryChanged, this, &FolderTreeModel::OnFolderChanged);
}

FolderTreeModel::~FolderTreeModel() { m_worker.reset(); }

FolderTreeModel::Node* FolderTreeModel::NodeOf(const QModelIndex& index) const
{
    return index.isValid() ? static_cast<Node*>(index.internalPointer()) : m_top.get();
}

QModelIndex FolderTreeModel::IndexOfNode(const Node* node) const
{
    if (!node || node == m_top.get()) return QModelIndex();
    return createIndex(node->row, 0, const_cast<Node*>(node));
}

QModelIndex FolderTreeModel::index(int row, int column, const QModelIndex& parent) const
{
    const Node* node = NodeOf(parent);
    if (column != 0 || row < 0 || row >= static_cast<int>(node->children.size())) return QModelIndex();
    return createIndex(row, 0, node->children[static_cast<size_t>(row)].get());
}

QModelIndex FolderTreeModel::parent(const QModelIndex& child) const
{
    if (!child.isValid()) return QModelIndex();
    return IndexOfNode(NodeOf(child)->parent);
}

int FolderTreeModel::rowCount(const QModelIndex& parent) const
{
    if (parent.column() > 0) return 0;
    return static_cast<int>(NodeOf(parent)->children.size());
}

int FolderTreeModel::columnCount(const QModelIndex&) const { return 1; }

bool FolderTreeModel::hasChildren(const QModelIndex& parent) const
{
    if (parent.column() > 0) return false;
    const Node* node = NodeOf(parent);
    // A folder not read yet may have sub-folders.
    return !node->listed || !node->children.empty();
}

bool FolderTreeModel::canFetchMore(const QModelIndex& parent) const
{
    return parent.isValid() && !NodeOf(parent)->listed && !NodeOf(parent)->reading;
}

void FolderTreeModel::fetchMore(const QModelIndex& parent)
{
    if (!parent.isValid()) return;
    Node* node = NodeOf(parent);
    if (!node->listed) Read(node);
}

QVariant FolderTreeModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.column() != 0) return QVariant();
    const Node* node = NodeOf(index);
    if (role == Qt::DisplayRole) return FileBrowserFs::ShownName(node->name);
    if (role == Qt::DecorationRole)
        return m_icons.icon(node->parent == m_top.get() ? QFileIconProvider::Drive : QFileIconProvider::Folder);
    return QVariant();
}

Qt::ItemFlags FolderTreeModel::flags(const QModelIndex& index) const
{
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled : Qt::NoItemFlags;
}

QString FolderTreeModel::PathOf(const Node* node) const
{
    if (!node || node == m_top.get()) return QString();
    if (node->parent == m_top.get()) return node->name;
    return Join(PathOf(node->parent), node->name);
}

QString FolderTreeModel::FilePath(const QModelIndex& index) const
{
    return index.isValid() ? PathOf(NodeOf(index)) : QString();
}

QModelIndex FolderTreeModel::RootIndex() const { return IndexOfNode(m_top->children.front().get()); }

QStringList FolderTreeModel::Shown(const QString& path, const QStringList& all) const
{
    QStringList names;
    names.reserve(all.size());
    for (const QString& name : all) {
        if (name.startsWith(u'.') && !m_shownHidden.contains(Join(path, name))) continue;
        names.append(name);
    }
    return names;
}

void FolderTreeModel::Refresh(Node* node)
{
    if (!node->listed) return;
    const QString path = PathOf(node);
    // A reading under way on the worker is older than this one.
    node->reading = 0;
    node->readAgain = false;
    Apply(node, Shown(path, FolderNamesIn(path)));
}

void FolderTreeModel::Read(Node* node)
{
    if (node->reading) {
        node->readAgain = true;
        return;
    }
    const QString path = PathOf(node);
    // Watched before it is read, so that no change goes unseen.
    m_watcher->AddPath(path);
    node->reading = ++m_readings;
    m_worker->Add([reading = node->reading, path](const latest::StopToken& stop) {
        Listing listing{reading, path, {}, false};
        try {
            listing.names = FolderNamesIn(path, stop.AsFunction());
            listing.read = true;
        } catch (const std::bad_alloc&) {
            listing.names.clear();
        }
        return listing;
    });
}

void FolderTreeModel::ShowListing(Listing& listing)
{
    Node* node = FindNode(listing.path);
    // The folder is gone from the tree, or was read since.
    if (!node || node->reading != listing.reading) return;
    node->reading = 0;
    const bool again = std::exchange(node->readAgain, false);
    if (listing.read) {
        const bool first = !node->listed;
        Apply(node, Shown(listing.path, listing.names));
        // A folder without sub-folders loses its expander.
        if (first && node->children.empty()) {
            const QModelIndex at = IndexOfNode(node);
            emit dataChanged(at, at);
        }
    }
    if (again) Read(node);
}

void FolderTreeModel::Apply(Node* node, const QStringList& names)
{
    const QModelIndex at = IndexOfNode(node);
    auto& children = node->children;
    if (!node->listed && !children.empty()) {
        node->listed = true;  // the folders selected before it was read are kept among the others
    } else if (!node->listed) {
        node->listed = true;
        if (names.isEmpty()) return;
        beginInsertRows(at, 0, static_cast<int>(names.size()) - 1);
        children.reserve(static_cast<size_t>(names.size()));
        for (const QString& name : names) {
            auto child = std::make_unique<Node>();
            child->name = name;
            child->parent = node;
            children.push_back(std::move(child));
        }
        node->Renumber(0);
        endInsertRows();
        return;
    }

    const QSet<QString> fresh(names.cbegin(), names.cend());
    // The folders gone, a block of adjacent ones at a time, from the last.
    for (size_t end = children.size(); end > 0;) {
        if (fresh.contains(children[end - 1]->name)) {
            --end;
            continue;
        }
        size_t begin = end - 1;
        while (begin > 0 && !fresh.contains(children[begin - 1]->name)) --begin;
        beginRemoveRows(at, static_cast<int>(begin), static_cast<int>(end) - 1);
        for (size_t i = begin; i < end; ++i) Forget(children[i].get());
        children.erase(children.begin() + static_cast<std::ptrdiff_t>(begin),
                       children.begin() + static_cast<std::ptrdiff_t>(end));
        node->Renumber(begin);
        endRemoveRows();
        end = begin;
    }

    // The folders kept, in listing order (those selected before the folder was read may not be);
    // the new ones go where they belong in it.
    Reorder(node, names);
    QSet<QString> kept;
    for (const auto& child : children) kept.insert(child->name);
    for (qsizetype i = 0; i < names.size();) {
        const size_t pos = static_cast<size_t>(i);
        if (kept.contains(names[i])) {
            if (pos >= children.size() || children[pos]->name != names[i]) {
                // Not in the order expected: shown afresh.
                beginRemoveRows(at, 0, static_cast<int>(children.size()) - 1);
                for (const auto& child : children) Forget(child.get());
                children.clear();
                node->listed = false;
                endRemoveRows();
                Apply(node, names);
                return;
            }
            ++i;
            continue;
        }
        qsizetype end = i + 1;
        while (end < names.size() && !kept.contains(names[end])) ++end;
        beginInsertRows(at, static_cast<int>(i), static_cast<int>(end) - 1);
        std::vector<std::unique_ptr<Node>> added;
        for (qsizetype j = i; j < end; ++j) {
            auto child = std::make_unique<Node>();
            child->name = names[j];
            child->parent = node;
            added.push_back(std::move(child));
        }
        children.insert(children.begin() + static_cast<std::ptrdiff_t>(pos), std::make_move_iterator(added.begin()),
                        std::make_move_iterator(added.end()));
        node->Renumber(pos);
        endInsertRows();
        i = end;
    }
}

FolderTreeModel::Node* FolderTreeModel::FindNode(const QString& path) const
{
    if (!path.startsWith(u'/')) return nullptr;
    Node* node = m_top->children.front().get();
    for (const QString& name : path.split(u'/', Qt::SkipEmptyParts)) {
        Node* next = nullptr;
        for (const auto& child : node->children) {
            if (child->name == name) {
                next = child.get();
                break;
            }
        }
        if (!next) return nullptr;
        node = next;
    }
    return node;
}

QModelIndex FolderTreeModel::IndexOf(const QString& path)
{
    if (!path.startsWith(u'/')) return QModelIndex();
    Node* node = m_top->children.front().get();
    for (const QString& name : path.split(u'/', Qt::SkipEmptyParts)) {
        const auto find = [&]() -> Node* {
            for (const auto& child : node->children)
                if (child->name == name) return child.get();
            return nullptr;
        };
        Node* next = find();
        if (!next) {
            const QString childPath = Join(PathOf(node), name);
            if (name == u"."_qs || name == u".."_qs || !FileBrowserFs::StatFolder(childPath)) return QModelIndex();
            if (name.startsWith(u'.')) m_shownHidden.insert(childPath);
            if (node->listed) {
                // A folder made since the listing, or a hidden one: shown once it is asked for.
                Refresh(node);
                next = find();
                if (!next) return QModelIndex();
            } else {
                // A folder not read yet: the one asked for shows at once, the others follow from
                // the worker.
                next = AddChild(node, name);
                if (!node->reading) Read(node);
            }
        }
        node = next;
    }
    return IndexOfNode(node);
}

FolderTreeModel::Node* FolderTreeModel::AddChild(Node* node, const QString& name)
{
    const int row = static_cast<int>(node->children.size());
    beginInsertRows(IndexOfNode(node), row, row);
    auto child = std::make_unique<Node>();
    child->name = name;
    child->parent = node;
    child->row = row;
    node->children.push_back(std::move(child));
    endInsertRows();
    return node->children.back().get();
}

void FolderTreeModel::Reorder(Node* node, const QStringList& names)
{
    QHash<QString, qsizetype> place;
    place.reserve(names.size());
    for (qsizetype i = 0; i < names.size(); ++i) place.insert(names[i], i);
    auto& children = node->children;
    const auto before = [&](const std::unique_ptr<Node>& a, const std::unique_ptr<Node>& b) {
        return place.value(a->name) < place.value(b->name);
    };
    if (std::is_sorted(children.begin(), children.end(), before)) return;
    const QPersistentModelIndex at(IndexOfNode(node));
    emit layoutAboutToBeChanged({at}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList persistent = persistentIndexList();
    std::stable_sort(children.begin(), children.end(), before);
    node->Renumber(0);
    // The indexes kept by the views (the current folder among them) follow their folders.
    QModelIndexList from, to;
    for (const QModelIndex& index : persistent) {
        Node* moved = NodeOf(index);
        if (moved->parent != node) continue;
        from.append(index);
        to.append(createIndex(moved->row, index.column(), moved));
    }
    changePersistentIndexList(from, to);
    emit layoutChanged({at}, QAbstractItemModel::VerticalSortHint);
}

void FolderTreeModel::Forget(Node* node)
{
    m_watcher->RemovePath(PathOf(node));
    for (const auto& child : node->children) Forget(child.get());
}

void FolderTreeModel::OnFolderChanged(const QString& path)
{
    m_changed.insert(path);
    // Not restarted by later changes: a folder that never stops changing (a temporary folder, a
    // download) must not hold back every other folder's refresh.
    if (!m_refreshTimer->isActive()) m_refreshTimer->start();
}

void FolderTreeModel::RefreshChanged()
{
    const QSet<QString> changed = std::exchange(m_changed, {});
    for (const QString& path : changed) {
        Node* node = FindNode(path);
        // Read on the worker (again once a reading under way ends); a folder that went away and
        // came back (or a new one at its place) is watched again.
        if (node && (node->listed || node->reading)) Read(node);
    }
}
