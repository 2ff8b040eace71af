/*
 * Fills a list box with the rule files of a folder and loads the selected ones into the rule
 * builder. FillList turns file names into lower-case names without their extension, and
 * RuleFilePath goes the other way when LoadSelected needs the file. Folder strings must end in a
 * slash, because file names are appended to them directly.
 */
#include "Favorites.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QListWidget>
#include <QSignalBlocker>

#include "NPublic.h"
#include "RuleBuilder.h"

namespace Favorites {

namespace {

const QString kRuleFileExtension = u".cvr"_qs;
// Must stay the length of kRuleFileExtension, since DisplayName cuts this many characters off the
// end.
constexpr int kExtensionLength = 4;

// The list box's prefix search over all items, letter case ignored; an empty text matches nothing.
bool AnyItemBeginsWith(const QListWidget* list, const QString& text)
{
    if (text.isEmpty()) return false;
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->text().startsWith(text, Qt::CaseInsensitive)) return true;
    return false;
}

}  // namespace

QString GetFavoritesFolder()
{
    return NPublic::GetProgramFolder() + u"favorite/"_qs;
}

QStringList EnumerateRuleFiles(const QString& folder)
{
    QStringList names;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        if (info.isSymLink() || !info.fileName().endsWith(kRuleFileExtension, Qt::CaseInsensitive)) continue;
        names.append(info.fileName());
    }
    return names;
}

// The category must be in lower case, as only "all" is compared without regard to case; an empty
// category matches every name.
bool MatchesCategory(const QString& lowerName, const QString& category)
{
    return category.compare(u"all"_qs, Qt::CaseInsensitive) == 0 || lowerName.contains(category);
}

QStringList CollectNames(const QStringList& fileNames, const QString& category)
{
    QStringList names;
    for (const QString& name : fileNames) {
        if (!MatchesCategory(name.toLower(), category)) continue;
        if (!names.contains(name)) names.append(name);
    }
    return names;
}

QString DisplayName(const QString& fileName)
{
    return fileName.toLower().chopped(std::min<qsizetype>(kExtensionLength, fileName.size()));
}

void FillList(QListWidget* list, const QStringList& fileNames, const QString& category, const QString& selectName)
{
    // Clearing and selecting would otherwise emit the list's signals while it is half filled.
    const QSignalBlocker block(list);
    list->clear();
    for (const QString& name : CollectNames(fileNames, category)) {
        const QString display = DisplayName(name);
        // The extension took part in the first match but not in this one: category "cvr" accepts
        // "sort.cvr" there and drops "sort" here.
        if (!MatchesCategory(display, category)) continue;
        // Sort.cvr and sort.cvr both display as "sort", so the second is skipped.
        if (AnyItemBeginsWith(list, display)) continue;
        list->addItem(display);
        if (!selectName.isEmpty() && display == selectName) list->item(list->count() - 1)->setSelected(true);
    }
}

QString RuleFilePath(const QString& folder, const QString& displayName)
{
    const QString wanted = displayName + kRuleFileExtension;
    const QString exact = folder + wanted;
    if (QFileInfo::exists(exact)) return exact;
    // Names are listed in lower case; the file itself may be written otherwise.
    for (const QString& name : EnumerateRuleFiles(folder))
        if (name.toLower() == wanted) return folder + name;
    return exact;
}

void LoadSelected(const QListWidget* list, const QString& folder, RuleBuilder& builder)
{
    // Cleared first, so with nothing selected the builder ends up without rules.
    builder.ClearRules();
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->isSelected()) builder.AppendRuleFile(RuleFilePath(folder, list->item(i)->text()));
}

}  // namespace Favorites
