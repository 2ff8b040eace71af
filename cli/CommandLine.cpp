#include "CommandLine.h"

#include "NPublic.h"
#include "PictureConverter.h"
#include "RenameEngine.h"
#include "RenameRules.h"
#include "StringArchive.h"
#include "TextUtil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <memory>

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

void Print(FILE* out, const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), out);
}

// The rule file's path in the favourites folder. Names are matched without regard to case, as the
// favourites were made on file systems that ignore it, when no file has exactly that name.
QString FindFavorite(const QString& folder, const QString& name)
{
    const QString exact = folder + name;
    if (NPublic::FileExists(exact) || name.contains(u'/')) return exact;
    const QStringList entries = QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    for (const QString& entry : entries)
        if (entry.compare(name, Qt::CaseInsensitive) == 0) return folder + entry;
    return exact;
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
    QString folder = slash < 0 ? QDir::currentPath() : QDir(QDir::currentPath()).absoluteFilePath(piece.left(slash + 1));
    if (slash == 0) folder = u"/"_qs;
    QDir dir(folder);
    if (!dir.exists()) return;
    // A wildcard in the folder part names nothing.
    if (piece.left(slash + 1).contains(u'*')) return;
    const QFileInfoList entries =
        dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    QString base = dir.absolutePath();
    if (!base.endsWith(u'/')) base += u'/';
    for (const QFileInfo& entry : entries) {
        if (entry.isDir()) continue;
        if (TextUtil::WildcardMatch(entry.fileName(), pattern)) files.append(base + entry.fileName());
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
        Print(err, u"Cannot read the rule file \"%1\": %2.\n"_qs.arg(rulePath, reason));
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
        QString newPath = ApplyRenameRules(rules, engine.get(), p, static_cast<int>(i));
        if (newPath.isEmpty() || newPath == p) continue;
        QString line;
        const bool convert = newPath.indexOf(convertMarker) >= 1;
        const bool adjust = !convert && newPath.indexOf(adjustMarker) >= 1;
        if (preview) {
            if (convert)
                ConvertPicture(newPath, p, false);
            else if (adjust)
                AdjustPicture(newPath, p, false);
            line = u"File \"%1\" will be renamed to ---> \"%2\".\r\n"_qs.arg(p, newPath);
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
                const int moveError = NPublic::MoveFileNoReplace(p, newPath);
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
                line = u"File \"%1\" renamed to ---> \"%2\", result: OK.\r\n"_qs.arg(p, newPath);
            } else {
                if (errorCode == 0) errorCode = errno;
                line = u"File \"%1\" rename FAILED, error: %2.\r\n"_qs.arg(p, NPublic::GetSystemErrorText(errorCode));
                exitCode = kExitFailures;
            }
        }
        Print(out, line);
    }
    std::fflush(out);
    return exitCode;
}

int RunCommandLine(int argc, char** argv)
{
    QStringList args;
    for (int i = 0; i < argc; ++i) args.append(QFile::decodeName(argv[i]));
    return RunCommandLine(args, stdout, stderr);
}
