// A category of the ribbon: the panels that one tab shows.
#pragma once

#include <QList>
#include <QString>
#include <QWidget>

#include "RibbonPanel.h"

class RibbonCategory : public QWidget {
    Q_OBJECT
public:
    RibbonCategory(const QString& name, QWidget* parent = nullptr);

    QString GetName() const { return m_strName; }
    QString GetKeys() const { return m_strKeys; }
    void SetKeys(const QString& keys) { m_strKeys = keys; }
    RibbonPanel* AddPanel(const QString& name);
    const QList<RibbonPanel*>& GetPanels() const { return m_panels; }
    // Lays the panels out in `width`, shrinking groups from the right until they fit.
    void Arrange(int width);

private:
    QString m_strName;
    QString m_strKeys;
    QList<RibbonPanel*> m_panels;
};
