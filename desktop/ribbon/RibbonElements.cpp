/*
 * Draws the controls that sit in the ribbon and turns mouse input, list choices and menu picks
 * into command ids. These all lead to Click, which acts only on an enabled element and in the
 * plain case emits triggered with its id. A click does not change the check state here; SetCheck
 * does, and the next paint shows it. Size hints and painting share their offsets, so a margin
 * changed in one has to change in the other. Colours are read from the current look at each paint,
 * so a repaint is enough after the look changes.
 */
#include "RibbonElements.h"

#include <QAction>
#include <QActionGroup>
#include <QComboBox>
#include <QEnterEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "RibbonIcons.h"
#include "RibbonLook.h"

using namespace RibbonMetrics;

namespace {

// The triangle is 6 wide and 3 high and points down around `center`. The painter is left without a
// pen, so callers draw the arrow last or set a new pen before they draw text.
void DrawDropArrow(QPainter& p, QPointF center, QColor color)
{
    QPainterPath tri;
    tri.moveTo(center.x() - 3, center.y() - 1.5);
    tri.lineTo(center.x() + 3, center.y() - 1.5);
    tri.lineTo(center.x(), center.y() + 1.5);
    tri.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawPath(tri);
}

// Greys the image and keeps 2/5 of its opacity: an alpha of 255 becomes 102. The conversion to
// plain ARGB32 matters because there colour and alpha are independent; in a premultiplied format
// the grey would have to be scaled too.
QPixmap Disabled(const QPixmap& pixmap)
{
    if (pixmap.isNull()) return pixmap;
    QImage img = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < img.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            const int g = qGray(line[x]);
            line[x] = qRgba(g, g, g, qAlpha(line[x]) * 2 / 5);
        }
    }
    return QPixmap::fromImage(img);
}

}  // namespace

// ---------------------------------------------------------------------------------------------

RibbonElement::RibbonElement(unsigned id, const QString& label, QWidget* parent)
    : QWidget(parent), m_nID(id), m_strLabel(label)
{
    // Clicking an element must not pull the keyboard focus away from the widget the user is
    // working in.
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover);
    setObjectName(id ? QStringLiteral("ribbon%1").arg(id) : QString());
}

// A single ampersand marks the mnemonic and is dropped, while a pair stands for one real
// ampersand: "&Find && Replace" gives "Find & Replace". An ampersand at the very end counts as
// single and disappears.
QString RibbonElement::StripAmpersands(const QString& label)
{
    QString text;
    for (qsizetype i = 0; i < label.size(); ++i) {
        if (label[i] == u'&') {
            if (i + 1 < label.size() && label[i + 1] == u'&')
                text += u'&';
            else
                continue;
            ++i;
            continue;
        }
        text += label[i];
    }
    return text;
}

QString RibbonElement::GetText() const { return StripAmpersands(m_strLabel); }

void RibbonElement::SetPrompt(const QString& prompt)
{
    // The description is the first line, the tooltip title the second; without a second line
    // the tooltip shows the label.
    const QStringList parts = prompt.split(u'\n');
    m_strDescription = parts.value(0);
    m_strToolTip = parts.size() > 1 ? parts[1] : GetText();
    // Both parts are escaped because the tooltip is rich text; a "<" in a prompt would otherwise
    // be read as markup. An empty prompt leaves just the label in bold, and a description equal to
    // the title is not shown twice.
    QString tip = QStringLiteral("<b>%1</b>").arg(m_strToolTip.toHtmlEscaped());
    if (!m_strDescription.isEmpty() && m_strDescription != m_strToolTip)
        tip += QStringLiteral("<br>%1").arg(m_strDescription.toHtmlEscaped());
    setToolTip(QStringLiteral("<qt>%1</qt>").arg(tip));
}

void RibbonElement::SetImages(int small, int large)
{
    m_nSmallImage = small;
    m_nLargeImage = large;
    updateGeometry();
    update();
}

void RibbonElement::SetMode(Mode mode)
{
    // The mode decides the size hint as well as the drawing, so a real change must reach the
    // layout. Setting the same mode again costs nothing.
    if (m_mode == mode) return;
    m_mode = mode;
    updateGeometry();
    update();
}

void RibbonElement::SetCheck(int check, bool radio)
{
    // Update passes may set the same state over and over; without this test each of them would
    // repaint the element.
    if (m_nCheck == check && m_bRadio == radio) return;
    m_nCheck = check;
    m_bRadio = radio;
    update();
}

int RibbonElement::NeededWidth() const { return sizeHint().width(); }

// The common entry for real and simulated clicks. The enabled test sits here so that callers need
// not repeat it.
void RibbonElement::Click()
{
    if (isEnabled()) OnClicked();
}

void RibbonElement::OnClicked() { emit triggered(m_nID); }

void RibbonElement::enterEvent(QEnterEvent* event)
{
    m_bHover = true;
    update();
    emit hovered(m_strDescription);
    QWidget::enterEvent(event);
}

void RibbonElement::leaveEvent(QEvent* event)
{
    m_bHover = false;
    m_bPressed = false;
    update();
    emit hovered(QString());
    QWidget::leaveEvent(event);
}

void RibbonElement::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        m_bPressed = true;
        update();
    }
}

void RibbonElement::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_bPressed) return;
    // The pressed state is cleared before Click because a button with a menu blocks there until
    // the menu closes, and would look pressed all that time.
    m_bPressed = false;
    update();
    // The element that took the press also receives the release when the mouse has moved off it,
    // so dragging away before letting go cancels the click.
    if (rect().contains(event->position().toPoint())) Click();
}

void RibbonElement::changeEvent(QEvent* event)
{
    // A disabled widget gets no mouse events, so the leave or release that normally clears these
    // flags would not arrive, and the element could come back highlighted when enabled again.
    if (event->type() == QEvent::EnabledChange && !isEnabled()) {
        m_bHover = false;
        m_bPressed = false;
    }
    QWidget::changeEvent(event);
}

// Pressed wins over hover, and hover over checked. Checked radio elements get no fill of their
// own, and with `showChecked` false a checked element is drawn plain. The half-pixel inset puts
// the one-pixel border on whole pixels.
void RibbonElement::PaintHighlight(QPainter& p, const QRectF& r, bool showChecked) const
{
    const RibbonLook& look = RibbonLooks::Current();
    QColor top, bottom;
    if (m_bPressed) {
        top = look.pressedTop;
        bottom = look.pressedBottom;
    } else if (m_bHover && isEnabled()) {
        top = look.hoverTop;
        bottom = look.hoverBottom;
    } else if (showChecked && IsChecked() && !m_bRadio) {
        top = look.checkedTop;
        bottom = look.checkedBottom;
    } else {
        return;
    }
    p.setPen(QPen(look.hoverBorder, 1));
    p.setBrush(RibbonLooks::Vertical(r, top, bottom));
    p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 2.5, 2.5);
}

// ---------------------------------------------------------------------------------------------

RibbonButton::RibbonButton(unsigned id, const QString& label, QWidget* parent) : RibbonElement(id, label, parent) {}

// The button becomes the item's parent and so deletes it. The item stays hidden: ShowMenu only
// reads its label, image and state and forwards the pick to it.
void RibbonButton::AddSubItem(RibbonButton* item)
{
    item->hide();
    item->setParent(this);
    m_subItems.append(item);
}

QPixmap RibbonButton::Image(bool large) const
{
    QPixmap pixmap = RibbonIcons::Image(large ? m_nLargeImage : m_nSmallImage, large);
    return isEnabled() ? pixmap : Disabled(pixmap);
}

QStringList RibbonButton::LargeLines() const
{
    // Two lines split at the blank that keeps the wider line narrowest.
    const QString text = GetText();
    const QFontMetrics fm(font());
    QStringList best{text};
    int bestWidth = fm.horizontalAdvance(text);
    // Each blank is tried as the break. If all characters were equally wide, "Save As Picture"
    // would measure 15 whole, 10 when split after "Save" and 7 when split after "As", so the last
    // wins. A tie keeps the earlier break, and text without a blank stays on one line.
    for (qsizetype i = text.indexOf(u' '); i >= 0; i = text.indexOf(u' ', i + 1)) {
        const QString a = text.left(i);
        const QString b = text.mid(i + 1);
        const int w = qMax(fm.horizontalAdvance(a), fm.horizontalAdvance(b));
        if (w < bestWidth) {
            bestWidth = w;
            best = QStringList{a, b};
        }
    }
    return best;
}

int RibbonButton::NeededWidth() const { return sizeHint().width(); }

QSize RibbonButton::sizeHint() const
{
    const QFontMetrics fm(font());
    const int arrow = HasMenu() ? 10 : 0;
    switch (m_mode) {
    case Mode::Large: {
        int w = RibbonIcons::kLargeSize;
        const QStringList lines = LargeLines();
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const bool last = i + 1 == lines.size();
            w = qMax(w, fm.horizontalAdvance(lines[i]) + (last && lines.size() > 1 ? arrow : 0));
        }
        return QSize(qMax(w + 10, 42), kLargeHeight);
    }
    case Mode::Small:
        return QSize(3 + RibbonIcons::kSmallSize + 4 + fm.horizontalAdvance(GetText()) + 6 + arrow, kRowHeight);
    case Mode::IconOnly: return QSize(RibbonIcons::kSmallSize + 7 + arrow, kRowHeight);
    case Mode::AppMenuItem: return QSize(46 + fm.horizontalAdvance(GetText()) + 24, kAppMenuItemHeight);
    case Mode::MenuItem: return QSize(28 + fm.horizontalAdvance(GetText()) + 16, kRowHeight);
    }
    return QSize();
}

void RibbonButton::paintEvent(QPaintEvent*)
{
    const RibbonLook& look = RibbonLooks::Current();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect());
    // Buttons on the caption take its text colour, but menu rows use the separate colour below,
    // whatever `m_bOnCaption` says.
    const QColor textColor = !isEnabled() ? look.disabledText : m_bOnCaption ? look.captionText : look.text;
    const QColor menuTextColor = isEnabled() ? QColor(0x1B1B1B) : look.disabledText;
    p.setFont(font());
    const QFontMetrics fm(font());

    switch (m_mode) {
    case Mode::Large: {
        PaintHighlight(p, r);
        const QPixmap img = Image(true);
        if (!img.isNull()) p.drawPixmap(QPointF((width() - img.width()) / 2.0, 3), img);
        p.setPen(textColor);
        const QStringList lines = LargeLines();
        int y = 38;
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const QRect line(0, y, width(), fm.height());
            p.drawText(line, Qt::AlignHCenter | Qt::AlignTop, lines[i]);
            y += fm.height();
        }
        if (HasMenu()) {
            if (lines.size() > 1) {
                const int w = fm.horizontalAdvance(lines.last());
                // `y` is already past the last line, so half a line is taken off to centre the
                // arrow on it. In a button 60 wide with a last line of 40, the text ends at 50 and
                // the arrow spans 53 to 59.
                DrawDropArrow(p, QPointF((width() + w) / 2.0 + 6, y - fm.height() / 2.0), textColor);
            } else {
                DrawDropArrow(p, QPointF(width() / 2.0, y + 5), textColor);
            }
        }
        break;
    }
    case Mode::Small:
    case Mode::IconOnly: {
        PaintHighlight(p, r);
        const QPixmap img = Image(false);
        if (!img.isNull()) p.drawPixmap(QPointF(3, (height() - img.height()) / 2.0), img);
        int x = 3 + RibbonIcons::kSmallSize + 4;
        if (m_mode == Mode::Small) {
            p.setPen(textColor);
            p.drawText(QRect(x, 0, width() - x, height()), Qt::AlignLeft | Qt::AlignVCenter, GetText());
        }
        if (HasMenu()) DrawDropArrow(p, QPointF(width() - 6, height() / 2.0), textColor);
        break;
    }
    case Mode::AppMenuItem:
    case Mode::MenuItem: {
        // A menu row: image, then the label with its mnemonic.
        const bool large = m_mode == Mode::AppMenuItem;
        PaintHighlight(p, r.adjusted(2, large ? 1 : 0, -2, large ? -1 : 0));
        const QPixmap img = Image(large);
        if (!img.isNull()) p.drawPixmap(QPointF(large ? 6 : 4, (height() - img.height()) / 2.0), img);
        const int x = large ? 46 : 28;
        p.setPen(menuTextColor);
        // The raw label is passed here, not GetText, because the mnemonic flag needs the ampersand
        // to underline its letter.
        p.drawText(QRect(x, 0, width() - x, height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextShowMnemonic,
                   m_strLabel);
        break;
    }
    }
}

// A button with a menu sends no command itself; the item picked from the menu sends its own.
void RibbonButton::OnClicked()
{
    if (HasMenu())
        ShowMenu();
    else
        RibbonElement::OnClicked();
}

void RibbonButton::ShowMenu()
{
    // The hook runs before the items are read, so what it changes in them already shows in this
    // menu.
    if (m_beforeMenu) m_beforeMenu(this);
    QMenu menu(this);
    // Declared after the menu, the group is destroyed first and has left the menu's children by
    // the time the menu deletes them.
    QActionGroup radios(&menu);
    for (RibbonButton* item : m_subItems) {
        QAction* action = menu.addAction(item->m_strLabel);
        const QPixmap img = RibbonIcons::Image(item->m_nSmallImage, false);
        if (!img.isNull()) action->setIcon(QIcon(img));
        action->setEnabled(item->isEnabled());
        // Items that are neither checked nor radio stay plain actions without a check column
        // entry. Radio items share the exclusive group, so the menu shows at most one of them as
        // chosen.
        if (item->m_nCheck == 1 || item->m_bRadio) {
            action->setCheckable(true);
            action->setChecked(item->m_nCheck == 1);
            if (item->m_bRadio) action->setActionGroup(&radios);
        }
        if (!item->GetDescription().isEmpty()) action->setStatusTip(item->GetDescription());
        // The pick goes through the item's own Click, so it emits the item's id. With the item as
        // context, the connection ends if the item is destroyed.
        connect(action, &QAction::triggered, item, [item] { item->Click(); });
    }
    // The popup takes over the mouse while exec blocks, so the highlight is dropped first instead
    // of waiting for a leave event.
    m_bHover = false;
    update();
    menu.exec(mapToGlobal(QPoint(0, height())));
}

// ---------------------------------------------------------------------------------------------

RibbonCheckBox::RibbonCheckBox(unsigned id, const QString& label, QWidget* parent) : RibbonElement(id, label, parent) {}

int RibbonCheckBox::NeededWidth() const { return sizeHint().width(); }

QSize RibbonCheckBox::sizeHint() const
{
    const QFontMetrics fm(font());
    // 4 + 13 + 5 gives the 22 at which paintEvent starts the text; a label 50 wide needs 78 in
    // all.
    return QSize(4 + 13 + 5 + fm.horizontalAdvance(GetText()) + 6, kRowHeight);
}

void RibbonCheckBox::paintEvent(QPaintEvent*)
{
    const RibbonLook& look = RibbonLooks::Current();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    PaintHighlight(p, QRectF(rect()), false);  // the box shows the check mark
    const QRectF box(4.5, (height() - 13) / 2.0 + 0.5, 12, 12);
    p.setPen(QPen(isEnabled() ? look.panelBorder.darker(140) : look.disabledText, 1));
    QLinearGradient g(box.topLeft(), box.bottomRight());
    g.setColorAt(0, QColor(0xF4F4F4));
    g.setColorAt(1, QColor(0xFFFFFF));
    p.setBrush(g);
    p.drawRect(box);
    // Not set (-1) and clear (0) both leave the box empty.
    if (m_nCheck == 1) {
        QPainterPath mark;
        mark.moveTo(box.left() + 2.5, box.top() + 6);
        mark.lineTo(box.left() + 5, box.top() + 9);
        mark.lineTo(box.left() + 9.5, box.top() + 2.8);
        p.setPen(
            QPen(isEnabled() ? QColor(0x21438C) : look.disabledText, 1.9, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPath(mark);
    }
    p.setPen(isEnabled() ? look.text : look.disabledText);
    p.setFont(font());
    p.drawText(QRect(22, 0, width() - 22, height()), Qt::AlignLeft | Qt::AlignVCenter, GetText());
}

// ---------------------------------------------------------------------------------------------

RibbonLabel::RibbonLabel(const QString& label, QWidget* parent) : RibbonElement(0, label, parent)
{
    setAttribute(Qt::WA_Hover, false);
}

int RibbonLabel::NeededWidth() const { return sizeHint().width(); }

QSize RibbonLabel::sizeHint() const { return QSize(QFontMetrics(font()).horizontalAdvance(GetText()) + 8, kRowHeight); }

void RibbonLabel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setPen(RibbonLooks::Current().text);
    p.setFont(font());
    p.drawText(rect().adjusted(3, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, GetText());
}

// ---------------------------------------------------------------------------------------------

RibbonComboBox::RibbonComboBox(unsigned id, const QString& label, int width, QWidget* parent)
    : RibbonElement(id, label, parent), m_pCombo(new QComboBox(this)), m_nBoxWidth(width)
{
    m_pCombo->setEditable(true);
    // Text typed and confirmed with Enter stays in the edit field and is not added to the list.
    m_pCombo->setInsertPolicy(QComboBox::NoInsert);
    m_pCombo->setObjectName(QStringLiteral("ribbonCombo%1").arg(id));
    m_pCombo->setMaxVisibleItems(20);
    // Like the rest of the ribbon, the box takes the focus only when clicked.
    m_pCombo->setFocusPolicy(Qt::ClickFocus);
    m_pCombo->lineEdit()->setFocusPolicy(Qt::ClickFocus);
    // `activated` reports a choice by the user and not a change made through SelectItem, so
    // filling the box from code sends no command. Enter in the edit field is the way to send typed
    // text.
    connect(m_pCombo, &QComboBox::activated, this, [this](int) { Click(); });
    connect(m_pCombo->lineEdit(), &QLineEdit::returnPressed, this, [this] { Click(); });
}

QString RibbonComboBox::GetEditText() const { return m_pCombo->currentText(); }

void RibbonComboBox::SetEditText(const QString& text) { m_pCombo->setEditText(text); }

int RibbonComboBox::GetCount() const { return m_pCombo->count(); }

void RibbonComboBox::AddItem(const QString& item)
{
    // Adding the first item to an empty combo box makes it current and overwrites the edit text,
    // so the text is saved and put back.
    const QString text = m_pCombo->currentText();
    m_pCombo->addItem(item);
    m_pCombo->setEditText(text);
}

void RibbonComboBox::RemoveAllItems()
{
    // Clearing the list also clears the edit field; what the user typed has to survive a refill.
    const QString text = m_pCombo->currentText();
    m_pCombo->clear();
    m_pCombo->setEditText(text);
}

QString RibbonComboBox::GetItem(int index) const { return m_pCombo->itemText(index); }

// Can differ from the text shown, since SetEditText leaves the current index alone.
int RibbonComboBox::GetCurSel() const { return m_pCombo->currentIndex(); }

void RibbonComboBox::SelectItem(int index) { m_pCombo->setCurrentIndex(index); }

// Room for the icon is kept even without an image, so labels line up. The size hint, the box
// position and the label painting all depend on this width.
int RibbonComboBox::LabelWidth() const
{
    return 3 + RibbonIcons::kSmallSize + 4 + QFontMetrics(font()).horizontalAdvance(GetText()) + 6;
}

int RibbonComboBox::NeededWidth() const { return sizeHint().width(); }

QSize RibbonComboBox::sizeHint() const { return QSize(LabelWidth() + m_nBoxWidth + 2, kRowHeight); }

void RibbonComboBox::resizeEvent(QResizeEvent* event)
{
    RibbonElement::resizeEvent(event);
    // The box is at most 21 high and centred: in a height of 25 it starts at 2. Its width is
    // fixed, so spare width stays empty at the right.
    const int h = qMin(height(), 21);
    m_pCombo->setGeometry(LabelWidth(), (height() - h) / 2, m_nBoxWidth, h);
}

void RibbonComboBox::changeEvent(QEvent* event)
{
    // The label's width follows the font, so the layout must ask for the size hint again.
    if (event->type() == QEvent::FontChange) updateGeometry();
    RibbonElement::changeEvent(event);
}

void RibbonComboBox::paintEvent(QPaintEvent*)
{
    const RibbonLook& look = RibbonLooks::Current();
    QPainter p(this);
    QPixmap img = RibbonIcons::Image(m_nSmallImage, false);
    // Only the icon and label are drawn here; the box is a child widget and paints itself.
    if (!img.isNull()) p.drawPixmap(QPointF(3, (height() - img.height()) / 2.0), isEnabled() ? img : Disabled(img));
    p.setPen(isEnabled() ? look.text : look.disabledText);
    p.setFont(font());
    const int x = 3 + RibbonIcons::kSmallSize + 4;
    p.drawText(QRect(x, 0, LabelWidth() - x, height()), Qt::AlignLeft | Qt::AlignVCenter, GetText());
}
