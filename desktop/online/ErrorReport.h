// The error report by e-mail, the error-log viewer and the addresses of the maker's web site.
#pragma once

#include <QString>
#include <QStringList>

class QWidget;

namespace ErrorReport {

// Addresses of the maker's web site and support mailbox: profile values of the section
// "Workspace", with the maker's own addresses when a value is not set.
QString WebSiteAddress();       // root of the web host, ending in "/"
QString SupportPageAddress();   // the host's "/support.htm"
QString ManualAddress();        // the host's "/corvale/cv4help.htm"
QString SupportEmailAddress();  // the support mailbox
QString PromotionAddress();     // the promotion page of the About box

// The error log in the data folder.
QString GetErrorLogPath();

// Opens the error log with the program associated with text files.
void OpenErrorLog();

// The mail program's argument vector (the program first) for a new message to `email` with
// `attachment` attached.
QStringList MailCommand(const QString& attachment, const QString& email);

// The mail program could not be started.
inline constexpr int kMailToolMissing = -2;
// Starts the mail program with the argument vector, without a shell, detached: it is not waited
// for, since it lasts as long as the message window it opens. 0 when it started, else
// kMailToolMissing.
int RunMailCommand(const QStringList& command);

// The text of the message shown when the report cannot be handed to the mail client.
QString FallbackMessage();

// Hands the error log to the user's mail client; when that cannot be started, opens the log and
// shows the fallback message owned by `owner`. True when the mail client was started.
bool SendErrorReport(QWidget* owner);

}  // namespace ErrorReport
