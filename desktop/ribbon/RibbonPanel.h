// A panel of a ribbon category: a labelled group of elements.
#pragma once

#include <QList>
#include <QString>
#include <QWidget>

#include <vector>

#include "RibbonElements.h"

// A labelled group of elements; separators split it into groups that shrink together.
class RibbonPanel : public QWidget {
    Q_OBJECT
public:
    RibbonPanel(const QString& name, QWidget* parent = nullptr);

    QString GetName() const { return m_strName; }
    void SetCenterVertically(bool on) { m_bCenterVertically = on; }
    void Add(RibbonElement* element);
    void AddSeparator();
    const QList<RibbonElement*>& GetElements() const { return m_elements; }

    // Number of groups that can shrink (groups of buttons).
    int GetGroupCount() const { return static_cast<int>(m_groups.size()); }
    // Shrink level of a group: 0 large buttons, 1 small buttons with labels, 2 small images.
    void SetGroupLevel(int group, int level);
    int GetGroupLevel(int group) const;
    bool IsGroupShrinkable(int group) const;
    // Places the elements for the current levels and returns the panel's width.
    int Arrange();

    static int ContentHeight();
    static int LabelHeight();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct Group {
        QList<RibbonElement*> elements;
        int level = 0;
    };
    QString m_strName;
    bool m_bCenterVertically = false;
    QList<RibbonElement*> m_elements;
    std::vector<Group> m_groups;
    QList<int> m_separatorX;
};
