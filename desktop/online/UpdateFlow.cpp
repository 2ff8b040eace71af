/*
 * Runs the update check and, on Yes, fills in the progress dialog before DoModal shows it.
 */
#include "online/UpdateFlow.h"

#include "online/Download.h"
#include "online/UpdateCheck.h"

void UpdateFlow::Run()
{
    if (!CheckForUpdate(true)) return;
    m_progress.m_bAbort = 0;
    m_progress.m_strDownloadUrl = GetSetupDownloadAddress();
    m_progress.m_downloadThreadProc = [](ProgressDlg* dlg) { DownloadNewVersionThread(dlg); };
    m_progress.DoModal();
}
