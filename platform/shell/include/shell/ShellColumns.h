// Detail columns of files in a folder: one ordered column set ("Name", "Size", "Item type", the
// dates, "Attributes", "Owner", then the columns of pictures, audio files and documents), the same
// for the file browser and the engine's shell-detail reader.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>

namespace shell {

// HRESULT-style result: 0 is success, a failure is 0x80070000 | errno.
using HResult = int32_t;
inline constexpr HResult kOk = 0;
// The column index lies past the last column (the end of a column walk).
inline constexpr HResult kNoMoreColumns = static_cast<HResult>(0x80070000u | 22u);  // EINVAL

inline HResult HResultFromErrno(int error)
{
    return static_cast<HResult>(0x80070000u | (static_cast<uint32_t>(error) & 0xFFFFu));
}
inline bool Failed(HResult hr) { return hr < 0; }

// The column titles in display order. They are the same for every folder.
QStringList ColumnTitles();
// The titles a folder shows (today the same as ColumnTitles(); the folder may later narrow them).
QStringList ColumnTitles(const QString& folder);

// The values of one file in column order (one entry per title of ColumnTitles()); a column that
// does not apply to the file has the empty text. A file that cannot be reached gives an empty list.
QStringList ColumnValues(const QString& filePath);

// Title and value pairs of the columns whose value is not empty, in column order.
struct ColumnValue {
    QString title;
    QString value;
};
QList<ColumnValue> NonEmptyColumns(const QString& filePath);

// A folder bound for detail queries, in the manner of the shell's folder interface.
class ShellFolder {
public:
    // The folder path, "/"-separated, with or without a trailing "/". Fails when it does not
    // exist or is not a folder.
    HResult ParseDisplayName(const QString& folder);
    // Opens the parsed folder for reading its items. Fails when it cannot be listed.
    HResult BindToObject();
    // Looks up one file of the bound folder by its name (no "/").
    HResult ParseItem(const QString& name);

    // The text of column `column` for the parsed item, or with `forTitle` the column's title.
    // Returns kNoMoreColumns past the last column; a column that does not apply gives kOk and "".
    HResult GetDetailsOf(bool forTitle, int column, QString& text);

private:
    QString m_folder;  // ends in "/"
    bool m_bound = false;
    QString m_itemPath;
    bool m_haveItem = false;
    bool m_valuesRead = false;
    QStringList m_values;
};

}  // namespace shell
