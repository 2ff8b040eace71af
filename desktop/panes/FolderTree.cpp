/*
 * Shows the folder tree and keeps its current folder in step with a related file browser, in both
 * directions. A change of the current row, by the user or through SelectPath, calls DisplayFolder
 * on the list, and a folder opened in the list comes back through SelectPath. The model fills in
 * folders later and follows changes on disk, so the view also recentres a freshly selected folder
 * for a while and moves the selection up when its folder disappears.
 */
#include "panes/FolderTree.h"

#include <QDir>
#include <QHeaderView>
#include <QIcon>
#include <QTimer>

#include "panes/FileBrowser.h"
#include "panes/FileBrowserDrag.h"
#include "panes/FileBrowserFs.h"
#include "panes/FolderTreeModel.h"

namespace {
// How long after SelectPath the view still recentres on the current folder as rows arrive or the
// pane is resized.
constexpr int kScrollPendingMs = 2000;
}

CFolderTree::CFolderTree(QWidget* parent) : QTreeView(parent), m_model(new FolderTreeModel(this))
{
    setObjectName(QStringLiteral("folderTree"));
    // Connected before the view's own selection model is, so it runs first.
    connect(m_model, &QAbstractItemModel::rowsAboutToBeRemoved, this,
            [this](const QModelIndex& parent, int first, int last) { LeaveRemovedRows(parent, first, last); });
    setModel(m_model);
    header()->hide();
    setRootIsDecorated(true);
    setItemsExpandable(true);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setDragEnabled(true);
    setDragDropMode(QAbstractItemView::DragOnly);
    // Keep a folder selected by the program in sight while the pane takes its size and folders
    // change around it.
    connect(m_model, &QAbstractItemModel::rowsInserted, this, [this] { KeepInSight(); });
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, [this] { KeepInSight(); });
    // Must follow setModel, which replaces the selection model.
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) { OnCurrentChanged(current); });
    expand(m_model->RootIndex());
    // No list is related yet, so this selection displays nothing; SetRelatedList makes up for it.
    SelectPath(QDir::homePath());  // the user's own place, as the desktop is on other systems
}

QString CFolderTree::GetSelectedPath() const { return m_model->FilePath(currentIndex()); }

bool CFolderTree::SelectPath(const QString& folder)
{
    const QString clean = QDir::cleanPath(folder);
    if (clean.isEmpty() || !FileBrowserFs::StatFolder(clean)) return false;
    // The model may add the folder at once and read its siblings later, so rows can still be
    // inserted above it after the scroll below.
    const QModelIndex at = m_model->IndexOf(clean);
    if (!at.isValid()) return false;
    // For "/home/a" this expands "/home" and then "/"; the folder itself stays as it is.
    for (QModelIndex parent = at.parent(); parent.isValid(); parent = parent.parent()) expand(parent);
    setCurrentIndex(at);
    scrollTo(at, QAbstractItemView::PositionAtCenter);
    m_scrollPending = true;
    QTimer::singleShot(kScrollPendingMs, this, [this] { m_scrollPending = false; });
    return true;
}

void CFolderTree::SetRelatedList(CFileBrowser* list)
{
    // Drops the old list's destroyed connection too, which would otherwise clear the pointer to
    // the new list.
    if (m_relatedList) disconnect(m_relatedList, nullptr, this, nullptr);
    m_relatedList = list;
    if (!list) return;
    // Selecting the folder that is already current emits no currentChanged, which ends the
    // exchange between tree and list.
    connect(list, &CFileBrowser::FolderOpened, this, [this](const QString& folder) { SelectPath(folder); });
    connect(list, &QObject::destroyed, this, [this] { m_relatedList = nullptr; });
    const QString selected = GetSelectedPath();
    if (!selected.isEmpty()) list->DisplayFolder(selected);
}

void CFolderTree::OnCurrentChanged(const QModelIndex& current)
{
    // When no folder is current, the list keeps what it shows.
    if (m_relatedList && current.isValid()) m_relatedList->DisplayFolder(m_model->FilePath(current));
}

void CFolderTree::LeaveRemovedRows(const QModelIndex& parent, int first, int last)
{
    // A selected folder that goes away (or whose parent does) gives way to the nearest folder that
    // is still there, not to the neighbour the view would move to.
    for (QModelIndex at = currentIndex(); at.isValid(); at = at.parent()) {
        // With "/a/b/c" current and "b" being removed from "/a", the walk passes "c", matches "b"
        // and selects "/a". The rows still exist at this point, so the parent chain can be
        // followed.
        if (at.parent() == parent && at.row() >= first && at.row() <= last) {
            if (parent.isValid()) setCurrentIndex(parent);
            return;
        }
    }
}

void CFolderTree::KeepInSight()
{
    // Limited to the pending time, so that later changes on disk do not undo the user's own
    // scrolling.
    if (m_scrollPending && currentIndex().isValid()) scrollTo(currentIndex(), QAbstractItemView::PositionAtCenter);
}

void CFolderTree::resizeEvent(QResizeEvent* event)
{
    // The base class goes first, so that the scroll works with the new size.
    QTreeView::resizeEvent(event);
    KeepInSight();
}

void CFolderTree::startDrag(Qt::DropActions)
{
    const QModelIndex dragged = currentIndex();
    if (!dragged.isValid()) return;
    setCurrentIndex(dragged);
    const QString path = m_model->FilePath(dragged);
    if (path.isEmpty()) return;
    // Starts the drag with the one path, using the icon and shown name of the row; the supported
    // actions passed by Qt are not used.
    FileBrowserDrag::Start(this, {path}, dragged.data(Qt::DecorationRole).value<QIcon>(),
                           dragged.data(Qt::DisplayRole).toString());
}
