#include "panes/FileBrowser.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QSet>
#include <QStyle>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "panes/FileBrowserDrag.h"
#include "panes/FileBrowserFs.h"
#include "panes/FileListCtrl.h"
#include "panes/FolderWatcher.h"
#include "shell/ShellColumns.h"
#include "work/LatestWorker.h"

namespace {

constexpr int kReloadDelayMs = 300;
constexpr int kNameColumnWidth = 220;
constexpr int kColumnWidth = 110;

}  // namespace

// One entry of the list.
struct FileBrowserItem {
    enum class Values { NotAsked, Asked, Read };
    QString name;
    bool folder = false;
    mutable Values values = Values::NotAsked;
    QStringList texts;
};

namespace {

// How many entries between two looks at a reading's stop.
constexpr size_t kStopEvery = 4096;

enum class ReadResult { Listed, Unreadable, Stopped };

// The entries of `path` (ending in "/") in list order: folders first, each part in the order of
// the listing. Runs on any thread; ends early, with the entries left unfinished, once `stop` says so.
ReadResult ReadFolder(const QString& path, std::vector<FileBrowserItem>& entries, const latest::StopToken& stop)
{
    std::vector<FileBrowserFs::Entry> listed;
    if (!FileBrowserFs::StatFolder(path) || !FileBrowserFs::ListFolder(path, listed, stop.AsFunction()))
        return stop() ? ReadResult::Stopped : ReadResult::Unreadable;
    entries.clear();
    entries.reserve(listed.size());
    for (size_t i = 0; i < listed.size(); ++i) {
        if (i % kStopEvery == 0 && stop()) return ReadResult::Stopped;
        FileBrowserFs::Entry& entry = listed[i];
        if (entry.name.startsWith(u'.')) continue;
        FileBrowserItem item;
        item.name = std::move(entry.name);
        item.folder = entry.folder;
        entries.push_back(std::move(item));
    }
    std::stable_partition(entries.begin(), entries.end(), [](const FileBrowserItem& item) { return item.folder; });
    return ReadResult::Listed;
}

}  // namespace

// A folder read again, with the rows that hold the names selected before.
struct Relisting {
    bool read = false;  // false when the folder could not be read (out of memory)
    QString folder;     // the folder read: the one shown, or its nearest parent that still exists
    std::vector<FileBrowserItem> entries;
    std::vector<std::pair<int, int>> runs;  // first and last row of each run of selected rows
    int currentRow = -1;
    bool currentSelected = false;
};

namespace {

// The runs of adjacent rows whose names are in `selected`: the selection model's work grows with
// the number of ranges, and a selection of every row is one range again.
void FindSelected(Relisting& listing, const QStringList& selectedNames, const QString& currentName)
{
    QSet<QString> selected;
    selected.reserve(selectedNames.size());
    for (const QString& name : selectedNames) selected.insert(name);
    listing.runs.clear();
    listing.currentRow = -1;
    const int rows = static_cast<int>(listing.entries.size());
    for (int row = 0; row < rows; ++row) {
        const QString& name = listing.entries[static_cast<size_t>(row)].name;
        if (listing.currentRow < 0 && name == currentName) listing.currentRow = row;
        if (!selected.contains(name)) continue;
        if (!listing.runs.empty() && listing.runs.back().second == row - 1)
            listing.runs.back().second = row;
        else
            listing.runs.emplace_back(row, row);
    }
    listing.currentSelected = listing.currentRow >= 0 && selected.contains(currentName);
}

}  // namespace

// The entries of one folder: folders first, then files, each in the order of the folder listing
// (by name without regard to case, then by the exact bytes).
// Hidden entries (names starting with ".") are left out, as a file manager does by default.
// Column texts other than the name are read off the user-interface thread when first shown and
// filled in as they arrive; until then they are empty.
class FileBrowserModel : public QAbstractTableModel {
    using Item = FileBrowserItem;
    using Values = FileBrowserItem::Values;

public:
    explicit FileBrowserModel(QObject* parent)
        : QAbstractTableModel(parent),
          m_reader(&shell::ColumnValues),
          m_worker(std::make_unique<LatestWorker<ColumnsRead>>(this, [this](ColumnsRead& read) { Deliver(read); }))
    {}
    // The worker goes first: it waits for a read in progress, which ends on its own (every reader
    // opens regular files only, without blocking, and reads within bounds).
    ~FileBrowserModel() override { m_worker.reset(); }

    void SetColumnReader(CFileBrowser::ColumnReader reader)
    {
        m_reader = reader ? std::move(reader) : CFileBrowser::ColumnReader(&shell::ColumnValues);
    }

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
        if (index.column() == 0) return FileBrowserFs::ShownName(item.name);
        if (item.values == Values::NotAsked) {
            item.values = Values::Asked;
            // Added, not posted: the rows on screen now are read first, and every one comes back.
            m_worker->Add([reader = m_reader, read = ColumnsRead{m_generation, index.row(), m_folder + item.name, {}}](
                              const latest::StopToken&) mutable {
                try {
                    read.values = reader(read.path);
                } catch (...) {
                    read.values.clear();  // a file that cannot be read shows empty columns
                }
                return std::move(read);
            });
        }
        return index.column() < item.texts.size() ? item.texts[index.column()] : QString();
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return QVariant();
        return section >= 0 && section < m_titles.size() ? m_titles[section] : QVariant();
    }

    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled : Qt::NoItemFlags;
    }

    // Shows entries read by ReadFolder from `path` (none while it is being read).
    void Show(const QString& path, std::vector<Item> entries)
    {
        beginResetModel();
        ++m_generation;
        m_worker->Forget();
        if (path != m_folder) {
            const QStringList titles = shell::ColumnTitles(path);
            m_titles = titles.isEmpty() ? QStringList{u"Name"_qs} : titles;
        }
        m_folder = path;
        m_entries.swap(entries);
        endResetModel();
    }

    QString Folder() const { return m_folder; }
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
    // The column values of one row, read on the worker.
    struct ColumnsRead {
        quint64 generation;
        int row;
        QString path;
        QStringList values;
    };

    // A result of the worker; one for a listing since replaced is dropped.
    void Deliver(ColumnsRead& read)
    {
        if (read.generation != m_generation || read.row < 0 || read.row >= rowCount()) return;
        Item& item = m_entries[static_cast<size_t>(read.row)];
        item.texts = std::move(read.values);
        item.values = Values::Read;
        if (columnCount() > 1)
            emit dataChanged(index(read.row, 1), index(read.row, columnCount() - 1), {Qt::DisplayRole});
    }

    CFileBrowser::ColumnReader m_reader;  // user-interface thread; each request takes a copy
    std::unique_ptr<LatestWorker<ColumnsRead>> m_worker;
    quint64 m_generation = 0;
    QString m_folder;
    QStringList m_titles{u"Name"_qs};
    std::vector<Item> m_entries;
};

CFileBrowser::CFileBrowser(QWidget* parent)
    : QTreeView(parent),
      m_model(new FileBrowserModel(this)),
      m_watcher(new FolderWatcher(this)),
      m_reloadTimer(new QTimer(this)),
      m_lister(std::make_unique<LatestWorker<Relisting>>(this, [this](Relisting& listing) { ShowListing(listing); }))
{
    setObjectName(QStringLiteral("fileBrowser"));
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
    // The first change of a burst starts the delay and later ones ride along, so a folder that
    // changes without pause is still shown again every delay.
    connect(m_watcher, &FolderWatcher::DirectoryChanged, this, [this] {
        if (!m_reloadTimer->isActive()) m_reloadTimer->start();
    });
    connect(this, &QAbstractItemView::activated, this, &CFileBrowser::OnActivated);
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { CheckSelectedFocused(); });
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { CheckSelectedFocused(); });
}

CFileBrowser::~CFileBrowser() = default;

bool CFileBrowser::DisplayFolder(const QString& folder)
{
    QString path = folder;
    if (!path.endsWith(u'/')) path += u'/';
    if (path == m_model->Folder()) return true;
    if (!FileBrowserFs::CanListFolder(path)) return false;
    // The folder shows at once, empty; its entries follow from the worker.
    m_model->Show(path, {});
    m_lastSelectedFocused = -1;
    header()->resizeSection(0, kNameColumnWidth);
    m_watcher->RemoveAll();
    m_watcher->AddPath(path);
    m_reloadTimer->stop();
    m_relistAgain = false;
    List(path, {}, {});
    return true;
}

bool CFileBrowser::IsListing() const { return m_lister->Busy(); }

void CFileBrowser::SetColumnReader(ColumnReader reader) { m_model->SetColumnReader(std::move(reader)); }

QString CFileBrowser::GetCurrentFolder() const { return m_model->Folder(); }

int CFileBrowser::GetItemCount() const { return m_model->rowCount(); }

QString CFileBrowser::GetItemPath(int nItem) const { return m_model->Path(nItem); }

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
    const QString folder = m_model->Path(index.row());
    if (DisplayFolder(folder)) emit FolderOpened(folder);
}

void CFileBrowser::CheckSelectedFocused()
{
    if (m_quiet > 0) return;
    ++m_selectionEdits;
    const QModelIndex current = selectionModel()->currentIndex();
    const int row =
        current.isValid() && selectionModel()->isRowSelected(current.row(), QModelIndex()) ? current.row() : -1;
    if (row == m_lastSelectedFocused) return;
    m_lastSelectedFocused = row;
    if (row >= 0) emit ItemSelectedFocused(row);
}

void CFileBrowser::Reload()
{
    const QString folder = m_model->Folder();
    if (folder.isEmpty()) return;
    // One reading at a time: a folder that changes faster than it is read still shows each reading.
    if (m_lister->Busy()) {
        m_relistAgain = true;
        return;
    }
    // The names are taken here; the folder is read and they are looked up on the worker.
    QStringList selected;
    for (int row : GetSelectedItems()) selected.append(m_model->Name(row));
    List(folder, std::move(selected), m_model->Name(currentIndex().row()));
}

void CFileBrowser::List(const QString& folder, QStringList selected, const QString& current)
{
    m_relistSelection = m_selectionEdits;
    m_lister->Post([folder, selected = std::move(selected), current](const latest::StopToken& stop) {
        Relisting listing;
        try {
            QString shown = folder;
            for (;;) {
                const ReadResult read = ReadFolder(shown, listing.entries, stop);
                if (read == ReadResult::Stopped) return listing;  // dropped
                if (read == ReadResult::Listed || shown == u"/"_qs) break;
                // Gone: its nearest parent.
                listing.entries.clear();
                shown.chop(1);
                shown = shown.left(shown.lastIndexOf(u'/') + 1);
                if (shown.isEmpty()) shown = u"/"_qs;
            }
            listing.folder = shown;
            FindSelected(listing, selected, current);
            listing.read = true;
        } catch (const std::bad_alloc&) {
            listing = Relisting();  // the list stays as it was
        }
        return listing;
    });
}

void CFileBrowser::ShowListing(Relisting& listing)
{
    if (listing.read) {
        if (m_selectionEdits != m_relistSelection) {
            // The selection changed while the folder was read: the rows selected now are kept.
            QStringList selected;
            for (int row : GetSelectedItems()) selected.append(m_model->Name(row));
            FindSelected(listing, selected, m_model->Name(currentIndex().row()));
        }
        // Quietly: the same items stay selected, so nothing new is reported.
        ++m_quiet;
        m_model->Show(listing.folder, std::move(listing.entries));
        QItemSelection restored;
        const int lastColumn = m_model->columnCount() - 1;
        for (const auto& [first, last] : listing.runs)
            restored.append(QItemSelectionRange(m_model->index(first, 0), m_model->index(last, lastColumn)));
        if (!restored.isEmpty()) selectionModel()->select(restored, QItemSelectionModel::ClearAndSelect);
        if (listing.currentRow >= 0)
            selectionModel()->setCurrentIndex(m_model->index(listing.currentRow, 0), QItemSelectionModel::NoUpdate);
        --m_quiet;
        m_lastSelectedFocused = listing.currentSelected ? listing.currentRow : -1;
        m_watcher->RemoveAll();
        m_watcher->AddPath(m_model->Folder());
    }
    // Changes seen while it was read: read it again.
    if (std::exchange(m_relistAgain, false) && !m_reloadTimer->isActive()) m_reloadTimer->start();
}

void CFileBrowser::startDrag(Qt::DropActions)
{
    const QList<int> rows = GetSelectedItems();
    if (rows.isEmpty()) return;
    QStringList paths;
    for (int row : rows) paths.append(m_model->Path(row));
    const QModelIndex first = m_model->index(rows.first(), 0);
    FileBrowserDrag::Start(this, paths, m_model->data(first, Qt::DecorationRole).value<QIcon>(),
                           FileBrowserFs::ShownName(m_model->Name(rows.first())));
}
