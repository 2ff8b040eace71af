#include "run/UndoReload.h"

#include <cerrno>
#include <utility>
#include <vector>

#include "frame/MainFrame.h"
#include "engine/NPublicFiles.h"
#include "engine/NPublicLog.h"
#include "run/RenameRun.h"
#include "run/RowBatches.h"
#include "engine/RenameStep.h"

QString RowNewPath(const QString& oldPath, const QString& newName)
{
    if (newName.isEmpty() || !newName.contains(u'/')) return PathAppend(RemoveFileSpec(oldPath), newName);
    return newName;
}

namespace {

// Column 2 of a row after Undo, moving the file from the row's new path back to `oldPath`.
QString UndoRow(const QString& oldPath, const QString& newName)
{
    const QString target = RowNewPath(oldPath, newName);
    if (target == oldPath) return u"File not changed"_qs;
    // Never over a file that sits at the old path now: that row fails and both files stay.
    if (const int moveError = g_pfnUndoMoveFile(target, oldPath); moveError != 0)
        return NPublic::FormatPrintf(u"Undo failed, exception: %d", {FileExceptionCause(moveError)});
    if (NPublic::FileExists(oldPath)) return u"Undo successfully"_qs;
    return NPublic::FormatPrintf(u"Undo failed, error: %u", {ENOENT});
}

}  // namespace

int (*g_pfnUndoMoveFile)(const QString& from, const QString& to) = NPublic::MoveFileNoReplace;

void CMainFrame::OnUndoRename()
{
    if (m_hRenameThread) return;
    m_bRenamed = 0;
    if (m_wndView->m_fileList.GetItemCount() == 0) return;
    RunWithProgress([this] { UndoThreadProc(this); });
}

unsigned CMainFrame::UndoThreadProc(CMainFrame* frame)
{
    ProgressDlg& dlg = frame->m_progressDlg;
    CFileListCtrl& list = frame->m_wndView->m_fileList;
    // The dialog is modal, so the rows cannot change while the files are moved: they are read once.
    QStringList oldPaths;
    QStringList newNames;
    dlg.Calls().Send([&] {
        const int count = list.GetItemCount();
        oldPaths.reserve(count);
        newNames.reserve(count);
        for (int row = 0; row < count; ++row) {
            oldPaths.append(list.GetItemText(row, 0));
            newNames.append(list.GetItemText(row, 1));
        }
    });
    const int rowCount = static_cast<int>(oldPaths.size());
    dlg.SendSetFullRange(0, rowCount);

    // Column 2 of the rows done, handed to the list in batches; the bar then stands at `nextRow`.
    std::vector<std::pair<int, QString>> done;
    auto deliver = [&](int nextRow) {
        dlg.Calls().Send([&] {
            for (const auto& [row, status] : done) list.SetItemText(row, 2, status);
            if (nextRow >= 0) dlg.SendSetPos(nextRow);
        });
        done.clear();
    };
    RowBatches batches;
    for (int row = 0; row < rowCount; ++row) {
        // A Cancel leaves the rows after the one in hand as they are.
        if (dlg.m_bAbort) break;
        if (row > 0 && batches.Due()) deliver(row);
        batches.Add();
        done.emplace_back(row, UndoRow(oldPaths.at(row), newNames.at(row)));
    }
    deliver(-1);
    if (!dlg.m_bAbort) dlg.PostCancel();
    return 0;
}

void CMainFrame::OnUpdateUndoRename(CCmdUI* pCmdUI) { pCmdUI->Enable(m_bRenamed != 0); }

void CMainFrame::OnReloadFileList()
{
    CFileListCtrl& list = m_wndView->m_fileList;
    for (int row = list.GetItemCount() - 1; row >= 0; --row) {
        const QString oldPath = list.GetItemText(row, 0);
        const QString newName = list.GetItemText(row, 1);
        if (!NPublic::FileExists(oldPath)) {
            const QString newPath = newName.isEmpty() ? QString() : RowNewPath(oldPath, newName);
            if (newPath.isEmpty() || !NPublic::FileExists(newPath)) {
                list.DeleteItem(row);
                continue;
            }
            list.SetItemText(row, 0, newPath);
        }
        list.SetItemText(row, 1, QString());
        list.SetItemText(row, 2, QString());
    }
    m_bRenamed = 0;
}
