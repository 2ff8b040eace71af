#include "CommandLine.h"

#include "NPublic.h"
#include "PictureConverter.h"
#include "RenameEngine.h"
#include "RenameRules.h"
#include "StringArchive.h"
#include "TextUtil.h"

#include "support/Paths.h"

#include <QDir>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <memory>
#include <new>
#include <unistd.h>

namespace {

const char16_t* const kFilePatterns[] = {u"/file=", u"-file=", u"/f=", u"-f=", u"/FILE=", u"-FILE=", u"/F=", u"-F="};
const char16_t* const kRulePatterns[] = {u"/rule=", u"-rule=", u"/r=", u"-r=", u"/RULE=", u"-RULE=", u"/R=", u"-R="};
const char16_t* const kPreviewPatterns[] = {u"/preview", u"-preview", u"/p", u"-p", u"/PREVIEW", u"-PREVIEW", u"/P", u"-P"};

const char kUsage[] =
    "Corvale Command Line Renaming\r\n\r\nCVCMD supported command options:\r\n/FILE=\"file to rename (support multiple "
    "files seperate by '|', and support wildcard in filename)\"\r\n/RULE=\"favorite renaming rule name (listed in the "
    "favorite renaming rule list)\"\r\n/PREVIEW (preview renaming result only, do not rename)\r\n";

template <size_t N>
bool StartsWithAny(const QString& arg, const char16_t* const (&patterns)[N])
{
    for (const char16_t* p : patterns)
        if (arg.startsWith(QString::fromUtf16(p), Qt::CaseSensitive)) return true;
    return false;
}

// Output is the names' own bytes: a name that is not UTF-8 prints as it is on disk.
void Print(FILE* out, const QString& text)
{
    const QByteArray bytes = NPublic::PathToBytes(text);
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), out);
}

// A path as printed: control characters escaped, so one file is one line and no terminal
// sequence passes through.
QString Shown(const QString& path)
{
    const std::u16string escaped = support::EscapeControls(
        std::u16string_view(reinterpret_cast<const char16_t*>(path.utf16()), static_cast<size_t>(path.size())));
    return QString::fromStdU16String(escaped);
}

QString CurrentFolder()
{
    char buf[PATH_MAX + 1];
    if (!::getcwd(buf, sizeof buf)) return u"/"_qs;
    return NPublic::PathFromBytes(QByteArrayView(buf, static_cast<qsizetype>(std::strlen(buf))));
}

// The rule file's path in the favourites folder. Names are matched without regard to case, as the
// favourites were made on file systems that ignore it, when no file has exactly that name.
QString FindFavorite(const QString& folder, const QString& name)
{
    const QString exact = folder + name;
    if (NPublic::FileExists(exact) || name.contains(u'/')) return exact;
    for (const NPublic::FolderEntry& entry : NPublic::ListFolder(folder))
        if (!entry.isFolder && entry.name.compare(name, Qt::CaseInsensitive) == 0) return folder + entry.name;
    return exact;
}

QString FailedLine(const QString& path, int errorCode)
{
    return u"File \"%1\" rename FAILED, error: %2.\r\n"_qs.arg(Shown(path), NPublic::GetSystemErrorText(errorCode));
}

QString FailedRow(const QString& path, int errorCode, int& exitCode)
{
    NPublic::WriteErrorLog(u"(CVCMD) Error catched on file \"%s\": %d, %d", path, FileExceptionCause(errorCode), errorCode);
    exitCode = kExitFailures;
    return FailedLine(path, errorCode);
}

}  // namespace

int FileExceptionCause(int osError)
{
    // The portable causes: none 0, generic 1, fileNotFound 2, badPath 3, tooManyOpenFiles 4,
    // accessDenied 5, invalidFile 6, removeCurrentDir 7, directoryFull 8, badSeek 9, hardIO 10,
    // sharingViolation 11, lockViolation 12, diskFull 13, endOfFile 14.
    switch (osError) {
    case 0: return 0;
    case ENOENT: return 2;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return 3;
    case EMFILE:
    case ENFILE: return 4;
    case EACCES:
    case EPERM:
    case EEXIST:
    case EROFS:
    case ENOTEMPTY:
    case EISDIR: return 5;
    case EBADF: return 6;
    case EBUSY:
    case ETXTBSY: return 11;
    case ENOSPC:
    case EDQUOT: return 13;
    case EIO: return 10;
    default: return 1;
    }
}

void ExpandFileSpec(const QString& piece, QStringList& files)
{
    if (piece.isEmpty()) return;
    if (!piece.contains(u'*')) {
        files.append(piece);
        return;
    }
    const qsizetype slash = piece.lastIndexOf(u'/');
    const QString pattern = piece.mid(slash + 1);
    // A wildcard in the folder part names nothing.
    if (piece.left(slash + 1).contains(u'*')) return;
    const QString current = CurrentFolder();
    QString folder = slash < 0 ? current : QDir::cleanPath(QDir(current).absoluteFilePath(piece.left(slash + 1)));
    if (slash == 0) folder = u"/"_qs;
    QString base = folder;
    if (!base.endsWith(u'/')) base += u'/';
    for (const NPublic::FolderEntry& entry : NPublic::ListFolder(base)) {
        if (entry.isFolder) continue;
        if (TextUtil::WildcardMatch(entry.name, pattern)) files.append(base + entry.name);
    }
}

bool LoadRuleFile(const QString& path, QStringList& rules, QString* reason)
{
    QStringList loaded;
    const StringArchive::LoadError error = StringArchive::LoadStringArrayFile(path, loaded);
    if (error != StringArchive::LoadError::None) {
        if (reason) *reason = StringArchive::LoadErrorText(error);
        rules.clear();
        return false;
    }
    rules = loaded;
    return true;
}

int RunCommandLine(const QStringList& args, FILE* out, FILE* err)
{
    // COM start-up of the thread: nothing to do here.
    QString fileValue, ruleValue;
    bool preview = false;
    for (const QString& arg : args) {
        if (StartsWithAny(arg, kFilePatterns))
            fileValue = arg.mid(arg.indexOf(u'=') + 1);
        else if (StartsWithAny(arg, kRulePatterns))
            ruleValue = arg.mid(arg.indexOf(u'=') + 1);
        else if (StartsWithAny(arg, kPreviewPatterns))
            preview = true;
    }

    Print(out, NPublic::GetVersionBanner());
    if (fileValue.isEmpty() || ruleValue.isEmpty()) {
        std::fputs(kUsage, out);
        std::fflush(out);
        return kExitUsage;
    }

    QStringList files;
    QString rest = fileValue;
    while (!rest.isEmpty()) {
        const qsizetype bar = rest.indexOf(u'|');
        ExpandFileSpec(bar < 0 ? rest : rest.left(bar), files);
        rest = bar < 0 ? QString() : rest.mid(bar + 1);
    }

    if (!ruleValue.endsWith(u".cvr") && !ruleValue.endsWith(u".CVR")) ruleValue += u".cvr";
    const QString rulePath = FindFavorite(NPublic::GetProgramFolder() + u"favorite/"_qs, ruleValue);
    QStringList rules;
    QString reason;
    if (!LoadRuleFile(rulePath, rules, &reason)) {
        std::fflush(out);
        Print(err, u"Cannot read the rule file \"%1\": %2.\n"_qs.arg(Shown(rulePath), reason));
        // Started hidden from the context menu, nobody sees standard error: the log keeps it.
        NPublic::WriteErrorLog(u"(CVCMD) Cannot read the rule file \"%s\": %s.", rulePath, reason);
        std::fflush(err);
        return kExitUsage;
    }

    auto engine = std::make_unique<RenameEngine>();
    CrtSrand(GetTickCount());

    int exitCode = kExitOk;
    const QString convertMarker = QString::fromUtf16(kPictureConvertMarker);
    const QString adjustMarker = QString::fromUtf16(kPictureAdjustMarker);
    for (qsizetype i = 0; i < files.size(); ++i) {
        const QString& p = files[i];
        QString line;
        try {
            QString newPath = ApplyRenameRules(rules, engine.get(), p, static_cast<int>(i));
            if (newPath.isEmpty() || newPath == p) continue;
            const bool convert = newPath.indexOf(convertMarker) >= 1;
            const bool adjust = !convert && newPath.indexOf(adjustMarker) >= 1;
            if (preview) {
                if (convert)
                    ConvertPicture(newPath, p, false);
                else if (adjust)
                    AdjustPicture(newPath, p, false);
                line = u"File \"%1\" will be renamed to ---> \"%2\".\r\n"_qs.arg(Shown(p), Shown(newPath));
            } else {
                bool ok = false;
                int errorCode = 0;
                if (convert) {
                    ok = ConvertPicture(newPath, p, true);
                    if (!ok) errorCode = errno;
                } else if (adjust) {
                    ok = AdjustPicture(newPath, p, true);
                    if (!ok) errorCode = errno;
                } else {
                    // A name the system would refuse on Windows (a control character) is not used.
                    int moveError = NewPathError(newPath);
                    if (moveError == 0) moveError = NPublic::MoveFileNoReplace(p, newPath);
                    if (moveError != 0) {
                        NPublic::WriteErrorLog(u"(CVCMD) Error catched on file \"%s\": %d, %d", p,
                                               FileExceptionCause(moveError), moveError);
                        errorCode = moveError;
                    } else {
                        ok = NPublic::FileExists(newPath);
                        if (!ok) errorCode = ENOENT;
                    }
                }
                if (ok) {
                    line = u"File \"%1\" renamed to ---> \"%2\", result: OK.\r\n"_qs.arg(Shown(p), Shown(newPath));
                } else {
                    if (errorCode == 0) errorCode = errno;
                    line = FailedLine(p, errorCode);
                    exitCode = kExitFailures;
                }
            }
        } catch (...) {
            // Whatever one file raises fails that file only; the run goes on.
            line = FailedRow(p, NPublic::CurrentExceptionError(), exitCode);
        }
        Print(out, line);
    }
    std::fflush(out);
    return exitCode;
}

int RunCommandLine(int argc, char** argv)
{
    // A reader that goes away (`cvcmd ... | head`) must not stop the renaming half-way.
    std::signal(SIGPIPE, SIG_IGN);
    QStringList args;
    for (int i = 0; i < argc; ++i) args.append(NPublic::PathFromBytes(QByteArrayView(argv[i], static_cast<qsizetype>(std::strlen(argv[i])))));
    return RunCommandLine(args, stdout, stderr);
}
