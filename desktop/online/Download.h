// Downloads of the online update: a web address fetched into a file (the URL moniker's
// download-to-file), and the thread that downloads, verifies and starts a new setup program.
#pragma once

#include <QString>

#include <cstdint>
#include <functional>

class ProgressDlg;

// HRESULT-style results of a download.
inline constexpr int32_t S_DOWNLOAD_OK = 0;
inline constexpr int32_t E_DOWNLOAD_ABORT = static_cast<int32_t>(0x80004004);           // E_ABORT
inline constexpr int32_t E_DOWNLOAD_CANNOT_CONNECT = static_cast<int32_t>(0x800C0004);  // INET_E_CANNOT_CONNECT
inline constexpr int32_t E_DOWNLOAD_NOT_FOUND = static_cast<int32_t>(0x800C0005);       // INET_E_RESOURCE_NOT_FOUND
inline constexpr int32_t E_DOWNLOAD_FAILURE = static_cast<int32_t>(0x800C0008);         // INET_E_DOWNLOAD_FAILURE
inline constexpr int32_t E_DOWNLOAD_TIMEOUT = static_cast<int32_t>(0x800C000B);         // INET_E_CONNECTION_TIMEOUT
inline constexpr int32_t E_DOWNLOAD_SECURITY = static_cast<int32_t>(0x800C000E);        // INET_E_SECURITY_PROBLEM

// Progress of a download: bytes so far and the total (0 while unknown). Returning false aborts
// the transfer, which then ends with E_DOWNLOAD_ABORT.
using DownloadProgress = std::function<bool(uint64_t progress, uint64_t progressMax)>;

// Fetches `url` into the file at `path` on the calling thread, which needs no event loop of its
// own. The file is created when missing and replaced when it is an existing regular file of the
// current user; a symbolic link or another user's file is never written through. Returns
// S_DOWNLOAD_OK, an E_DOWNLOAD_* code, or 0x80070000 | errno when the file cannot be written.
// After a failure the file may hold part of the data.
int32_t URLDownloadToFile(const QString& url, const QString& path, const DownloadProgress& progress = {});

// Ends the process after the setup program was started; replaced by tests.
using ExitProcessFn = void (*)(int code);
void SetExitProcessFunction(ExitProcessFn fn);

// Thread procedure of the setup download, given the progress dialog that shows it. Downloads
// the setup program from the dialog's address into the temporary folder under its own name,
// moving the dialog's bar; verifies its detached signature (the address + ".p7s") against the
// trusted certificate and the expected publisher; starts it and ends the process. A failed or
// aborted download, a signature that does not verify or a program that cannot be started
// return 0; a file that failed its check is deleted.
unsigned DownloadNewVersionThread(ProgressDlg* dlg);
