/*
 * Shows a modal folder tree and turns the user's choice, or a typed path that does not exist yet,
 * into one folder path. Browse stores the starting folder in the static s_path and runs the
 * dialog, which reports its events to BrowseCallback; the callback answers by setting the
 * selection, the status line and the edit field. An existing folder comes back as Run's result. A
 * typed folder that had to be created closes the dialog as rejected and comes back through s_path
 * and s_created instead, so Browse resets both before the dialog opens and looks at both outcomes
 * after it.
 */
#include "panes/FolderBrowse.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

#include "panes/FileBrowserFs.h"
#include "engine/NPublicFiles.h"

QString NFolderBrowse::s_path;
bool NFolderBrowse::s_created = false;

namespace {

using Callback = int (*)(QWidget*, unsigned, const QString&, intptr_t);

// The folder browser: the title, a status line, the folder tree rooted at "/", an edit field
// and OK/Cancel.
class FolderBrowserDialog : public QDialog {
public:
    FolderBrowserDialog(QWidget* owner, const QString& title, unsigned flags, Callback callback, intptr_t data)
        : QDialog(owner), m_flags(flags), m_callback(callback), m_data(data)
    {
        setObjectName(QStringLiteral("folderBrowser"));
        setWindowTitle(u"Browse For Folder"_qs);
        auto* layout = new QVBoxLayout(this);

        auto* titleLabel = new QLabel(title, this);
        titleLabel->setObjectName(QStringLiteral("title"));
        titleLabel->setWordWrap(true);
        layout->addWidget(titleLabel);

        m_status = new QLabel(this);
        m_status->setObjectName(QStringLiteral("status"));
        // Without BIF_STATUSTEXT the line starts hidden, but OnOK still shows it when a path
        // cannot be resolved.
        m_status->setVisible(flags & NFolderBrowse::BIF_STATUSTEXT);
        layout->addWidget(m_status);

        m_model = new QFileSystemModel(this);
        m_model->setFilter(QDir::Dirs | QDir::Drives | QDir::NoDotAndDotDot);
        m_model->setRootPath(u"/"_qs);
        m_tree = new QTreeView(this);
        m_tree->setObjectName(QStringLiteral("folderTree"));
        m_tree->setModel(m_model);
        m_tree->setRootIndex(m_model->index(u"/"_qs));
        // Column 0 holds the name; the model's other columns are of no use in a picker.
        for (int column = 1; column < m_model->columnCount(); ++column) m_tree->hideColumn(column);
        m_tree->header()->hide();
        layout->addWidget(m_tree, 1);

        if (flags & NFolderBrowse::BIF_EDITBOX) {
            layout->addWidget(new QLabel(u"Folder:"_qs, this));
            m_edit = new QLineEdit(this);
            m_edit->setObjectName(QStringLiteral("folderEdit"));
            layout->addWidget(m_edit);
        }

        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
        buttons->setObjectName(QStringLiteral("buttons"));
        layout->addWidget(buttons);
        connect(buttons, &QDialogButtonBox::accepted, this, [this] { OnOK(); });
        connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
        // Must follow setModel, which gives the tree a new selection model, and must be in place
        // before Run, whose first selection fills the edit field through this signal.
        connect(m_tree->selectionModel(), &QItemSelectionModel::currentChanged, this,
                [this](const QModelIndex& current) { Notify(NFolderBrowse::BFFM_SELCHANGED, PathOf(current)); });
        resize(330, 420);
    }

    // Shows the browser modally; the chosen folder, or "" when it closed without one.
    QString Run()
    {
        // Sent before exec(), which blocks until the dialog closes; the callback selects the
        // starting folder here.
        Notify(NFolderBrowse::BFFM_INITIALIZED, QString());
        // The edit field takes the focus, so the tree does not pick a folder by itself.
        if (m_edit) m_edit->setFocus();
        return exec() == QDialog::Accepted ? m_result : QString();
    }

    void SetSelection(const QString& path)
    {
        if (path.isEmpty()) return;
        const QModelIndex index = m_model->index(QDir::cleanPath(path));
        // A starting folder that no longer exists leaves the tree without a selection.
        if (!index.isValid()) return;
        m_tree->setCurrentIndex(index);
        m_tree->scrollTo(index);
    }

    void SetStatusText(const QString& text) { m_status->setText(text); }

private:
    QString PathOf(const QModelIndex& index) const
    {
        return index.isValid() ? QDir::cleanPath(m_model->filePath(index)) : QString();
    }

    int Notify(unsigned msg, const QString& param) { return m_callback ? m_callback(this, msg, param, m_data) : 0; }

    void OnOK()
    {
        const QString selected = PathOf(m_tree->currentIndex());
        const QString typed = m_edit ? m_edit->text() : QString();
        // With nothing typed or selected, OK does nothing and the dialog stays open.
        if (typed.isEmpty() && selected.isEmpty()) return;
        // A relative name is taken inside the selected folder, or inside the tree's root.
        QString target = typed.isEmpty() ? selected : typed;
        // With "/home/a" selected, typing "b/c" gives "/home/a/b/c"; with no selection, "b" gives
        // "/b".
        if (!typed.isEmpty() && QDir::isRelativePath(typed))
            target = (selected.isEmpty() ? u"/"_qs : selected + u'/') + typed;
        // The tree shows a name that is not UTF-8 with U+FFFD: it must map back to one folder.
        QString exact;
        if (!FileBrowserFs::ResolveShownPath(target, exact, !typed.isEmpty())) {
            m_status->setText(FileBrowserFs::UnresolvedPathText(target));
            m_status->show();
            return;
        }
        // A folder picked in the tree is taken without a further check; typed text must name an
        // existing folder.
        if (typed.isEmpty() || FileBrowserFs::StatFolder(exact)) {
            m_result = QDir::cleanPath(exact);
            accept();
            return;
        }
        // Without BIF_VALIDATE an unknown name just leaves the dialog open.
        if (!(m_flags & NFolderBrowse::BIF_VALIDATE)) return;
        // 0 means the callback has dealt with the path. Rejecting keeps m_result empty, which
        // sends Browse on to s_created; any other value leaves the dialog open for another try.
        if (Notify(NFolderBrowse::BFFM_VALIDATEFAILEDW, exact) == 0) reject();
    }

    unsigned m_flags;
    Callback m_callback;
    intptr_t m_data;
    QLabel* m_status = nullptr;
    QFileSystemModel* m_model = nullptr;
    QTreeView* m_tree = nullptr;
    // Null without BIF_EDITBOX, so Run and OnOK test it before use.
    QLineEdit* m_edit = nullptr;
    // Set just before accept(), so it is empty after a cancel or a folder creation.
    QString m_result;
};

}  // namespace

bool NFolderBrowse::Browse(const QString& title, QWidget* owner, QString& path)
{
    const QString text = title.isEmpty() ? u"Please select folder:"_qs : title;
    s_path = path;
    s_created = false;

    FolderBrowserDialog browser(owner, text, BIF_RETURNONLYFSDIRS | BIF_STATUSTEXT | BIF_EDITBOX | BIF_VALIDATE,
                                &NFolderBrowse::BrowseCallback, 0);
    const QString chosen = browser.Run();
    if (!chosen.isEmpty()) {
        path = chosen;
        return true;
    }
    // Reached when the dialog gave no folder: either a cancel, or a typed folder that the callback
    // created.
    if (s_created) {
        path = s_path;
        return true;
    }
    return false;
}

int NFolderBrowse::BrowseCallback(QWidget* browser, unsigned msg, const QString& param, intptr_t)
{
    // The dialog class has no Q_OBJECT macro, so qobject_cast could not identify it.
    auto* dialog = dynamic_cast<FolderBrowserDialog*>(browser);
    if (!dialog) return 0;
    // Work on a copy, so that s_path changes only once a folder has been created.
    QString buffer = s_path;
    switch (msg) {
    case BFFM_INITIALIZED: dialog->SetSelection(buffer); return 0;
    case BFFM_SELCHANGED: {
        buffer = param;
        // With no selection the status line keeps its last path, while the edit field is emptied.
        if (!buffer.isEmpty()) dialog->SetStatusText(buffer);
        // The edit field mirrors the selection.
        if (auto* edit = browser->findChild<QLineEdit*>()) edit->setText(buffer);
        return 0;
    }
    case BFFM_VALIDATEFAILEDW: {
        buffer = param;
        bool created = false;
        // Both a failure and a call that created nothing keep the browser open, and s_path stays
        // as it was.
        if (NPublic::CreateFolderPath(buffer, &created) != 0 || !created) return 1;
        s_created = true;
        s_path = buffer;
        return 0;
    }
    default: return 0;
    }
}
