/*
 * Collects paths into the file list and lays that list out below the rule builder. Drops and
 * direct calls meet in AddPathToList, which expands patterns and folders recursively, queues rows
 * in the list's model and flushes them in batches. Long additions let paint and timer events run
 * in between, so the view may be destroyed or called again midway; one AddState shared by the
 * whole addition guards against both. Commands act on the list or go on to the rule builder, and
 * results reach the main window through the host callbacks.
 */
#include "frame/ChildView.h"

#include "engine/TextUtil.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QMimeData>
#include <QPointer>
#include <QSettings>
#include <QUrl>

#include <vector>

#include "panes/FileBrowserDrag.h"
#include "panes/FileBrowserFs.h"
#include "engine/NPublicText.h"
#include "frame/Resource.h"

namespace {

constexpr char16_t kWorkspace[] = u"Workspace";
constexpr char16_t kShowRuleBuilderKey[] = u"ShowRuleBuilder";
// Height of the rule builder's dialog in dialog units, and its font's point size.
constexpr int kRuleBuilderDialogHeight = 100;
constexpr int kRuleBuilderFontPoints = 10;
// While a large addition runs, pending rows reach the list and the window repaints this often.
constexpr qint64 kEventPassMs = 60;

// Wildcard match of a name against the name part of a search pattern: "*" any run, "?" one
// character, letter case ignored; a pattern ending in ".*" also takes names without a dot.
class NameMatcher {
public:
    // The pattern is folded once here, and each name is folded in Matches, so both sides compare
    // in the same case.
    explicit NameMatcher(const QString& pattern)
        : m_pattern(FileBrowserFs::FoldCase(pattern)), m_all(m_pattern == u"*"_qs || m_pattern == u"*.*"_qs)
    {}
    bool Matches(const QString& name) const
    {
        if (m_all) return true;
        const QString folded = FileBrowserFs::FoldCase(name);
        if (TextUtil::WildcardMatchExact(folded, m_pattern)) return true;
        // For "a*.*" the name "abc" has no dot and fails the full pattern, but matches once the
        // last two characters are cut off, leaving "a*".
        return m_pattern.endsWith(u".*"_qs) && !folded.contains(u'.') &&
               TextUtil::WildcardMatchExact(folded, QStringView(m_pattern).chopped(2));
    }

private:
    QString m_pattern;
    bool m_all;
};

QString AllFilesPattern(const QString& folder) { return folder + (folder.endsWith(u'/') ? u"*.*"_qs : u"/*.*"_qs); }

// The local paths of dropped addresses, each decoded to the exact bytes its address encodes
// (a name that is not UTF-8 arrives percent-encoded byte by byte).
QStringList LocalPaths(const QMimeData* data)
{
    QStringList paths;
    if (!data) return paths;
    for (const QUrl& url : data->urls()) {
        if (!url.isLocalFile()) continue;
        QByteArray bytes = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
        // A file address with a host keeps it as a leading part: host "server" and path "/share/a"
        // give "//server/share/a".
        if (!url.host().isEmpty()) bytes.prepend("//" + url.host(QUrl::FullyEncoded).toLatin1());
        if (!bytes.isEmpty()) paths.append(NPublic::PathFromBytes(bytes));
    }
    return paths;
}

}  // namespace

// State of one addition, living on the stack of the outermost AddPathToList. It therefore outlasts
// the view if an event handler destroys it, and `self` then reads null.
struct CChildView::AddState {
    QPointer<CChildView> self;
    QElapsedTimer clock;
    qint64 nextPass = kEventPassMs;
    bool waitCursor = false;
    std::vector<FileBrowserFs::FolderId> ancestors;  // folders being searched, outermost first
};

// The builder and the list are members that also have this view as parent. They are destroyed as
// members first, which takes them off the parent's child list, so QWidget does not delete them
// again.
CChildView::CChildView(QWidget* parent) : QFrame(parent), m_ruleBuilder(this), m_fileList(this)
{
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setLineWidth(1);
    OnCreate();
}

CChildView::~CChildView()
{
    // The list and its viewport are destroyed after this body; they must not reach the filter then.
    m_fileList.viewport()->removeEventFilter(this);
    OnDestroy();
}

int CChildView::OnCreate()
{
    setAcceptDrops(true);
    QSettings settings;
    settings.beginGroup(QString::fromUtf16(kWorkspace));
    bool ok = false;
    const int showRuleBuilder = settings.value(QString::fromUtf16(kShowRuleBuilderKey)).toInt(&ok);
    // A missing or non-numeric setting leaves ok false and shows the builder by default.
    m_nShowRuleBuilder = ok ? showRuleBuilder : 1;

    m_fileList.setProperty("controlId", IDC_FILE_LIST);
    m_fileList.setGeometry(QRect());
    m_fileList.viewport()->setAcceptDrops(true);
    m_fileList.viewport()->installEventFilter(this);
    connect(&m_fileList, &CFileListCtrl::ItemSelectedFocused, this, &CChildView::OnItemChangedFileList);

    QFont dialogFont = font();
    dialogFont.setPointSize(kRuleBuilderFontPoints);
    // An eighth of the font height is one vertical dialog unit: a font 16 pixels high gives 100 *
    // 16 / 8 = 200 pixels.
    const int builderHeight = kRuleBuilderDialogHeight * QFontMetrics(dialogFont).height() / 8;
    m_ruleBuilder.setObjectName(QStringLiteral("ruleBuilder"));
    // The height set here matters even while the builder is hidden, because LayoutChildren reads
    // it back from the geometry.
    m_ruleBuilder.setGeometry(contentsRect().left(), contentsRect().top(), width(), builderHeight);
    m_ruleBuilder.hide();
    // m_host is looked up at each call, so SetHost may come after OnCreate.
    m_ruleBuilder.SetPostCommand([this](unsigned id) {
        if (m_host.postCommand) m_host.postCommand(static_cast<int>(id));
    });

    MapCommand(ID_REMOVE_FROM_RENAME, [this] { OnRemoveFromRename(); });
    MapCommand(ID_CLEAR_LIST, [this] { OnClearList(); });
    MapCommand(ID_MOVE_UP, [this] { OnMoveUp(); });
    MapCommand(ID_MOVE_DOWN, [this] { OnMoveDown(); });
    MapCommand(ID_SELECT_ALL, [this] { OnSelectAll(); });
    MapCommand(ID_INVERT_SELECT, [this] { OnInvertSelect(); });
    MapCommand(ID_VIEW_FILE_LIST, [this] { OnViewRuleBuilder(); });
    MapUpdate(ID_VIEW_FILE_LIST, [this](CCmdUI* pCmdUI) { OnUpdateViewRuleBuilder(pCmdUI); });
    // The rule builder's buttons, when they reach the view through command routing.
    MapCommand(ID_ADD_RULE, [this] { m_ruleBuilder.OnAddRule(); });
    MapCommand(ID_UPDATE_RULE, [this] { m_ruleBuilder.OnUpdateRule(); });
    MapCommand(IDC_REMOVE_RULE, [this] { m_ruleBuilder.OnRemoveRule(); });
    MapCommand(ID_RULE_MOVE_UP, [this] { m_ruleBuilder.OnMoveUp(); });
    MapCommand(ID_RULE_MOVE_DOWN, [this] { m_ruleBuilder.OnMoveDown(); });
    MapCommand(IDC_SAVE_RULE, [this] { m_ruleBuilder.OnSaveRule(); });
    return 0;
}

void CChildView::OnDestroy()
{
    QSettings settings;
    settings.beginGroup(QString::fromUtf16(kWorkspace));
    settings.setValue(QString::fromUtf16(kShowRuleBuilderKey), m_nShowRuleBuilder);
}

void CChildView::PostRefreshStatus()
{
    if (m_host.postCommand) m_host.postCommand(ID_REFRESH_STATUS);
}

// ---------------------------------------------------------------------------------------------
// Adding paths

void CChildView::AddPathToList(QString path, bool recurse)
{
    if (m_adding) {  // called again while an addition lets events through
        // The nested call shares the running state and leaves flushing and the cursor to the outer
        // call.
        AddPath(path, recurse, *m_adding);
        return;
    }
    AddState state;
    state.self = this;
    state.clock.start();
    m_adding = &state;
    AddPath(path, recurse, state);
    // The override cursor belongs to the application, so it is restored even when the view is
    // gone; members may be touched only after the check below.
    if (state.waitCursor) QApplication::restoreOverrideCursor();
    if (!state.self) return;  // the view went away while events were let through
    m_adding = nullptr;
    m_fileList.Model()->FlushPending();
}

void CChildView::AddPath(const QString& path, bool recurse, AddState& state)
{
    // A name here may hold "*" itself: an existing path is taken as it stands, not as a pattern.
    if (!path.isEmpty() && path.contains(u'*') && !FileBrowserFs::Exists(path)) {
        AddPattern(path, recurse, state);
        return;
    }
    // The path itself becomes a row even when it is a folder; with `recurse` its contents follow.
    AddEntry(path, state);
    if (recurse && FileBrowserFs::StatFolder(path)) AddPattern(AllFilesPattern(path), recurse, state);
}

// Adds the files matching the pattern and searches each matching subfolder with "*.*". Such a
// subfolder gets no row of its own. After each step that can run events, the view is checked and
// the search abandoned if it is gone.
void CChildView::AddPattern(const QString& pattern, bool recurse, AddState& state)
{
    const qsizetype slash = pattern.lastIndexOf(u'/');
    const QString folder = pattern.left(slash + 1);
    // Wildcards work in the name only: a folder part is a folder or nothing.
    FileBrowserFs::FolderId id;
    if (!FileBrowserFs::StatFolder(folder.isEmpty() ? u"."_qs : folder, &id)) return;
    // Only folders on the current branch are compared, which is enough to stop endless recursion;
    // a folder reached through two sibling paths is searched under both.
    for (const FileBrowserFs::FolderId& outer : state.ancestors)
        if (outer == id) return;  // a link back to a folder being searched
    std::vector<FileBrowserFs::Entry> entries;
    if (!FileBrowserFs::ListFolder(folder, entries)) return;

    const NameMatcher matcher(pattern.mid(slash + 1));
    state.ancestors.push_back(id);
    for (const FileBrowserFs::Entry& entry : entries) {
        if (!matcher.Matches(entry.name)) continue;
        const QString full = folder + entry.name;
        if (entry.folder) {
            AddPattern(AllFilesPattern(full), recurse, state);
            if (!state.self) return;
        } else {
            AddEntry(full, state);
        }
        KeepResponsive(state);
        if (!state.self) return;
    }
    // Leaving the folder takes it off the branch, so that a later sibling may lead to it again.
    state.ancestors.pop_back();
}

// The row stays pending until FlushPending, called in KeepResponsive and at the end of
// AddPathToList.
void CChildView::AddEntry(const QString& path, AddState&) { m_fileList.Model()->AppendPendingIfAbsent(path); }

// Does nothing until the next pass is due, so short additions finish without a wait cursor or
// event handling.
void CChildView::KeepResponsive(AddState& state)
{
    const qint64 now = state.clock.elapsed();
    if (now < state.nextPass) return;
    if (!state.waitCursor) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        state.waitCursor = true;
    }
    // Flushing first lets the repaint below show the rows found so far.
    m_fileList.Model()->FlushPending();
    // Paint and timers only: input waits until the addition is complete.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    // A handler may have destroyed the view; `state` itself is still valid on the outer caller's
    // stack.
    if (!state.self) return;
    // Counted from the end of the pass, so slow repaints cannot crowd out the search: a pass
    // ending at 75 ms puts the next at 135 ms.
    state.nextPass = state.clock.elapsed() + kEventPassMs;
}

// ---------------------------------------------------------------------------------------------
// Layout

void CChildView::LayoutChildren(bool showRuleBuilder)
{
    // m_nRibbonStep starts at 0, so the builder stays hidden until it is set to 1, whatever the
    // saved option says.
    if (m_nRibbonStep != 1) showRuleBuilder = false;
    const QRect client = contentsRect();
    if (showRuleBuilder) {
        // The builder keeps its present height and the list takes the rest. With the client area
        // at y 1 and 599 high, a builder of 200 ends at 201 and the list gets 1 + 599 - 201 = 399.
        // In a smaller window the list shrinks to 0 rather than to a negative height.
        const int builderBottom = m_ruleBuilder.geometry().y() + m_ruleBuilder.height();
        m_fileList.setGeometry(client.left(), builderBottom, client.width(),
                               std::max(0, client.y() + client.height() - builderBottom));
        m_fileList.show();
        m_ruleBuilder.setGeometry(client.left(), client.top(), client.width(),
                                  std::max(0, builderBottom - client.top()));
        m_ruleBuilder.show();
    } else {
        m_ruleBuilder.hide();
        m_fileList.setGeometry(client);
        m_fileList.show();
    }
    m_fileList.viewport()->update();
}

void CChildView::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    LayoutChildren(m_nShowRuleBuilder == 1);
}

// ---------------------------------------------------------------------------------------------
// Commands

void CChildView::OnUpdateViewRuleBuilder(CCmdUI* pCmdUI) { pCmdUI->SetCheck(m_nShowRuleBuilder == 1 ? 1 : 0); }

void CChildView::OnRemoveFromRename()
{
    if (m_fileList.GetItemCount() == 0) return;
    const QList<int> selected = m_fileList.GetSelectedItems();
    m_fileList.Model()->RemoveRowList(selected);
    // One refresh is posted for each selected row, so an empty selection posts none.
    for (qsizetype i = 0; i < selected.size(); ++i) PostRefreshStatus();
}

void CChildView::OnClearList()
{
    m_fileList.DeleteAllItems();
    PostRefreshStatus();
}

// Moves the marked row by deleting and reinserting it: in A, B, C with the mark on C, the result
// is A, C, B. Selection and mark are set again on the new row, so repeated commands carry the same
// path further. Without a mark, or on the first row, nothing happens.
void CChildView::OnMoveUp()
{
    const int count = m_fileList.GetItemCount();
    const int mark = m_fileList.GetSelectionMark();
    if (count == 0 || mark < 0 || mark == 0) return;
    const QString path = m_fileList.GetItemText(mark, 0);
    m_fileList.DeleteItem(mark);
    const int row = m_fileList.InsertItem(mark - 1, path);
    m_fileList.SetItemSelected(row, true);
    m_fileList.SetSelectionMark(row);
}

void CChildView::OnMoveDown()
{
    const int count = m_fileList.GetItemCount();
    const int mark = m_fileList.GetSelectionMark();
    if (count == 0 || mark < 0 || mark >= count - 1) return;
    const QString path = m_fileList.GetItemText(mark, 0);
    m_fileList.DeleteItem(mark);
    // Deleting shifts the later rows up by one, so mark + 1 lands just past the old neighbour: A,
    // B, C with the mark on A becomes B, A, C.
    const int row = m_fileList.InsertItem(mark + 1, path);
    m_fileList.SetItemSelected(row, true);
    m_fileList.SetSelectionMark(row);
}

void CChildView::OnSelectAll() { m_fileList.SelectAllItems(); }

void CChildView::OnInvertSelect() { m_fileList.InvertSelection(); }

void CChildView::OnViewRuleBuilder()
{
    m_nShowRuleBuilder = m_nShowRuleBuilder == 0 ? 1 : 0;
    LayoutChildren(m_nShowRuleBuilder == 1);
}

void CChildView::OnItemChangedFileList(int nItem)
{
    // Guards against a row number that no longer exists in the list.
    if (nItem < 0 || nItem >= m_fileList.GetItemCount()) return;
    const QString path = m_fileList.GetItemText(nItem, 0);
    m_ruleBuilder.SetSelectedFile(path);
    if (m_host.previewFile) m_host.previewFile(path);
}

// ---------------------------------------------------------------------------------------------
// Drops

void CChildView::OnDropFiles(const QStringList& paths)
{
    for (const QString& path : paths) {
        // AddPathToList can let events run that destroy this view, so the pointer is checked
        // before a member is used again.
        const QPointer<CChildView> self(this);
        AddPathToList(path, AddSubFolders());
        if (!self) return;
        PostRefreshStatus();
    }
}

void CChildView::OnDropFromPane(const QStringList& paths)
{
    const QPointer<CChildView> self(this);
    for (const QString& path : paths) {
        if (path.isEmpty()) continue;
        AddPathToList(path, AddSubFolders());
        if (!self) return;
    }
    // Unlike OnDropFiles, which posts a refresh for each path, this updates the status text
    // directly and once, after the last path.
    if (m_host.updateStatusText) m_host.updateStatusText();
}

bool CChildView::DropAccepted(const QDropEvent* event) const
{
    // Paths from the panes are taken by the list only (see eventFilter).
    return event->mimeData() && !FileBrowserDrag::HasPaths(event->mimeData()) && event->mimeData()->hasUrls();
}

void CChildView::dragEnterEvent(QDragEnterEvent* event)
{
    if (DropAccepted(event))
        event->acceptProposedAction();
    else
        event->ignore();
}

void CChildView::dragMoveEvent(QDragMoveEvent* event)
{
    if (DropAccepted(event))
        event->acceptProposedAction();
    else
        event->ignore();
}

void CChildView::dropEvent(QDropEvent* event)
{
    if (!DropAccepted(event)) {
        event->ignore();
        return;
    }
    // The drop is answered before the addition starts, as that may take long.
    event->acceptProposedAction();
    OnDropFiles(LocalPaths(event->mimeData()));
}

// Handles drags over the list's viewport, which receives them before this view does. Paths from
// the panes are accepted only here, while file addresses are taken both here and in the view's own
// drag handlers. Returning true keeps the viewport from processing the event itself, also when the
// drag is refused.
bool CChildView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_fileList.viewport()) return QFrame::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both event types.
        auto* drag = static_cast<QDragMoveEvent*>(event);
        if (FileBrowserDrag::HasPaths(drag->mimeData()) || DropAccepted(drag))
            drag->acceptProposedAction();
        else
            drag->ignore();
        return true;
    }
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        // Pane paths are tested first because DropAccepted refuses data that carries them.
        if (FileBrowserDrag::HasPaths(drop->mimeData())) {
            drop->acceptProposedAction();
            OnDropFromPane(FileBrowserDrag::Paths(drop->mimeData()));
        } else if (DropAccepted(drop)) {
            drop->acceptProposedAction();
            OnDropFiles(LocalPaths(drop->mimeData()));
        } else {
            drop->ignore();
        }
        return true;
    }
    default: return QFrame::eventFilter(watched, event);
    }
}
