// The file-information pane: the text of every property a renaming rule can draw on for the
// file last selected, built on a worker with its own engine context.
#pragma once

#include <QObject>
#include <QPlainTextEdit>
#include <QPointer>
#include <QString>

#include <memory>

class RenameEngine;
template <typename Result>
class LatestWorker;

// The information text of one file: the shell's details, then the MP3 section or the picture
// section by the file's extension. Lines end in CR LF.
QString BuildFileInfoText(RenameEngine& engine, QString path);

class FileInfoDisplay {
public:
    FileInfoDisplay();
    // Stops the worker and waits for it; a build in progress ends first.
    virtual ~FileInfoDisplay();
    FileInfoDisplay(const FileInfoDisplay&) = delete;
    FileInfoDisplay& operator=(const FileInfoDisplay&) = delete;

    // Asks for the information of `path` (user-interface thread): it is built on the worker and
    // shown in m_edit; a newer request replaces it.
    void RequestFile(const QString& path);
    // True from a request until its text is shown or dropped (user-interface thread).
    bool Busy() const;

    // The text control, created by the frame; used on the user-interface thread only.
    QPointer<QPlainTextEdit> m_edit;

private:
    // The worker's engine, made there with the first request.
    std::unique_ptr<RenameEngine> m_engine;
    // Receives the worker's results on the user-interface thread; outlives the worker.
    QObject m_receiver;
    std::unique_ptr<LatestWorker<QString>> m_worker;  // the texts built; last, so that it ends first
};
