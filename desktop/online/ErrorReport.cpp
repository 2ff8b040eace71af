/*
 * Hands the error log to the user's mail program, or opens the log and shows a message when that
 * program cannot be started. SendErrorReport ties the parts together: MailCommand builds the
 * arguments, RunMailCommand starts them, and FallbackMessage names the support page. The addresses
 * are looked up in the settings at each call, with built-in defaults, and no copy is kept here.
 */
#include "online/ErrorReport.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QSettings>

#include <string>
#include <vector>

#include "engine/NPublicText.h"
#include "engine/NPublicFolders.h"
#include "engine/NPublicSystem.h"
#include "engine/NPublicLog.h"
#include "support/Process.h"

namespace ErrorReport {

namespace {

constexpr char16_t kSection[] = u"Workspace";
constexpr char16_t kMailProgram[] = u"xdg-email";

QString Setting(const char16_t* entry, const char16_t* makerValue)
{
    // Opened under the organization and application names set on QCoreApplication, so those must
    // be set before the first call.
    QSettings settings;
    settings.beginGroup(QString::fromUtf16(kSection));
    // The default stands in only for a missing entry; one stored as empty text comes back empty.
    return settings.value(QString::fromUtf16(entry), QString::fromUtf16(makerValue)).toString();
}

}  // namespace

QString WebSiteAddress() { return Setting(u"WebSiteAddress", u"https://www.ombrelin.com/"); }
QString SupportPageAddress() { return Setting(u"SupportPageAddress", u"https://www.ombrelin.com/support.htm"); }
QString ManualAddress() { return Setting(u"ManualAddress", u"https://www.ombrelin.com/corvale/cv4help.htm"); }
QString SupportEmailAddress() { return Setting(u"SupportEmailAddress", u"support@ombrelin.com"); }
QString PromotionAddress() { return Setting(u"PromotionAddress", u"https://www.ombrelin.com/promotion.htm"); }

QString GetErrorLogPath() { return NPublic::GetDataFolder() + u"ErrorLog.txt"_qs; }

void OpenErrorLog() { NPublic::OpenUrl(GetErrorLogPath()); }

// Each element stays one argument, so a path with spaces needs no quoting. An `email` of "-x"
// arrives as "mailto:-x".
QStringList MailCommand(const QString& attachment, const QString& email)
{
    // The recipient as a mailto address, so that no address can pass for an option.
    return {QString::fromUtf16(kMailProgram),
            u"--subject"_qs,
            u"Error report from "_qs + QString::fromUtf16(NPublic::kProductName),
            u"--attach"_qs,
            attachment,
            u"mailto:"_qs + email};
}

int RunMailCommand(const QStringList& command)
{
    if (command.isEmpty()) return kMailToolMissing;
    std::vector<std::string> args;
    for (const QString& arg : command)
        args.push_back(NPublic::PathToBytes(arg).toStdString());  // the attachment's path as its exact bytes
    support::StartOptions options;
    // The program is given as a bare name and has to be found through PATH.
    options.searchPath = true;
    options.detached = true;
    // Every start error becomes the one code; 0 means started, not that a message was sent.
    return support::StartProcess(args, options) == 0 ? 0 : kMailToolMissing;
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
    if (RunMailCommand(MailCommand(logPath, SupportEmailAddress())) == 0) return true;
    NPublic::WriteErrorLog(u"Unable to load xdg-email.");

    OpenErrorLog();
    QMessageBox box(QMessageBox::NoIcon, QCoreApplication::applicationName(), FallbackMessage(), QMessageBox::Ok,
                    owner);
    // Blocks until the user closes the box, so call this on the user-interface thread.
    box.exec();
    return false;
}

}  // namespace ErrorReport
