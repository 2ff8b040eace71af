#include "RibbonBar.h"

#include <QAction>
#include <QApplication>
#include <QBoxLayout>
#include <QComboBox>
#include <QEnterEvent>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QXmlStreamReader>

#include "RibbonIcons.h"
#include "RibbonLook.h"
#include "Resource.h"

using namespace RibbonMetrics;

namespace {

constexpr int kQatHeight = 24;
constexpr int kTabRowHeight = 25;
constexpr int kPanelPad = 3;         // inside a panel around its content
constexpr int kPanelLabelHeight = 17;
constexpr int kBodyPad = 2;          // between the body's edge and the panels
constexpr int kPanelGap = 2;
constexpr int kSeparatorWidth = 7;

int PanelHeight()
{
    return kPanelPad + kLargeHeight + kPanelPad + kPanelLabelHeight;
}

bool IsButton(const RibbonElement* e)
{
    return qobject_cast<const RibbonButton*>(e) != nullptr;
}

QString Attr(const QXmlStreamReader& xml, const char* name)
{
    return xml.attributes().value(QLatin1String(name)).toString();
}

int IntAttr(const QXmlStreamReader& xml, const char* name, int defaultValue)
{
    bool ok = false;
    const int v = xml.attributes().value(QLatin1String(name)).toInt(&ok);
    return ok ? v : defaultValue;
}

// A vertical line in `color` that fades out towards both ends; full from `solid` of its length.
void FadingLine(QPainter& p, QPointF from, QPointF to, const QColor& color, qreal solid)
{
    QLinearGradient g(from, to);
    QColor clear = color;
    clear.setAlpha(0);
    g.setColorAt(0, clear);
    g.setColorAt(solid, color);
    g.setColorAt(1 - solid, color);
    g.setColorAt(1, clear);
    p.setPen(QPen(QBrush(g), 1));
    p.drawLine(from, to);
}

// A tab with rounded upper corners, open at the bottom unless `closed`.
QPainterPath TabShape(const QRectF& r, bool closed)
{
    QPainterPath path;
    path.moveTo(r.bottomLeft());
    path.lineTo(r.left(), r.top() + 3);
    path.quadTo(r.topLeft(), QPointF(r.left() + 3, r.top()));
    path.lineTo(r.right() - 3, r.top());
    path.quadTo(r.topRight(), QPointF(r.right(), r.top() + 3));
    path.lineTo(r.bottomRight());
    if (closed)
        path.closeSubpath();
    return path;
}

// The "more commands" arrow at the end of the quick-access toolbar.
class QatCustomizeButton : public RibbonButton {
public:
    explicit QatCustomizeButton(QWidget* parent) : RibbonButton(0, QString(), parent)
    {
        SetMode(Mode::IconOnly);
        setToolTip(QStringLiteral("Customize Quick Access Toolbar"));
    }
    bool IsCommand() const override { return false; }
    QSize sizeHint() const override { return QSize(14, kRowHeight); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        PaintHighlight(p, QRectF(rect()));
        const QColor c = RibbonLooks::Current().captionText;
        p.setPen(QPen(c, 1));
        const qreal cx = width() / 2.0;
        const qreal cy = height() / 2.0;
        p.drawLine(QPointF(cx - 3, cy - 3.5), QPointF(cx + 3, cy - 3.5));
        QPainterPath tri;
        tri.moveTo(cx - 3, cy - 0.5);
        tri.lineTo(cx + 3, cy - 0.5);
        tri.lineTo(cx, cy + 2.5);
        tri.closeSubpath();
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawPath(tri);
    }
};

}  // namespace

// ---------------------------------------------------------------------------------------------

RibbonPanel::RibbonPanel(const QString& name, QWidget* parent) : QWidget(parent), m_strName(name)
{
    m_groups.emplace_back();
}

void RibbonPanel::Add(RibbonElement* element)
{
    element->setParent(this);
    element->show();
    m_elements.append(element);
    m_groups.back().elements.append(element);
}

void RibbonPanel::AddSeparator()
{
    m_groups.emplace_back();
}

int RibbonPanel::ContentHeight()
{
    return kLargeHeight;
}

int RibbonPanel::LabelHeight()
{
    return kPanelLabelHeight;
}

bool RibbonPanel::IsGroupShrinkable(int group) const
{
    const Group& g = m_groups[group];
    if (g.elements.isEmpty())
        return false;
    for (const RibbonElement* e : g.elements) {
        if (!IsButton(e))
            return false;
    }
    return true;
}

void RibbonPanel::SetGroupLevel(int group, int level)
{
    m_groups[group].level = level;
}

int RibbonPanel::GetGroupLevel(int group) const
{
    return m_groups[group].level;
}

int RibbonPanel::Arrange()
{
    m_separatorX.clear();
    int x = kPanelPad + 1;
    const int top = kPanelPad;
    bool first = true;
    for (std::size_t gi = 0; gi < m_groups.size(); ++gi) {
        Group& g = m_groups[gi];
        if (g.elements.isEmpty())
            continue;
        if (!first) {
            m_separatorX.append(x + kSeparatorWidth / 2);
            x += kSeparatorWidth;
        }
        first = false;
        const bool buttons = IsGroupShrinkable(static_cast<int>(gi));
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
                if (buttons)
                    e->SetMode(g.level >= 2 ? RibbonElement::Mode::IconOnly : RibbonElement::Mode::Small);
                colWidth = qMax(colWidth, e->NeededWidth());
            }
            const int rows = static_cast<int>(end - start);
            int y = top;
            int step = kRowHeight;
            if (m_bCenterVertically)
                y = top + (kLargeHeight - rows * kRowHeight) / 2;
            for (qsizetype i = start; i < end; ++i) {
                RibbonElement* e = g.elements[i];
                const bool fixed = qobject_cast<RibbonComboBox*>(e) != nullptr;
                e->setGeometry(x, y, fixed ? e->NeededWidth() : colWidth, kRowHeight);
                y += step;
            }
            x += colWidth + 2;
        }
    }
    const int labelWidth = QFontMetrics(font()).horizontalAdvance(m_strName) + 16;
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
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const QRectF label(r.left(), r.bottom() - kPanelLabelHeight, r.width(), kPanelLabelHeight);
    if (look.roundedPanels) {
        QPainterPath frame;
        frame.addRoundedRect(r, 3, 3);
        p.setPen(Qt::NoPen);
        p.setBrush(RibbonLooks::Vertical(r, look.panelTop, look.panelBottom));
        p.drawPath(frame);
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
        FadingLine(p, QPointF(x + 0.5, kPanelPad + 2), QPointF(x + 0.5, kPanelPad + kLargeHeight - 2), look.panelBorder, 0.5);
    p.setPen(look.panelLabelText);
    p.setFont(font());
    p.drawText(label.toRect(), Qt::AlignCenter, m_strName);
}

// ---------------------------------------------------------------------------------------------

RibbonCategory::RibbonCategory(const QString& name, QWidget* parent) : QWidget(parent), m_strName(name)
{
}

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
            if (panel->IsGroupShrinkable(g))
                order.append({panel, g});
        }
    }
    auto total = [this] {
        int sum = kBodyPad;
        for (RibbonPanel* panel : m_panels)
            sum += panel->Arrange() + kPanelGap;
        return sum;
    };
    int needed = total();
    for (int level = 1; level <= 2 && needed > width; ++level) {
        for (const Slot& s : order) {
            if (needed <= width)
                break;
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

// ---------------------------------------------------------------------------------------------

RibbonTab::RibbonTab(RibbonCategory* category, QWidget* parent) : QWidget(parent), m_pCategory(category)
{
    setAttribute(Qt::WA_Hover);
    setObjectName(QStringLiteral("ribbonTab"));
}

void RibbonTab::SetActive(bool active)
{
    m_bActive = active;
    update();
}

QSize RibbonTab::sizeHint() const
{
    return QSize(QFontMetrics(font()).horizontalAdvance(m_pCategory->GetName()) + 26, kTabRowHeight);
}

void RibbonTab::paintEvent(QPaintEvent*)
{
    const RibbonLook& look = RibbonLooks::Current();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(0.5, 2.5, -0.5, 1);
    if (m_bActive || m_bHover) {
        const QPainterPath path = TabShape(r, false);
        p.setPen(QPen(m_bActive ? look.tabBorder : look.tabBorder.lighter(115), 1));
        p.setBrush(m_bActive ? RibbonLooks::Vertical(r, look.tabActive, look.bodyTop) : QBrush(look.tabHover));
        p.drawPath(path);
    }
    p.setPen(m_bActive ? look.text : look.tabText);
    p.setFont(font());
    p.drawText(rect().adjusted(0, 3, 0, 0), Qt::AlignCenter, m_pCategory->GetName());
}

void RibbonTab::enterEvent(QEnterEvent* event)
{
    m_bHover = true;
    update();
    QWidget::enterEvent(event);
}

void RibbonTab::leaveEvent(QEvent* event)
{
    m_bHover = false;
    update();
    QWidget::leaveEvent(event);
}

void RibbonTab::mousePressEvent(QMouseEvent*)
{
    emit clicked();
}

// ---------------------------------------------------------------------------------------------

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
    m_pRightLayout->addStretch(1);
    m_pRight->hide();
    columns->addWidget(m_pRight, 1);
    m_pBottomLayout = new QHBoxLayout;
    m_pBottomLayout->addStretch(1);
    outer->addLayout(m_pBottomLayout);
}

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
    item->setFixedSize(item->sizeHint() + QSize(10, 2));
    m_pBottomLayout->addWidget(item);
    m_items.append(item);
}

void RibbonApplicationMenu::SetRecentFiles(const QString& label, int width)
{
    m_pRecentLabel->setText(label);
    m_nRecentWidth = width;
    m_pRight->setFixedWidth(width);
    m_pRight->show();
}

QList<RibbonButton*> RibbonApplicationMenu::GetItems() const
{
    return m_items;
}

void RibbonApplicationMenu::Popup(const QPoint& pos, const QStringList& recentNames)
{
    qDeleteAll(m_recentItems);
    m_recentItems.clear();
    const int insertAt = m_pRightLayout->count() - 1;  // before the stretch
    for (qsizetype i = 0; i < recentNames.size(); ++i) {
        if (recentNames[i].isEmpty())
            continue;
        auto* item = new RibbonButton(ID_FILE_MRU_FILE1 + static_cast<unsigned>(i),
                                      QStringLiteral("&%1 %2").arg(i + 1).arg(recentNames[i]), m_pRight);
        item->SetMode(RibbonElement::Mode::MenuItem);
        item->setFixedHeight(kRowHeight + 2);
        connect(item, &RibbonElement::triggered, this, [this](unsigned id) {
            hide();
            emit command(id);
        });
        m_pRightLayout->insertWidget(insertAt + static_cast<int>(m_recentItems.size()), item);
        m_recentItems.append(item);
    }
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
    if (m_pRight->isVisible())
        p.fillRect(m_pRight->geometry(), look.menuBack);
    p.setPen(look.panelBorder);
    p.drawRect(columns.adjusted(-1, -1, 0, 0));
    if (m_pRight->isVisible())
        p.drawLine(m_pRight->geometry().topLeft() - QPoint(2, 0), m_pRight->geometry().bottomLeft() - QPoint(2, 0));
    p.setPen(look.tabBorder.darker(120));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

// ---------------------------------------------------------------------------------------------

RibbonApplicationButton::RibbonApplicationButton(unsigned id, const QString& label, QWidget* parent)
    : RibbonElement(id, label, parent), m_pMenu(new RibbonApplicationMenu(this))
{
}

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
    p.drawText(rect().adjusted(0, 3, 0, 0), Qt::AlignCenter, GetText());
}

void RibbonApplicationButton::OnClicked()
{
    if (auto* bar = qobject_cast<RibbonBar*>(parentWidget() ? parentWidget()->parentWidget() : nullptr))
        bar->OnShowAppMenu();
}

// ---------------------------------------------------------------------------------------------

RibbonKeyTips::RibbonKeyTips(RibbonBar* bar) : QWidget(bar)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    hide();
}

void RibbonKeyTips::ShowTips(const QList<Tip>& tips)
{
    m_tips = tips;
    setGeometry(parentWidget()->rect());
    raise();
    show();
    update();
}

void RibbonKeyTips::paintEvent(QPaintEvent*)
{
    const RibbonLook& look = RibbonLooks::Current();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QFont f = font();
    f.setPointSizeF(f.pointSizeF() * 0.9);
    p.setFont(f);
    const QFontMetrics fm(f);
    for (const Tip& tip : m_tips) {
        if (!tip.target->isVisible())
            continue;
        const QRect target(tip.target->mapTo(parentWidget(), QPoint(0, 0)), tip.target->size());
        const int w = qMax(fm.horizontalAdvance(tip.keys) + 8, 16);
        const int h = fm.height() + 2;
        QPoint at;
        if (qobject_cast<RibbonTab*>(tip.target) || qobject_cast<RibbonApplicationButton*>(tip.target)
            || (qobject_cast<RibbonElement*>(tip.target)
                && static_cast<RibbonElement*>(tip.target)->GetMode() == RibbonElement::Mode::Large))
            at = QPoint(target.center().x() - w / 2, target.bottom() - h / 2);
        else
            at = QPoint(target.left() + 4, target.bottom() - h + 4);
        const QRectF box(at.x() + 0.5, at.y() + 0.5, w, h);
        p.setPen(QPen(QColor(0x767676), 1));
        p.setBrush(RibbonLooks::Vertical(box, look.keyTipBack, look.keyTipBack.darker(108)));
        p.drawRoundedRect(box, 2, 2);
        p.setPen(look.keyTipText);
        p.drawText(box, Qt::AlignCenter, tip.keys);
    }
}

// ---------------------------------------------------------------------------------------------

RibbonBar::RibbonBar(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ribbonBar"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    m_pQat = new QWidget(this);
    m_pQat->setFixedHeight(kQatHeight);
    m_pQatLayout = new QHBoxLayout(m_pQat);
    m_pQatLayout->setContentsMargins(4, 1, 4, 1);
    m_pQatLayout->setSpacing(1);
    m_pQatCustomize = new QatCustomizeButton(m_pQat);
    connect(m_pQatCustomize, &RibbonElement::triggered, this, [this] { ShowQuickAccessMenu(); });
    m_pQatLayout->addWidget(m_pQatCustomize);
    m_pQatLayout->addStretch(1);
    outer->addWidget(m_pQat);

    m_pTabRow = new QWidget(this);
    m_pTabRow->setFixedHeight(kTabRowHeight);
    auto* tabRow = new QHBoxLayout(m_pTabRow);
    tabRow->setContentsMargins(4, 0, 4, 0);
    tabRow->setSpacing(2);
    m_pTabLayout = new QHBoxLayout;
    m_pTabLayout->setSpacing(2);
    tabRow->addLayout(m_pTabLayout);
    tabRow->addStretch(1);
    m_pTabElementsLayout = new QHBoxLayout;
    m_pTabElementsLayout->setSpacing(1);
    m_pTabElementsLayout->setContentsMargins(0, 2, 0, 1);
    tabRow->addLayout(m_pTabElementsLayout);
    outer->addWidget(m_pTabRow);

    m_pBody = new QWidget(this);
    m_pBody->setFixedHeight(PanelHeight() + 2 * kBodyPad + 1);
    outer->addWidget(m_pBody);

    m_pKeyTips = new RibbonKeyTips(this);
    qApp->installEventFilter(this);
}

RibbonBar::~RibbonBar()
{
    qApp->removeEventFilter(this);
}

RibbonButton* RibbonBar::ParseButton(QXmlStreamReader& xml, RibbonElement::Mode mode)
{
    const unsigned id = Attr(xml, "id").toUInt();
    auto* button = new RibbonButton(id, Attr(xml, "label"));
    const int image = IntAttr(xml, "image", -1);
    button->SetImages(image, IntAttr(xml, "largeImage", image));
    button->SetKeys(Attr(xml, "keys"));
    button->SetPrompt(LoadResString(id));
    button->SetMode(mode);
    while (xml.readNextStartElement()) {
        if (xml.name() == u"menu") {
            while (xml.readNextStartElement()) {
                if (xml.name() == u"button") {
                    RibbonButton* item = ParseButton(xml, RibbonElement::Mode::MenuItem);
                    button->AddSubItem(item);
                    Connect(item);
                } else {
                    xml.skipCurrentElement();
                }
            }
        } else {
            xml.skipCurrentElement();
        }
    }
    Connect(button);
    return button;
}

void RibbonBar::ParseApplicationButton(QXmlStreamReader& xml)
{
    m_pAppButton = new RibbonApplicationButton(Attr(xml, "id").toUInt(), Attr(xml, "label"), m_pTabRow);
    m_pAppButton->SetKeys(Attr(xml, "keys"));
    m_pAppButton->SetPrompt(LoadResString(m_pAppButton->GetID()));
    m_pTabLayout->insertWidget(0, m_pAppButton);
    connect(m_pAppButton, &RibbonElement::hovered, this, &RibbonBar::prompt);
    RibbonApplicationMenu* menu = m_pAppButton->GetMenu();
    connect(menu, &RibbonApplicationMenu::command, this, &RibbonBar::command);
    while (xml.readNextStartElement()) {
        if (xml.name() != u"menu") {
            xml.skipCurrentElement();
            continue;
        }
        while (xml.readNextStartElement()) {
            if (xml.name() == u"button") {
                menu->AddItem(ParseButton(xml, RibbonElement::Mode::AppMenuItem));
            } else if (xml.name() == u"separator") {
                menu->AddSeparator();
                xml.skipCurrentElement();
            } else if (xml.name() == u"recentFiles") {
                menu->SetRecentFiles(Attr(xml, "label"), IntAttr(xml, "width", 300));
                xml.skipCurrentElement();
            } else if (xml.name() == u"bottom") {
                while (xml.readNextStartElement()) {
                    if (xml.name() == u"button")
                        menu->AddBottomItem(ParseButton(xml, RibbonElement::Mode::Small));
                    else
                        xml.skipCurrentElement();
                }
            } else {
                xml.skipCurrentElement();
            }
        }
    }
}

void RibbonBar::ParseTabElements(QXmlStreamReader& xml)
{
    while (xml.readNextStartElement()) {
        if (xml.name() != u"button") {
            xml.skipCurrentElement();
            continue;
        }
        RibbonButton* button = ParseButton(xml, RibbonElement::Mode::IconOnly);
        // A button with a menu shows its label; the others only their image.
        if (button->HasMenu())
            button->SetMode(RibbonElement::Mode::Small);
        AddTabElement(button);
    }
}

void RibbonBar::ParseCategory(QXmlStreamReader& xml)
{
    auto* category = new RibbonCategory(Attr(xml, "name"), m_pBody);
    category->SetKeys(Attr(xml, "keys"));
    category->hide();
    while (xml.readNextStartElement()) {
        if (xml.name() != u"panel") {
            xml.skipCurrentElement();
            continue;
        }
        RibbonPanel* panel = category->AddPanel(Attr(xml, "name"));
        panel->SetCenterVertically(IntAttr(xml, "centerVertically", 0) != 0);
        while (xml.readNextStartElement()) {
            const auto name = xml.name();
            if (name == u"button") {
                panel->Add(ParseButton(xml, RibbonElement::Mode::Large));
            } else if (name == u"checkBox") {
                auto* box = new RibbonCheckBox(Attr(xml, "id").toUInt(), Attr(xml, "label"));
                box->SetKeys(Attr(xml, "keys"));
                box->SetPrompt(LoadResString(box->GetID()));
                Connect(box);
                panel->Add(box);
                xml.skipCurrentElement();
            } else if (name == u"label") {
                panel->Add(new RibbonLabel(Attr(xml, "label")));
                xml.skipCurrentElement();
            } else if (name == u"comboBox") {
                auto* combo = new RibbonComboBox(Attr(xml, "id").toUInt(), Attr(xml, "label"),
                                                 IntAttr(xml, "width", 150));
                combo->SetImages(IntAttr(xml, "image", -1), -1);
                combo->SetKeys(Attr(xml, "keys"));
                combo->SetPrompt(LoadResString(combo->GetID()));
                combo->SetEditText(Attr(xml, "text"));
                Connect(combo);
                panel->Add(combo);
                xml.skipCurrentElement();
            } else if (name == u"separator") {
                panel->AddSeparator();
                xml.skipCurrentElement();
            } else {
                xml.skipCurrentElement();
            }
        }
    }
    m_categories.append(category);
    auto* tab = new RibbonTab(category, m_pTabRow);
    m_tabs.append(tab);
    m_pTabLayout->addWidget(tab);
    const int index = static_cast<int>(m_categories.size()) - 1;
    connect(tab, &RibbonTab::clicked, this, [this, index] { SetActiveCategory(index); });
}

bool RibbonBar::LoadFromXML(const QString& path)
{
    InitDesktopResources();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QXmlStreamReader xml(&file);
    if (!xml.readNextStartElement() || xml.name() != u"ribbon")
        return false;
    struct QatItem {
        unsigned id;
        QString label;
        bool visible;
    };
    QList<QatItem> qat;
    while (xml.readNextStartElement()) {
        const auto name = xml.name();
        if (name == u"applicationButton") {
            ParseApplicationButton(xml);
        } else if (name == u"tabElements") {
            ParseTabElements(xml);
        } else if (name == u"category") {
            ParseCategory(xml);
        } else if (name == u"quickAccess") {
            while (xml.readNextStartElement()) {
                if (xml.name() == u"item")
                    qat.append({Attr(xml, "id").toUInt(), Attr(xml, "label"), IntAttr(xml, "visible", 1) != 0});
                xml.skipCurrentElement();
            }
        } else {
            xml.skipCurrentElement();
        }
    }
    if (xml.hasError())
        return false;

    // The quick-access toolbar takes label and images from the command's element elsewhere.
    for (const QatItem& q : qat) {
        const RibbonElement* source = FindByID(q.id);
        auto* button = new RibbonButton(q.id, source ? source->GetLabel() : q.label, m_pQat);
        if (source)
            button->SetImages(source->GetSmallImage(), source->GetLargeImage());
        button->SetPrompt(LoadResString(q.id));
        button->SetMode(RibbonElement::Mode::IconOnly);
        button->SetOnCaption(true);
        button->setFixedSize(button->sizeHint());
        button->setVisible(q.visible);
        Connect(button);
        m_pQatLayout->insertWidget(static_cast<int>(m_qatItems.size()), button);
        m_qatItems.append(button);
    }
    if (!m_categories.isEmpty())
        SetActiveCategory(0);
    return true;
}

void RibbonBar::Connect(RibbonElement* element)
{
    connect(element, &RibbonElement::triggered, this, [this](unsigned id) {
        HideKeyTips();
        emit command(id);
    });
    connect(element, &RibbonElement::hovered, this, &RibbonBar::prompt);
}

void RibbonBar::AddTabElement(RibbonElement* element)
{
    element->setParent(m_pTabRow);
    element->SetOnCaption(true);
    element->setFixedSize(element->sizeHint());
    m_pTabElementsLayout->addWidget(element);
    m_tabElements.append(element);
    if (auto* button = qobject_cast<RibbonButton*>(element)) {
        button->SetBeforeMenu([this](RibbonButton* b) {
            QList<RibbonElement*> items;
            for (RibbonButton* item : b->GetSubItems())
                items.append(item);
            UpdateElements(items);
        });
    }
}

RibbonCategory* RibbonBar::GetCategory(int index) const
{
    return index >= 0 && index < m_categories.size() ? m_categories[index] : nullptr;
}

RibbonCategory* RibbonBar::GetActiveCategory() const
{
    return GetCategory(m_nActive);
}

bool RibbonBar::SetActiveCategory(int index)
{
    if (index < 0 || index >= m_categories.size())
        return false;
    if (index != m_nActive) {
        m_nActive = index;
        for (qsizetype i = 0; i < m_categories.size(); ++i) {
            m_tabs[i]->SetActive(i == index);
            m_categories[i]->setVisible(i == index);
        }
        ArrangeBody();
    }
    emit categoryChanged();
    return true;
}

QList<RibbonElement*> RibbonBar::GetAllElements() const
{
    QList<RibbonElement*> all;
    if (m_pAppButton) {
        all.append(m_pAppButton);
        for (RibbonButton* item : m_pAppButton->GetMenu()->GetItems())
            all.append(item);
    }
    all += m_qatItems;
    for (RibbonElement* e : m_tabElements) {
        all.append(e);
        if (auto* button = qobject_cast<RibbonButton*>(e)) {
            for (RibbonButton* item : button->GetSubItems())
                all.append(item);
        }
    }
    for (RibbonCategory* category : m_categories) {
        for (RibbonPanel* panel : category->GetPanels())
            all += panel->GetElements();
    }
    return all;
}

QList<RibbonElement*> RibbonBar::FindAllByID(unsigned id) const
{
    QList<RibbonElement*> found;
    for (RibbonElement* e : GetAllElements()) {
        if (e->GetID() == id)
            found.append(e);
    }
    return found;
}

RibbonElement* RibbonBar::FindByID(unsigned id) const
{
    // Categories first, so that a command's label there names it elsewhere.
    for (RibbonCategory* category : m_categories) {
        for (RibbonPanel* panel : category->GetPanels()) {
            for (RibbonElement* e : panel->GetElements()) {
                if (e->GetID() == id)
                    return e;
            }
        }
    }
    const QList<RibbonElement*> all = FindAllByID(id);
    return all.isEmpty() ? nullptr : all.first();
}

void RibbonBar::UpdateElements(const QList<RibbonElement*>& elements)
{
    if (!m_cmdUISource)
        return;
    for (RibbonElement* e : elements) {
        if (!e->IsCommand() || e == m_pAppButton)
            continue;
        const CCmdUI ui = m_cmdUISource(e->GetID());
        e->setEnabled(ui.m_bEnabled);
        e->SetCheck(ui.m_nCheck > 0 ? 1 : 0, ui.m_bRadio);
    }
}

void RibbonBar::UpdateCmdUI()
{
    UpdateElements(GetAllElements());
}

QRect RibbonBar::BodyRect() const
{
    return m_pBody->geometry();
}

void RibbonBar::ArrangeBody()
{
    RibbonCategory* category = GetActiveCategory();
    if (!category)
        return;
    category->setGeometry(m_pBody->rect());
    category->Arrange(m_pBody->width() - kBodyPad);
}

void RibbonBar::OnShowAppMenu()
{
    HideKeyTips();
    const QStringList names = m_recentSource ? m_recentSource() : QStringList();
    QList<RibbonElement*> items;
    for (RibbonButton* item : m_pAppButton->GetMenu()->GetItems())
        items.append(item);
    UpdateElements(items);
    m_pAppButton->GetMenu()->Popup(m_pAppButton->mapToGlobal(QPoint(0, m_pAppButton->height())), names);
}

void RibbonBar::ShowQuickAccessMenu()
{
    QMenu menu(this);
    menu.addSection(QStringLiteral("Customize Quick Access Toolbar"));
    for (RibbonElement* item : m_qatItems) {
        QAction* action = menu.addAction(item->GetText());
        action->setCheckable(true);
        action->setChecked(!item->isHidden());
        connect(action, &QAction::toggled, item, [item](bool on) { item->setVisible(on); });
    }
    menu.exec(m_pQatCustomize->mapToGlobal(QPoint(0, m_pQatCustomize->height())));
}

QList<RibbonKeyTips::Tip> RibbonBar::CollectKeyTips(int level) const
{
    QList<RibbonKeyTips::Tip> tips;
    if (level == 0) {
        if (m_pAppButton && !m_pAppButton->GetKeys().isEmpty())
            tips.append({m_pAppButton, m_pAppButton->GetKeys()});
        for (RibbonTab* tab : m_tabs) {
            if (!tab->GetCategory()->GetKeys().isEmpty())
                tips.append({tab, tab->GetCategory()->GetKeys()});
        }
        for (RibbonElement* e : m_tabElements) {
            if (!e->GetKeys().isEmpty())
                tips.append({e, e->GetKeys()});
        }
    } else if (RibbonCategory* category = GetActiveCategory()) {
        for (RibbonPanel* panel : category->GetPanels()) {
            for (RibbonElement* e : panel->GetElements()) {
                if (!e->GetKeys().isEmpty())
                    tips.append({e, e->GetKeys()});
            }
        }
    }
    return tips;
}

void RibbonBar::ShowKeyTips(int level)
{
    m_nKeyTipLevel = level;
    m_pKeyTips->ShowTips(CollectKeyTips(level));
}

void RibbonBar::HideKeyTips()
{
    m_nKeyTipLevel = -1;
    m_pKeyTips->hide();
}

void RibbonBar::RunKeyTip(QWidget* target)
{
    if (auto* tab = qobject_cast<RibbonTab*>(target)) {
        SetActiveCategory(static_cast<int>(m_tabs.indexOf(tab)));
        ShowKeyTips(1);
        return;
    }
    HideKeyTips();
    if (auto* e = qobject_cast<RibbonElement*>(target)) {
        if (auto* combo = qobject_cast<RibbonComboBox*>(e))
            combo->GetComboBox()->setFocus();
        else
            e->Click();
    }
}

bool RibbonBar::OnKeyTip(const QString& key)
{
    if (m_nKeyTipLevel < 0 || key.isEmpty())
        return false;
    for (const RibbonKeyTips::Tip& tip : m_pKeyTips->GetTips()) {
        if (tip.target->isVisible() && tip.keys.compare(key, Qt::CaseInsensitive) == 0) {
            RunKeyTip(tip.target);
            return true;
        }
    }
    return false;
}

bool RibbonBar::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease && type != QEvent::MouseButtonPress)
        return QWidget::eventFilter(watched, event);
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || widget->window() != window() || !isVisible())
        return QWidget::eventFilter(watched, event);
    if (type == QEvent::MouseButtonPress) {
        m_bAltDown = false;
        HideKeyTips();
        return QWidget::eventFilter(watched, event);
    }
    auto* key = static_cast<QKeyEvent*>(event);
    if (type == QEvent::KeyPress) {
        if (key->key() == Qt::Key_Alt && key->modifiers() == Qt::AltModifier && !key->isAutoRepeat()) {
            m_bAltDown = true;
            return QWidget::eventFilter(watched, event);
        }
        m_bAltDown = false;
        if (AreKeyTipsShown()) {
            if (key->key() == Qt::Key_Escape) {
                if (m_nKeyTipLevel > 0)
                    ShowKeyTips(0);
                else
                    HideKeyTips();
                return true;
            }
            if (!key->text().isEmpty() && key->text().at(0).isPrint()) {
                OnKeyTip(key->text());
                return true;
            }
        }
        return QWidget::eventFilter(watched, event);
    }
    // Key release: a lone Alt toggles the key tips.
    if (key->key() == Qt::Key_Alt && m_bAltDown && !key->isAutoRepeat()) {
        m_bAltDown = false;
        if (AreKeyTipsShown())
            HideKeyTips();
        else
            ShowKeyTips(0);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void RibbonBar::SetWindows7Look(bool on)
{
    m_bWindows7 = on;
}

void RibbonBar::RecalcLayout()
{
    ArrangeBody();
    const QList<QWidget*> children = findChildren<QWidget*>();
    for (QWidget* child : children)
        child->update();
    if (m_pAppButton)
        m_pAppButton->GetMenu()->update();
    update();
}

void RibbonBar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    ArrangeBody();
    if (m_pKeyTips->isVisible())
        m_pKeyTips->setGeometry(rect());
}

void RibbonBar::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        for (RibbonElement* e : m_tabElements)
            e->setFixedSize(e->sizeHint());
        for (RibbonElement* e : m_qatItems)
            e->setFixedSize(e->sizeHint());
        ArrangeBody();
    }
}

void RibbonBar::paintEvent(QPaintEvent*)
{
    const RibbonLook& look = RibbonLooks::Current();
    QPainter p(this);
    const QRect caption(0, 0, width(), m_pBody->y());
    p.fillRect(caption, RibbonLooks::Vertical(caption, look.captionTop, look.captionBottom));
    const QRect body = BodyRect();
    p.fillRect(body, RibbonLooks::Vertical(body, look.bodyTop, look.bodyBottom));
    p.setPen(look.tabBorder);
    p.drawLine(body.left(), body.top(), body.right(), body.top());
    p.drawLine(body.left(), body.bottom(), body.right(), body.bottom());
    // The active tab opens into the body.
    if (RibbonTab* tab = m_nActive >= 0 ? m_tabs[m_nActive] : nullptr) {
        const QRect t(tab->mapTo(this, QPoint(0, 0)), tab->size());
        p.setPen(look.tabActive);
        p.drawLine(t.left() + 1, body.top(), t.right() - 1, body.top());
    }
}
