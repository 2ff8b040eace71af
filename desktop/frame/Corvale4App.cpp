#include "frame/Corvale4App.h"

#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QMessageBox>

#include "frame/AboutDlg.h"
#include "frame/MainFrame.h"
#include "engine/NPublicFolders.h"
#include "engine/NPublicFiles.h"
#include "frame/Resource.h"
#include "jobs/RecentFileList.h"

namespace {

constexpr char16_t kRecentSection[] = u"Recent File List";
constexpr int kRecentFiles = 10;
constexpr int kRecentDisplayLength = 30;

// The application's message map.
class AppCommandTarget : public CCmdTarget {
public:
    AppCommandTarget()
    {
        MapCommand(ID_APP_ABOUT, [] { CCorvale4App::OnAppAbout(); });
        MapCommandRange(ID_FILE_MRU_FILE1, ID_FILE_MRU_FILE10, [](unsigned id) { CCorvale4App::OnOpenRecentJob(id); });
    }
};

}  // namespace

QString CCorvale4App::m_strRegistryKey;
std::unique_ptr<CRecentFileList> CCorvale4App::m_pRecentFileList;
QPointer<QObject> CCorvale4App::m_pMainWnd;

CMainFrame* CCorvale4App::GetMainWnd() { return static_cast<CMainFrame*>(m_pMainWnd.data()); }

CCorvale4App::CCorvale4App(int& argc, char** argv) : QApplication(argc, argv)
{
    InitDesktopResources();
    setStyle(u"Fusion"_qs);
    setWindowIcon(QIcon(QStringLiteral(":/resources/corvale4-48.png")));
}

CCorvale4App::~CCorvale4App() = default;

bool CCorvale4App::InitInstance()
{
    // Common controls, the framework's own start-up and OLE need no work here; the steps keep
    // their places so that the order of start-up stays visible.

    // The data folder, level by level; a folder that cannot be made lets start-up go on.
    NPublic::CreateFolderPath(NPublic::GetAppDataFolder() + u"Corvale4"_qs);

    SetRegistryKey(u"Ombrelin"_qs);

    // Context-menu, keyboard and tooltip managers: Qt's own; tooltips take the look's palette.

    LoadStdProfileSettings(kRecentFiles);

    auto* frame = new CMainFrame(GetCmdTarget(), m_pRecentFileList.get());
    if (!frame->LoadFrame()) {
        delete frame;
        return false;
    }
    m_pMainWnd = frame;
    frame->setWindowTitle(GetMainWindowTitle());
    frame->show();
    return true;
}

int CCorvale4App::ExitInstance(int exitCode)
{
    if (m_pRecentFileList) m_pRecentFileList->WriteList();
    return exitCode;
}

CCmdTarget& CCorvale4App::GetCmdTarget()
{
    // Kept for the life of the process, as the application's other state is.
    static AppCommandTarget target;
    return target;
}

void CCorvale4App::OnAppAbout()
{
    AboutDlg aboutDlg(GetMainWnd());
    aboutDlg.exec();
}

void CCorvale4App::OnOpenRecentJob(unsigned id)
{
    CMainFrame* frame = GetMainWnd();
    if (!m_pRecentFileList || !frame) return;
    const QString path = (*m_pRecentFileList)[static_cast<int>(id - ID_FILE_MRU_FILE1)];
    if (path.isEmpty()) return;
    frame->Jobs().Load(path, false);
}

void CCorvale4App::SetRegistryKey(const QString& key)
{
    m_strRegistryKey = key;
    setOrganizationName(key);
    setApplicationName(GetProfileName());
}

QString CCorvale4App::GetProfileName()
{
    const QString file = QFileInfo(applicationFilePath()).fileName();
    const qsizetype dot = file.lastIndexOf(u'.');
    return dot > 0 ? file.left(dot) : file;
}

void CCorvale4App::LoadStdProfileSettings(int maxMRU)
{
    m_pRecentFileList = std::make_unique<CRecentFileList>(QString::fromUtf16(kRecentSection), u"File%d"_qs, maxMRU,
                                                          kRecentDisplayLength);
    m_pRecentFileList->ReadList();
}
