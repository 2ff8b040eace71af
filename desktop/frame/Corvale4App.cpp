#include "frame/Corvale4App.h"

#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QMessageBox>
#include <QSettings>

#include "frame/AboutDlg.h"
#include "frame/MainFrame.h"
#include "engine/NPublicText.h"
#include "engine/NPublicFolders.h"
#include "engine/NPublicFiles.h"
#include "engine/NPublicSystem.h"
#include "frame/Resource.h"

namespace {

constexpr char16_t kWorkspace[] = u"Workspace";
constexpr char16_t kRecentSection[] = u"Recent File List";
constexpr int kRecentFiles = 10;
constexpr int kRecentDisplayLength = 30;

QSettings Profile() { return QSettings(CCorvale4App::GetRegistryKey(), CCorvale4App::GetProfileName()); }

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

QString GetMainWindowTitle()
{
    return QString::fromUtf16(NPublic::kProductName) + u" Version "_qs + QString::fromUtf16(NPublic::kDisplayVersion);
}

// ---------------------------------------------------------------------------------------------

CRecentFileList::CRecentFileList(const QString& section, const QString& entryFormat, int size, int maxDisplayLength)
    : m_strSectionName(section), m_strEntryFormat(entryFormat), m_nMaxDisplayLength(maxDisplayLength)
{
    for (int i = 0; i < size; ++i) m_arrNames.append(QString());
}

void CRecentFileList::Add(const QString& path)
{
    if (path.isEmpty() || m_arrNames.isEmpty()) return;
    qsizetype at = m_arrNames.size() - 1;
    for (qsizetype i = 0; i < m_arrNames.size(); ++i) {
        if (m_arrNames[i].compare(path, Qt::CaseInsensitive) == 0) {
            at = i;
            break;
        }
    }
    m_arrNames.removeAt(at);
    m_arrNames.prepend(path);
}

void CRecentFileList::Remove(int index)
{
    if (index < 0 || index >= m_arrNames.size()) return;
    m_arrNames.removeAt(index);
    m_arrNames.append(QString());
}

QString CRecentFileList::GetDisplayName(int index) const
{
    const QString path = m_arrNames.value(index);
    if (path.size() <= m_nMaxDisplayLength) return path;
    // Keep the file name and as much of the leading folders as fits: "/home/.../name.cvn".
    const qsizetype slash = path.lastIndexOf(u'/');
    const QString name = path.mid(slash + 1);
    if (slash < 0 || name.size() + 4 >= m_nMaxDisplayLength) return name;
    const QString dots = QStringLiteral("...");
    QString head;
    for (qsizetype next = path.indexOf(u'/', 1); next >= 0 && next < slash; next = path.indexOf(u'/', next + 1)) {
        const QString candidate = path.left(next + 1);
        if (candidate.size() + dots.size() + 1 + name.size() > m_nMaxDisplayLength) break;
        head = candidate;
    }
    if (head.isEmpty()) head = QStringLiteral("/");
    return head + dots + u'/' + name;
}

void CRecentFileList::ReadList()
{
    QSettings settings = Profile();
    settings.beginGroup(m_strSectionName);
    for (qsizetype i = 0; i < m_arrNames.size(); ++i) {
        const QString entry = QString(m_strEntryFormat).replace(u"%d"_qs, QString::number(i + 1));
        const QVariant value = settings.value(entry);
        m_arrNames[i] =
            value.typeId() == QMetaType::QByteArray ? NPublic::PathFromBytes(value.toByteArray()) : value.toString();
    }
}

void CRecentFileList::WriteList() const
{
    QSettings settings = Profile();
    settings.remove(m_strSectionName);
    settings.beginGroup(m_strSectionName);
    for (qsizetype i = 0; i < m_arrNames.size(); ++i) {
        if (m_arrNames[i].isEmpty()) continue;
        const QString entry = QString(m_strEntryFormat).replace(u"%d"_qs, QString::number(i + 1));
        // A name that is not UTF-8 is kept as its bytes: the settings file holds text as UTF-8.
        const QByteArray bytes = NPublic::PathToBytes(m_arrNames[i]);
        if (bytes == m_arrNames[i].toUtf8())
            settings.setValue(entry, m_arrNames[i]);
        else
            settings.setValue(entry, bytes);
    }
}

// ---------------------------------------------------------------------------------------------

unsigned CCorvale4App::m_nAppLook = 0;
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

    auto* frame = new CMainFrame;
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

int CCorvale4App::GetInt(const QString& entry, int defaultValue)
{
    QSettings settings = Profile();
    settings.beginGroup(QString::fromUtf16(kWorkspace));
    bool ok = false;
    const int value = settings.value(entry).toInt(&ok);
    return ok ? value : defaultValue;
}

bool CCorvale4App::WriteInt(const QString& entry, int value)
{
    QSettings settings = Profile();
    settings.beginGroup(QString::fromUtf16(kWorkspace));
    settings.setValue(entry, value);
    settings.sync();
    return settings.status() == QSettings::NoError;
}

QString CCorvale4App::GetProfileString(const QString& section, const QString& entry, const QString& defaultValue)
{
    QSettings settings = Profile();
    settings.beginGroup(section);
    return settings.value(entry, defaultValue).toString();
}

bool CCorvale4App::WriteProfileString(const QString& section, const QString& entry, const QString& value)
{
    QSettings settings = Profile();
    settings.beginGroup(section);
    settings.setValue(entry, value);
    settings.sync();
    return settings.status() == QSettings::NoError;
}

bool CCorvale4App::RemoveProfileSection(const QString& section)
{
    QSettings settings = Profile();
    settings.remove(section);
    settings.sync();
    return settings.status() == QSettings::NoError;
}

QByteArray CCorvale4App::GetProfileBinary(const QString& entry)
{
    QSettings settings = Profile();
    settings.beginGroup(QString::fromUtf16(kWorkspace));
    return settings.value(entry).toByteArray();
}

bool CCorvale4App::WriteProfileBinary(const QString& entry, const QByteArray& value)
{
    QSettings settings = Profile();
    settings.beginGroup(QString::fromUtf16(kWorkspace));
    settings.setValue(entry, value);
    settings.sync();
    return settings.status() == QSettings::NoError;
}

void CCorvale4App::LoadStdProfileSettings(int maxMRU)
{
    m_pRecentFileList = std::make_unique<CRecentFileList>(QString::fromUtf16(kRecentSection), u"File%d"_qs, maxMRU,
                                                          kRecentDisplayLength);
    m_pRecentFileList->ReadList();
}

void CCorvale4App::AddToRecentFileList(const QString& path)
{
    if (m_pRecentFileList) m_pRecentFileList->Add(path);
}
