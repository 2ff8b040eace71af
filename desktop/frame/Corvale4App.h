// The desktop program's application object: start-up, exit, the About and recent-job commands,
// the per-user profile and the list of recent job files.
#pragma once

#include <QApplication>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <memory>

#include "frame/CmdTarget.h"

class CMainFrame;

// Title of the main window.
QString GetMainWindowTitle();

// The most recently used files, kept in one profile section as File1..FileN.
class CRecentFileList {
public:
    CRecentFileList(const QString& section, const QString& entryFormat, int size, int maxDisplayLength);

    int GetSize() const { return static_cast<int>(m_arrNames.size()); }
    QString operator[](int index) const { return m_arrNames.value(index); }
    // Puts `path` first; an entry with the same path (letter case ignored) moves up instead.
    void Add(const QString& path);
    void Remove(int index);
    // The entry shortened to the display length, "" for an empty entry.
    QString GetDisplayName(int index) const;
    void ReadList();
    void WriteList() const;

private:
    QString m_strSectionName;
    QString m_strEntryFormat;  // "%d" stands for the entry's number, from 1
    int m_nMaxDisplayLength;
    QStringList m_arrNames;
};

// There is one application per process. Its state and handlers are static, so that the main
// frame reaches them also when a plain QApplication runs the program (as in the tests).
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

    // The per-user profile: organisation = the registry key, application = the program file's
    // name without extension; integer settings live in the section "Workspace".
    static void SetRegistryKey(const QString& key);
    static QString GetRegistryKey() { return m_strRegistryKey; }
    static QString GetProfileName();
    static int GetInt(const QString& entry, int defaultValue);
    static bool WriteInt(const QString& entry, int value);
    static QString GetProfileString(const QString& section, const QString& entry,
                                    const QString& defaultValue = QString());
    static bool WriteProfileString(const QString& section, const QString& entry, const QString& value);
    static bool RemoveProfileSection(const QString& section);
    static QByteArray GetProfileBinary(const QString& entry);
    static bool WriteProfileBinary(const QString& entry, const QByteArray& value);

    // Creates the recent-file list of `maxMRU` entries and reads it.
    static void LoadStdProfileSettings(int maxMRU);
    static CRecentFileList* GetRecentFileList() { return m_pRecentFileList.get(); }
    static void AddToRecentFileList(const QString& path);

    static CMainFrame* GetMainWnd();

    // Command id of the look in force (ID_VIEW_APPLOOK_OFF_2007_BLUE to ID_VIEW_APPLOOK_WINDOWS_7).
    static unsigned m_nAppLook;

private:
    static QString m_strRegistryKey;
    static std::unique_ptr<CRecentFileList> m_pRecentFileList;
    static QPointer<QObject> m_pMainWnd;  // the main frame while it exists
};
