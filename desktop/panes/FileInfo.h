// The file-information pane: the text of every property a renaming rule can draw on for the
// file last selected, built by a worker thread with its own engine context.
#pragma once

#include <QMutex>
#include <QObject>
#include <QPlainTextEdit>
#include <QPointer>
#include <QString>
#include <QWaitCondition>

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>

class RenameEngine;

// The information text of one file: the shell's details, then the MP3 section or the picture
// section by the file's extension. Lines end in CR LF.
QString BuildFileInfoText(RenameEngine& engine, QString path);

class FileInfoDisplay {
public:
    FileInfoDisplay();
    // Stops the worker thread and waits for it; a build in progress ends first.
    virtual ~FileInfoDisplay();
    FileInfoDisplay(const FileInfoDisplay&) = delete;
    FileInfoDisplay& operator=(const FileInfoDisplay&) = delete;

    // Asks for the information of `path` (user-interface thread). The worker picks it up.
    void RequestFile(const QString& path);
    // Starts the worker thread; false, with no thread, when it cannot be started.
    bool StartThread();
    // The worker thread's routine; returns 0.
    static unsigned ThreadProc(FileInfoDisplay* self);

    // The text control, created by the frame; used on the user-interface thread only.
    QPointer<QPlainTextEdit> m_edit;
    // The path whose information is wanted; guarded by m_lock.
    QString m_requestedPath;
    // The worker thread; null until the first request.
    std::unique_ptr<std::thread> m_hThread;
    std::atomic<bool> m_bStop{false};

private:
    // Hands a finished text to the edit on the user-interface thread.
    void ShowText(const QString& path, const QString& text);

    QMutex m_lock;
    QWaitCondition m_wake;
    uint64_t m_requestCount = 0;  // requests received, guarded by m_lock
    // Receives the worker's results on the user-interface thread; outlives the worker.
    QObject m_receiver;
};
