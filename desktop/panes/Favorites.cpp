/*
 * Shows the rule files of a folder in a list box and turns the selected items back into files for
 * the rule builder. EnumerateRuleFiles supplies the real names, FillList reduces them to
 * lower-case names without extension, and LoadSelected finds the files again through RuleFilePath.
 * The list box holds only the display names, so the original letter case has to be recovered from
 * the folder.
 */
#include "panes/Favorites.h"

#include <QListWidget>
#include <QSignalBlocker>

#include <sys/stat.h>
#include <vector>

#include "panes/FileBrowserFs.h"
#include "engine/NPublicText.h"
#include "engine/NPublicFolders.h"
#include "rules/RuleBuilder.h"

namespace Favorites {

namespace {

const QString kRuleFileExtension = u".cvr"_qs;
// Must equal the length of kRuleFileExtension.
constexpr int kExtensionLength = 4;

// The list box's prefix search over all items, letter case ignored; an empty text matches nothing.
bool AnyItemBeginsWith(const QListWidget* list, const QString& text)
{
    // Every string begins with the empty one, so without this test any item would match.
    if (text.isEmpty()) return false;
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->text().startsWith(text, Qt::CaseInsensitive)) return true;
    return false;
}

}  // namespace

QString GetFavoritesFolder() { return NPublic::GetProgramFolder() + u"favorite/"_qs; }

QStringList EnumerateRuleFiles(const QString& folder)
{
    // Names in the lossless wide form: a rule file whose name is not UTF-8 opens as itself.
    QStringList names;
    std::vector<FileBrowserFs::Entry> entries;
    if (!FileBrowserFs::ListFolder(folder, entries)) return names;
    const QString prefix = folder.endsWith(u'/') ? folder : folder + u'/';
    for (const FileBrowserFs::Entry& entry : entries) {
        if (entry.folder || !entry.name.endsWith(kRuleFileExtension, Qt::CaseInsensitive)) continue;
        struct stat st;
        const QByteArray native = NPublic::PathToBytes(prefix + entry.name);
        // lstat looks at the link itself, where stat would report its target. A file gone since
        // the listing is skipped too.
        if (::lstat(native.constData(), &st) != 0 || S_ISLNK(st.st_mode)) continue;
        names.append(entry.name);
    }
    return names;
}

bool MatchesCategory(const QString& lowerName, const QString& category)
{
    // This comparison minds case, so "Net" does not match "network"; an empty category matches
    // every name.
    return category.compare(u"all"_qs, Qt::CaseInsensitive) == 0 || lowerName.contains(category);
}

QStringList CollectNames(const QStringList& fileNames, const QString& category)
{
    QStringList names;
    for (const QString& name : fileNames) {
        if (!MatchesCategory(FileBrowserFs::ToLower(name), category)) continue;
        if (!names.contains(name)) names.append(name);
    }
    return names;
}

QString DisplayName(const QString& fileName)
{
    // "Pumps.CVR" gives "pumps"; the minimum keeps a name under four characters from being cut by
    // more than its length.
    return FileBrowserFs::ToLower(fileName).chopped(std::min<qsizetype>(kExtensionLength, fileName.size()));
}

void FillList(QListWidget* list, const QStringList& fileNames, const QString& category, const QString& selectName)
{
    const QSignalBlocker block(list);
    list->clear();
    for (const QString& name : CollectNames(fileNames, category)) {
        const QString display = DisplayName(name);
        // The first pass saw the extension as well: category "cvr" matches "pumps.cvr" but not
        // "pumps".
        if (!MatchesCategory(display, category)) continue;
        // The order matters: "pump" after "pumps" is left out, while "pump" before "pumps" leaves
        // both listed.
        if (AnyItemBeginsWith(list, display)) continue;
        list->addItem(display);
        if (!selectName.isEmpty() && display == selectName) list->item(list->count() - 1)->setSelected(true);
    }
}

QString RuleFilePath(const QString& folder, const QString& displayName)
{
    const QString wanted = displayName + kRuleFileExtension;
    const QString exact = folder + wanted;
    // Saves reading the folder when the file's name is in lower case already. `folder` must end in
    // "/" here.
    if (FileBrowserFs::Exists(exact)) return exact;
    // Names are listed in lower case; the file itself may be written otherwise.
    for (const QString& name : EnumerateRuleFiles(folder))
        if (FileBrowserFs::ToLower(name) == wanted) return folder + name;
    // With no match the path is returned all the same, though no such file was found.
    return exact;
}

void LoadSelected(const QListWidget* list, const QString& folder, RuleBuilder& builder)
{
    // Cleared first, so with nothing selected the rule list ends up empty.
    builder.ClearRules();
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->isSelected()) builder.AppendRuleFile(RuleFilePath(folder, list->item(i)->text()));
}

}  // namespace Favorites
