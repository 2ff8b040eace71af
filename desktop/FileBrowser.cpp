/*
 * Shows one folder as a flat table, lets folders be opened in place and rows be dragged out by
 * path. DisplayFolder loads the model and points the watcher at the folder; a change there starts
 * a timer, and Reload lists the folder again and puts selection and current row back by name. Row
 * changes pass through CheckSelectedFocused, which reports a row when it becomes both current and
 * selected. The model's folder path ends in a slash, and an empty one means nothing is shown.
 */
#include "FileBrowser.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QFileSystemWatcher>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QSet>
#include <QStyle>
#include <QTimer>

#include <algorithm>
#include <vector>

#include "FileBrowserDrag.h"
#include "FileBrowserFs.h"
#include "FileListCtrl.h"
#include "shell/ShellColumns.h"

namespace {

// Each change restarts the single-shot timer, so a burst of changes gives one reload, 300 ms after
// the last of them.
constexpr int kReloadDelayMs = 300;
constexpr int kNameColumnWidth = 220;
constexpr int kColumnWidth = 110;

}  // namespace

// The entries of one folder: folders first, then files, each by name without regard to case.
// Hidden entries (names starting with ".") are left out, as a file manager does by default.
// Column texts other than the name are read from the shell-columns provider when first shown.
class FileBrowserModel : public QAbstractTableModel {
public:
    explicit FileBrowserModel(QObject* parent) : QAbstractTableModel(parent) {}

    int rowCount(const QModelIndex& parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : static_cast<int>(m_entries.size());
    }
    int columnCount(const QModelIndex& parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : static_cast<int>(m_titles.size());
    }

    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid() || index.row() >= rowCount()) return QVariant();
        const Item& item = m_entries[static_cast<size_t>(index.row())];
        if (role == Qt::DecorationRole && index.column() == 0)
            return QApplication::style()->standardIcon(item.folder ? QStyle::SP_DirIcon : QStyle::SP_FileIcon);
        if (role != Qt::DisplayRole) return QVariant();
        if (index.column() == 0) return item.name;
        // Read once per entry and kept in mutable members because data() is const; the flag, not
        // the list, tells that it was done, so an empty answer is not asked for again.
        if (!item.valuesRead) {
            item.values = shell::ColumnValues(m_folder + item.name);
            item.valuesRead = true;
        }
        // When the provider gives fewer values than there are titles, the remaining columns show
        // empty text.
        return index.column() < item.values.size() ? item.values[index.column()] : QString();
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return QVariant();
        return section >= 0 && section < m_titles.size() ? m_titles[section] : QVariant();
    }

    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled
                               : Qt::NoItemFlags;
    }

    // The folder is checked and listed before the reset begins, so on false the model still holds
    // the previous folder.
    bool Load(const QString& folder)
    {
        QString path = folder;
        if (!path.endsWith(u'/')) path += u'/';
        std::vector<FileBrowserFs::Entry> listed;
        if (!FileBrowserFs::StatFolder(path) || !FileBrowserFs::ListFolder(path, listed)) return false;

        std::vector<Item> entries;
        entries.reserve(listed.size());
        for (FileBrowserFs::Entry& entry : listed) {
            if (entry.name.startsWith(u'.')) continue;
            Item item;
            item.key = FileBrowserFs::FoldCase(entry.name);
            item.name = std::move(entry.name);
            item.folder = entry.folder;
            entries.push_back(std::move(item));
        }
        std::sort(entries.begin(), entries.end(), [](const Item& a, const Item& b) {
            if (a.folder != b.folder) return a.folder;
            const int byKey = a.key.compare(b.key);
            // Names with the same key, such as "A.txt" and "a.txt", are ordered by their exact
            // spelling, so their order is the same after each reload.
            return byKey != 0 ? byKey < 0 : a.name < b.name;
        });

        beginResetModel();
        m_folder = path;
        m_entries = std::move(entries);
        const QStringList titles = shell::ColumnTitles(path);
        // At least one column is kept, as column 0 shows the name.
        m_titles = titles.isEmpty() ? QStringList{u"Name"_qs} : titles;
        endResetModel();
        return true;
    }

    void Clear()
    {
        beginResetModel();
        m_folder.clear();
        m_entries.clear();
        m_titles = QStringList{u"Name"_qs};
        endResetModel();
    }

    QString Folder() const { return m_folder; }
    // Rows out of range, including the -1 of an invalid index, give an empty name; Reload passes
    // such a row when there is no current item.
    QString Name(int row) const
    {
        return row >= 0 && row < rowCount() ? m_entries[static_cast<size_t>(row)].name : QString();
    }
    bool IsFolder(int row) const { return row >= 0 && row < rowCount() && m_entries[static_cast<size_t>(row)].folder; }
    QString Path(int row) const { return row >= 0 && row < rowCount() ? m_folder + Name(row) : QString(); }
    int RowOf(const QString& name) const
    {
        for (size_t row = 0; row < m_entries.size(); ++row)
            if (m_entries[row].name == name) return static_cast<int>(row);
        return -1;
    }

private:
    struct Item {
        QString name;
        QString key;
        bool folder = false;
        mutable bool valuesRead = false;
        mutable QStringList values;
    };
    QString m_folder;
    QStringList m_titles{u"Name"_qs};
    std::vector<Item> m_entries;
};

CFileBrowser::CFileBrowser(QWidget* parent)
    : QTreeView(parent),
      m_model(new FileBrowserModel(this)),
      m_watcher(new QFileSystemWatcher(this)),
      m_reloadTimer(new QTimer(this))
{
    setObjectName(QStringLiteral("fileBrowser"));
    // setModel creates the selection model, so the signals of that object can be connected only
    // after this call.
    setModel(m_model);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setDragEnabled(true);
    setDragDropMode(QAbstractItemView::DragOnly);
    header()->setStretchLastSection(false);
    header()->setSectionsClickable(false);
    header()->setDefaultSectionSize(kColumnWidth);

    m_reloadTimer->setSingleShot(true);
    m_reloadTimer->setInterval(kReloadDelayMs);
    connect(m_reloadTimer, &QTimer::timeout, this, &CFileBrowser::Reload);
    connect(m_watcher, &QFileSystemWatcher::directoryChanged, m_reloadTimer, qOverload<>(&QTimer::start));
    connect(this, &QAbstractItemView::activated, this, &CFileBrowser::OnActivated);
    // Selection and current item change in separate signals, so both lead to the same check, and
    // m_lastSelectedFocused keeps one click from being reported twice.
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { CheckSelectedFocused(); });
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { CheckSelectedFocused(); });
}

bool CFileBrowser::DisplayFolder(const QString& folder)
{
    QString path = folder;
    if (!path.endsWith(u'/')) path += u'/';
    if (path == m_model->Folder()) return true;
    if (!m_model->Load(path)) return false;
    // Row numbers now belong to another folder: without this, row 3 here would go unreported if
    // row 3 was the last one reported before.
    m_lastSelectedFocused = -1;
    header()->resizeSection(0, kNameColumnWidth);
    if (!m_watcher->directories().isEmpty()) m_watcher->removePaths(m_watcher->directories());
    m_watcher->addPath(path);
    return true;
}

void CFileBrowser::DisplayNothing()
{
    m_model->Clear();
    m_lastSelectedFocused = -1;
    if (!m_watcher->directories().isEmpty()) m_watcher->removePaths(m_watcher->directories());
}

QString CFileBrowser::GetCurrentFolder() const
{
    return m_model->Folder();
}

int CFileBrowser::GetItemCount() const
{
    return m_model->rowCount();
}

QString CFileBrowser::GetItemPath(int nItem) const
{
    return m_model->Path(nItem);
}

QList<int> CFileBrowser::GetSelectedItems() const
{
    return FullySelectedRows(selectionModel(), m_model->rowCount(), m_model->columnCount());
}

QStringList CFileBrowser::GetSelectedPaths() const
{
    QStringList paths;
    for (int row : GetSelectedItems()) paths.append(m_model->Path(row));
    return paths;
}

void CFileBrowser::OnActivated(const QModelIndex& index)
{
    if (!index.isValid() || !m_model->IsFolder(index.row())) return;
    // Copied before the load replaces the entries the index refers to. It has no trailing slash,
    // so FolderOpened carries "/a/b" while GetCurrentFolder gives "/a/b/".
    const QString folder = m_model->Path(index.row());
    if (DisplayFolder(folder)) emit FolderOpened(folder);
}

void CFileBrowser::CheckSelectedFocused()
{
    if (m_quiet > 0) return;
    const QModelIndex current = selectionModel()->currentIndex();
    const int row = current.isValid() && selectionModel()->isRowSelected(current.row(), QModelIndex())
                        ? current.row()
                        : -1;
    if (row == m_lastSelectedFocused) return;
    // Losing the selected row stores -1 without a signal, so selecting the same row again is
    // reported anew.
    m_lastSelectedFocused = row;
    if (row >= 0) emit ItemSelectedFocused(row);
}

void CFileBrowser::Reload()
{
    const QString folder = m_model->Folder();
    if (folder.isEmpty()) return;
    // Kept by name, since rows shift when entries come or go, and read before Load, whose reset
    // drops the selection.
    QSet<QString> selected;
    for (int row : GetSelectedItems()) selected.insert(m_model->Name(row));
    const QString currentName = m_model->Name(currentIndex().row());

    // Quietly: the same items stay selected, so nothing new is reported.
    ++m_quiet;
    QString shown = folder;
    while (!m_model->Load(shown) && shown != u"/"_qs) {  // gone: its nearest existing parent
        // Drops the last part of the path: "/a/b/" becomes "/a/b" here and "/a/" on the next line.
        // The loop stops at "/" even when that cannot be loaded.
        shown.chop(1);
        shown = shown.left(shown.lastIndexOf(u'/') + 1);
        if (shown.isEmpty()) shown = u"/"_qs;
    }
    QItemSelection restored;
    // Rows are selected up to the last column, because GetSelectedItems looks for fully selected
    // rows.
    const int lastColumn = m_model->columnCount() - 1;
    for (int row = 0; row < m_model->rowCount(); ++row)
        if (selected.contains(m_model->Name(row)))
            restored.select(m_model->index(row, 0), m_model->index(row, lastColumn));
    selectionModel()->select(restored, QItemSelectionModel::ClearAndSelect);
    const int currentRow = m_model->RowOf(currentName);
    // NoUpdate moves the current item without touching the selection just restored.
    if (currentRow >= 0) selectionModel()->setCurrentIndex(m_model->index(currentRow, 0), QItemSelectionModel::NoUpdate);
    --m_quiet;
    // Set by hand because the checks were silenced; it must match what CheckSelectedFocused would
    // have stored.
    m_lastSelectedFocused = currentRow >= 0 && selected.contains(currentName) ? currentRow : -1;
    // Added afresh: the folder shown may now be a parent, and the watcher stops following a folder
    // that was removed, even if it is created again.
    if (!m_watcher->directories().isEmpty()) m_watcher->removePaths(m_watcher->directories());
    m_watcher->addPath(m_model->Folder());
}

void CFileBrowser::startDrag(Qt::DropActions)
{
    const QList<int> rows = GetSelectedItems();
    if (rows.isEmpty()) return;
    QStringList paths;
    for (int row : rows) paths.append(m_model->Path(row));
    // The first selected row lends the drag its icon and name.
    const QModelIndex first = m_model->index(rows.first(), 0);
    FileBrowserDrag::Start(this, paths, m_model->data(first, Qt::DecorationRole).value<QIcon>(),
                           m_model->Name(rows.first()));
}
