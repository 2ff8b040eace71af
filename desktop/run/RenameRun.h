// The renaming run of the main window: Preview and Start, Undo and Reload over the file list's
// rows, and the worker that goes through them while the progress dialog is shown. Undo and
// Reload are defined in UndoReload.cpp.
#pragma once

#include <QString>
#include <QStringList>
#include <QThread>

#include <atomic>
#include <functional>
#include <memory>

#include "engine/NPublicFiles.h"
#include "engine/RenameEngine.h"
#include "engine/RenameStep.h"
#include "run/ProgressDlg.h"
#include "work/LatestWorker.h"
#include "work/ListStep.h"

class CFileListCtrl;
class QWidget;
class RuleBuilder;

class RenameRun {
public:
    enum class Mode { Preview, Rename };

    // The run over the rows of `list` with the rules of `rules`; messages are owned by `window`.
    RenameRun(CFileListCtrl& list, RuleBuilder& rules, QWidget* window);
    ~RenameRun();
    RenameRun(const RenameRun&) = delete;
    RenameRun& operator=(const RenameRun&) = delete;

    // Preview and Start: with files in the list and rules in the rule list, runs in that mode;
    // otherwise a message names what is missing.
    void Preview();
    void Rename();
    // Runs over the rows in `mode` while the progress dialog is shown; returns when the dialog has
    // closed and the worker has ended. Nothing while a run or an undo is on.
    void Run(Mode mode);

    // Moves the renamed files back, on the worker as a run does, skipping the rows that Undo has
    // been through already (their result is Undo's). The renamed state ends once every row has
    // been through; a cancelled Undo keeps it, so that Undo goes on with the rows left. Nothing
    // while a run is on.
    void Undo();
    // Takes the rows back to before the run: a row whose file went is dropped, one whose file
    // now sits at its new path takes that path; the new names and the results are cleared. The
    // files are looked for on a worker while the window is served; a Cancel leaves the list as it
    // was.
    void Reload();

    // Whether the list holds a rename that Undo can take back (a run writes it on its worker).
    bool Renamed() const { return m_renamed; }
    void SetRenamed(bool renamed) { m_renamed = renamed; }

    RenameEngine& Engine() { return m_engine; }
    // The rule interpreter the runs call for each row: ApplyRenameRules; tests put another in its
    // place while no run is going on.
    ApplyRulesFunction& ApplyRules() { return m_applyRules; }
    // The move that Undo makes for a row, never replacing a file: 0 or the errno of the failure.
    // NPublic::MoveFileNoReplace; tests put another in its place while no Undo is going on.
    using UndoMoveFunction = int (*)(const QString& from, const QString& to);
    UndoMoveFunction& UndoMove() { return m_undoMove; }
    ProgressDlg& Progress() { return m_progress; }
    // Whether a run or an undo is on.
    bool Running() const { return m_running; }
    // Reload's step (its progress dialog and Cancel).
    ListStep& ReloadStep() { return m_reloadStep; }

private:
    void RunWithProgress(const std::function<void()>& proc);
    void RenameRows(Mode mode);  // on the worker
    void UndoRows();             // on the worker

    CFileListCtrl& m_fileList;
    RuleBuilder& m_ruleBuilder;
    QWidget* m_window;
    RenameEngine m_engine;
    ApplyRulesFunction m_applyRules = ApplyRenameRules;
    UndoMoveFunction m_undoMove = NPublic::MoveFileNoReplace;
    std::atomic<bool> m_renamed{false};
    ProgressDlg m_progress;
    bool m_running = false;
    ListStep m_reloadStep;
    // Its answers come back through the dialog's served calls; last, so that it ends first.
    LatestWorker<bool> m_worker{&m_progress.Calls(), [](bool&) {}};
};
