/*
 * Lays a category's panels out in one row from the left, taking room from their groups only while
 * the row is wider than it may be. Each pass begins again at level 0, so a wider ribbon gives
 * groups their size back.
 */
#include "RibbonCategory.h"

#include "RibbonMetrics.h"

using namespace RibbonMetrics;

RibbonCategory::RibbonCategory(const QString& name, QWidget* parent) : QWidget(parent), m_strName(name) {}

RibbonPanel* RibbonCategory::AddPanel(const QString& name)
{
    auto* panel = new RibbonPanel(name, this);
    m_panels.append(panel);
    return panel;
}

void RibbonCategory::Arrange(int width)
{
    struct Slot {
        RibbonPanel* panel;
        int group;
    };
    QList<Slot> order;  // groups that shrink, rightmost first
    for (qsizetype pi = m_panels.size() - 1; pi >= 0; --pi) {
        RibbonPanel* panel = m_panels[pi];
        for (int g = panel->GetGroupCount() - 1; g >= 0; --g) {
            panel->SetGroupLevel(g, 0);
            if (panel->IsGroupShrinkable(g)) order.append({panel, g});
        }
    }
    auto total = [this] {
        int sum = kBodyPad;
        for (RibbonPanel* panel : m_panels) sum += panel->Arrange() + kPanelGap;
        return sum;
    };
    int needed = total();
    // Every shrinkable group goes to level 1 before one goes to level 2, and the loop stops at the
    // first fit. A row still too wide after that runs past the right edge.
    for (int level = 1; level <= 2 && needed > width; ++level) {
        for (const Slot& s : order) {
            if (needed <= width) break;
            s.panel->SetGroupLevel(s.group, level);
            needed = total();
        }
    }
    int x = kBodyPad;
    for (RibbonPanel* panel : m_panels) {
        panel->move(x, kBodyPad);
        panel->show();
        x += panel->width() + kPanelGap;
    }
}
