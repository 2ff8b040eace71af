#include "run/UndoReload.h"

#include <QSignalBlocker>

#include <cerrno>
#include <functional>
#include <utility>
#include <vector>

#include "common/PathsAndMessages.h"
#include "engine/NPublicFiles.h"
#include "engine/NPublicLog.h"
#include "panes/FileListCtrl.h"
#include "run/RenameRun.h"
#include "run/RowBatches.h"
#include "run/RowResult.h"

QString RowNewPath(const QString& oldPath, const QString& newName)
{
    if (newName.isEmpty() || !newName.contains(u'/')) return PathAppend(RemoveFileSpec(oldPath), newName);
    return newName;
}

namespace {

// The result of a row after Undo, moving the file from the row's new path back to `oldPath`
// through `move`.
RowResult UndoRow(const QString& oldPath, const QString& newName, RenameRun::UndoMoveFunction move)
{
    using Outcome = RowResult::Outcome;
    const QString target = RowNewPath(oldPath, newName);
    if (target == oldPath) return RowResult::Of(Outcome::NotChanged);
    // Never over a file that sits at the old path now: that row fails and both files stay.
    if (const int moveError = move(target, oldPath); moveError != 0)
        return RowResult::Of(Outcome::UndoRefused, moveError);
    bool exists = false;
    if (const int error = NPublic::FileExists(oldPath, exists); error != 0)
        return RowResult::Of(Outcome::UndoLost, error);
    return exists ? RowResult::Of(Outcome::Undone) : RowResult::Of(Outcome::UndoLost, ENOENT);
}

// What Reload found for the rows: the new path of each row whose file moved there (empty for a
// row that stays), and the rows whose file went, ascending.
struct ReloadFound {
    std::vector<QString> movedTo;
    QList<int> gone;
};

}  // namespace

void RenameRun::Undo()
{
    if (m_running || m_reloadStep.Busy()) return;
    if (m_fileList.GetItemCount() == 0) {
        m_renamed = false;
        return;
    }
    RunWithProgress([this] { UndoRows(); });
}

void RenameRun::UndoRows()
{
    ProgressDlg& dlg = m_progress;
    CFileListCtrl& list = m_fileList;
    // The renamed state ends only once Undo has been through every row. After a Cancel, or a
    // failure that stops the worker, the rows not reached keep it: Undo goes on with them, and a
    // job file saved meanwhile keeps them as renamed.
    bool finished = false;
    try {
        // The dialog is modal, so the rows cannot change while the files are moved: they are read
        // once. A row that Undo has been through already is not moved again.
        QStringList oldPaths;
        QStringList newNames;
        std::vector<bool> reached;
        dlg.Calls().Send([&] {
            const int count = list.GetItemCount();
            oldPaths.reserve(count);
            newNames.reserve(count);
            reached.reserve(count);
            for (int row = 0; row < count; ++row) {
                oldPaths.append(list.GetItemText(row, 0));
                newNames.append(list.GetItemText(row, 1));
                reached.push_back(list.GetItemResult(row).FromUndo());
            }
        });
        const int rowCount = static_cast<int>(oldPaths.size());
        dlg.SendSetFullRange(0, rowCount);

        // The results of the rows done, handed to the list in batches; the bar then stands at
        // `nextRow`. Room for every row is taken at once, so that keeping a result cannot fail.
        std::vector<std::pair<int, RowResult>> done;
        done.reserve(rowCount);
        auto deliver = [&](int nextRow) {
            dlg.Calls().Send([&] {
                for (const auto& [row, result] : done) list.SetItemResult(row, result);
                if (nextRow >= 0) dlg.SendSetPos(nextRow);
            });
            done.clear();
        };
        RowBatches batches;
        int row = 0;
        for (; row < rowCount; ++row) {
            // A Cancel leaves the rows after the one in hand as they are.
            if (dlg.m_bAbort) break;
            if (reached[row]) continue;
            if (row > 0 && batches.Due()) deliver(row);
            batches.Add();
            RowResult result;
            try {
                result = UndoRow(oldPaths.at(row), newNames.at(row), m_undoMove);
            } catch (...) {
                // Out of memory, most likely: Undo stops here as at a Cancel; the row keeps its
                // renamed state.
                break;
            }
            done.emplace_back(row, std::move(result));
        }
        deliver(-1);
        finished = row == rowCount;
    } catch (...) {
        // The rows whose results did not reach the list keep their renamed state; one that was
        // moved back already fails harmlessly when Undo meets it again.
    }
    if (finished) m_renamed = false;
    if (!dlg.m_bAbort) dlg.PostCancel();
}

void RenameRun::Reload()
{
    if (m_running || m_reloadStep.Busy()) return;
    CFileListCtrl& list = m_fileList;
    FileListModel& model = *list.Model();
    const int count = list.GetItemCount();
    QStringList oldPaths;
    QStringList newNames;
    oldPaths.reserve(count);
    newNames.reserve(count);
    m_reloadStep.InSlices(count, [&](int from, int to) {
        for (int row = from; row < to; ++row) {
            oldPaths.append(list.GetItemText(row, 0));
            newNames.append(list.GetItemText(row, 1));
        }
    });

    // The files are looked for on the worker.
    const std::function<ReloadFound(const StepControl&)> look = [&](const StepControl& control) {
        ReloadFound found;
        found.movedTo.resize(static_cast<size_t>(count));
        for (int row = 0; row < count; ++row) {
            if (row % ListStep::kBlockRows == 0) {
                if (control.Stopped()) break;
                control.Report(row, count);
            }
            const QString& oldPath = oldPaths.at(row);
            // A path whose existence cannot be told counts as missing.
            bool exists = false;
            if (NPublic::FileExists(oldPath, exists) == 0 && exists) continue;
            const QString& newName = newNames.at(row);
            const QString newPath = newName.isEmpty() ? QString() : RowNewPath(oldPath, newName);
            if (newPath.isEmpty() || NPublic::FileExists(newPath, exists) != 0 || !exists)
                found.gone.append(row);
            else
                found.movedTo[static_cast<size_t>(row)] = newPath;
        }
        return found;
    };
    ReloadFound found;
    // A Cancel, or a list that changed meanwhile, leaves the list as it was.
    if (!m_reloadStep.Run(look, found) || m_reloadStep.Cancelled() || list.GetItemCount() != count) return;

    // The texts change without a signal per cell; the views learn of them once at the end.
    m_reloadStep.InSlices(count, [&](int from, int to) {
        const QSignalBlocker quiet(model);
        for (int row = from; row < to; ++row) {
            const QString& movedTo = found.movedTo[static_cast<size_t>(row)];
            if (!movedTo.isEmpty()) model.SetText(row, 0, movedTo);
            if (!newNames.at(row).isEmpty()) model.SetText(row, 1, QString());
            if (model.Result(row).outcome != RowResult::Outcome::None) model.SetResult(row, RowResult());
        }
    });
    if (count > 0) emit model.dataChanged(model.index(0, 0), model.index(count - 1, FileListModel::kColumnCount - 1));
    model.RemoveRowList(found.gone);
    m_renamed = false;
}
