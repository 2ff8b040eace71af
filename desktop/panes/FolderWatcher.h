// Watches folders for entries added, removed, renamed or changed, by the exact bytes of their
// paths (QFileSystemWatcher reads paths as UTF-8 and cannot watch a folder whose name is not).
#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

class QSocketNotifier;

class FolderWatcher : public QObject {
    Q_OBJECT
public:
    explicit FolderWatcher(QObject* parent = nullptr);
    ~FolderWatcher() override;

    // False when `folder` cannot be watched (it is watched already: true).
    bool AddPath(const QString& folder);
    void RemovePath(const QString& folder);
    void RemoveAll();
    QStringList Paths() const { return m_pathByWatch.values(); }

signals:
    // Something in `folder` changed, or the folder itself went away (it is then no longer watched).
    void DirectoryChanged(const QString& folder);

private:
    void ReadEvents();

    int m_fd = -1;
    QSocketNotifier* m_notifier = nullptr;
    QHash<int, QString> m_pathByWatch;
    QHash<QString, int> m_watchByPath;
};
