/*
 * Builds the addresses, error log path and mail command behind the frame's help, web-site and
 * error-report commands. The link handlers pass an address straight to NPublic::OpenUrl. Reporting
 * an error goes further: SendErrorReport has MailCommand build an argument list, RunMailCommand
 * run it and wait, and on a nonzero result it logs the reason, opens the log and shows a message
 * naming the support page.
 */
#include "ErrorReport.h"

#include <QMessageBox>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <vector>

#include "Corvale4App.h"
#include "MainFrame.h"
#include "NPublic.h"

extern char** environ;

namespace ErrorReport {

namespace {

constexpr char16_t kSection[] = u"Workspace";
constexpr char16_t kMailProgram[] = u"xdg-email";

// Reads the profile on each call and keeps no copy here; both strings must be null-terminated,
// since fromUtf16 gets no length.
QString Setting(const char16_t* entry, const char16_t* makerValue)
{
    return CCorvale4App::GetProfileString(QString::fromUtf16(kSection), QString::fromUtf16(entry),
                                          QString::fromUtf16(makerValue));
}

}  // namespace

QString WebSiteAddress() { return Setting(u"WebSiteAddress", u"https://www.ombrelin.com/"); }
QString SupportPageAddress() { return Setting(u"SupportPageAddress", u"https://www.ombrelin.com/support.htm"); }
QString ManualAddress() { return Setting(u"ManualAddress", u"https://www.ombrelin.com/corvale/cv4help.htm"); }
QString SupportEmailAddress() { return Setting(u"SupportEmailAddress", u"support@ombrelin.com"); }
QString PromotionAddress() { return Setting(u"PromotionAddress", u"https://www.ombrelin.com/promotion.htm"); }

QString GetErrorLogPath()
{
    // Joined without a separator, so the folder has to end in one.
    return NPublic::GetDataFolder() + u"ErrorLog.txt"_qs;
}

void OpenErrorLog()
{
    NPublic::OpenUrl(GetErrorLogPath());
}

// The first element is the program and the rest its arguments, the order RunMailCommand relies on.
QStringList MailCommand(const QString& attachment, const QString& email)
{
    // The recipient as a mailto address, so that no address can pass for an option.
    return {QString::fromUtf16(kMailProgram),
            u"--subject"_qs, u"Error report from "_qs + QString::fromUtf16(NPublic::kProductName),
            u"--attach"_qs, attachment,
            u"mailto:"_qs + email};
}

// Blocks until the child ends. An exit code is returned as it is, so 0 means the command succeeded
// and 3 would come back as 3.
int RunMailCommand(const QStringList& command)
{
    if (command.isEmpty())
        return kMailToolMissing;
    std::vector<QByteArray> args;
    for (const QString& arg : command)
        args.push_back(NPublic::PathToBytes(arg));  // the attachment's path as its exact bytes
    // These pointers borrow the buffers in args, which must stay alive and unchanged until the
    // spawn returns.
    std::vector<char*> argv;
    for (QByteArray& arg : args)
        argv.push_back(arg.data());
    // The spawn call finds the end of the arguments by this null.
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int rc = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawnp returns its error number directly instead of setting errno.
    if (rc != 0)
        return kMailToolMissing;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        // A signal handler may interrupt the wait; only then is it tried again.
        if (errno != EINTR)
            return kMailToolKilled;
    }
    // WEXITSTATUS means something only after a normal exit, so death by a signal gets its own
    // code.
    return WIFEXITED(status) ? WEXITSTATUS(status) : kMailToolKilled;
}

QString FallbackMessage()
{
    return QString::fromUtf16(NPublic::kProductName) +
           u" can't send the error report automatically through your email client. Please send the error "
           u"report using our web support "_qs +
           SupportPageAddress() + u". Thank you"_qs;
}

bool SendErrorReport(QWidget* owner)
{
    const QString logPath = GetErrorLogPath();
    const int result = RunMailCommand(MailCommand(logPath, SupportEmailAddress()));
    if (result == 0)
        return true;
    if (result == kMailToolMissing)
        NPublic::WriteErrorLog(u"Unable to load xdg-email.");
    else
        NPublic::WriteErrorLog(u"Unable to send the error report via email: %d.", result);

    OpenErrorLog();
    QMessageBox box(QMessageBox::NoIcon, CCorvale4App::GetProfileName(), FallbackMessage(), QMessageBox::Ok,
                    owner);
    // Modal: the caller gets false only after the user closes the box.
    box.exec();
    return false;
}

}  // namespace ErrorReport

// The frame's handlers of the error-log and web-site commands.

void CMainFrame::OnOpenErrorReport()
{
    ErrorReport::OpenErrorLog();
}

void CMainFrame::OnReportError()
{
    ErrorReport::SendErrorReport(this);
}

void CMainFrame::OnWebsite()
{
    NPublic::OpenUrl(ErrorReport::WebSiteAddress());
}

void CMainFrame::OnSupport()
{
    NPublic::OpenUrl(ErrorReport::SupportPageAddress());
}

void CMainFrame::OnHelp()
{
    NPublic::OpenUrl(ErrorReport::ManualAddress());
}
