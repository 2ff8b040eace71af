/*
 * Fetches a setup program into the temporary folder, checks it against a detached signature,
 * starts it and then ends this process. Each step runs only when the one before it succeeded, so
 * the program is not started before its signature has been verified.
 */
#include "online/Download.h"

#include <algorithm>
#include <atomic>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/NPublicText.h"
#include "engine/NPublicFolders.h"
#include "engine/NPublicFiles.h"
#include "engine/NPublicSystem.h"
#include "engine/NPublicLog.h"
#include "run/ProgressDlg.h"
#include "online/SignatureCheck.h"
#include "online/UpdateCheck.h"
#include "support/Process.h"

namespace {

std::atomic<ExitProcessFn> g_exitProcess{&::_exit};

// Fetches the setup program's detached signature beside it and checks the program with it.
bool VerifySetupProgram(const QString& address, const QString& target, const DownloadProgress& progress)
{
    const QString signature = target + u".p7s"_qs;
    // A leftover from an earlier run must not stand in for the signature fetched now.
    NPublic::DeleteFileIfExists(signature);
    const int32_t hr = URLDownloadToFile(address + u".p7s"_qs, signature, progress);
    QString error;
    const bool valid = hr == S_DOWNLOAD_OK && VerifyFileSignature(target, signature, GetTrustedCertificatePath(),
                                                                  GetExpectedPublisher(), &error);
    NPublic::DeleteFileIfExists(signature);
    if (!valid) {
        if (hr != S_DOWNLOAD_OK)
            error = NPublic::FormatPrintf(u"signature download error 0X%08X", {static_cast<uint32_t>(hr)});
        NPublic::WriteErrorLog(u"(DownloadNewVersionThread) Signature check failed on %s: %s.", target, error);
    }
    return valid;
}

// Starts the program at `path` with no arguments; the caller does not wait for it.
bool StartProgram(const QString& path)
{
    const QByteArray file = NPublic::PathToBytes(path);
    ::chmod(file.constData(), 0700);
    if (const int error = support::StartProcess({file.toStdString()}); error != 0) {
        NPublic::WriteErrorLog(u"(DownloadNewVersionThread) Cannot start %s, error: %s.", path,
                               NPublic::GetSystemErrorText(error));
        return false;
    }
    return true;
}

}  // namespace

// Null restores `_exit`, so the stored pointer can be called without a test.
void SetExitProcessFunction(ExitProcessFn fn) { g_exitProcess = fn ? fn : &::_exit; }

unsigned DownloadNewVersionThread(ProgressDlg* dlg)
{
    const QString address = dlg->m_strDownloadUrl;
    // The name is what follows the last "/": ".../download/corvale4-setup" gives "corvale4-setup".
    // Without a "/" the index is -1 and the whole address is taken.
    const QString target = NPublic::GetTempFolder() + address.mid(address.lastIndexOf(u'/') + 1);
    NPublic::DeleteFileIfExists(target);
    dlg->SendSetText(u"Downloading new version ..."_qs);
    dlg->SendSetRange(0, 100);
    const DownloadProgress progress = [dlg](uint64_t done, uint64_t total) {
        // The dialog counts in 32 bits; larger sizes are scaled down together.
        while (total > UINT32_MAX) {
            // With 2 of 6 GiB done, one halving gives 1 of 3 GiB, so the ratio stays.
            done >>= 1;
            total >>= 1;
        }
        // The loop looks at the total alone, so with a total of 0 `done` may still exceed 32 bits.
        const auto clamped = static_cast<uint32_t>(std::min<uint64_t>(done, UINT32_MAX));
        return dlg->OnProgress(clamped, static_cast<uint32_t>(total), 0, QString()) == ProgressDlg::kProgressOk;
    };
    // Only this request carries the version; the file name and the signature's address come from
    // the plain address.
    if (URLDownloadToFile(address + u'?' + QString::fromUtf16(NPublic::kFileVersion), target, progress) !=
        S_DOWNLOAD_OK)
        return 0;
    if (!VerifySetupProgram(address, target, progress)) {
        NPublic::DeleteFileIfExists(target);
        return 0;
    }
    if (!StartProgram(target)) return 0;
    // Reached only once the setup program has started. `_exit` does not return, but a replacement
    // may.
    g_exitProcess.load()(0);
    return 0;
}
