/*
 * Runs the rules over the file list, either as a preview that shows the new names or as a real
 * rename. The work is done on a second thread while the user-interface thread stays in the
 * progress dialog; the thread reaches the list and the rules through ControlMessages, and a row
 * that fails does not stop the others. StartRenamingThread sets the shared mode and abort flag
 * before the thread starts, and deletes the thread only once it has finished.
 */
#include "RenameRun.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QThread>

#include <cerrno>
#include <new>

#include "ChildView.h"
#include "CommandLine.h"
#include "MainFrame.h"
#include "NPublic.h"
#include "PictureConverter.h"
#include "RenameRules.h"
#include "TextUtil.h"

namespace {

const QString kNoFiles = u"There's no file in the file list ready for renaming yet, please add some files or "
                         u"folders first in step 1."_qs;
const QString kNoRules = u"Please select some renaming rules from the rule list or build one using the rule "
                         u"builder in step 2."_qs;

// What the renaming thread sends to the list controls. Each call waits until the
// user-interface thread has served it.
class ControlMessages {
public:
    explicit ControlMessages(CMainFrame& frame) : m_frame(frame), m_calls(frame.m_progressDlg.Calls()) {}

    int GetItemCount()
    {
        return m_calls.Send([this] { return m_frame.m_wndView->m_fileList.GetItemCount(); });
    }
    QString GetItemText(int row, int column)
    {
        return m_calls.Send([this, row, column] { return m_frame.m_wndView->m_fileList.GetItemText(row, column); });
    }
    void SetItemText(int row, int column, const QString& text)
    {
        m_calls.Send([this, row, column, text] { m_frame.m_wndView->m_fileList.SetItemText(row, column, text); });
    }
    int GetRuleCount()
    {
        return m_calls.Send([this] { return m_frame.m_wndView->m_ruleBuilder.GetRuleCount(); });
    }
    QString GetRuleText(int index)
    {
        return m_calls.Send([this, index] { return m_frame.m_wndView->m_ruleBuilder.GetRuleLine(index); });
    }

private:
    CMainFrame& m_frame;
    SentCalls& m_calls;
};

// The checks of Preview and Start: files in the list, then rules in the rule list.
bool ReadyToRun(CMainFrame& frame)
{
    // Called on the user-interface thread before the run, so the controls are read directly. With
    // both lists empty, only the message about files appears.
    if (frame.m_wndView->m_fileList.GetItemCount() == 0) {
        ShowAppMessage(&frame, kNoFiles);
        return false;
    }
    if (frame.m_wndView->m_ruleBuilder.GetRuleCount() == 0) {
        ShowAppMessage(&frame, kNoRules);
        return false;
    }
    return true;
}

bool HasMarker(const QString& newPath, const char16_t* marker)
{
    // A marker at the very start does not count: it needs at least one character before it.
    return newPath.indexOf(QString::fromUtf16(marker)) >= 1;
}

QString FailureText(int errorCode)
{
    return NPublic::FormatPrintf(u"Rename failed, %s", {NPublic::GetSystemErrorText(errorCode)});
}

}  // namespace

// RenamingThreadProc applies the rules through this pointer, on the renaming thread, so a function
// put here must be fit to run there.
QString (*g_pfnApplyRenameRules)(const QStringList&, RenameEngine*, QString, int) = ApplyRenameRules;

// "/a/b.txt" gives "/a", "/b.txt" gives "/", and a bare "b.txt" gives an empty string.
QString RemoveFileSpec(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    if (slash < 0)
        return QString();
    return slash == 0 ? u"/"_qs : path.left(slash);
}

QString StripPath(const QString& path)
{
    qsizetype slash = path.lastIndexOf(u'/');
    // A slash at the end belongs to the name: "/a/b/" gives "b/". The test for slash > 0 keeps the
    // second search from getting -1, which would start at the end again.
    if (slash > 0 && slash == path.size() - 1)
        slash = path.lastIndexOf(u'/', slash - 1);
    return path.mid(slash + 1);
}

QString PathAppend(const QString& folder, const QString& name)
{
    QString tail = name;
    // Leading slashes go, so that "/a" and "/b" join to "/a/b".
    while (tail.startsWith(u'/'))
        tail.remove(0, 1);
    if (folder.isEmpty() || tail.isEmpty())
        return folder.isEmpty() ? tail : folder;
    return folder.endsWith(u'/') ? folder + tail : folder + u'/' + tail;
}

QString MakeDisplayName(const QString& newPath, const QString& oldPath)
{
    // The folders are compared as text. From "/a/x.txt", the new path "/a/y.txt" shows as "y.txt",
    // but "/b/y.txt" shows in full.
    if (RemoveFileSpec(newPath) == RemoveFileSpec(oldPath))
        return StripPath(newPath);
    return newPath;
}

void ShowAppMessage(QWidget* parent, const QString& text)
{
    QMessageBox box(QMessageBox::NoIcon, QCoreApplication::applicationName(), text, QMessageBox::Ok, parent);
    box.exec();
}

// ---------------------------------------------------------------------------------------------

void CMainFrame::OnPreviewRename()
{
    if (ReadyToRun(*this))
        StartRenamingThread(0);
}

void CMainFrame::OnStartRename()
{
    if (ReadyToRun(*this))
        StartRenamingThread(1);
}

void CMainFrame::StartRenamingThread(uint8_t mode)
{
    // The pointer stays set while the dialog is open, so a second start during a run does nothing.
    if (m_hRenameThread)
        return;
    m_progressDlg.m_bAbort = 0;
    m_progressDlg.m_strDownloadUrl.clear();
    m_bRenameMode = mode;
    m_hRenameThread = QThread::create([this] { RenamingThreadProc(this); });
    m_hRenameThread->start();
    m_progressDlg.DoModal();
    // The thread finishes the row it is working on; its calls are still served meanwhile.
    m_progressDlg.Calls().ServeUntilFinished(m_hRenameThread);
    // A running QThread must not be deleted, and a plain wait could hang, as the thread may itself
    // be waiting for one of its calls to be served.
    delete m_hRenameThread;
    m_hRenameThread = nullptr;
}

unsigned CMainFrame::RenamingThreadProc(CMainFrame* frame)
{
    // COM start-up of the thread: nothing to do here.
    ProgressDlg& dlg = frame->m_progressDlg;
    ControlMessages controls(*frame);
    dlg.SendSetRange(0, controls.GetItemCount());
    const bool rename = frame->m_bRenameMode != 0;
    if (rename)
        frame->m_bRenamed = 1;
    CrtSrand(GetTickCount());

    // The count is asked again for each row, so the loop follows a list that changes length.
    for (int row = 0; row < controls.GetItemCount(); ++row) {
        if (dlg.m_bAbort)
            return 0;
        dlg.SendSetPos(row);
        // Any exception fails this row alone; the run goes on with the next one.
        QString path;
        QString newPath;
        // Declared outside the try block, as the handler needs it to tell a failed move from a
        // failure after the move.
        bool moved = false;
        try {
            // Column 0 holds the current path, column 1 takes the new name and column 2 the
            // status.
            path = controls.GetItemText(row, 0);
            QStringList rules;
            for (int i = 0; i < controls.GetRuleCount(); ++i)
                rules.append(controls.GetRuleText(i));

            newPath = g_pfnApplyRenameRules(rules, &frame->m_engine, path, row);
            // An empty or unchanged result leaves the row's texts as they were.
            if (newPath.isEmpty() || newPath == path)
                continue;
            const bool convert = HasMarker(newPath, kPictureConvertMarker);
            const bool adjust = !convert && HasMarker(newPath, kPictureAdjustMarker);

            if (!rename) {
                if (convert)
                    ConvertPicture(newPath, path, false);
                else if (adjust)
                    AdjustPicture(newPath, path, false);
                controls.SetItemText(row, 1, MakeDisplayName(newPath, path));
                controls.SetItemText(row, 2, u"Preview OK"_qs);
                continue;
            }

            bool success = false;
            int errorCode = 0;
            if (convert || adjust) {
                // One picture row clears the flag for the rest of the run.
                frame->m_bRenamed = 0;
                success = convert ? ConvertPicture(newPath, path, true) : AdjustPicture(newPath, path, true);
                // errno is read straight after the failure, before another call can change it.
                if (!success)
                    errorCode = errno;
            } else {
                // A name the system would refuse is not tried at all.
                int moveError = NewPathError(newPath);
                if (moveError == 0)
                    moveError = NPublic::MoveFileNoReplace(path, newPath);
                if (moveError != 0) {
                    NPublic::WriteErrorLog(u"(CMainFrame::RenamingThreadProc) Error catched on file \"%s\": %d, %d",
                                           path, FileExceptionCause(moveError), moveError);
                    errorCode = moveError;
                } else {
                    // Set before anything else can throw, so that the handler reports the move as
                    // done.
                    moved = true;
                    success = NPublic::FileExists(newPath);
                    if (!success)
                        errorCode = errno;
                }
            }
            if (success) {
                controls.SetItemText(row, 1, MakeDisplayName(newPath, path));
                controls.SetItemText(row, 2, u"Rename success"_qs);
            } else {
                controls.SetItemText(row, 2, FailureText(errorCode));
            }
        } catch (...) {
            const int errorCode = NPublic::CurrentExceptionError();
            // Logging and the controls can throw too, and an exception leaving the thread would
            // end the program.
            try {
                NPublic::WriteErrorLog(u"(CMainFrame::RenamingThreadProc) Error catched on file \"%s\": %d, %d", path,
                                       FileExceptionCause(errorCode), errorCode);
                // A file already moved keeps its new name in the list, so that Undo finds it.
                if (moved) {
                    controls.SetItemText(row, 1, MakeDisplayName(newPath, path));
                    controls.SetItemText(row, 2, u"Rename success"_qs);
                } else {
                    controls.SetItemText(row, 2, FailureText(errorCode));
                }
            } catch (...) {
                // Nothing more can be recorded for this row.
            }
        }
    }
    // A run that got through its rows asks the dialog to cancel, since StartRenamingThread is
    // still waiting in DoModal.
    if (!dlg.m_bAbort)
        dlg.PostCancel();
    return 0;
}
