#include "run/RenameRun.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QThread>

#include <new>
#include <vector>

#include "frame/ChildView.h"
#include "frame/MainFrame.h"
#include "engine/NPublic.h"
#include "engine/RenameRules.h"
#include "engine/RenameStep.h"
#include "engine/TextUtil.h"
#include "run/RowBatches.h"

namespace {

const QString kNoFiles =
    u"There's no file in the file list ready for renaming yet, please add some files or "
    u"folders first in step 1."_qs;
const QString kNoRules =
    u"Please select some renaming rules from the rule list or build one using the rule "
    u"builder in step 2."_qs;

constexpr QStringView kLogFormat = u"(CMainFrame::RenamingThreadProc) Error catched on file \"%s\": %d, %d";

// What a row's run writes to the list: column 1 (when `setName`) and column 2 (when `setStatus`).
struct RowResult {
    int row = 0;
    bool setName = false;
    bool setStatus = false;
    QString name;
    QString status;
};

// The renaming thread's calls to the user-interface thread; each waits until it has been served.
class RunControls {
public:
    RunControls(CChildView& view, ProgressDlg& dlg) : m_view(view), m_dlg(dlg), m_calls(dlg.Calls()) {}

    // The paths of column 0 and the rule lines, read together when the run starts.
    void ReadList(QStringList& paths, QStringList& rules)
    {
        m_calls.Send([&] {
            const CFileListCtrl& list = m_view.m_fileList;
            const int count = list.GetItemCount();
            paths.reserve(count);
            for (int row = 0; row < count; ++row) paths.append(list.GetItemText(row, 0));
            rules = ReadRules();
        });
    }

    // Writes `results` to the list, moves the bar to `nextRow` and returns the rule lines for
    // the rows that follow.
    QStringList Deliver(std::vector<RowResult>& results, int nextRow)
    {
        QStringList rules;
        m_calls.Send([&] {
            CFileListCtrl& list = m_view.m_fileList;
            for (const RowResult& result : results) {
                if (result.setName) list.SetItemText(result.row, 1, result.name);
                if (result.setStatus) list.SetItemText(result.row, 2, result.status);
            }
            if (nextRow >= 0) {
                m_dlg.SendSetPos(nextRow);
                rules = ReadRules();
            }
        });
        results.clear();
        return rules;
    }

private:
    QStringList ReadRules() { return m_view.m_ruleBuilder.GetRuleLines(); }

    CChildView& m_view;
    ProgressDlg& m_dlg;
    SentCalls& m_calls;
};

// The checks of Preview and Start: files in the list, then rules in the rule list; a message
// over `frame` names what is missing.
bool ReadyToRun(CChildView& view, QWidget* frame)
{
    if (view.m_fileList.GetItemCount() == 0) {
        ShowAppMessage(frame, kNoFiles);
        return false;
    }
    if (view.m_ruleBuilder.GetRuleCount() == 0) {
        ShowAppMessage(frame, kNoRules);
        return false;
    }
    return true;
}

QString FailureText(int errorCode)
{
    return NPublic::FormatPrintf(u"Rename failed, %s", {NPublic::GetSystemErrorText(errorCode)});
}

}  // namespace

QString RemoveFileSpec(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    if (slash < 0) return QString();
    return slash == 0 ? u"/"_qs : path.left(slash);
}

QString StripPath(const QString& path)
{
    qsizetype slash = path.lastIndexOf(u'/');
    if (slash > 0 && slash == path.size() - 1) slash = path.lastIndexOf(u'/', slash - 1);
    return path.mid(slash + 1);
}

QString PathAppend(const QString& folder, const QString& name)
{
    QString tail = name;
    while (tail.startsWith(u'/')) tail.remove(0, 1);
    if (folder.isEmpty() || tail.isEmpty()) return folder.isEmpty() ? tail : folder;
    return folder.endsWith(u'/') ? folder + tail : folder + u'/' + tail;
}

QString MakeDisplayName(const QString& newPath, const QString& oldPath)
{
    if (RemoveFileSpec(newPath) == RemoveFileSpec(oldPath)) return StripPath(newPath);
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
    if (ReadyToRun(*m_wndView, this)) StartRenamingThread(0);
}

void CMainFrame::OnStartRename()
{
    if (ReadyToRun(*m_wndView, this)) StartRenamingThread(1);
}

void CMainFrame::StartRenamingThread(uint8_t mode)
{
    if (m_hRenameThread) return;
    m_bRenameMode = mode;
    RunWithProgress([this] { RenamingThreadProc(this); });
}

void CMainFrame::RunWithProgress(const std::function<void()>& proc)
{
    if (m_hRenameThread) return;
    m_progressDlg.m_bAbort = 0;
    m_progressDlg.m_strDownloadUrl.clear();
    m_hRenameThread = QThread::create(proc);
    m_hRenameThread->start();
    m_progressDlg.DoModal();
    // The thread finishes the row it is working on; its calls are still served meanwhile.
    m_progressDlg.Calls().ServeUntilFinished(m_hRenameThread);
    delete m_hRenameThread;
    m_hRenameThread = nullptr;
}

unsigned CMainFrame::RenamingThreadProc(CMainFrame* frame)
{
    // COM start-up of the thread: nothing to do here.
    ProgressDlg& dlg = frame->m_progressDlg;
    RunControls controls(*frame->m_wndView, dlg);
    // The dialog is modal, so the rows cannot change during the run: they are read once. The rule
    // lines come again with every batch, at no cost per row.
    QStringList paths;
    QStringList rules;
    controls.ReadList(paths, rules);
    const int rowCount = static_cast<int>(paths.size());
    dlg.SendSetFullRange(0, rowCount);
    const bool rename = frame->m_bRenameMode != 0;
    if (rename) frame->m_bRenamed = 1;
    // The run: the engine's generator seeded from the clock, and the folder that renames within
    // one folder are made relative to, as cvcmd makes them.
    RunState run(frame->m_engine, GetTickCount(), frame->m_applyRules);
    // The results reach the list in batches.
    PlannedRename planned;
    std::vector<RowResult> results;
    RowBatches batches;
    for (int row = 0; row < rowCount; ++row) {
        if (dlg.m_bAbort) break;
        if (row > 0 && batches.Due()) rules = controls.Deliver(results, row);
        batches.Add();
        RowResult result;
        result.row = row;
        // Any exception fails this row alone; the run goes on with the next one.
        const QString& path = paths.at(row);
        RenameStepResult step;
        try {
            PlanRename(planned, rules, run, path, row);
            step = RenameFile(planned, path, rename, kLogFormat, run);
            if (step.kind == RenameStepResult::Kind::Unchanged) continue;
            // A run that writes pictures offers no Undo.
            if (rename && step.picture) frame->m_bRenamed = 0;
            result.setStatus = true;
            // A file already moved when an exception came keeps its new name in the list, so that
            // Undo finds it.
            if (step.kind != RenameStepResult::Kind::Failed || (step.thrown && step.moved)) {
                result.setName = true;
                result.name = MakeDisplayName(step.newPath, path);
                if (step.kind == RenameStepResult::Kind::Previewed)
                    // A name the rename will refuse previews as that failure.
                    result.status = planned.pathError ? FailureText(planned.pathError) : u"Preview OK"_qs;
                else
                    result.status = u"Rename success"_qs;
            } else {
                result.status = FailureText(step.error);
            }
            results.push_back(std::move(result));
        } catch (...) {
            const int errorCode = NPublic::CurrentExceptionError();
            try {
                NPublic::WriteErrorLog(kLogFormat, path, FileExceptionCause(errorCode), errorCode);
                RowResult failed;
                failed.row = row;
                failed.setStatus = true;
                if (step.moved) {
                    failed.setName = true;
                    failed.name = MakeDisplayName(step.newPath, path);
                    failed.status = u"Rename success"_qs;
                } else {
                    failed.status = FailureText(errorCode);
                }
                results.push_back(std::move(failed));
            } catch (...) {
                // Nothing more can be recorded for this row.
            }
        }
    }
    // The rows done reach the list also after a Cancel: the files they name were renamed.
    controls.Deliver(results, -1);
    if (!dlg.m_bAbort) dlg.PostCancel();
    return 0;
}
