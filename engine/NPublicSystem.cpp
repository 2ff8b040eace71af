/*
 * Covers the engine's dealings with the system: turning exceptions and error codes into numbers
 * and texts, opening a target with the desktop's program, and giving the version banner.
 */
#include "engine/NPublicSystem.h"

#include "ReaderModule.h"
#include "engine/NPublicLog.h"
#include "engine/NPublicText.h"

#include "support/Process.h"

#include <cerrno>
#include <cstring>
#include <new>
#include <system_error>

namespace NPublic {

// Call this only from inside a catch handler: the bare throw raises the current exception again to
// sort it by type, and with none active it ends the program.
int CurrentExceptionError()
{
    try {
        throw;
    } catch (const std::bad_alloc&) {
        return ENOMEM;
    } catch (const ReaderModuleError&) {
        return ELIBACC;
    } catch (const std::system_error& e) {
        // Only a non-zero errno-style code is passed on; a zero would read as success.
        return e.code().category() == std::generic_category() && e.code().value() != 0 ? e.code().value() : ECANCELED;
    } catch (...) {
        return ECANCELED;
    }
}

QString GetSystemErrorText(int code)
{
    char buf[256];
    // The GNU strerror_r may return a text outside `buf`, so the returned pointer is read, not the
    // buffer.
    const char* msg = ::strerror_r(code, buf, sizeof buf);
    QString text = msg ? QString::fromLocal8Bit(msg) : QString();
    if (text.isEmpty() || text.startsWith(u"Unknown error")) text = u"(null)"_qs;
    while (!text.isEmpty() && text.back().isSpace()) text.chop(1);
    // Code 2 gives "[2]No such file or directory" in an English locale.
    return u"[%1]%2"_qs.arg(code).arg(text);
}

bool OpenUrl(const QString& target)
{
    // Started detached and never waited for: outside a desktop session the opener lasts as long
    // as the browser or editor it starts. Only a failed start can still be told.
    support::StartOptions options;
    options.hidden = true;
    options.searchPath = true;
    options.detached = true;
    const int error = support::StartProcess({"xdg-open", NativePath(target)}, options);
    if (error == 0) return true;
    WriteErrorLog(u"(OpenUrl) ShellExecute failed on URL: %s, error: %d.", target, error);
    return false;
}

QString GetVersionBanner()
{
    return QString::fromUtf16(kProductName) + u" Version "_qs + QString::fromUtf16(kDisplayVersion) + u" ("_qs +
           QString::fromUtf16(kFileVersion) + u")\r\n"_qs + u"Copyright (C) 2009-2026 Ombrelin Software\r\n\r\n"_qs;
}
}  // namespace NPublic
