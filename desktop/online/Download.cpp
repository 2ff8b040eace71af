/*
 * Copies a web address into a local file, holding its caller in a local event loop until the reply
 * finishes. The target is opened and checked before the request is sent, so an unusable file costs
 * no transfer. Arriving data and a timer both lead to the same progress report, which can abort
 * the reply. Write errors, aborts and network errors are combined into one result at the end.
 */
#include "online/Download.h"

#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/NPublicText.h"

namespace {

// A transfer that receives nothing for this long fails.
constexpr int kTransferTimeoutMs = 30000;
// Interval at which the progress is reported again while no data comes.
constexpr int kProgressTickMs = 100;

// Keeps the low 16 bits of the errno: EACCES (13) becomes 0x8007000D.
int32_t ErrnoResult(int code) { return static_cast<int32_t>(0x80070000u | static_cast<uint32_t>(code & 0xFFFF)); }

int32_t NetworkResult(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::NoError: return S_DOWNLOAD_OK;
    case QNetworkReply::OperationCanceledError: return E_DOWNLOAD_ABORT;
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyNotFoundError: return E_DOWNLOAD_CANNOT_CONNECT;
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::ContentNotFoundError: return E_DOWNLOAD_NOT_FOUND;
    case QNetworkReply::TimeoutError:
    case QNetworkReply::ProxyTimeoutError: return E_DOWNLOAD_TIMEOUT;
    case QNetworkReply::SslHandshakeFailedError:
    case QNetworkReply::InsecureRedirectError: return E_DOWNLOAD_SECURITY;
    default: return E_DOWNLOAD_FAILURE;
    }
}

// Opens the download's target for writing from its start: created with owner-only access when
// missing; an existing file must be a regular file of this user, reached without a link.
int OpenTarget(const QString& path, int32_t& result)
{
    // O_TRUNC is left out on purpose: the file is emptied only after the checks below, which use
    // the open descriptor and so concern the very file that will be written.
    const int fd = ::open(NPublic::PathToBytes(path).constData(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        result = ErrnoResult(errno);
        return -1;
    }
    struct stat st;
    int error = 0;
    if (::fstat(fd, &st) != 0)
        error = errno;
    else if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid())
        error = EACCES;
    else if (::ftruncate(fd, 0) != 0)
        error = errno;
    if (error != 0) {
        result = ErrnoResult(error);
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

int32_t URLDownloadToFile(const QString& url, const QString& path, const DownloadProgress& progress)
{
    int32_t result = S_DOWNLOAD_OK;
    const int fd = OpenTarget(path, result);
    if (fd < 0) return result;
    QFile out;
    // The QFile now owns the descriptor and closes it on every return below.
    out.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle);
    if (progress && !progress(0, 0)) return E_DOWNLOAD_ABORT;

    QNetworkAccessManager manager;
    QNetworkRequest request(QUrl(url, QUrl::TolerantMode));
    request.setTransferTimeout(kTransferTimeoutMs);
    QNetworkReply* reply = manager.get(request);
    int32_t writeError = S_DOWNLOAD_OK;
    bool aborted = false;
    uint64_t received = 0;
    auto report = [&] {
        // Once the callback has answered false it is not asked again, even if the timer fires or
        // more data arrives.
        if (aborted || !progress) return;
        const qlonglong size = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
        if (!progress(received, size > 0 ? static_cast<uint64_t>(size) : 0)) {
            aborted = true;
            reply->abort();
        }
    };
    // Progress is counted here: the reply's own progress signal is throttled and can stay
    // silent while a transfer stalls.
    auto drain = [&] {
        const QByteArray data = reply->readAll();
        // After a failed write, later data is read but dropped, so the file gets no gap and the
        // first error is kept.
        if (data.isEmpty() || writeError != S_DOWNLOAD_OK) return;
        if (out.write(data) != data.size()) {
            writeError = ErrnoResult(errno ? errno : EIO);
            reply->abort();
            return;
        }
        received += static_cast<uint64_t>(data.size());
        report();
    };
    QObject::connect(reply, &QIODevice::readyRead, reply, drain);
    // A stalled transfer still learns of an abort.
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, reply, report);
    ticker.start(kProgressTickMs);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // A reply that has already finished would not signal again, and the loop would then wait
    // forever.
    if (!reply->isFinished()) loop.exec(QEventLoop::ExcludeUserInputEvents);
    // Picks up bytes still unread at the end. This may report progress once more, so an abort or
    // write error can still arise here and the result is worked out afterwards.
    if (reply->error() == QNetworkReply::NoError) drain();
    // The order matters: a failed write also aborts the reply, so looking at the reply first would
    // report a full disk as an abort.
    result = writeError != S_DOWNLOAD_OK ? writeError : aborted ? E_DOWNLOAD_ABORT : NetworkResult(reply->error());
    // QFile buffers its writes, so a failure to store the last bytes may show only here.
    if (result == S_DOWNLOAD_OK && !out.flush()) result = ErrnoResult(errno ? errno : EIO);
    delete reply;
    return result;
}
