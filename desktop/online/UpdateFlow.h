// The Update command: the check with the update server and, when the user takes the update
// offered, the setup download in its progress dialog.
#pragma once

#include "run/ProgressDlg.h"

class UpdateFlow {
public:
    // Asks the update server and shows its answer; on Yes to an update, downloads, verifies and
    // starts the setup program while the progress dialog is shown.
    void Run();

    ProgressDlg& Progress() { return m_progress; }

private:
    ProgressDlg m_progress;
};
