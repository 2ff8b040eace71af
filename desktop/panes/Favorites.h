// The favourite rule files: the .cvr files of the folder "favorite" beside the program, listed
// under a rule category and loaded into the rule list.
#pragma once

#include <QString>
#include <QStringList>

class QListWidget;
class RuleBuilder;

namespace Favorites {

// The program folder followed by "favorite/".
QString GetFavoritesFolder();

// The names of the rule files of `folder` ("*.cvr", letter case ignored; no folders and no
// links), in the order the file system lists them.
QStringList EnumerateRuleFiles(const QString& folder);

// Whether a lower-cased name passes a category: "all" (letter case ignored) passes everything,
// any other category must occur in the name.
bool MatchesCategory(const QString& lowerName, const QString& category);

// The names that pass the lower-cased category, in order, each once (compared with case).
QStringList CollectNames(const QStringList& fileNames, const QString& category);

// The name shown for a rule file: lower case, the last four characters removed.
QString DisplayName(const QString& fileName);

// Empties `list` and fills it with the display names of `fileNames` under `category`. A
// display name is left out when an item already listed begins with it (letter case ignored).
// The item equal to `selectName` (with case) is selected. The list reports no selection change.
void FillList(QListWidget* list, const QStringList& fileNames, const QString& category, const QString& selectName);

// The rule file of a listed name: `folder` + name + ".cvr", or the file of the folder whose
// name equals that without regard to letter case.
QString RuleFilePath(const QString& folder, const QString& displayName);

// Empties the rule list and appends the rule files of the selected items, first to last.
void LoadSelected(const QListWidget* list, const QString& folder, RuleBuilder& builder);

}  // namespace Favorites
