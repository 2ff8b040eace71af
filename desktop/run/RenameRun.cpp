#include "run/RenameRun.h"

#include <QThread>

#include <new>
#include <vector>

#include "common/PathsAndMessages.h"
#include "engine/NPublicSystem.h"
#include "engine/NPublicLog.h"
#include "engine/RenameRules.h"
#include "engine/RenameStep.h"
#include "engine/TextUtil.h"
#include "panes/FileListCtrl.h"
#include "rules/RuleBuilder.h"
#include "run/RowBatches.h"
#include "run/RowResult.h"
#include "support/Move.h"

namespace {

const QString kNoFiles =
    u"There's no file in the file list ready for renaming yet, please add some files or "
    u"folders first in step 1."_qs;
const QString kNoRules =
    u"Please select some renaming rules from the rule list or build one using the rule "
    u"builder in step 2."_qs;

// The error log's line for a row that failed, in the wording the log has always had.
constexpr QStringView kLogFormat = u"(CMainFrame::RenamingThreadProc) Error catched on file \"%s\": %d, %d";

// What a row's run hands to the list: its new name (when `setName`) and its result.
struct RowDone {
    int row = 0;
    bool setName = false;
    QString name;
    RowResult result;
};

// The worker's calls to the user-interface thread; each waits until it has been served.
class RunControls {
public:
    RunControls(CFileListCtrl& list, RuleBuilder& rules, ProgressDlg& dlg)
        : m_fileList(list), m_ruleBuilder(rules), m_dlg(dlg), m_calls(dlg.Calls())
    {}

    // The paths of column 0 and the rule lines, read together when the run starts.
    void ReadList(QStringList& paths, QStringList& rules)
    {
        m_calls.Send([&] {
            const CFileListCtrl& list = m_fileList;
            const int count = list.GetItemCount();
            paths.reserve(count);
            for (int row = 0; row < count; ++row) paths.append(list.GetItemText(row, 0));
            rules = ReadRules();
        });
    }

    // Hands `done` to the list, moves the bar to `nextRow` and returns the rule lines for the
    // rows that follow.
    QStringList Deliver(std::vector<RowDone>& done, int nextRow)
    {
        QStringList rules;
        m_calls.Send([&] {
            CFileListCtrl& list = m_fileList;
            for (const RowDone& row : done) {
                if (row.setName) list.SetItemText(row.row, 1, row.name);
                list.SetItemResult(row.row, row.result);
            }
            if (nextRow >= 0) {
                m_dlg.SendSetPos(nextRow);
                rules = ReadRules();
            }
        });
        done.clear();
        return rules;
    }

private:
    QStringList ReadRules() { return m_ruleBuilder.GetRuleLines(); }

    CFileListCtrl& m_fileList;
    RuleBuilder& m_ruleBuilder;
    ProgressDlg& m_dlg;
    SentCalls& m_calls;
};

// The checks of Preview and Start: files in the list, then rules in the rule list; a message
// over `frame` names what is missing.
bool ReadyToRun(const CFileListCtrl& list, const RuleBuilder& rules, QWidget* frame)
{
    if (list.GetItemCount() == 0) {
        ShowAppMessage(frame, kNoFiles);
        return false;
    }
    if (rules.GetRuleCount() == 0) {
        ShowAppMessage(frame, kNoRules);
        return false;
    }
    return true;
}

RowResult Failure(int errorCode) { return RowResult::Of(RowResult::Outcome::RenameFailed, errorCode); }

}  // namespace

// ---------------------------------------------------------------------------------------------

RenameRun::RenameRun(CFileListCtrl& list, RuleBuilder& rules, QWidget* window)
    : m_fileList(list), m_ruleBuilder(rules), m_window(window)
{}

RenameRun::~RenameRun() = default;

void RenameRun::Preview()
{
    if (ReadyToRun(m_fileList, m_ruleBuilder, m_window)) Run(Mode::Preview);
}

void RenameRun::Rename()
{
    if (ReadyToRun(m_fileList, m_ruleBuilder, m_window)) Run(Mode::Rename);
}

void RenameRun::Run(Mode mode)
{
    RunWithProgress([this, mode] { RenameRows(mode); });
}

void RenameRun::RunWithProgress(const std::function<void()>& proc)
{
    if (m_running || m_reloadStep.Busy()) return;
    m_running = true;
    m_progress.m_bAbort = 0;
    m_progress.m_strDownloadUrl.clear();
    m_worker.Post([proc](const latest::StopToken&) {
        proc();
        return true;
    });
    m_progress.DoModal();
    // The worker finishes the row it is working on; its calls are still served meanwhile, and so
    // is its answer, which ends Busy().
    m_progress.Calls().ServeUntil([this] { return !m_worker.Busy(); });
    m_running = false;
}

void RenameRun::RenameRows(Mode mode)
{
    ProgressDlg& dlg = m_progress;
    RunControls controls(m_fileList, m_ruleBuilder, dlg);
    // The dialog is modal, so the rows cannot change during the run: they are read once. The rule
    // lines come again with every batch, at no cost per row.
    QStringList paths;
    QStringList rules;
    controls.ReadList(paths, rules);
    const int rowCount = static_cast<int>(paths.size());
    dlg.SendSetFullRange(0, rowCount);
    const bool rename = mode == Mode::Rename;
    if (rename) m_renamed = true;
    // The run: the engine's generator seeded from the clock, and the folder that renames within
    // one folder are made relative to, as cvcmd makes them.
    RunState run(m_engine, GetTickCount(), m_applyRules);
    // The results reach the list in batches.
    PlannedRename planned;
    std::vector<RowDone> done;
    RowBatches batches;
    for (int row = 0; row < rowCount; ++row) {
        if (dlg.m_bAbort) break;
        if (row > 0 && batches.Due()) rules = controls.Deliver(done, row);
        batches.Add();
        RowDone result;
        result.row = row;
        // Any exception fails this row alone; the run goes on with the next one.
        const QString& path = paths.at(row);
        RenameStepResult step;
        try {
            PlanRename(planned, rules, run, path, row);
            step = RenameFile(planned, path, rename, kLogFormat, run);
            if (step.kind == RenameStepResult::Kind::Unchanged) continue;
            // A run that writes pictures offers no Undo.
            if (rename && step.picture) m_renamed = false;
            // A file already moved when an exception came keeps its new name in the list, so that
            // Undo finds it.
            if (step.kind != RenameStepResult::Kind::Failed || (step.thrown && step.moved)) {
                result.setName = true;
                result.name = MakeDisplayName(step.newPath, path);
                if (step.kind == RenameStepResult::Kind::Previewed)
                    // A name the rename will refuse previews as that failure.
                    result.result =
                        planned.pathError ? Failure(planned.pathError) : RowResult::Of(RowResult::Outcome::PreviewOk);
                else
                    result.result = RowResult::Of(RowResult::Outcome::Renamed);
            } else {
                result.result = Failure(step.error);
            }
            done.push_back(std::move(result));
        } catch (...) {
            const int errorCode = NPublic::CurrentExceptionError();
            try {
                NPublic::WriteErrorLog(kLogFormat, path, FileExceptionCause(errorCode), errorCode);
                RowDone failed;
                failed.row = row;
                if (step.moved) {
                    failed.setName = true;
                    failed.name = MakeDisplayName(step.newPath, path);
                    failed.result = RowResult::Of(RowResult::Outcome::Renamed);
                } else {
                    failed.result = Failure(errorCode);
                }
                done.push_back(std::move(failed));
            } catch (...) {
                // Nothing more can be recorded for this row.
            }
        }
    }
    // The rows done reach the list also after a Cancel: the files they name were renamed.
    controls.Deliver(done, -1);
    if (!dlg.m_bAbort) dlg.PostCancel();
}
