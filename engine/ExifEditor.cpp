/*
 * Empties the tag names and returns false, without reading `path`.
 */
#include "ExifEditor.h"

bool ExifEditor::LoadTagTable(const QString& path)
{
    Q_UNUSED(path);
    m_tagNames.clear();
    return false;
}
