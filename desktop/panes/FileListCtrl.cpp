/*
 * Holds the rename list: FileListModel keeps the rows and CFileListCtrl is the table view that
 * shows them and reports which row is both selected and current. Paths can be queued with
 * AppendPending and become rows together in FlushPending, which inserting and removing rows call
 * first so that row numbers count the queued paths too. m_index counts each path over rows and
 * queue alike, so every change to either must keep it in step. While rows change, ChangeScope
 * holds back the selection check, and RowsSettled runs it once the model is consistent again.
 */
#include "panes/FileListCtrl.h"

#include <QHeaderView>
#include <QItemSelectionModel>

#include <algorithm>

#include "panes/FileBrowserFs.h"

// Adds up, for each row, the widths of the ranges that cross it. With three columns, a range over
// column 0 and another over columns 1 to 2 give 1 + 2 = 3, a full row; either one alone does not
// count. The result is in ascending order.
QList<int> FullySelectedRows(const QItemSelectionModel* selection, int rowCount, int columnCount)
{
    QList<int> rows;
    if (!selection || rowCount <= 0 || columnCount <= 0) return rows;
    const QItemSelection ranges = selection->selection();
    if (ranges.isEmpty()) return rows;
    // Columns selected per row, as a count; ranges of one selection never overlap.
    std::vector<int> covered(static_cast<size_t>(rowCount), 0);
    for (const QItemSelectionRange& range : ranges) {
        if (!range.isValid() || range.parent().isValid()) continue;
        const int width = range.right() - range.left() + 1;
        // Ranges are clamped to the given row count, since they index `covered` directly.
        const int bottom = std::min(range.bottom(), rowCount - 1);
        for (int row = std::max(range.top(), 0); row <= bottom; ++row) covered[row] += width;
    }
    for (int row = 0; row < rowCount; ++row)
        if (covered[row] >= columnCount) rows.append(row);
    return rows;
}

// Marks the model as changing its rows from before the begin call to after the end call.
class FileListModel::ChangeScope {
public:
    // A counter rather than a flag, so that scopes may nest and only the outermost one reports.
    // Declare it before the begin call: its destructor then runs after the end call, when row
    // numbers are valid again.
    explicit ChangeScope(FileListModel* model) : m_model(model) { ++m_model->m_changing; }
    ~ChangeScope()
    {
        if (--m_model->m_changing == 0) emit m_model->RowsSettled();
    }

private:
    FileListModel* m_model;
};

FileListModel::FileListModel(QObject* parent) : QAbstractTableModel(parent) {}

int FileListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : Count(); }

int FileListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kColumnCount; }

QVariant FileListModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= Count()) return QVariant();
    // Shown escaped; the row keeps the exact text, which is what a run renames.
    return FileBrowserFs::ShownName(Text(index.row(), index.column()));
}

QVariant FileListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal) return QVariant();
    if (role == Qt::DisplayRole) return CFileListCtrl::ColumnHeading(section);
    if (role == Qt::TextAlignmentRole) return int(Qt::AlignLeft | Qt::AlignVCenter);
    return QVariant();
}

Qt::ItemFlags FileListModel::flags(const QModelIndex& index) const
{
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

QString FileListModel::Text(int row, int column) const
{
    if (row < 0 || row >= Count()) return QString();
    const Row& at = m_rows[static_cast<size_t>(row)];
    switch (column) {
    case 0: return at.path;
    case 1: return at.newName;
    case 2: return at.result.Text();
    default: return QString();
    }
}

bool FileListModel::SetText(int row, int column, const QString& text)
{
    if (row < 0 || row >= Count() || column < 0 || column >= kColumnCount) return false;
    Row& at = m_rows[static_cast<size_t>(row)];
    switch (column) {
    case 0:
        // The old path leaves the index while the row still holds it; after the assignment its
        // count could no longer be found.
        IndexRemove(at.path);
        IndexAdd(text);
        at.path = text;
        break;
    case 1: at.newName = text; break;
    default: at.result = RowResult::FromText(text); break;
    }
    const QModelIndex cell = index(row, column);
    emit dataChanged(cell, cell, {Qt::DisplayRole});
    return true;
}

RowResult FileListModel::Result(int row) const
{
    if (row < 0 || row >= Count()) return {};
    return m_rows[static_cast<size_t>(row)].result;
}

bool FileListModel::SetResult(int row, const RowResult& result)
{
    if (row < 0 || row >= Count()) return false;
    m_rows[static_cast<size_t>(row)].result = result;
    const QModelIndex cell = index(row, 2);
    emit dataChanged(cell, cell, {Qt::DisplayRole});
    return true;
}

int FileListModel::InsertRow(int row, const QString& path)
{
    FlushPending();
    // Done after the flush, so a row past the end lands behind the queued paths: with 5 rows and 2
    // queued, row 99 becomes 7.
    row = std::clamp(row, 0, Count());
    ChangeScope scope(this);
    beginInsertRows(QModelIndex(), row, row);
    Row added;
    added.path = path;
    m_rows.insert(m_rows.begin() + row, std::move(added));
    IndexAdd(path);
    endInsertRows();
    return row;
}

bool FileListModel::RemoveRows(int row, int count)
{
    FlushPending();
    if (row < 0 || count <= 0 || row + count > Count()) return false;
    ChangeScope scope(this);
    beginRemoveRows(QModelIndex(), row, row + count - 1);
    const auto first = m_rows.begin() + row;
    // The index is updated before the erase, while the rows still hold their paths.
    for (auto it = first; it != first + count; ++it) IndexRemove(it->path);
    m_rows.erase(first, first + count);
    endRemoveRows();
    return true;
}

// `rows` must be ascending and without repeats; both ways of removing below rely on it. Few blocks
// are removed one by one, many in a single pass under a model reset.
void FileListModel::RemoveRowList(const QList<int>& rows)
{
    FlushPending();
    // Blocks of adjacent rows, from the last to the first.
    std::vector<std::pair<int, int>> blocks;  // first row, count
    // Rows 1, 2 and 5 give the blocks (5, 1) and (1, 2). Going from the last to the first keeps
    // the row numbers of the blocks still to be removed valid.
    for (qsizetype end = rows.size(); end > 0;) {
        qsizetype begin = end - 1;
        while (begin > 0 && rows[begin - 1] == rows[begin] - 1) --begin;
        blocks.emplace_back(rows[begin], static_cast<int>(end - begin));
        end = begin;
    }
    constexpr size_t kMaxSeparateBlocks = 64;
    if (blocks.size() <= kMaxSeparateBlocks) {
        for (const auto& [first, count] : blocks) RemoveRows(first, count);
        return;
    }
    // Each separate removal shifts all rows behind it and notifies the view, which adds up over
    // many blocks. The reset does it in one pass, at the price that the view loses its selection
    // and current row.
    ChangeScope scope(this);
    beginResetModel();
    std::vector<Row> kept;
    kept.reserve(m_rows.size());
    auto next = rows.cbegin();
    for (size_t row = 0; row < m_rows.size(); ++row) {
        if (next != rows.cend() && *next == static_cast<int>(row)) {
            ++next;
            IndexRemove(m_rows[row].path);
        } else {
            kept.push_back(std::move(m_rows[row]));
        }
    }
    m_rows = std::move(kept);
    endResetModel();
}

void FileListModel::Clear()
{
    ChangeScope scope(this);
    beginResetModel();
    m_rows.clear();
    m_rows.shrink_to_fit();
    // Queued paths are dropped, not flushed, and the index is emptied with them.
    m_pending.clear();
    m_index.clear();
    endResetModel();
}

// True for a queued path as well, since the index counts it from the moment it is queued.
bool FileListModel::ContainsPath(const QString& path) const { return m_index.contains(path); }

// No model signal is sent, so the view does not see the path before FlushPending. A path already
// present is queued again and its count rises.
void FileListModel::AppendPending(const QString& path)
{
    m_pending.append(path);
    IndexAdd(path);
}

bool FileListModel::AppendPendingIfAbsent(const QString& path)
{
    if (m_index.contains(path)) return false;
    m_index.insert(path, 1);
    m_pending.append(path);
    return true;
}

// Announces the whole queue as one insertion: 10 rows and 3 queued paths give new rows 10 to 12.
// The index is left alone, as the paths were counted when queued.
void FileListModel::FlushPending()
{
    if (m_pending.isEmpty()) return;
    ChangeScope scope(this);
    const int first = Count();
    beginInsertRows(QModelIndex(), first, first + static_cast<int>(m_pending.size()) - 1);
    for (QString& path : m_pending) {
        Row added;
        added.path = std::move(path);
        m_rows.push_back(std::move(added));
    }
    // Emptied before the end call, whose signal may lead a listener back into this model; a second
    // flush then finds nothing to add.
    m_pending.clear();
    endInsertRows();
}

void FileListModel::IndexAdd(const QString& path) { ++m_index[path]; }

// A path held twice stays in the index until its second copy goes, so ContainsPath keeps answering
// true for the one left.
void FileListModel::IndexRemove(const QString& path)
{
    const auto it = m_index.find(path);
    if (it == m_index.end()) return;
    if (--it.value() <= 0) m_index.erase(it);
}

// ---------------------------------------------------------------------------------------------

QString CFileListCtrl::ColumnHeading(int column)
{
    switch (column) {
    case 0: return QStringLiteral("Files To Rename");
    case 1: return QStringLiteral("New Files After Renaming");
    case 2: return QStringLiteral("Renaming Result");
    default: return QString();
    }
}

int CFileListCtrl::ColumnWidth(int column) { return column == 2 ? 200 : 280; }

CFileListCtrl::CFileListCtrl(QWidget* parent) : QTableView(parent), m_model(new FileListModel(this))
{
    setObjectName(QStringLiteral("fileList"));
    setModel(m_model);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setShowGrid(true);
    setWordWrap(false);
    setSortingEnabled(false);
    setCornerButtonEnabled(false);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setAcceptDrops(false);  // drops go to the view around the list

    QHeaderView* rows = verticalHeader();
    rows->hide();
    rows->setSectionResizeMode(QHeaderView::Fixed);
    rows->setDefaultSectionSize(fontMetrics().height() + 4);

    QHeaderView* columns = horizontalHeader();
    columns->setSectionsClickable(false);
    columns->setHighlightSections(false);
    columns->setStretchLastSection(false);
    columns->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    for (int column = 0; column < FileListModel::kColumnCount; ++column)
        columns->resizeSection(column, ColumnWidth(column));

    // These connections must follow setModel, which gives the view a new selection model. One
    // click can raise both signals; CheckSelectedFocused reports it once.
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { CheckSelectedFocused(); });
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { CheckSelectedFocused(); });
    // Row changes only bring the remembered row up to date; they do not announce a selection the
    // user did not make.
    connect(m_model, &FileListModel::RowsSettled, this, [this] { CheckSelectedFocused(false); });
}

int CFileListCtrl::GetItemCount() const { return m_model->Count(); }

QString CFileListCtrl::GetItemText(int nItem, int nSubItem) const { return m_model->Text(nItem, nSubItem); }

bool CFileListCtrl::SetItemText(int nItem, int nSubItem, const QString& text)
{
    return m_model->SetText(nItem, nSubItem, text);
}

int CFileListCtrl::InsertItem(int nItem, const QString& text)
{
    if (nItem < 0) return -1;
    return m_model->InsertRow(nItem, text);
}

bool CFileListCtrl::DeleteItem(int nItem) { return m_model->RemoveRows(nItem, 1); }

bool CFileListCtrl::DeleteAllItems()
{
    m_model->Clear();
    return true;
}

bool CFileListCtrl::IsItemSelected(int nItem) const
{
    if (nItem < 0 || nItem >= GetItemCount()) return false;
    return selectionModel()->isRowSelected(nItem, QModelIndex());
}

void CFileListCtrl::SetItemSelected(int nItem, bool selected)
{
    if (nItem < 0 || nItem >= GetItemCount()) return;
    // The Rows flag widens the one cell to its whole row; other rows keep their state.
    selectionModel()->select(
        m_model->index(nItem, 0),
        (selected ? QItemSelectionModel::Select : QItemSelectionModel::Deselect) | QItemSelectionModel::Rows);
}

int CFileListCtrl::GetSelectedCount() const { return static_cast<int>(GetSelectedItems().size()); }

QList<int> CFileListCtrl::GetSelectedItems() const
{
    return FullySelectedRows(selectionModel(), GetItemCount(), FileListModel::kColumnCount);
}

void CFileListCtrl::SelectAllItems()
{
    const int count = GetItemCount();
    if (count == 0) return;
    // A single range covers the whole list, so the cost does not grow with the rows.
    selectionModel()->select(
        QItemSelection(m_model->index(0, 0), m_model->index(count - 1, FileListModel::kColumnCount - 1)),
        QItemSelectionModel::Select);
}

void CFileListCtrl::InvertSelection()
{
    const int count = GetItemCount();
    if (count == 0) return;
    // Built from the selected rows so that a partly selected row counts as unselected.
    QItemSelection inverted;
    int start = -1;
    const QList<int> selected = GetSelectedItems();
    auto next = selected.cbegin();
    const int lastColumn = FileListModel::kColumnCount - 1;
    // Runs one step past the last row so that a run still open at the end is closed. With 5 rows
    // and rows 1 and 2 selected, the runs taken are 0 to 0 and 3 to 4.
    for (int row = 0; row <= count; ++row) {
        const bool isSelected = next != selected.cend() && *next == row;
        if (isSelected) ++next;
        const bool take = row < count && !isSelected;
        if (take && start < 0) start = row;
        if (!take && start >= 0) {
            inverted.select(m_model->index(start, 0), m_model->index(row - 1, lastColumn));
            start = -1;
        }
    }
    // Replacing the selection in one step also clears the cells of partly selected rows before
    // those rows are selected whole.
    selectionModel()->select(inverted, QItemSelectionModel::ClearAndSelect);
}

int CFileListCtrl::GetSelectionMark() const
{
    const QModelIndex current = selectionModel()->currentIndex();
    return current.isValid() ? current.row() : -1;
}

void CFileListCtrl::SetSelectionMark(int nItem)
{
    const QModelIndex at = nItem >= 0 && nItem < GetItemCount() ? m_model->index(nItem, 0) : QModelIndex();
    // Setting the current index calls CheckSelectedFocused through currentChanged at once; the
    // counter lets it record the row without emitting. An index out of range leaves no current
    // row.
    ++m_quiet;
    selectionModel()->setCurrentIndex(at, QItemSelectionModel::NoUpdate);
    --m_quiet;
    CheckSelectedFocused(false);
}

void CFileListCtrl::CheckSelectedFocused(bool notify)
{
    // In the middle of a change the current index and the rows may disagree; RowsSettled brings
    // the check back later.
    if (m_model->Changing()) return;
    const int current = GetSelectionMark();
    const int selectedFocused = current >= 0 && IsItemSelected(current) ? current : -1;
    if (selectedFocused == m_lastSelectedFocused) return;
    // Stored before the signal, so a listener that changes the selection compares against the new
    // row. Losing the selection stores -1, so selecting the same row again is announced again.
    m_lastSelectedFocused = selectedFocused;
    if (notify && m_quiet == 0 && selectedFocused >= 0) emit ItemSelectedFocused(selectedFocused);
}
