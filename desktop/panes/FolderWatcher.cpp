#include "panes/FolderWatcher.h"

#include <QSet>
#include <QSocketNotifier>

#include <cerrno>
#include <sys/inotify.h>
#include <unistd.h>

#include "engine/NPublicText.h"

namespace {

// What QFileSystemWatcher asks of a folder: entries created, removed, renamed or changed in
// their attributes, and the folder's own removal.
constexpr uint32_t kFolderEvents = IN_ATTRIB | IN_MOVE | IN_CREATE | IN_DELETE | IN_DELETE_SELF | IN_ONLYDIR;

}  // namespace

FolderWatcher::FolderWatcher(QObject* parent) : QObject(parent), m_fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
{
    if (m_fd < 0) return;  // nothing is watched then; the lists stay as they were read
    m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &FolderWatcher::ReadEvents);
}

FolderWatcher::~FolderWatcher()
{
    delete m_notifier;
    if (m_fd >= 0) ::close(m_fd);
}

bool FolderWatcher::AddPath(const QString& folder)
{
    if (m_fd < 0 || folder.isEmpty()) return false;
    if (m_watchByPath.contains(folder)) return true;
    const QByteArray native = NPublic::PathToBytes(folder);
    if (native.contains('\0')) return false;
    const int wd = ::inotify_add_watch(m_fd, native.constData(), kFolderEvents);
    if (wd < 0) return false;
    // Two spellings of one folder share its watch; the later one names it.
    if (const auto old = m_pathByWatch.constFind(wd); old != m_pathByWatch.cend()) m_watchByPath.remove(*old);
    m_pathByWatch.insert(wd, folder);
    m_watchByPath.insert(folder, wd);
    return true;
}

void FolderWatcher::RemovePath(const QString& folder)
{
    const auto it = m_watchByPath.constFind(folder);
    if (it == m_watchByPath.cend()) return;
    const int wd = *it;
    m_watchByPath.erase(it);
    m_pathByWatch.remove(wd);
    ::inotify_rm_watch(m_fd, wd);
}

void FolderWatcher::RemoveAll()
{
    for (auto it = m_pathByWatch.cbegin(); it != m_pathByWatch.cend(); ++it) ::inotify_rm_watch(m_fd, it.key());
    m_pathByWatch.clear();
    m_watchByPath.clear();
}

void FolderWatcher::ReadEvents()
{
    QStringList changed;
    QSet<QString> seen;
    const auto note = [&](const QString& folder) {
        if (!seen.contains(folder)) {
            seen.insert(folder);
            changed.append(folder);
        }
    };
    alignas(inotify_event) char buffer[16384];
    for (;;) {
        const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        for (ssize_t at = 0; at < n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            if (event->mask & IN_Q_OVERFLOW) {
                // Events were lost: every folder may have changed.
                for (const QString& folder : m_pathByWatch) note(folder);
                continue;
            }
            const auto it = m_pathByWatch.constFind(event->wd);
            if (it == m_pathByWatch.cend()) continue;
            const QString folder = *it;
            if (event->mask & IN_IGNORED) {  // the folder is gone, or its watch was removed
                m_pathByWatch.remove(event->wd);
                m_watchByPath.remove(folder);
            }
            note(folder);
        }
    }
    for (const QString& folder : changed) emit DirectoryChanged(folder);
}
