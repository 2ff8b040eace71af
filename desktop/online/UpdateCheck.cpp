/*
 * Asks the update server about a newer version, shows its answer and supplies the settings the
 * download needs. CheckForUpdate gets the reply through QueryUpdateServer and ReadServerContent,
 * which goes by way of a temporary file. Only the text is passed up, so a failed download and an
 * empty reply look alike to CheckForUpdate, which decides by the tag at the start.
 */
#include "online/UpdateCheck.h"

#include <QMessageBox>
#include <QSettings>

#include <cstdlib>
#include <stdexcept>
#include <unistd.h>

#include "online/Download.h"
#include "engine/NPublicText.h"
#include "engine/NPublicFolders.h"
#include "engine/NPublicFiles.h"
#include "engine/NPublicSystem.h"
#include "engine/NPublicLog.h"
#include "engine/TextUtil.h"

namespace {

const QString kSection = u"Workspace"_qs;

const QString kNoUpdate = u"<noupdate>"_qs;
const QString kUpdate = u"<update>"_qs;

// A fresh empty file "svc….tmp" in the temporary folder; "" when none can be made.
QString MakeTempFile()
{
    QByteArray name = NPublic::PathToBytes(NPublic::GetTempFolder() + u"svcXXXXXX.tmp"_qs);
    // The 4 is the length of ".tmp"; mkstemps replaces the six X before it in the buffer itself.
    const int fd = mkstemps(name.data(), 4);
    if (fd < 0) return QString();
    // The file stays in place to hold the name, and the caller has to delete it.
    close(fd);
    return NPublic::PathFromBytes(name);
}

QString Setting(const QString& entry, const QString& makerValue)
{
    QSettings settings;
    settings.beginGroup(kSection);
    return settings.value(entry, makerValue).toString();
}

int ShowMessage(const QString& caption, const QString& text, QMessageBox::StandardButtons buttons)
{
    QMessageBox box(QMessageBox::NoIcon, caption, text, buttons);
    // The text comes from the server; Qt would otherwise guess the format and might render it as
    // rich text.
    box.setTextFormat(Qt::PlainText);
    return box.exec();
}

}  // namespace

QString GetUpdateServerAddress() { return Setting(u"Update Server"_qs, u"https://www.ombrelin.com/corvale/"_qs); }

QString GetSetupDownloadAddress()
{
    return Setting(u"Setup Download"_qs, u"https://www.ombrelin.com/download/corvale4-setup"_qs);
}

QString GetTrustedCertificatePath()
{
    return Setting(u"Update Certificate"_qs, NPublic::GetProgramFolder() + u"update-signer.pem"_qs);
}

QString GetExpectedPublisher() { return Setting(u"Update Publisher"_qs, u"Ombrelin"_qs); }

bool ReadServerContent(const QString& url, bool addCacheBreaker, QString& content)
{
    content.clear();
    const QString file = MakeTempFile();
    QString suffix;
    if (addCacheBreaker) {
        // The update query already has a "?", so it gets "&RND="; an address without one gets
        // "?RND=".
        const bool hasQuery = !url.isEmpty() && url.indexOf(u'?', 1) >= 0;
        suffix = NPublic::FormatPrintf(hasQuery ? u"&RND=%d" : u"?RND=%d", {static_cast<int32_t>(GetTickCount())});
    }
    const int32_t hr = URLDownloadToFile(url + suffix, file);
    // Tells of the download alone: when the file cannot be read back, the result is still true and
    // `content` is empty.
    bool ok = hr == S_DOWNLOAD_OK;
    if (!ok) {
        NPublic::WriteErrorLog(u"(ReadServerContent) DownloadToFile failed on %s, file: %s, error: 0X%08X.", url, file,
                               static_cast<uint32_t>(hr));
    } else {
        // A reply that cannot be read, also one of 2 GiB or more, is no answer.
        QByteArray bytes;
        if (NPublic::ReadWholeFile(file, bytes) == 0) content = NPublic::Utf8ToWide(bytes);
    }
    NPublic::DeleteFileIfExists(file);
    return ok;
}

QString GetUpdateQueryAddress()
{
    // The parts are joined without a separator, so the server address has to end in "/".
    return GetUpdateServerAddress() + u"update.php"_qs +
           NPublic::FormatPrintf(u"?pd=%s&pdc=%s&ver=%s", {NPublic::kProductName, u"CVP", NPublic::kDisplayVersion});
}

QString QueryUpdateServer()
{
    QString content;
    ReadServerContent(GetUpdateQueryAddress(), true, content);
    return content;
}

// With `interactive` false the connection error and the "no update" answer stay silent, but an
// offered update is still shown.
bool CheckForUpdate(bool interactive)
{
    QString reply = QueryUpdateServer();
    // "update>" is the end of both tags, so this one test lets either through.
    if (reply.isEmpty() || !reply.contains(u"update>"_qs)) {
        if (interactive)
            ShowMessage(u"Connection error"_qs,
                        u"The online update service is currently not available, please check your network "
                        "connection, or contact our technical support team for more info. Thanks!"_qs,
                        QMessageBox::Ok);
        return false;
    }
    if (reply.startsWith(kNoUpdate)) {
        if (interactive) ShowMessage(u"Update"_qs, reply.remove(kNoUpdate), QMessageBox::Ok);
        return false;
    }
    if (reply.startsWith(kUpdate))
        return ShowMessage(u"Update now?"_qs, reply.remove(kUpdate), QMessageBox::Yes | QMessageBox::No) ==
               QMessageBox::Yes;
    // A tag that is not at the very start, as in " <update>", ends here without a message.
    return false;
}
