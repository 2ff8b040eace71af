// The most recently used job files, kept in the program's settings.
#pragma once

#include <QString>
#include <QStringList>

// The most recently used files, kept in one settings section as File1..FileN.
class CRecentFileList {
public:
    CRecentFileList(const QString& section, const QString& entryFormat, int size, int maxDisplayLength);

    int GetSize() const { return static_cast<int>(m_arrNames.size()); }
    QString operator[](int index) const { return m_arrNames.value(index); }
    // Puts `path` first; an entry with the same path (letter case ignored) moves up instead.
    void Add(const QString& path);
    void Remove(int index);
    // The entry shortened to the display length, "" for an empty entry.
    QString GetDisplayName(int index) const;
    // Read from and written to the settings of the application's organisation and name.
    void ReadList();
    void WriteList() const;

private:
    QString m_strSectionName;
    QString m_strEntryFormat;  // "%d" stands for the entry's number, from 1
    int m_nMaxDisplayLength;
    QStringList m_arrNames;
};
