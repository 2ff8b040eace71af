/*
 * Builds the ribbon from an XML description, passes its elements' commands on and runs its key
 * tips. LoadFromXML walks the file with one stream reader that the Parse methods share, each
 * leaving it at the end of the element it was given; the quick-access buttons are made last, from
 * elements found elsewhere. Clicks come back through Connect as the command signal, while enabled
 * and checked states are fetched from m_cmdUISource. m_nActive selects the category shown in the
 * body and must match the places in m_tabs and m_categories. An application-wide event filter
 * watches Alt, and m_nKeyTipLevel tells which set of tips is up.
 */
#include "RibbonBar.h"

#include <QAction>
#include <QApplication>
#include <QBoxLayout>
#include <QComboBox>
#include <QFile>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QXmlStreamReader>

#include "RibbonLook.h"
#include "RibbonMetrics.h"

using namespace RibbonMetrics;

namespace {

// A missing attribute gives an empty string, so an id read from it with toUInt becomes 0.
QString Attr(const QXmlStreamReader& xml, const char* name)
{
    return xml.attributes().value(QLatin1String(name)).toString();
}

// The default stands in for a missing attribute and also for text that is not a number.
int IntAttr(const QXmlStreamReader& xml, const char* name, int defaultValue)
{
    bool ok = false;
    const int v = xml.attributes().value(QLatin1String(name)).toInt(&ok);
    return ok ? v : defaultValue;
}

// The "more commands" arrow at the end of the quick-access toolbar.
class QatCustomizeButton : public RibbonButton {
public:
    // This button has id 0 and stays out of m_qatItems. The ribbon connects its click straight to
    // ShowQuickAccessMenu instead of through Connect, so it sends no command.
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
        // Everything is placed from the centre: at the hinted width of 14 the bar and the triangle
        // below it both run from x = 4 to x = 10.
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
    // The arrow and the stretch are in the layout from the start. LoadFromXML inserts the
    // toolbar's buttons in front of them by index.
    m_pQatLayout->addWidget(m_pQatCustomize);
    m_pQatLayout->addStretch(1);
    outer->addWidget(m_pQat);

    m_pTabRow = new QWidget(this);
    m_pTabRow->setFixedHeight(kTabRowHeight);
    auto* tabRow = new QHBoxLayout(m_pTabRow);
    tabRow->setContentsMargins(4, 0, 4, 0);
    tabRow->setSpacing(2);
    // The tabs have a layout of their own inside the row, so tabs can be appended to it at any
    // time without passing the stretch that pushes the tab elements to the far end.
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
    // The filter sits on the application because Alt must be noticed whichever widget of the
    // window has the focus.
    qApp->installEventFilter(this);
}

// Removed before the members go, since eventFilter uses them.
RibbonBar::~RibbonBar() { qApp->removeEventFilter(this); }

// Expects the reader on the button's start tag and leaves it on the matching end tag, so the
// caller's loop can go on with the next sibling. Menu items are parsed by the same method, so a
// menu may hold buttons with menus of their own.
RibbonButton* RibbonBar::ParseButton(QXmlStreamReader& xml, RibbonElement::Mode mode)
{
    const unsigned id = Attr(xml, "id").toUInt();
    auto* button = new RibbonButton(id, Attr(xml, "label"));
    const int image = IntAttr(xml, "image", -1);
    // Without a largeImage the small image's index serves for both, and without either both are
    // -1.
    button->SetImages(image, IntAttr(xml, "largeImage", image));
    button->SetKeys(Attr(xml, "keys"));
    button->SetPrompt(Prompt(id));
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
    m_pAppButton->SetPrompt(Prompt(m_pAppButton->GetID()));
    // Index 0 puts the button before the tabs even if the file names categories first.
    m_pTabLayout->insertWidget(0, m_pAppButton);
    // The button does not go through Connect: a click on it opens the menu and is no command. Only
    // its hover text is passed on like that of the others.
    connect(m_pAppButton, &RibbonElement::hovered, this, &RibbonBar::prompt);
    connect(m_pAppButton, &RibbonApplicationButton::menuRequested, this, &RibbonBar::OnShowAppMenu);
    RibbonApplicationMenu* menu = m_pAppButton->GetMenu();
    // The menu sends this signal for recent files alone. Its other items are connected in
    // ParseButton.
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
                // An element without children must still be read to its end tag. Otherwise the
                // next readNextStartElement would meet that end tag, return false and end this
                // loop before the following siblings.
                xml.skipCurrentElement();
            } else if (xml.name() == u"recentFiles") {
                menu->SetRecentFiles(Attr(xml, "label"), IntAttr(xml, "width", 300), Attr(xml, "firstId").toUInt());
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
        if (button->HasMenu()) button->SetMode(RibbonElement::Mode::Small);
        // The mode is settled by now, which matters because AddTabElement fixes the button's size
        // from its hint.
        AddTabElement(button);
    }
}

// Builds one category with its panels, then the tab that selects it. Both lists grow together
// here, so a tab and its category always get the same index.
void RibbonBar::ParseCategory(QXmlStreamReader& xml)
{
    auto* category = new RibbonCategory(Attr(xml, "name"), m_pBody);
    category->SetKeys(Attr(xml, "keys"));
    // A child hidden explicitly stays hidden when its parent is shown. SetActiveCategory later
    // shows the one that is wanted.
    category->hide();
    while (xml.readNextStartElement()) {
        if (xml.name() != u"panel") {
            xml.skipCurrentElement();
            continue;
        }
        RibbonPanel* panel = category->AddPanel(Attr(xml, "name"));
        panel->SetCenterVertically(IntAttr(xml, "centerVertically", 0) != 0);
        while (xml.readNextStartElement()) {
            // The name is a view into the reader's data and holds only until the reader moves on.
            // The chain below compares it before any branch reads further.
            const auto name = xml.name();
            if (name == u"button") {
                panel->Add(ParseButton(xml, RibbonElement::Mode::Large));
            } else if (name == u"checkBox") {
                auto* box = new RibbonCheckBox(Attr(xml, "id").toUInt(), Attr(xml, "label"));
                box->SetKeys(Attr(xml, "keys"));
                box->SetPrompt(Prompt(box->GetID()));
                Connect(box);
                panel->Add(box);
                xml.skipCurrentElement();
            } else if (name == u"label") {
                panel->Add(new RibbonLabel(Attr(xml, "label")));
                xml.skipCurrentElement();
            } else if (name == u"comboBox") {
                auto* combo =
                    new RibbonComboBox(Attr(xml, "id").toUInt(), Attr(xml, "label"), IntAttr(xml, "width", 150));
                combo->SetImages(IntAttr(xml, "image", -1), -1);
                combo->SetKeys(Attr(xml, "keys"));
                combo->SetPrompt(Prompt(combo->GetID()));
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
    // The first category gets 0, the second 1. The tab keeps this number by value, so the
    // categories must not change places afterwards.
    const int index = static_cast<int>(m_categories.size()) - 1;
    connect(tab, &RibbonTab::clicked, this, [this, index] { SetActiveCategory(index); });
}

QString RibbonBar::Prompt(unsigned id) const { return m_prompts ? m_prompts(id) : QString(); }

// Returns false if the file cannot be opened, its root is not "ribbon" or the XML is malformed. In
// the last case the elements parsed so far remain, but the toolbar is not filled and no category
// is selected.
bool RibbonBar::LoadFromXML(const QString& path, const RibbonPromptSource& prompts)
{
    // Stored before parsing, because the Parse methods ask Prompt for the text of each element as
    // they make it.
    m_prompts = prompts;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    QXmlStreamReader xml(&file);
    if (!xml.readNextStartElement() || xml.name() != u"ribbon") return false;
    struct QatItem {
        unsigned id;
        QString label;
        bool visible;
    };
    // Only noted at first: the quickAccess element may come before the categories from which its
    // buttons take their label and images.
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
                // Runs for items and unknown elements alike, as both must be read to their end.
                xml.skipCurrentElement();
            }
        } else {
            xml.skipCurrentElement();
        }
    }
    // A syntax error makes readNextStartElement return false just as a proper end does, so only
    // this check tells the two apart.
    if (xml.hasError()) return false;

    // The quick-access toolbar takes label and images from the command's element elsewhere.
    for (const QatItem& q : qat) {
        // The new button is not yet in m_qatItems and cannot find itself. With no source the label
        // from the file is used and no images are set.
        const RibbonElement* source = FindByID(q.id);
        auto* button = new RibbonButton(q.id, source ? source->GetLabel() : q.label, m_pQat);
        if (source) button->SetImages(source->GetSmallImage(), source->GetLargeImage());
        button->SetPrompt(Prompt(q.id));
        button->SetMode(RibbonElement::Mode::IconOnly);
        button->SetOnCaption(true);
        button->setFixedSize(button->sizeHint());
        // A button the file marks as not visible is still made and kept, so that the customize
        // menu can offer it.
        button->setVisible(q.visible);
        Connect(button);
        // The index is the number of buttons already there, so the third goes to index 2, behind
        // the second and before the customize arrow.
        m_pQatLayout->insertWidget(static_cast<int>(m_qatItems.size()), button);
        m_qatItems.append(button);
    }
    if (!m_categories.isEmpty()) SetActiveCategory(0);
    return true;
}

void RibbonBar::Connect(RibbonElement* element)
{
    connect(element, &RibbonElement::triggered, this, [this](unsigned id) {
        // The key tips go before the command is sent, so they are not left over the ribbon while a
        // handler runs.
        HideKeyTips();
        emit command(id);
    });
    connect(element, &RibbonElement::hovered, this, &RibbonBar::prompt);
}

// Moves the element to the tab row and fixes its size from its hint, which changeEvent does again
// when the font changes.
void RibbonBar::AddTabElement(RibbonElement* element)
{
    element->setParent(m_pTabRow);
    element->SetOnCaption(true);
    element->setFixedSize(element->sizeHint());
    m_pTabElementsLayout->addWidget(element);
    m_tabElements.append(element);
    if (auto* button = qobject_cast<RibbonButton*>(element)) {
        // The callback brings the states of the menu's items up to date, as OnShowAppMenu does for
        // the application menu. The copying loop is needed because a list of RibbonButton pointers
        // does not convert to a list of RibbonElement pointers.
        button->SetBeforeMenu([this](RibbonButton* b) {
            QList<RibbonElement*> items;
            for (RibbonButton* item : b->GetSubItems()) items.append(item);
            UpdateElements(items);
        });
    }
}

// Any index out of range, including -1 for no active category, gives null.
RibbonCategory* RibbonBar::GetCategory(int index) const
{
    return index >= 0 && index < m_categories.size() ? m_categories[index] : nullptr;
}

RibbonCategory* RibbonBar::GetActiveCategory() const { return GetCategory(m_nActive); }

// Refuses an index out of range and changes nothing then. Choosing the category already active
// skips the switching and arranging, but categoryChanged is still sent.
bool RibbonBar::SetActiveCategory(int index)
{
    if (index < 0 || index >= m_categories.size()) return false;
    if (index != m_nActive) {
        m_nActive = index;
        for (qsizetype i = 0; i < m_categories.size(); ++i) {
            m_tabs[i]->SetActive(i == index);
            m_categories[i]->setVisible(i == index);
        }
        // Comes after m_nActive is set, since ArrangeBody arranges whichever category is active.
        // The new one may have missed resizes while it was hidden.
        ArrangeBody();
    }
    emit categoryChanged();
    return true;
}

// Collects the elements in a fixed order: application button and its menu, quick-access toolbar,
// tab elements with their sub-items, then the panels. The same id may occur several times, and
// recent files are not included.
QList<RibbonElement*> RibbonBar::GetAllElements() const
{
    QList<RibbonElement*> all;
    if (m_pAppButton) {
        all.append(m_pAppButton);
        for (RibbonButton* item : m_pAppButton->GetMenu()->GetItems()) all.append(item);
    }
    all += m_qatItems;
    for (RibbonElement* e : m_tabElements) {
        all.append(e);
        if (auto* button = qobject_cast<RibbonButton*>(e)) {
            for (RibbonButton* item : button->GetSubItems()) all.append(item);
        }
    }
    for (RibbonCategory* category : m_categories) {
        for (RibbonPanel* panel : category->GetPanels()) all += panel->GetElements();
    }
    return all;
}

QList<RibbonElement*> RibbonBar::FindAllByID(unsigned id) const
{
    QList<RibbonElement*> found;
    for (RibbonElement* e : GetAllElements()) {
        if (e->GetID() == id) found.append(e);
    }
    return found;
}

RibbonElement* RibbonBar::FindByID(unsigned id) const
{
    // Categories first, so that a command's label there names it elsewhere.
    for (RibbonCategory* category : m_categories) {
        for (RibbonPanel* panel : category->GetPanels()) {
            for (RibbonElement* e : panel->GetElements()) {
                if (e->GetID() == id) return e;
            }
        }
    }
    // Reached only if no panel has the id. The first match in the order of GetAllElements is
    // taken, or null if there is none.
    const QList<RibbonElement*> all = FindAllByID(id);
    return all.isEmpty() ? nullptr : all.first();
}

// Asks the command source for the state of each element given. Without a source all elements keep
// the state they have.
void RibbonBar::UpdateElements(const QList<RibbonElement*>& elements)
{
    if (!m_cmdUISource) return;
    for (RibbonElement* e : elements) {
        // The application button is passed over because it opens a menu and has no command state
        // to ask for.
        if (!e->IsCommand() || e == m_pAppButton) continue;
        const RibbonCommandState state = m_cmdUISource(e->GetID());
        e->setEnabled(state.enabled);
        // Any positive check counts as checked: 2 becomes 1, while 0 and -1 become 0.
        e->SetCheck(state.check > 0 ? 1 : 0, state.radio);
    }
}

void RibbonBar::UpdateCmdUI() { UpdateElements(GetAllElements()); }

QRect RibbonBar::BodyRect() const { return m_pBody->geometry(); }

// Lays out the active category alone; the others get their turn when they are selected. Before a
// file is loaded there is none, and a resize may well come that early.
void RibbonBar::ArrangeBody()
{
    RibbonCategory* category = GetActiveCategory();
    if (!category) return;
    category->setGeometry(m_pBody->rect());
    category->Arrange(m_pBody->width() - kBodyPad);
}

// The recent names and the items' states are fetched at each opening, before Popup shows the menu,
// so it never appears with those of the last time. The menu's top left corner goes to the button's
// lower left.
void RibbonBar::OnShowAppMenu()
{
    HideKeyTips();
    const QStringList names = m_recentSource ? m_recentSource() : QStringList();
    QList<RibbonElement*> items;
    for (RibbonButton* item : m_pAppButton->GetMenu()->GetItems()) items.append(item);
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
        // isHidden tells the button's own setting. isVisible would also depend on whether its
        // parents are on screen.
        action->setChecked(!item->isHidden());
        // Ticking an entry takes effect at once. The menu can live on the stack because exec
        // returns only after it has closed.
        connect(action, &QAction::toggled, item, [item](bool on) { item->setVisible(on); });
    }
    menu.exec(m_pQatCustomize->mapToGlobal(QPoint(0, m_pQatCustomize->height())));
}

// Level 0 covers the application button, the tabs and the tab elements; any other level covers the
// panels of the active category. Elements without keys get no tip.
QList<RibbonKeyTips::Tip> RibbonBar::CollectKeyTips(int level) const
{
    QList<RibbonKeyTips::Tip> tips;
    if (level == 0) {
        if (m_pAppButton && !m_pAppButton->GetKeys().isEmpty()) tips.append({m_pAppButton, m_pAppButton->GetKeys()});
        for (RibbonTab* tab : m_tabs) {
            if (!tab->GetCategory()->GetKeys().isEmpty()) tips.append({tab, tab->GetCategory()->GetKeys()});
        }
        for (RibbonElement* e : m_tabElements) {
            if (!e->GetKeys().isEmpty()) tips.append({e, e->GetKeys()});
        }
    } else if (RibbonCategory* category = GetActiveCategory()) {
        for (RibbonPanel* panel : category->GetPanels()) {
            for (RibbonElement* e : panel->GetElements()) {
                if (!e->GetKeys().isEmpty()) tips.append({e, e->GetKeys()});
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

// Level -1 means that no tips are up, which makes OnKeyTip refuse every key.
void RibbonBar::HideKeyTips()
{
    m_nKeyTipLevel = -1;
    m_pKeyTips->hide();
}

// A tab leads on to the tips of its category, so these stay up at level 1. Any other target ends
// them first, as clicking it may open a menu or a dialog; a combo box gets the focus for typing
// instead of a click.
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

// Returns true if a visible target has exactly these keys, upper or lower case: "h" finds "H".
// With no tips up or an empty key nothing is run.
bool RibbonBar::OnKeyTip(const QString& key)
{
    if (m_nKeyTipLevel < 0 || key.isEmpty()) return false;
    for (const RibbonKeyTips::Tip& tip : m_pKeyTips->GetTips()) {
        if (tip.target->isVisible() && tip.keys.compare(key, Qt::CaseInsensitive) == 0) {
            RunKeyTip(tip.target);
            // Leaves the loop at once, because RunKeyTip may have put up another set of tips.
            return true;
        }
    }
    return false;
}

// Sees the events of the whole application. Returning true keeps an event from its receiver;
// everything not meant for the key tips is passed on.
bool RibbonBar::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease && type != QEvent::MouseButtonPress)
        return QWidget::eventFilter(watched, event);
    auto* widget = qobject_cast<QWidget*>(watched);
    // Events of dialogs, popup menus and other windows are left alone, and so is everything while
    // the ribbon is hidden.
    if (!widget || widget->window() != window() || !isVisible()) return QWidget::eventFilter(watched, event);
    if (type == QEvent::MouseButtonPress) {
        // Clicking while Alt is held cancels it, so letting go of Alt afterwards shows no tips.
        m_bAltDown = false;
        HideKeyTips();
        return QWidget::eventFilter(watched, event);
    }
    auto* key = static_cast<QKeyEvent*>(event);
    if (type == QEvent::KeyPress) {
        // The modifiers must be Alt alone, so Ctrl+Alt or Shift+Alt does not count. The press is
        // only remembered, since whether Alt is used by itself shows at its release.
        if (key->key() == Qt::Key_Alt && key->modifiers() == Qt::AltModifier && !key->isAutoRepeat()) {
            m_bAltDown = true;
            return QWidget::eventFilter(watched, event);
        }
        // Another key was pressed, so Alt is part of a shortcut: in Alt, F, release of Alt, the
        // release finds the flag cleared and does nothing.
        m_bAltDown = false;
        if (AreKeyTipsShown()) {
            if (key->key() == Qt::Key_Escape) {
                // Escape goes back one step, from a category's tips to those of the tabs, and from
                // there to none.
                if (m_nKeyTipLevel > 0)
                    ShowKeyTips(0);
                else
                    HideKeyTips();
                return true;
            }
            // Printable keys are taken even if they match no tip, so they do not end up as text in
            // the focused widget.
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

void RibbonBar::SetWindows7Look(bool on) { m_bWindows7 = on; }

// Arranges the active category again and asks the ribbon and the widgets inside it to repaint.
// update only schedules the painting, so the many calls here do not each paint at once.
void RibbonBar::RecalcLayout()
{
    ArrangeBody();
    const QList<QWidget*> children = findChildren<QWidget*>();
    for (QWidget* child : children) child->update();
    if (m_pAppButton) m_pAppButton->GetMenu()->update();
    update();
}

void RibbonBar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    ArrangeBody();
    // The tips are laid over the whole bar and have to follow its size while they are shown.
    if (m_pKeyTips->isVisible()) m_pKeyTips->setGeometry(rect());
}

void RibbonBar::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        // These sizes were fixed from hints for the old font and would not follow the new one by
        // themselves.
        for (RibbonElement* e : m_tabElements) e->setFixedSize(e->sizeHint());
        for (RibbonElement* e : m_qatItems) e->setFixedSize(e->sizeHint());
        ArrangeBody();
    }
}

// Paints the background behind the child widgets: one gradient from the top down to the body,
// across the toolbar and the tab row, and another for the body. The border lines come after the
// fills, which would cover them.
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
        // The tab's own position is relative to the tab row, so it is mapped to the ribbon's
        // coordinates before painting here.
        const QRect t(tab->mapTo(this, QPoint(0, 0)), tab->size());
        p.setPen(look.tabActive);
        // Overdraws the body's top border under the tab, one pixel short on each side to leave the
        // tab's edges. A tab at x = 50 with width 60 ends at 109, so the line runs from 51 to 108.
        p.drawLine(t.left() + 1, body.top(), t.right() - 1, body.top());
    }
}
