#include "run/UndoReload.h"

#include <cerrno>

#include "frame/MainFrame.h"
#include "engine/NPublic.h"
#include "run/RenameRun.h"
#include "engine/RenameStep.h"

QString RowNewPath(const QString& oldPath, const QString& newName)
{
    if (newName.isEmpty() || !newName.contains(u'/')) return PathAppend(RemoveFileSpec(oldPath), newName);
    return newName;
}

void CMainFrame::OnUndoRename()
{
    m_bRenamed = 0;
    CFileListCtrl& list = m_wndView->m_fileList;
    for (int row = 0; row < list.GetItemCount(); ++row) {
        const QString oldPath = list.GetItemText(row, 0);
        const QString target = RowNewPath(oldPath, list.GetItemText(row, 1));
        if (target == oldPath) {
            list.SetItemText(row, 2, u"File not changed"_qs);
            continue;
        }
        // Never over a file that sits at the old path now: that row fails and both files stay.
        QString status;
        if (const int moveError = NPublic::MoveFileNoReplace(target, oldPath); moveError != 0)
            status = NPublic::FormatPrintf(u"Undo failed, exception: %d", {FileExceptionCause(moveError)});
        else if (NPublic::FileExists(oldPath))
            status = u"Undo successfully"_qs;
        else
            status = NPublic::FormatPrintf(u"Undo failed, error: %u", {ENOENT});
        list.SetItemText(row, 2, status);
    }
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
