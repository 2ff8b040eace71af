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
#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <thread>
#include <vector>

#include "panes/FileBrowserDrag.h"
#include "panes/FileBrowserFs.h"
#include "panes/FileListCtrl.h"
#include "panes/FolderWatcher.h"
#include "shell/ShellColumns.h"

namespace {

constexpr int kReloadDelayMs = 300;
constexpr int kNameColumnWidth = 220;
constexpr int kColumnWidth = 110;

}  // namespace

// Reads column values on a thread of its own, newest request first, and hands each result to
// `deliver` on the user-interface thread through the model's event queue.
class ColumnWorker {
public:
    using Deliver = std::function<void(quint64 generation, int row, const QStringList& values)>;

    ColumnWorker(QObject* context, Deliver deliver)
        : m_context(context), m_deliver(std::move(deliver)), m_reader(&shell::ColumnValues)
    {}
    ~ColumnWorker()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
            m_jobs.clear();
        }
        m_wake.notify_all();
        // A read in progress ends on its own: every reader opens regular files only, without
        // blocking, and reads within bounds.
        if (m_thread.joinable()) m_thread.join();
    }
    ColumnWorker(const ColumnWorker&) = delete;
    ColumnWorker& operator=(const ColumnWorker&) = delete;

    void SetReader(CFileBrowser::ColumnReader reader)
    {
        std::lock_guard lock(m_mutex);
        m_reader = reader ? std::move(reader) : CFileBrowser::ColumnReader(&shell::ColumnValues);
    }

    void Request(quint64 generation, int row, const QString& path)
    {
        {
            std::lock_guard lock(m_mutex);
            m_jobs.push_back({generation, row, path});
            if (!m_thread.joinable()) m_thread = std::thread([this] { Run(); });
        }
        m_wake.notify_one();
    }

    // Drops the requests not yet begun (the folder shown changed).
    void Forget()
    {
        std::lock_guard lock(m_mutex);
        m_jobs.clear();
    }

private:
    struct Job {
        quint64 generation;
        int row;
        QString path;
    };

    void Run()
    {
        for (;;) {
            Job job;
            CFileBrowser::ColumnReader reader;
            {
                std::unique_lock lock(m_mutex);
                m_wake.wait(lock, [this] { return m_stop || !m_jobs.empty(); });
                if (m_stop) return;
                // The newest request first: the rows on screen now.
                job = std::move(m_jobs.back());
                m_jobs.pop_back();
                reader = m_reader;
            }
            QStringList values;
            try {
                values = reader(job.path);
            } catch (...) {
                values.clear();  // a file that cannot be read shows empty columns
            }
            QMetaObject::invokeMethod(
                m_context, [deliver = m_deliver, job, values] { deliver(job.generation, job.row, values); },
                Qt::QueuedConnection);
        }
    }

    QObject* m_context;
    Deliver m_deliver;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::vector<Job> m_jobs;
    CFileBrowser::ColumnReader m_reader;
    bool m_stop = false;
    std::thread m_thread;
};

// One entry of the list.
struct FileBrowserItem {
    enum class Values { NotAsked, Asked, Read };
    QString name;
    QString key;
    bool folder = false;
    mutable Values values = Values::NotAsked;
    QStringList texts;
};

namespace {

// The entries of `path` (ending in "/") in list order; false when it is not a folder that can be
// read. Runs on any thread.
bool ReadFolder(const QString& path, std::vector<FileBrowserItem>& entries)
{
    std::vector<FileBrowserFs::Entry> listed;
    if (!FileBrowserFs::StatFolder(path) || !FileBrowserFs::ListFolder(path, listed)) return false;
    entries.clear();
    entries.reserve(listed.size());
    for (FileBrowserFs::Entry& entry : listed) {
        if (entry.name.startsWith(u'.')) continue;
        FileBrowserItem item;
        item.key = FileBrowserFs::FoldCase(entry.name);
        item.name = std::move(entry.name);
        item.folder = entry.folder;
        entries.push_back(std::move(item));
    }
    std::sort(entries.begin(), entries.end(), [](const FileBrowserItem& a, const FileBrowserItem& b) {
        if (a.folder != b.folder) return a.folder;
        const int byKey = a.key.compare(b.key);
        return byKey != 0 ? byKey < 0 : a.name < b.name;
    });
    return true;
}

}  // namespace

// A folder read again, with the rows that hold the names selected before.
struct Relisting {
    quint64 request = 0;
    QString folder;  // the folder read: the one shown, or its nearest parent that still exists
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

// Reads a folder again on a thread of its own, so a folder of many entries never holds up the
// window; the newest request replaces one not yet begun, and the result is handed to `deliver` on
// the user-interface thread.
class RelistWorker {
public:
    using Deliver = std::function<void(Relisting& listing)>;

    RelistWorker(QObject* context, Deliver deliver) : m_context(context), m_deliver(std::move(deliver)) {}
    ~RelistWorker()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
            m_pending.reset();
        }
        m_wake.notify_all();
        if (m_thread.joinable()) m_thread.join();
    }
    RelistWorker(const RelistWorker&) = delete;
    RelistWorker& operator=(const RelistWorker&) = delete;

    void Request(quint64 request, const QString& folder, QStringList selected, const QString& current)
    {
        {
            std::lock_guard lock(m_mutex);
            m_pending = Job{request, folder, std::move(selected), current};
            if (!m_thread.joinable()) m_thread = std::thread([this] { Run(); });
        }
        m_wake.notify_one();
    }

private:
    struct Job {
        quint64 request;
        QString folder;
        QStringList selected;
        QString current;
    };

    void Run()
    {
        for (;;) {
            Job job;
            {
                std::unique_lock lock(m_mutex);
                m_wake.wait(lock, [this] { return m_stop || m_pending.has_value(); });
                if (m_stop) return;
                job = std::move(*m_pending);
                m_pending.reset();
            }
            auto listing = std::make_shared<Relisting>();
            listing->request = job.request;
            try {
                QString shown = job.folder;
                while (!ReadFolder(shown, listing->entries) && shown != u"/"_qs) {  // gone: its nearest parent
                    shown.chop(1);
                    shown = shown.left(shown.lastIndexOf(u'/') + 1);
                    if (shown.isEmpty()) shown = u"/"_qs;
                }
                listing->folder = shown;
                FindSelected(*listing, job.selected, job.current);
            } catch (const std::bad_alloc&) {
                continue;  // the list stays as it was
            }
            QMetaObject::invokeMethod(
                m_context, [deliver = m_deliver, listing] { deliver(*listing); }, Qt::QueuedConnection);
        }
    }

    QObject* m_context;
    Deliver m_deliver;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::optional<Job> m_pending;
    bool m_stop = false;
    std::thread m_thread;
};

// The entries of one folder: folders first, then files, each by name without regard to case.
// Hidden entries (names starting with ".") are left out, as a file manager does by default.
// Column texts other than the name are read off the user-interface thread when first shown and
// filled in as they arrive; until then they are empty.
class FileBrowserModel : public QAbstractTableModel {
    using Item = FileBrowserItem;
    using Values = FileBrowserItem::Values;

public:
    explicit FileBrowserModel(QObject* parent)
        : QAbstractTableModel(parent),
          m_worker(std::make_unique<ColumnWorker>(this, [this](quint64 generation, int row, const QStringList& values) {
              Deliver(generation, row, values);
          }))
    {}
    ~FileBrowserModel() override { m_worker.reset(); }

    void SetColumnReader(CFileBrowser::ColumnReader reader) { m_worker->SetReader(std::move(reader)); }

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
            m_worker->Request(m_generation, index.row(), m_folder + item.name);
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

    bool Load(const QString& folder)
    {
        QString path = folder;
        if (!path.endsWith(u'/')) path += u'/';
        std::vector<Item> entries;
        if (!ReadFolder(path, entries)) return false;
        Show(path, std::move(entries));
        return true;
    }

    // Shows entries read by ReadFolder from `path`.
    void Show(const QString& path, std::vector<Item> entries)
    {
        beginResetModel();
        ++m_generation;
        m_worker->Forget();
        m_folder = path;
        m_entries.swap(entries);
        const QStringList titles = shell::ColumnTitles(path);
        m_titles = titles.isEmpty() ? QStringList{u"Name"_qs} : titles;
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
    // A result of the worker; one for a listing since replaced is dropped.
    void Deliver(quint64 generation, int row, const QStringList& values)
    {
        if (generation != m_generation || row < 0 || row >= rowCount()) return;
        Item& item = m_entries[static_cast<size_t>(row)];
        item.texts = values;
        item.values = Values::Read;
        if (columnCount() > 1) emit dataChanged(index(row, 1), index(row, columnCount() - 1), {Qt::DisplayRole});
    }

    std::unique_ptr<ColumnWorker> m_worker;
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
      m_relist(std::make_unique<RelistWorker>(this, [this](Relisting& listing) { ShowRelisting(listing); }))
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
    if (!m_model->Load(path)) return false;
    ++m_relistRequest;  // a reading of the folder shown before is dropped
    m_lastSelectedFocused = -1;
    header()->resizeSection(0, kNameColumnWidth);
    m_watcher->RemoveAll();
    m_watcher->AddPath(path);
    return true;
}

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
    // The names are taken here; the folder is read and they are looked up on the worker.
    QStringList selected;
    for (int row : GetSelectedItems()) selected.append(m_model->Name(row));
    m_relistSelection = m_selectionEdits;
    m_relist->Request(++m_relistRequest, folder, std::move(selected), m_model->Name(currentIndex().row()));
}

void CFileBrowser::ShowRelisting(Relisting& listing)
{
    // A folder opened since, or a newer reading, wins.
    if (listing.request != m_relistRequest) return;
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
    selectionModel()->select(restored, QItemSelectionModel::ClearAndSelect);
    if (listing.currentRow >= 0)
        selectionModel()->setCurrentIndex(m_model->index(listing.currentRow, 0), QItemSelectionModel::NoUpdate);
    --m_quiet;
    m_lastSelectedFocused = listing.currentSelected ? listing.currentRow : -1;
    m_watcher->RemoveAll();
    m_watcher->AddPath(m_model->Folder());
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
