// Helpers of the pane, dialog and error-report tests: modal windows driven from a timer, and
// stand-ins for xdg-open and xdg-email that record how they were called.
#pragma once

#include <QApplication>
#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <cerrno>
#include <functional>
#include <memory>

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include "TestUtil.h"

namespace panetest {

// Runs `action` on the next modal window that `accept` takes, once it is shown, for as long as
// the returned watcher lives.
[[nodiscard]] inline std::unique_ptr<QTimer> WhenModalShown(std::function<bool(QWidget*)> accept,
                                                            std::function<void(QWidget*)> action)
{
    auto timer = std::make_unique<QTimer>();
    timer->setInterval(10);
    QTimer* t = timer.get();
    QObject::connect(t, &QTimer::timeout, [t, accept, action] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible() || !accept(modal)) return;
        t->stop();
        action(modal);
    });
    timer->start();
    return timer;
}

// Processes events until `done` holds or `ms` have passed; the last value of `done`.
inline bool PumpUntil(const std::function<bool()>& done, int ms = 10000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > ms) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// Opens `folder` in a file browser and waits until it is listed; false when it cannot be opened
// or the listing takes over a minute.
template <class Browser>
[[nodiscard]] bool OpenFolder(Browser& browser, const QString& folder)
{
    return browser.DisplayFolder(folder) && PumpUntil([&] { return !browser.IsListing(); }, 60000);
}

// Waits until a file browser has listed the folder it shows.
template <class Browser>
[[nodiscard]] bool WaitListed(const Browser& browser)
{
    return PumpUntil([&] { return !browser.IsListing(); }, 60000);
}

// Notes every opening of one file, by any thread or program, from its construction on.
class OpenWatch {
public:
    explicit OpenWatch(const QString& path) : m_fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        if (m_fd >= 0 && ::inotify_add_watch(m_fd, QFile::encodeName(path).constData(), IN_OPEN) < 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~OpenWatch()
    {
        if (m_fd >= 0) ::close(m_fd);
    }
    OpenWatch(const OpenWatch&) = delete;
    OpenWatch& operator=(const OpenWatch&) = delete;

    // Waits until the file has been opened since the last call (or the construction); false
    // after `ms` without an opening.
    bool WaitForOpen(int ms = 60000)
    {
        if (m_fd < 0) return false;
        pollfd ready = {m_fd, POLLIN, 0};
        int polled = 0;
        do {
            polled = ::poll(&ready, 1, ms);
        } while (polled < 0 && errno == EINTR);
        if (polled <= 0) return false;
        alignas(inotify_event) char events[4096];
        while (::read(m_fd, events, sizeof events) > 0) {}
        return true;
    }

private:
    int m_fd;
};

// Puts recording xdg-open and xdg-email scripts first and alone on PATH for its lifetime.
class FakeOpenTools {
public:
    explicit FakeOpenTools(bool withMail = true) : m_oldPath(qgetenv("PATH"))
    {
        Install(u"xdg-open"_qs);
        if (withMail) Install(u"xdg-email"_qs);
        qputenv("PATH", QFile::encodeName(m_dir.path()));
    }
    ~FakeOpenTools() { qputenv("PATH", m_oldPath); }
    FakeOpenTools(const FakeOpenTools&) = delete;
    FakeOpenTools& operator=(const FakeOpenTools&) = delete;

    void SetExitCode(const QString& tool, int code)
    {
        testutil::WriteFile(m_dir.filePath(tool + u".exit"_qs), QByteArray::number(code) + '\n');
    }

    // The argument lists of every call of `tool`, oldest first.
    QList<QStringList> Calls(const QString& tool) const
    {
        QList<QStringList> calls;
        QStringList current;
        const QString log = QString::fromLocal8Bit(testutil::ReadFile(m_dir.filePath(tool + u".log"_qs)));
        for (const QString& line : log.split(u'\n', Qt::SkipEmptyParts)) {
            if (line == u"--end--"_qs) {
                calls.append(current);
                current.clear();
            } else {
                current.append(line);
            }
        }
        return calls;
    }

private:
    void Install(const QString& tool)
    {
        const QString path = m_dir.filePath(tool);
        testutil::WriteFile(path,
                            "#!/bin/sh\n"
                            "d=\"${0%/*}\"; n=\"${0##*/}\"\n"
                            "for a in \"$@\"; do printf '%s\\n' \"$a\"; done >> \"$d/$n.log\"\n"
                            "printf '%s\\n' '--end--' >> \"$d/$n.log\"\n"
                            "code=0\n"
                            "if [ -f \"$d/$n.exit\" ]; then read code < \"$d/$n.exit\"; fi\n"
                            "exit $code\n");
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    QByteArray m_oldPath;
    QTemporaryDir m_dir;
};

}  // namespace panetest
