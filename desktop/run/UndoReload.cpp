#include "run/UndoReload.h"

#include <cerrno>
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

// The result of a row after Undo, moving the file from the row's new path back to `oldPath`.
RowResult UndoRow(const QString& oldPath, const QString& newName)
{
    using Outcome = RowResult::Outcome;
    const QString target = RowNewPath(oldPath, newName);
    if (target == oldPath) return RowResult::Of(Outcome::NotChanged);
    // Never over a file that sits at the old path now: that row fails and both files stay.
    if (const int moveError = g_pfnUndoMoveFile(target, oldPath); moveError != 0)
        return RowResult::Of(Outcome::UndoRefused, moveError);
    bool exists = false;
    if (const int error = NPublic::FileExists(oldPath, exists); error != 0)
        return RowResult::Of(Outcome::UndoLost, error);
    return exists ? RowResult::Of(Outcome::Undone) : RowResult::Of(Outcome::UndoLost, ENOENT);
}

}  // namespace

int (*g_pfnUndoMoveFile)(const QString& from, const QString& to) = NPublic::MoveFileNoReplace;

void RenameRun::Undo()
{
    if (m_worker) return;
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
                result = UndoRow(oldPaths.at(row), newNames.at(row));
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
    CFileListCtrl& list = m_fileList;
    for (int row = list.GetItemCount() - 1; row >= 0; --row) {
        const QString oldPath = list.GetItemText(row, 0);
        const QString newName = list.GetItemText(row, 1);
        // A path whose existence cannot be told counts as missing.
        bool exists = false;
        if (NPublic::FileExists(oldPath, exists) != 0 || !exists) {
            const QString newPath = newName.isEmpty() ? QString() : RowNewPath(oldPath, newName);
            if (newPath.isEmpty() || NPublic::FileExists(newPath, exists) != 0 || !exists) {
                list.DeleteItem(row);
                continue;
            }
            list.SetItemText(row, 0, newPath);
        }
        list.SetItemText(row, 1, QString());
        list.SetItemResult(row, RowResult());
    }
    m_renamed = false;
}
