#include "engine/RenameRules.h"

#include "NameCipher.h"
#include "ReaderModule.h"
#include "engine/RuleGrammar.h"
#include "TextSources.h"
#include "Timecode.h"

#include <cerrno>
#include <exception>

namespace {

using RuleGrammar::Target;

// Splits "operation parameters" at the first blank and runs the operation. False: line skipped.
bool RunNameOperation(const QString& command, QString& part, const SourceContext& ctx)
{
    const qsizetype blank = command.indexOf(u' ');
    if (blank < 0) return false;
    return ApplyNameOperation(command.left(blank), command.mid(blank + 1), part, ctx);
}

QString ApplyRules(const QStringList& ruleLines, RenameEngine* engine, const QString& path, int row)
{
    const qsizetype lastSlash = path.lastIndexOf(u'/');
    SourceContext ctx;
    ctx.originalPath = path;
    ctx.folder = path.left(lastSlash + 1);
    ctx.row = row;
    ctx.engine = engine;

    QString name = path.mid(lastSlash + 1);
    QString destination;
    QString marker;

    for (qsizetype index = 0; index < ruleLines.size(); ++index) {
        const QString& line = ruleLines[index];
        const qsizetype blank = line.indexOf(u' ');
        if (blank < 0) continue;
        const QString target = line.left(blank);
        const QString command = line.mid(blank + 1);
        const qsizetype dot = name.lastIndexOf(u'.');
        const qsizetype nameEnd = dot < 0 ? name.size() : dot;

        const std::optional<Target> kind = RuleGrammar::TargetOfWord(target);  // none: the line is skipped
        if (kind) {
            switch (*kind) {
            case Target::DestinationDir: destination = command; break;
            case Target::PictureConvert: marker = QString::fromUtf16(kPictureConvertMarker) + command; break;
            case Target::PictureEdit: marker = QString::fromUtf16(kPictureAdjustMarker) + command; break;
            case Target::Encrypt:
            case Target::Decrypt: ApplyNameCipherRule(command, *kind == Target::Encrypt, name); break;
            case Target::FileName: {
                QString part = name.left(nameEnd);
                if (RunNameOperation(command, part, ctx)) name = part + name.mid(nameEnd);
                break;
            }
            case Target::FormatFX: {
                QString part = name.left(nameEnd);
                FormatTimecode(part, command, row, static_cast<int>(index));
                name = part + name.mid(nameEnd);
                break;
            }
            case Target::FileExtension: {
                QString part = dot < 0 ? QString() : name.mid(dot + 1);
                const QString head = dot < 0 ? name : name.left(dot + 1);
                if (RunNameOperation(command, part, ctx)) name = head + part;
                break;
            }
            }
        }
        // A cipher or a timecode may grow the name too; no rule may leave it longer than the bound.
        CheckWorkingNameLength(name.size());
    }

    name = ReplaceInvalidNameCharacters(name);
    const QString folder = destination.isEmpty() ? ctx.folder : destination;
    return folder + name + marker;
}

}  // namespace

QString ReplaceInvalidNameCharacters(QString name)
{
    name.replace(u'/', u'_');
    name.replace(u'\\', u'_');
    name.replace(u':', u'_');
    name.replace(u'*', u'_');
    name.replace(u'?', u'_');
    name.replace(u'|', u'_');
    name.replace(u'"', u'\'');
    name.replace(u'<', u'(');
    name.replace(u'>', u')');
    return name;
}

int NewPathError(const QString& newPath)
{
    if (newPath.contains(QChar(u'\0'))) return EINVAL;
    for (qsizetype i = newPath.lastIndexOf(u'/') + 1; i < newPath.size(); ++i) {
        const char16_t c = newPath[i].unicode();
        if (c < 0x20 || c == 0x7F) return EINVAL;
    }
    return 0;
}

QString ApplyRenameRules(const QStringList& ruleLines, RenameEngine* engine, QString path, int row)
{
    try {
        return ApplyRules(ruleLines, engine, path, row);
    } catch (const ReaderModuleError&) {
        throw;  // the file fails with the reason, not as a name the rules left empty
    } catch (const std::exception&) {
        return QString();
    } catch (...) {
        return QString();
    }
}
