// The rule interpreter: computes the new full path of one file from an ordered list of rule lines.
#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

class RenameEngine;

// What a text source and a name operation may read about the file being renamed.
struct SourceContext {
    QString originalPath;  // the path the interpreter was given
    QString folder;        // that path up to and including its last "/"
    int row = 0;           // the file's 0-based position in the caller's list
    RenameEngine* engine = nullptr;
};

// Applies the rule list to `path`. Returns the new full path (folder or destination folder, new name,
// picture marker), or "" when applying the rules failed: an exception, or a rule that would make the
// working name longer than kMaxWorkingNameLength (TextSources.h). A lack of memory, a reader module
// that cannot be loaded and a reader's errno (std::system_error of the generic category: a read
// that gave up, a file that changed while it was read) are thrown on. Renames nothing.
QString ApplyRenameRules(const QStringList& ruleLines, RenameEngine* engine, QString path, int row);

// Whether applying the rules to a file reads nothing but its path and row (and the clock): no
// file's times, contents or tags. Such rules give the same names worked out ahead of the moves.
bool RulesReadOnlyNames(const QStringList& ruleLines);

// One name operation (uppercase, lowercase, remove, replace, prefix, suffix, insert) on `part`.
// Returns false when the line is to be skipped; `part` is then unchanged. Throws std::length_error when
// the part would grow beyond kMaxWorkingNameLength.
bool ApplyNameOperation(QStringView operation, QStringView params, QString& part, const SourceContext& ctx);

// Whether the operation, with these parameters, reads only names: false when it takes its text
// from a source that reads the file.
bool NameOperationReadsOnlyNames(QStringView operation, QStringView params);

// Apostrophes and hyphens do not end a word.
bool IsWordSeparator(QChar c);
// A character that belongs to a word: a letter or a word separator.
bool IsWordCharacter(QChar c);

// The replacement of characters a file name cannot hold: / \ : * ? | become "_", the double quote "'",
// "<" "(" and ">" ")".
QString ReplaceInvalidNameCharacters(QString name);

// Whether `newPath` (a target path without picture marker) can be used as a new name: 0, or EINVAL
// when its last component holds a control character (U+0000 to U+001F, U+007F) or the path holds a
// NUL anywhere. Nothing is to be moved or written under a path that gives EINVAL.
int NewPathError(const QString& newPath);

inline constexpr char16_t kPictureConvertMarker[] = u"?piccon";
inline constexpr char16_t kPictureAdjustMarker[] = u"?picadj";
