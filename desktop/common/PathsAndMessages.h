// The path helpers that the renaming run, Undo, Reload and the job files share, and the
// program's plain message box.
#pragma once

#include <QCoreApplication>
#include <QMessageBox>
#include <QString>
#include <QWidget>

// The path without its last component: "/a/b.txt" gives "/a", "/b.txt" gives "/", "b.txt" "".
inline QString RemoveFileSpec(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    if (slash < 0) return QString();
    return slash == 0 ? QStringLiteral("/") : path.left(slash);
}

// The last component of a path: the text after its last "/" (a trailing "/" stays with it).
inline QString StripPath(const QString& path)
{
    qsizetype slash = path.lastIndexOf(u'/');
    if (slash > 0 && slash == path.size() - 1) slash = path.lastIndexOf(u'/', slash - 1);
    return path.mid(slash + 1);
}

// `folder` and `name` joined by exactly one "/"; an empty name gives the folder itself.
inline QString PathAppend(const QString& folder, const QString& name)
{
    QString tail = name;
    while (tail.startsWith(u'/')) tail.remove(0, 1);
    if (folder.isEmpty() || tail.isEmpty()) return folder.isEmpty() ? tail : folder;
    return folder.endsWith(u'/') ? folder + tail : folder + u'/' + tail;
}

// Text of column 1 for a changed row: the new name alone when the file stays in its folder
// (exact comparison of the two folders), otherwise the whole new path.
inline QString MakeDisplayName(const QString& newPath, const QString& oldPath)
{
    if (RemoveFileSpec(newPath) == RemoveFileSpec(oldPath)) return StripPath(newPath);
    return newPath;
}

// A message box with an OK button and the application's name as caption.
inline void ShowAppMessage(QWidget* parent, const QString& text)
{
    QMessageBox box(QMessageBox::NoIcon, QCoreApplication::applicationName(), text, QMessageBox::Ok, parent);
    box.exec();
}
