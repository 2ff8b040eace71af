// Job files (.cvn): the file list, the rule list and the undo state of a batch, as four string
// arrays followed by one byte. JobFiles saves and opens them for the main window.
#pragma once

#include <QObject>
#include <QString>

#include <functional>

#include "jobs/JobFileFormat.h"
#include "work/ListStep.h"

class CFileListCtrl;
class CRecentFileList;
class QWidget;
class RuleBuilder;

// Writes the job file whole: a temporary file in the same folder, renamed over the target only
// once it is complete, so that a failed save leaves an earlier file as it was. `opened` tells
// whether the file could be created at all.
bool WriteJobFile(const QString& path, const JobFileData& job, int* error = nullptr);
// Reads a job file. CannotOpen when it cannot be read, EndOfFile or Generic when it is damaged
// (or once `stop` answered true between its arrays).
StringArchive::LoadError ReadJobFile(const QString& path, JobFileData& job, const JobFileStop& stop = {});

// The message shown for a job file that cannot be loaded because it is damaged.
QString DamagedJobFileText(const QString& path, StringArchive::LoadError error);

// Save and Open of the main window: the rows of `list` and the rules of `rules`, with the undo
// state that `renamed` reads and `setRenamed` sets (whether the list holds a rename); a job file
// saved or opened goes first in `recent` (when there is one); dialogs and messages are owned by
// `window`.
class JobFiles : public QObject {
    Q_OBJECT
public:
    JobFiles(CFileListCtrl& list, RuleBuilder& rules, std::function<bool()> renamed,
             std::function<void(bool)> setRenamed, CRecentFileList* recent, QWidget* window);

    // Save and Open: the file dialog, starting in the folder of the job file last saved or
    // opened, then Save or Load.
    void SaveAs();
    void Open();
    // Writes the list, the rules and the undo state to `path`; false when it was not written.
    // The file is made and written on a worker while the window is served; a Cancel before the
    // writing began leaves an earlier file as it was.
    bool Save(const QString& path);
    // Replaces the list, the rules and the undo state with those of the job file at `path`, read
    // on a worker while the window is served; a Cancel leaves them as they were.
    void Load(const QString& path, bool addToRecent);

    // The step of Save and Load (its progress dialog and Cancel).
    ListStep& Step() { return m_step; }

signals:
    // A path that the dialog gave could not be resolved: the text for the status bar.
    void statusMessage(const QString& text);
    // The list and the rules were replaced from a job file.
    void loaded();

private:
    CFileListCtrl& m_fileList;
    RuleBuilder& m_ruleBuilder;
    std::function<bool()> m_renamed;
    std::function<void(bool)> m_setRenamed;
    CRecentFileList* m_recent;
    QWidget* m_window;
    QString m_folder;  // the folder of the job file last saved or opened; "" before the first
    ListStep m_step;
};
