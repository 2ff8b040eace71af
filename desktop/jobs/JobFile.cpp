#include "jobs/JobFile.h"

#include <QFileDialog>
#include <QMessageBox>

#include <cerrno>
#include <utility>

#include "common/PathsAndMessages.h"
#include "panes/FileBrowserFs.h"
#include "panes/FileListCtrl.h"
#include "engine/NPublicFiles.h"
#include "jobs/RecentFileList.h"
#include "jobs/WholeFileSave.h"
#include "rules/RuleBuilder.h"
#include "run/RowResult.h"

namespace {

const QString kFilter = u"Corvale File (*.cvn)"_qs;
const QString kExtension = u"cvn"_qs;

// The file dialog of Save (with the default extension and the question before replacing a file)
// or Open, starting in `folder`; "" when cancelled.
QString AskJobFilePath(QWidget* parent, bool save, const QString& folder)
{
    QFileDialog dialog(parent);
    dialog.setObjectName(save ? QStringLiteral("saveJobDialog") : QStringLiteral("openJobDialog"));
    dialog.setWindowTitle(save ? u"Save As"_qs : u"Open"_qs);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    if (save) dialog.setDefaultSuffix(kExtension);
    dialog.setNameFilter(kFilter);
    dialog.setDirectory(folder);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
    return dialog.selectedFiles().constFirst();
}

}  // namespace

bool WriteJobFile(const QString& path, const JobFileData& job, int* error)
{
    // Written whole beside the target and renamed over it only once complete, on the path's exact
    // bytes; a failed save leaves an earlier file as it was.
    const int result = WholeFileSave::Replace(path, StoreJobFile(job));
    if (error) *error = result;
    return result == 0;
}

StringArchive::LoadError ReadJobFile(const QString& path, JobFileData& job)
{
    QByteArray bytes;
    if (const int error = NPublic::ReadWholeFile(path, bytes); error != 0)
        return error == EFBIG ? StringArchive::LoadError::Generic : StringArchive::LoadError::CannotOpen;
    return ParseJobFile(bytes, job);
}

QString DamagedJobFileText(const QString& path, StringArchive::LoadError error)
{
    const QString reason = error == StringArchive::LoadError::EndOfFile ? u"it ends before its last entry"_qs
                                                                        : u"its contents are damaged"_qs;
    return u"The batch file \"%1\" cannot be loaded because %2. The file list and the rules are unchanged."_qs.arg(
        path, reason);
}

// ---------------------------------------------------------------------------------------------

JobFiles::JobFiles(CFileListCtrl& list, RuleBuilder& rules, std::function<bool()> renamed,
                   std::function<void(bool)> setRenamed, CRecentFileList* recent, QWidget* window)
    : m_fileList(list),
      m_ruleBuilder(rules),
      m_renamed(std::move(renamed)),
      m_setRenamed(std::move(setRenamed)),
      m_recent(recent),
      m_window(window)
{}

void JobFiles::SaveAs()
{
    const QString shown = AskJobFilePath(m_window, true, WholeFileSave::DialogStartFolder(m_folder));
    if (shown.isEmpty()) return;
    QString path;
    if (!FileBrowserFs::ResolveShownPath(shown, path, true)) {
        emit statusMessage(FileBrowserFs::UnresolvedPathText(shown));
        return;
    }
    m_folder = WholeFileSave::FolderOf(path);
    Save(path);
}

bool JobFiles::Save(const QString& path)
{
    const CFileListCtrl& list = m_fileList;
    const bool renamed = m_renamed();
    JobFileData job;
    const int rows = list.GetItemCount();
    for (int row = 0; row < rows; ++row) {
        if (renamed) {
            job.originalPaths.append(list.GetItemText(row, 0));
            job.newNames.append(list.GetItemText(row, 1));
            job.statusTexts.append(list.GetItemText(row, 2));
        } else {
            job.newNames.append(list.GetItemText(row, 0));
        }
    }
    job.ruleLines = m_ruleBuilder.GetRuleLines();
    job.renamed = renamed ? 1 : 0;

    int error = 0;
    if (!WriteJobFile(path, job, &error)) {
        ShowAppMessage(m_window, WholeFileSave::FailureText(u"batch file"_qs, path, error));
        return false;
    }
    if (m_recent) m_recent->Add(path);
    return true;
}

void JobFiles::Open()
{
    const QString shown = AskJobFilePath(m_window, false, WholeFileSave::DialogStartFolder(m_folder));
    if (shown.isEmpty()) return;
    QString path;
    if (!FileBrowserFs::ResolveShownPath(shown, path)) {
        emit statusMessage(FileBrowserFs::UnresolvedPathText(shown));
        return;
    }
    m_folder = WholeFileSave::FolderOf(path);
    Load(path, true);
}

void JobFiles::Load(const QString& path, bool addToRecent)
{
    JobFileData job;
    const StringArchive::LoadError error = ReadJobFile(path, job);
    if (error == StringArchive::LoadError::CannotOpen) return;
    if (error != StringArchive::LoadError::None) {
        ShowAppMessage(m_window, DamagedJobFileText(path, error));
        return;
    }

    const bool renamed = job.renamed != 0;
    m_setRenamed(renamed);
    CFileListCtrl& list = m_fileList;
    list.DeleteAllItems();
    if (renamed) {
        for (qsizetype i = 0; i < job.originalPaths.size(); ++i) {
            const int row = list.InsertItem(static_cast<int>(i), job.originalPaths[i]);
            if (i < job.newNames.size()) list.SetItemText(row, 1, job.newNames[i]);
            if (i < job.statusTexts.size() && !job.statusTexts[i].contains(u'\\'))
                list.SetItemResult(row, RowResult::FromText(job.statusTexts[i]));
        }
    } else {
        for (qsizetype i = 0; i < job.newNames.size(); ++i) list.InsertItem(static_cast<int>(i), job.newNames[i]);
    }
    m_ruleBuilder.SetRuleLines(job.ruleLines);
    emit loaded();
    if (addToRecent && m_recent) m_recent->Add(path);
}
