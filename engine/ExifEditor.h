// EXIF reader: the tag table from PropertyTag.txt and reading tag values of pictures.
#pragma once

#include <QString>
#include <QStringList>

class ExifEditor {
public:
    ExifEditor() = default;
    // Loads the tab-separated tag table; a missing file leaves the table empty.
    bool LoadTagTable(const QString& path);
    QStringList GetTagNames() const { return m_tagNames; }

private:
    QStringList m_tagNames;
};
