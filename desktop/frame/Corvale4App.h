// The desktop program's application object: start-up, exit, the About and recent-job commands,
// the name under which the settings are kept and the list of recent job files.
#pragma once

#include <QApplication>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <memory>

#include "frame/CmdTarget.h"

class CMainFrame;
class CRecentFileList;

// There is one application per process. Its state and handlers are static, so that start-up,
// exit and the application's commands work also when a plain QApplication runs the program (as
// in the tests).
class CCorvale4App : public QApplication {
    Q_OBJECT
public:
    CCorvale4App(int& argc, char** argv);
    ~CCorvale4App() override;

    // Start-up: data folder, profile, recent files, the main frame and its title. False ends
    // the program.
    static bool InitInstance();
    // Exit: writes the recent-file list; returns the exit code.
    static int ExitInstance(int exitCode);

    // The application's level of command routing, the last one a command reaches: its message
    // map holds the About command and the recent-job range.
    static CCmdTarget& GetCmdTarget();
    static void OnAppAbout();
    static void OnOpenRecentJob(unsigned id);

    // The per-user settings: organisation = the registry key, application = the program file's
    // name without extension. They become the application's names, under which a default
    // QSettings reads and writes; the window's options live in the section "Workspace".
    static void SetRegistryKey(const QString& key);
    static QString GetRegistryKey() { return m_strRegistryKey; }
    static QString GetProfileName();

    // Creates the recent-file list of `maxMRU` entries and reads it.
    static void LoadStdProfileSettings(int maxMRU);
    static CRecentFileList* GetRecentFileList() { return m_pRecentFileList.get(); }

    static CMainFrame* GetMainWnd();

private:
    static QString m_strRegistryKey;
    static std::unique_ptr<CRecentFileList> m_pRecentFileList;
    static QPointer<QObject> m_pMainWnd;  // the main frame while it exists
};
