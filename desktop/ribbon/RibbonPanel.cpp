/*
 * Lays out a panel's elements in groups and paints the frame, the separators and the name. Add
 * fills the last group and AddSeparator opens a new one. Arrange turns each group's level into
 * button modes and positions, and records where paintEvent draws the separators. Adding elements
 * or changing a level therefore shows no effect on the layout until Arrange runs again.
 */
#include "RibbonPanel.h"

#include <QPainter>
#include <QPainterPath>

#include "RibbonLook.h"
#include "RibbonMetrics.h"
#include "RibbonPaint.h"

using namespace RibbonMetrics;
using RibbonPaint::FadingLine;

namespace {

bool IsButton(const RibbonElement* e) { return qobject_cast<const RibbonButton*>(e) != nullptr; }

}  // namespace

RibbonPanel::RibbonPanel(const QString& name, QWidget* parent) : QWidget(parent), m_strName(name)
{
    // There is always at least one group, so Add can use back() without a check.
    m_groups.emplace_back();
}

void RibbonPanel::Add(RibbonElement* element)
{
    element->setParent(this);
    // setParent hides a widget, so it has to be shown again.
    element->show();
    m_elements.append(element);
    m_groups.back().elements.append(element);
}

// May leave an empty group, for example when called twice in a row; Arrange skips those and draws
// no separator for them.
void RibbonPanel::AddSeparator() { m_groups.emplace_back(); }

int RibbonPanel::ContentHeight() { return kLargeHeight; }

int RibbonPanel::LabelHeight() { return kPanelLabelHeight; }

// One element that is not a button, such as a combo box, keeps the whole group from shrinking, as
// does an empty group.
bool RibbonPanel::IsGroupShrinkable(int group) const
{
    const Group& g = m_groups[group];
    if (g.elements.isEmpty()) return false;
    for (const RibbonElement* e : g.elements) {
        if (!IsButton(e)) return false;
    }
    return true;
}

// `group` must lie between 0 and GetGroupCount() - 1. The level is only stored here.
void RibbonPanel::SetGroupLevel(int group, int level) { m_groups[group].level = level; }

int RibbonPanel::GetGroupLevel(int group) const { return m_groups[group].level; }

int RibbonPanel::Arrange()
{
    m_separatorX.clear();
    int x = kPanelPad + 1;
    const int top = kPanelPad;
    bool first = true;
    for (std::size_t gi = 0; gi < m_groups.size(); ++gi) {
        Group& g = m_groups[gi];
        if (g.elements.isEmpty()) continue;
        if (!first) {
            // The line goes in the middle of the 7-pixel gap: with x at 50 it is drawn at 53 and
            // the next group starts at 57.
            m_separatorX.append(x + kSeparatorWidth / 2);
            x += kSeparatorWidth;
        }
        first = false;
        const bool buttons = IsGroupShrinkable(static_cast<int>(gi));
        // A group with other elements goes on to the columns below even at level 0.
        if (buttons && g.level == 0) {
            for (RibbonElement* e : g.elements) {
                e->SetMode(RibbonElement::Mode::Large);
                const int w = e->NeededWidth();
                e->setGeometry(x, top, w, kLargeHeight);
                x += w + 1;
            }
            continue;
        }
        // Columns of up to three rows.
        for (qsizetype start = 0; start < g.elements.size(); start += 3) {
            const qsizetype end = qMin(start + 3, g.elements.size());
            int colWidth = 0;
            for (qsizetype i = start; i < end; ++i) {
                RibbonElement* e = g.elements[i];
                // The mode must be set before NeededWidth is asked, as the width depends on it.
                // Mixed groups keep the modes their elements already have.
                if (buttons) e->SetMode(g.level >= 2 ? RibbonElement::Mode::IconOnly : RibbonElement::Mode::Small);
                colWidth = qMax(colWidth, e->NeededWidth());
            }
            const int rows = static_cast<int>(end - start);
            int y = top;
            int step = kRowHeight;
            // Two rows take 44 of the 66 pixels, so they start 11 lower; three rows fill the
            // height and do not move.
            if (m_bCenterVertically) y = top + (kLargeHeight - rows * kRowHeight) / 2;
            for (qsizetype i = start; i < end; ++i) {
                RibbonElement* e = g.elements[i];
                const bool fixed = qobject_cast<RibbonComboBox*>(e) != nullptr;
                // Elements are stretched to the column's width, but a combo box keeps its own.
                e->setGeometry(x, y, fixed ? e->NeededWidth() : colWidth, kRowHeight);
                y += step;
            }
            x += colWidth + 2;
        }
    }
    const int labelWidth = QFontMetrics(font()).horizontalAdvance(m_strName) + 16;
    // A long name can make the panel wider than its elements need.
    const int width = qMax(x + kPanelPad, labelWidth);
    resize(width, PanelHeight());
    update();
    return width;
}

void RibbonPanel::paintEvent(QPaintEvent*)
{
    const RibbonLook& look = RibbonLooks::Current();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts the 1-pixel border on pixel centres, so it stays sharp with
    // antialiasing.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const QRectF label(r.left(), r.bottom() - kPanelLabelHeight, r.width(), kPanelLabelHeight);
    if (look.roundedPanels) {
        QPainterPath frame;
        frame.addRoundedRect(r, 3, 3);
        p.setPen(Qt::NoPen);
        p.setBrush(RibbonLooks::Vertical(r, look.panelTop, look.panelBottom));
        p.drawPath(frame);
        // The clip keeps the label band's square corners inside the rounded frame. It is lifted
        // before the border is drawn, which would otherwise lose its outer half.
        p.save();
        p.setClipPath(frame);
        p.setBrush(look.panelLabelBack);
        p.drawRect(label);
        p.restore();
        p.setPen(QPen(look.panelBorder, 1));
        p.setBrush(Qt::NoBrush);
        p.drawPath(frame);
    } else {
        // Flat panels divided by a line at their right edge.
        FadingLine(p, QPointF(r.right(), r.top() + 2), QPointF(r.right(), r.bottom() - 2), look.panelBorder, 0.2);
    }
    // Separators between groups.
    for (int x : m_separatorX)
        FadingLine(p, QPointF(x + 0.5, kPanelPad + 2), QPointF(x + 0.5, kPanelPad + kLargeHeight - 2), look.panelBorder,
                   0.5);
    p.setPen(look.panelLabelText);
    p.setFont(font());
    p.drawText(label.toRect(), Qt::AlignCenter, m_strName);
}
