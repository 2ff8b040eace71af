/*
 * Keeps a list of paths with a fixed number of slots, newest first, where an empty string marks a
 * free slot. Add and Remove each take one slot out and put one back, so the count set by the
 * constructor never changes. ReadList and WriteList use that count and each slot's position to
 * name the settings entries.
 */
#include "jobs/RecentFileList.h"

#include <QSettings>

#include "engine/NPublicText.h"

CRecentFileList::CRecentFileList(const QString& section, const QString& entryFormat, int size, int maxDisplayLength)
    : m_strSectionName(section), m_strEntryFormat(entryFormat), m_nMaxDisplayLength(maxDisplayLength)
{
    for (int i = 0; i < size; ++i) m_arrNames.append(QString());
}

void CRecentFileList::Add(const QString& path)
{
    if (path.isEmpty() || m_arrNames.isEmpty()) return;
    // Without a match the last slot is given up, free or not: with a, b, c, d stored, adding e
    // gives e, a, b, c, while adding c gives c, a, b, d.
    qsizetype at = m_arrNames.size() - 1;
    for (qsizetype i = 0; i < m_arrNames.size(); ++i) {
        if (m_arrNames[i].compare(path, Qt::CaseInsensitive) == 0) {
            at = i;
            break;
        }
    }
    m_arrNames.removeAt(at);
    m_arrNames.prepend(path);
}

void CRecentFileList::Remove(int index)
{
    if (index < 0 || index >= m_arrNames.size()) return;
    m_arrNames.removeAt(index);
    m_arrNames.append(QString());
}

QString CRecentFileList::GetDisplayName(int index) const
{
    const QString path = m_arrNames.value(index);
    if (path.size() <= m_nMaxDisplayLength) return path;
    // Keep the file name and as much of the leading folders as fits: "/home/.../name.cvn".
    const qsizetype slash = path.lastIndexOf(u'/');
    const QString name = path.mid(slash + 1);
    // The shortest form, "/.../" and the name, needs five characters more than the name, so the
    // fallback below fits whenever this test is passed.
    if (slash < 0 || name.size() + 4 >= m_nMaxDisplayLength) return name;
    const QString dots = QStringLiteral("...");
    QString head;
    // With a limit of 20, "/home/work/jobs/batch.cvn" becomes "/home/.../batch.cvn" (19
    // characters); "/home/work/" as the head would make 24.
    for (qsizetype next = path.indexOf(u'/', 1); next >= 0 && next < slash; next = path.indexOf(u'/', next + 1)) {
        const QString candidate = path.left(next + 1);
        if (candidate.size() + dots.size() + 1 + name.size() > m_nMaxDisplayLength) break;
        head = candidate;
    }
    if (head.isEmpty()) head = QStringLiteral("/");
    return head + dots + u'/' + name;
}

void CRecentFileList::ReadList()
{
    QSettings settings;
    settings.beginGroup(m_strSectionName);
    for (qsizetype i = 0; i < m_arrNames.size(); ++i) {
        const QString entry = QString(m_strEntryFormat).replace(u"%d"_qs, QString::number(i + 1));
        const QVariant value = settings.value(entry);
        // A missing entry reads as "", which leaves its slot free.
        m_arrNames[i] =
            value.typeId() == QMetaType::QByteArray ? NPublic::PathFromBytes(value.toByteArray()) : value.toString();
    }
}

void CRecentFileList::WriteList() const
{
    QSettings settings;
    // Removed before the group is entered, since keys are relative to the current group; this also
    // clears entries whose slots are now empty.
    settings.remove(m_strSectionName);
    settings.beginGroup(m_strSectionName);
    for (qsizetype i = 0; i < m_arrNames.size(); ++i) {
        if (m_arrNames[i].isEmpty()) continue;
        const QString entry = QString(m_strEntryFormat).replace(u"%d"_qs, QString::number(i + 1));
        // A name that is not UTF-8 is kept as its bytes: the settings file holds text as UTF-8.
        const QByteArray bytes = NPublic::PathToBytes(m_arrNames[i]);
        if (bytes == m_arrNames[i].toUtf8())
            settings.setValue(entry, m_arrNames[i]);
        else
            settings.setValue(entry, bytes);
    }
}
