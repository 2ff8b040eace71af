/*
 * Builds the application menu and draws the button that opens it. The button does not open the
 * menu itself: its click goes out as menuRequested, and the ribbon updates the items' states and
 * calls Popup with the current recent names. Items added with AddItem and AddBottomItem stay for
 * the menu's life, while the recent entries are deleted and made anew at each Popup. A recent
 * entry reports through the menu's own command signal, the fixed items through whatever their
 * creator connected.
 */
#include "RibbonApplicationMenu.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

#include "RibbonLook.h"
#include "RibbonMetrics.h"
#include "RibbonPaint.h"

using namespace RibbonMetrics;
using RibbonPaint::TabShape;

RibbonApplicationMenu::RibbonApplicationMenu(QWidget* parent) : QFrame(parent, Qt::Popup)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(5, 5, 5, 5);
    outer->setSpacing(4);
    auto* columns = new QHBoxLayout;
    columns->setSpacing(4);
    outer->addLayout(columns);
    m_pLeft = new QWidget(this);
    m_pLeftLayout = new QVBoxLayout(m_pLeft);
    m_pLeftLayout->setContentsMargins(0, 0, 0, 0);
    m_pLeftLayout->setSpacing(0);
    m_pLeft->setMinimumWidth(230);
    columns->addWidget(m_pLeft);
    m_pRight = new QWidget(this);
    m_pRightLayout = new QVBoxLayout(m_pRight);
    m_pRightLayout->setContentsMargins(8, 4, 4, 4);
    m_pRightLayout->setSpacing(0);
    m_pRecentLabel = new QLabel(m_pRight);
    QFont bold = m_pRecentLabel->font();
    bold.setBold(true);
    m_pRecentLabel->setFont(bold);
    m_pRightLayout->addWidget(m_pRecentLabel);
    auto* line = new QFrame(m_pRight);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    m_pRightLayout->addSpacing(3);
    m_pRightLayout->addWidget(line);
    m_pRightLayout->addSpacing(3);
    // The stretch stays the last entry of this layout. Popup counts back from the end to put the
    // recent files in front of it.
    m_pRightLayout->addStretch(1);
    // The right column stays hidden until SetRecentFiles gives it a heading and a width, so a menu
    // without recent files shows one column.
    m_pRight->hide();
    columns->addWidget(m_pRight, 1);
    m_pBottomLayout = new QHBoxLayout;
    m_pBottomLayout->addStretch(1);
    outer->addLayout(m_pBottomLayout);
}

// Reparents the button to the left column, which then owns it. Items of the column and of the
// bottom row share m_items, so GetItems covers both, but not the recent entries.
void RibbonApplicationMenu::AddItem(RibbonButton* item)
{
    item->setParent(m_pLeft);
    item->SetMode(RibbonElement::Mode::AppMenuItem);
    m_pLeftLayout->addWidget(item);
    m_items.append(item);
}

void RibbonApplicationMenu::AddSeparator()
{
    auto* line = new QFrame(m_pLeft);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    m_pLeftLayout->addSpacing(2);
    m_pLeftLayout->addWidget(line);
    m_pLeftLayout->addSpacing(2);
}

void RibbonApplicationMenu::AddBottomItem(RibbonButton* item)
{
    item->setParent(this);
    item->SetMode(RibbonElement::Mode::Small);
    // The mode is set first because the size is fixed from the hint at this moment: a hint of 40
    // by 20 gives 50 by 22.
    item->setFixedSize(item->sizeHint() + QSize(10, 2));
    m_pBottomLayout->addWidget(item);
    m_items.append(item);
}

void RibbonApplicationMenu::SetRecentFiles(const QString& label, int width, unsigned firstId)
{
    m_nRecentFirstID = firstId;
    m_pRecentLabel->setText(label);
    m_nRecentWidth = width;
    m_pRight->setFixedWidth(width);
    m_pRight->show();
}

QList<RibbonButton*> RibbonApplicationMenu::GetItems() const { return m_items; }

void RibbonApplicationMenu::Popup(const QPoint& pos, const QStringList& recentNames)
{
    // The old entries go before the layout is counted. A deleted widget leaves its layout, so the
    // count is back to the heading, spacing, line and stretch.
    qDeleteAll(m_recentItems);
    m_recentItems.clear();
    const int insertAt = m_pRightLayout->count() - 1;  // before the stretch
    for (qsizetype i = 0; i < recentNames.size(); ++i) {
        if (recentNames[i].isEmpty()) continue;
        // The id and the shown number follow the place in recentNames, gaps included. With a first
        // id of 100 and the names "a", "", "c", the entries are 100 as "&1 a" and 102 as "&3 c".
        auto* item = new RibbonButton(m_nRecentFirstID + static_cast<unsigned>(i),
                                      QStringLiteral("&%1 %2").arg(i + 1).arg(recentNames[i]), m_pRight);
        item->SetMode(RibbonElement::Mode::MenuItem);
        item->setFixedHeight(kRowHeight + 2);
        // The popup closes before the command goes out, so a handler that opens a dialog does not
        // find the menu still on screen.
        connect(item, &RibbonElement::triggered, this, [this](unsigned id) {
            hide();
            emit command(id);
        });
        // The position counts the entries made so far, not i, so skipped names leave no hole in
        // the layout.
        m_pRightLayout->insertWidget(insertAt + static_cast<int>(m_recentItems.size()), item);
        m_recentItems.append(item);
    }
    // The number of entries may have changed since the last opening, so the size is taken anew
    // before the menu is placed.
    adjustSize();
    move(pos);
    show();
}

void RibbonApplicationMenu::paintEvent(QPaintEvent*)
{
    const RibbonLook& look = RibbonLooks::Current();
    QPainter p(this);
    p.fillRect(rect(), look.menuSide);
    const QRect columns = m_pLeft->geometry().united(m_pRight->geometry());
    p.fillRect(m_pLeft->geometry(), look.menuBack);
    if (m_pRight->isVisible()) p.fillRect(m_pRight->geometry(), look.menuBack);
    p.setPen(look.panelBorder);
    // An outline drawn with a one-pixel pen ends one pixel beyond the rectangle's width. Moving
    // only the left and top out by one therefore frames the columns from outside on all four
    // sides.
    p.drawRect(columns.adjusted(-1, -1, 0, 0));
    if (m_pRight->isVisible())
        p.drawLine(m_pRight->geometry().topLeft() - QPoint(2, 0), m_pRight->geometry().bottomLeft() - QPoint(2, 0));
    p.setPen(look.tabBorder.darker(120));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

// ---------------------------------------------------------------------------------------------

RibbonApplicationButton::RibbonApplicationButton(unsigned id, const QString& label, QWidget* parent)
    : RibbonElement(id, label, parent), m_pMenu(new RibbonApplicationMenu(this))
{}

// Measures in bold because paintEvent draws the label in bold. A label 40 pixels wide asks for 74.
QSize RibbonApplicationButton::sizeHint() const
{
    QFont f = font();
    f.setBold(true);
    return QSize(QFontMetrics(f).horizontalAdvance(GetText()) + 34, kTabRowHeight);
}

void RibbonApplicationButton::paintEvent(QPaintEvent*)
{
    const RibbonLook& look = RibbonLooks::Current();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(0.5, 2.5, -0.5, 0);
    const QPainterPath path = TabShape(r, true);
    QColor top = look.appButtonTop;
    QColor bottom = look.appButtonBottom;
    // The button keeps its pressed colours as long as its menu is open, and this goes before the
    // hover colours.
    if (m_bPressed || (m_pMenu && m_pMenu->isVisible())) {
        top = top.darker(115);
        bottom = bottom.darker(115);
    } else if (m_bHover) {
        top = top.lighter(115);
        bottom = bottom.lighter(112);
    }
    p.setPen(QPen(bottom.darker(130), 1));
    p.setBrush(RibbonLooks::Vertical(r, top, bottom));
    p.drawPath(path);
    // Gloss on the upper half.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 40));
    p.drawRect(QRectF(r.left() + 1, r.top() + 1, r.width() - 2, r.height() / 2 - 1));
    QFont f = font();
    f.setBold(true);
    p.setFont(f);
    p.setPen(look.appButtonText);
    // Shifting the top edge by 3 lowers the centred text by about 1.5 pixels, to suit the tab
    // shape, which starts 2.5 pixels down.
    p.drawText(rect().adjusted(0, 3, 0, 0), Qt::AlignCenter, GetText());
}

void RibbonApplicationButton::OnClicked() { emit menuRequested(); }
