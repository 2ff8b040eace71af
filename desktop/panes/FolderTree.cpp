#include "panes/FolderTree.h"

#include <QDir>
#include <QFileSystemModel>
#include <QHeaderView>

#include <QTimer>

#include "panes/FileBrowser.h"
#include "panes/FileBrowserDrag.h"
#include "panes/FileBrowserFs.h"
#include "engine/NPublic.h"

namespace {
constexpr int kScrollPendingMs = 2000;
}

CFolderTree::CFolderTree(QWidget* parent) : QTreeView(parent), m_model(new QFileSystemModel(this))
{
    setObjectName(QStringLiteral("folderTree"));
    m_model->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot);
    m_model->setReadOnly(true);
    m_model->setRootPath(QStringLiteral("/"));
    setModel(m_model);
    for (int column = 1; column < m_model->columnCount(); ++column) hideColumn(column);
    header()->hide();
    setRootIsDecorated(true);
    setItemsExpandable(true);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setDragEnabled(true);
    setDragDropMode(QAbstractItemView::DragOnly);
    // The folders load and sort in the background: keep a folder selected by the program in
    // sight while its parents fill in.
    const auto keepInSight = [this] {
        if (m_scrollPending && currentIndex().isValid()) scrollTo(currentIndex(), QAbstractItemView::PositionAtCenter);
    };
    connect(m_model, &QFileSystemModel::directoryLoaded, this, keepInSight);
    connect(m_model, &QAbstractItemModel::layoutChanged, this, keepInSight);
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) { OnCurrentChanged(current); });
    expand(m_model->index(QStringLiteral("/")));
    SelectPath(QDir::homePath());  // the user's own place, as the desktop is on other systems
}

QString CFolderTree::GetSelectedPath() const
{
    const QModelIndex current = currentIndex();
    return current.isValid() ? m_model->filePath(current) : QString();
}

bool CFolderTree::SelectPath(const QString& folder)
{
    const QString clean = QDir::cleanPath(folder);
    if (clean.isEmpty() || !FileBrowserFs::StatFolder(clean)) return false;
    // The tree shows names as UTF-8 only: a folder whose name is not UTF-8 cannot be told
    // apart there, so it is not selected.
    if (NPublic::PathToBytes(clean) != clean.toUtf8()) return false;
    const QModelIndex at = m_model->index(clean);
    if (!at.isValid()) return false;
    for (QModelIndex parent = at.parent(); parent.isValid(); parent = parent.parent()) expand(parent);
    setCurrentIndex(at);
    scrollTo(at, QAbstractItemView::PositionAtCenter);
    m_scrollPending = true;
    QTimer::singleShot(kScrollPendingMs, this, [this] { m_scrollPending = false; });
    return true;
}

void CFolderTree::SetRelatedList(CFileBrowser* list)
{
    if (m_relatedList) disconnect(m_relatedList, nullptr, this, nullptr);
    m_relatedList = list;
    if (!list) return;
    connect(list, &CFileBrowser::FolderOpened, this, [this](const QString& folder) { SelectPath(folder); });
    connect(list, &QObject::destroyed, this, [this] { m_relatedList = nullptr; });
    const QString selected = GetSelectedPath();
    if (!selected.isEmpty()) ShowInRelatedList(selected);
}

void CFolderTree::OnCurrentChanged(const QModelIndex& current)
{
    if (m_relatedList && current.isValid()) ShowInRelatedList(m_model->filePath(current));
}

void CFolderTree::ShowInRelatedList(const QString& shown)
{
    QString exact;
    if (FileBrowserFs::ResolveShownPath(shown, exact)) {
        m_relatedList->DisplayFolder(exact);
        return;
    }
    // Never the contents of another folder that shows alike.
    m_relatedList->DisplayNothing();
    emit Refused(FileBrowserFs::UnresolvedPathText(shown));
}

void CFolderTree::startDrag(Qt::DropActions)
{
    const QModelIndex dragged = currentIndex();
    if (!dragged.isValid()) return;
    setCurrentIndex(dragged);
    const QString shown = m_model->filePath(dragged);
    if (shown.isEmpty()) return;
    QString path;
    if (!FileBrowserFs::ResolveShownPath(shown, path)) {
        emit Refused(FileBrowserFs::UnresolvedPathText(shown));
        return;
    }
    FileBrowserDrag::Start(this, {path}, m_model->fileIcon(dragged), m_model->fileName(dragged));
}
