#include "jobs/JobFile.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QSignalBlocker>

#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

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

StringArchive::LoadError ReadJobFile(const QString& path, JobFileData& job, const JobFileStop& stop)
{
    QByteArray bytes;
    if (const int error = NPublic::ReadWholeFile(path, bytes); error != 0)
        return error == EFBIG ? StringArchive::LoadError::Generic : StringArchive::LoadError::CannotOpen;
    return ParseJobFile(bytes, job, stop);
}

namespace {

// The message for a job file that could not be read into memory, `error` the errno.
QString CannotLoadText(const QString& path, int error)
{
    return u"The batch file \"%1\" cannot be loaded (%2). The file list and the rules are unchanged."_qs.arg(
        path, QString::fromLocal8Bit(std::strerror(error)));
}

}  // namespace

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
    if (m_step.Busy()) return false;
    const CFileListCtrl& list = m_fileList;
    const bool renamed = m_renamed();
    const int rows = list.GetItemCount();
    // The rows as they stand; their texts are made on the worker.
    QStringList paths;
    QStringList newNames;
    std::vector<RowResult> results;
    paths.reserve(rows);
    if (renamed) {
        newNames.reserve(rows);
        results.reserve(static_cast<size_t>(rows));
    }
    m_step.InSlices(rows, [&](int from, int to) {
        for (int row = from; row < to; ++row) {
            paths.append(list.GetItemText(row, 0));
            if (!renamed) continue;
            newNames.append(list.GetItemText(row, 1));
            results.push_back(list.GetItemResult(row));
        }
    });
    const QStringList rules = m_ruleBuilder.GetRuleLines();

    struct Written {
        bool begun = false;  // the file was being written: a Cancel came too late to matter
        int error = 0;
    };
    const std::function<Written(const StepControl&)> write = [&](const StepControl& control) {
        Written written;
        JobFileData job;
        if (renamed) {
            job.originalPaths = paths;
            job.newNames = newNames;
            job.statusTexts.reserve(rows);
            for (int row = 0; row < rows; ++row) {
                if (row % ListStep::kBlockRows == 0) {
                    if (control.Stopped()) return written;
                    control.Report(row, 2 * int64_t{rows});
                }
                job.statusTexts.append(results[static_cast<size_t>(row)].Text());
            }
        } else {
            job.newNames = paths;
        }
        job.ruleLines = rules;
        job.renamed = renamed ? 1 : 0;
        int arrays = 0;
        const QByteArray bytes = StoreJobFile(job, [&] {
            control.Report(rows + int64_t{rows} * arrays++ / 4, 2 * int64_t{rows});
            return control.Stopped();
        });
        if (control.Stopped()) return written;
        written.begun = true;
        // Written whole beside the target and renamed over it only once complete.
        written.error = WholeFileSave::Replace(path, bytes);
        return written;
    };
    Written written;
    if (!m_step.Run(write, written)) written = {true, ENOMEM};  // out of memory: nothing was replaced
    if (!written.begun) return false;                           // cancelled: an earlier file stays
    if (written.error != 0) {
        ShowAppMessage(m_window, WholeFileSave::FailureText(u"batch file"_qs, path, written.error));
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
    if (m_step.Busy()) return;
    // The rows as the list takes them, made on the worker.
    struct Read {
        StringArchive::LoadError error = StringArchive::LoadError::None;
        QStringList paths;
        QStringList newNames;  // with the renamed state only
        std::vector<RowResult> results;
        QStringList ruleLines;
        bool renamed = false;
    };
    const std::function<Read(const StepControl&)> read = [&](const StepControl& control) {
        Read rows;
        JobFileData job;
        // The arrays make up most of the work: the bar moves a quarter for each.
        int arrays = 0;
        rows.error = ReadJobFile(path, job, [&] {
            control.Report(arrays++, 4);
            return control.Stopped();
        });
        if (rows.error != StringArchive::LoadError::None || control.Stopped()) return rows;
        rows.renamed = job.renamed != 0;
        rows.ruleLines = job.ruleLines;
        if (!rows.renamed) {
            rows.paths = job.newNames;
            return rows;
        }
        rows.paths = job.originalPaths;
        const qsizetype count = rows.paths.size();
        rows.newNames.reserve(count);
        rows.results.reserve(static_cast<size_t>(count));
        for (qsizetype i = 0; i < count; ++i) {
            if (i % ListStep::kBlockRows == 0) {
                if (control.Stopped()) return rows;
                control.Report(i, count);
            }
            rows.newNames.append(i < job.newNames.size() ? job.newNames[i] : QString());
            const bool hasStatus = i < job.statusTexts.size() && !job.statusTexts[i].contains(u'\\');
            rows.results.push_back(hasStatus ? RowResult::FromText(job.statusTexts[i]) : RowResult());
        }
        return rows;
    };
    Read rows;
    if (!m_step.Run(read, rows)) {
        ShowAppMessage(m_window, CannotLoadText(path, ENOMEM));
        return;
    }
    if (m_step.Cancelled()) return;  // the list and the rules stay as they were
    if (rows.error == StringArchive::LoadError::CannotOpen) return;
    if (rows.error != StringArchive::LoadError::None) {
        ShowAppMessage(m_window, DamagedJobFileText(path, rows.error));
        return;
    }

    // One reset and one insertion for the views; the texts of the renamed state then follow
    // without a signal per cell.
    m_setRenamed(rows.renamed);
    CFileListCtrl& list = m_fileList;
    FileListModel& model = *list.Model();
    // The list's texts are taken first, so that emptying it only drops references and the
    // texts are freed on the worker.
    struct Dropped {
        QStringList paths, newNames;
        std::vector<RowResult> results;
    };
    auto dropped = std::make_shared<Dropped>();
    const int oldCount = list.GetItemCount();
    dropped->paths.reserve(oldCount);
    dropped->newNames.reserve(oldCount);
    dropped->results.reserve(static_cast<size_t>(oldCount));
    m_step.InSlices(oldCount, [&](int from, int to) {
        for (int row = from; row < to; ++row) {
            dropped->paths.append(list.GetItemText(row, 0));
            dropped->newNames.append(list.GetItemText(row, 1));
            dropped->results.push_back(list.GetItemResult(row));
        }
    });
    list.DeleteAllItems();
    m_step.LetGo(std::move(dropped));
    // The rows reach the views in blocks.
    const int count = static_cast<int>(rows.paths.size());
    m_step.InSlices(count, [&](int from, int to) {
        for (int row = from; row < to; ++row) model.AppendPending(rows.paths[row]);
        model.FlushPending();
    });
    if (rows.renamed && count > 0) {
        m_step.InSlices(count, [&](int from, int to) {
            const QSignalBlocker quiet(model);
            for (int row = from; row < to; ++row) {
                if (!rows.newNames[row].isEmpty()) model.SetText(row, 1, rows.newNames[row]);
                const RowResult& result = rows.results[static_cast<size_t>(row)];
                if (result.outcome != RowResult::Outcome::None) model.SetResult(row, result);
            }
        });
        emit model.dataChanged(model.index(0, 0), model.index(count - 1, FileListModel::kColumnCount - 1));
    }
    m_ruleBuilder.SetRuleLines(rows.ruleLines);
    emit loaded();
    if (addToRecent && m_recent) m_recent->Add(path);
}
