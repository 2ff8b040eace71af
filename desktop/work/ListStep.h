// A long step over the file list (Reload, saving or loading a job) that never holds the window:
// its work runs on a LatestWorker in blocks while the window's event loop is served, and Run
// returns with the result. Meanwhile the user's input to the program's windows is held back, so
// that no other list edit starts, and the progress dialog shows once the step has taken a second;
// its Cancel asks the work to stop between blocks. The caller then updates the list on the
// window's thread, in slices that let the window repaint between them (InSlices).
#pragma once

#include <QElapsedTimer>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>

#include "run/ProgressDlg.h"
#include "work/LatestWorker.h"

class QEventLoop;
class ListStep;

// What the work of a step asks and tells between blocks (worker's thread).
class StepControl {
public:
    StepControl(ListStep& step, const latest::StopToken& token) : m_step(step), m_token(token) {}
    // True once Cancel was pressed: the work ends with whatever it has, which is dropped.
    bool Stopped() const;
    // Moves the progress bar to `done` of `total` (at most a few times a second).
    void Report(int64_t done, int64_t total) const;

private:
    ListStep& m_step;
    const latest::StopToken& m_token;
    mutable QElapsedTimer m_lastReport;
};

class ListStep {
public:
    static constexpr int kShowAfterMs = 1000;
    // Rows handed to the work or to the list between two checks.
    static constexpr int kBlockRows = 4096;

    ListStep();
    ~ListStep();
    ListStep(const ListStep&) = delete;
    ListStep& operator=(const ListStep&) = delete;

    // Runs `work` on the worker and returns once it has ended, the window served meanwhile; true
    // with `result` set when the work came to its end (also after a Cancel it did not notice, see
    // Cancelled()), false when it failed or a step is under way already.
    template <class Result>
    bool Run(const std::function<Result(const StepControl&)>& work, Result& result)
    {
        bool ended = false;
        auto post = [&](const latest::StopToken& token) {
            const StepControl control(*this, token);
            const std::function<void()> run = [&] { result = work(control); };
            // Work that fails still answers, so that the window stops waiting for it.
            try {
                if (m_aroundWork)
                    m_aroundWork(run);
                else
                    run();
            } catch (...) {
                return false;
            }
            ended = true;  // read on the window's thread once the worker's answer has come back
            return true;
        };
        return Serve(post) && ended;
    }

    // Whether the last step was cancelled: its result is not to be used.
    bool Cancelled() const { return m_progress.m_bAbort != 0; }
    // Whether a step (or its slices) is under way.
    bool Busy() const { return m_busy; }

    // Calls `slice(from, to)` over the rows [0, count) on the window's thread, serving the window
    // between slices that have taken long enough; the user's input stays held back meanwhile.
    void InSlices(int count, const std::function<void(int from, int to)>& slice);

    // Frees `data` on the worker, the window not waiting for it.
    void LetGo(std::shared_ptr<void> data)
    {
        m_worker.Add([data = std::move(data)](const latest::StopToken&) mutable {
            data.reset();
            return true;
        });
    }

    ProgressDlg& Progress() { return m_progress; }

    // Test seams: the delay before the progress dialog shows, a call the worker makes at every
    // stop check, and a call on the worker's thread that runs the work it is given.
    int m_showAfterMs = kShowAfterMs;
    std::function<void()> m_onCheck;
    std::function<void(const std::function<void()>& work)> m_aroundWork;

private:
    friend class StepControl;
    class InputHold;

    bool Serve(const std::function<bool(const latest::StopToken&)>& work);

    ProgressDlg m_progress;
    QEventLoop* m_loop = nullptr;
    bool m_busy = false;
    LatestWorker<bool> m_worker;  // last: ends before what its work uses
};
