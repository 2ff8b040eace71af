#include "engine/RenameRules.h"

#include "NameCipher.h"
#include "ReaderModule.h"
#include "engine/RuleGrammar.h"
#include "TextSources.h"
#include "Timecode.h"

#include <algorithm>
#include <cerrno>
#include <exception>
#include <optional>
#include <system_error>
#include <utility>

namespace {

using RuleGrammar::Target;

// A rule line, or an operation with its parameters, split at its first blank; none without one.
std::optional<std::pair<QStringView, QStringView>> SplitAtBlank(QStringView text)
{
    const qsizetype blank = text.indexOf(u' ');
    if (blank < 0) return std::nullopt;
    return std::pair(text.first(blank), text.sliced(blank + 1));
}

// Runs "operation parameters". False: line skipped.
bool RunNameOperation(QStringView command, QString& part, const SourceContext& ctx)
{
    const auto split = SplitAtBlank(command);
    return split && ApplyNameOperation(split->first, split->second, part, ctx);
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
        // The line's words are read where they stand, without copies.
        const auto split = SplitAtBlank(ruleLines[index]);
        if (!split) continue;
        const auto [target, command] = *split;
        const qsizetype dot = name.lastIndexOf(u'.');
        const qsizetype nameEnd = dot < 0 ? name.size() : dot;

        const std::optional<Target> kind = RuleGrammar::TargetOfWord(target);  // none: the line is skipped
        if (kind) {
            switch (*kind) {
            case Target::DestinationDir: destination = command.toString(); break;
            case Target::PictureConvert: marker = QString::fromUtf16(kPictureConvertMarker).append(command); break;
            case Target::PictureEdit: marker = QString::fromUtf16(kPictureAdjustMarker).append(command); break;
            case Target::Encrypt:
            case Target::Decrypt: ApplyNameCipherRule(command.toString(), *kind == Target::Encrypt, name); break;
            case Target::FileName: {
                QString part = name.left(nameEnd);
                if (RunNameOperation(command, part, ctx)) name.replace(0, nameEnd, part);
                break;
            }
            case Target::FormatFX: {
                QString part = name.left(nameEnd);
                FormatTimecode(part, command.toString(), row, static_cast<int>(index));
                name.replace(0, nameEnd, part);
                break;
            }
            case Target::FileExtension: {
                QString part = dot < 0 ? QString() : name.mid(dot + 1);
                if (RunNameOperation(command, part, ctx)) {
                    // The name up to and with its dot, then the new extension.
                    if (dot >= 0) name.truncate(dot + 1);
                    name.append(part);
                }
                break;
            }
            }
        }
        // A cipher or a timecode may grow the name too; no rule may leave it longer than the bound.
        CheckWorkingNameLength(name.size());
    }

    name = ReplaceInvalidNameCharacters(std::move(name));
    const QString& folder = destination.isEmpty() ? ctx.folder : destination;
    // Made in one allocation, the three parts copied in.
    QString newPath(folder.size() + name.size() + marker.size(), Qt::Uninitialized);
    QChar* at = newPath.data();
    const QString* const parts[] = {&folder, &name, &marker};
    for (const QString* part : parts) {
        std::copy_n(part->constData(), part->size(), at);
        at += part->size();
    }
    return newPath;
}

// What a character a file name cannot hold becomes; 0 for every other character.
char16_t NameCharacterReplacement(char16_t c)
{
    switch (c) {
    case u'/':
    case u'\\':
    case u':':
    case u'*':
    case u'?':
    case u'|': return u'_';
    case u'"': return u'\'';
    case u'<': return u'(';
    case u'>': return u')';
    default: return 0;
    }
}

}  // namespace

QString ReplaceInvalidNameCharacters(QString name)
{
    // One pass; a shared text is copied only when it holds such a character.
    for (qsizetype i = 0; i < name.size(); ++i)
        if (const char16_t replacement = NameCharacterReplacement(name.at(i).unicode())) name[i] = QChar(replacement);
    return name;
}

bool RulesReadOnlyNames(const QStringList& ruleLines)
{
    for (const QString& line : ruleLines) {
        const auto split = SplitAtBlank(line);
        if (!split) continue;
        const std::optional<Target> kind = RuleGrammar::TargetOfWord(split->first);
        if (kind != Target::FileName && kind != Target::FileExtension) continue;
        const auto operation = SplitAtBlank(split->second);
        if (operation && !NameOperationReadsOnlyNames(operation->first, operation->second)) return false;
    }
    return true;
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
    } catch (const std::bad_alloc&) {
        throw;  // so does a lack of memory
    } catch (const std::system_error& e) {
        // So does a read that gave up or found its file changing (a reader's errno).
        if (e.code().category() == std::generic_category()) throw;
        return QString();
    } catch (const std::exception&) {
        return QString();
    } catch (...) {
        return QString();
    }
}
