/*
 * Keeps a selection of its own, m_curSel, beside the current index of QComboBox, which also moves
 * when the first item is added or Enter matches typed text. User input comes in through the
 * textEdited and activated handlers and the event filter on the edit field. Changes by the program
 * go through methods that hold a QSignalBlocker, so they emit neither selChange nor editChange.
 * Whatever moves the Qt index must bring m_curSel into line or put the old index back.
 */
#include "rules/RuleBuilderCombo.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QSignalBlocker>

BuilderCombo::BuilderCombo(bool editable, QWidget* parent) : QComboBox(parent)
{
    setEditable(editable);
    setInsertPolicy(QComboBox::NoInsert);
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    setMinimumContentsLength(4);
    setMaxVisibleItems(30);
    if (editable) {
        setCompleter(nullptr);  // no inline completion: typed text stays as typed
        lineEdit()->installEventFilter(this);
        // textEdited fires for typing but not for setEditText, so texts set by the program do not
        // clear m_curSel here.
        connect(lineEdit(), &QLineEdit::textEdited, this, [this] {
            m_curSel = -1;
            emit editChange();
        });
    }
    connect(this, &QComboBox::activated, this, [this](int index) {
        // Enter or leaving the edit field selects nothing: a typed text stays typed.
        if (m_editEvent) return;
        m_curSel = index;
        if (isEditable()) {
            const QSignalBlocker block(this);
            setEditText(itemText(index));
        }
        emit selChange();
    });
}

bool BuilderCombo::eventFilter(QObject* watched, QEvent* event)
{
    // An event that arrives while another is being handled takes the default route, so the
    // restoring below never nests.
    if (watched != lineEdit() || m_editEvent) return QComboBox::eventFilter(watched, event);
    const bool enter = event->type() == QEvent::KeyPress && (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Return ||
                                                             static_cast<QKeyEvent*>(event)->key() == Qt::Key_Enter);
    if (!enter && event->type() != QEvent::FocusOut) return QComboBox::eventFilter(watched, event);
    // The edit field handles the event here, so that a selection it makes from its text is known.
    const int kept = currentIndex();
    m_editEvent = true;
    // Calling event() directly goes past the event filters, so this filter is not entered again
    // for the same event.
    static_cast<QObject*>(lineEdit())->event(event);
    m_editEvent = false;
    if (currentIndex() != kept && m_curSel != currentIndex()) {
        const QSignalBlocker block(this);
        // The text is saved first because setCurrentIndex overwrites the edit field with the
        // item's text.
        const QString text = lineEdit()->text();
        setCurrentIndex(kept);
        setEditText(text);
    }
    event->accept();  // handled: not passed on to the combo box
    return true;
}

void BuilderCombo::SetCurSel(int index)
{
    if (index < -1 || index >= count()) index = -1;
    const QSignalBlocker block(this);
    setCurrentIndex(index);
    m_curSel = index;
    if (isEditable()) setEditText(index >= 0 ? itemText(index) : QString());
}

int BuilderCombo::Find(int startAfter, const QString& text, bool prefix) const
{
    const int n = count();
    if (n == 0 || text.isEmpty()) return -1;
    if (startAfter < -1 || startAfter >= n) startAfter = -1;
    for (int k = 1; k <= n; ++k) {
        // With 3 items and startAfter 0 the order is 1, 2, 0, so the item at startAfter is tried
        // last; -1 gives 0, 1, 2.
        const int i = (startAfter + k) % n;
        const QString item = itemText(i);
        const bool match =
            prefix ? item.startsWith(text, Qt::CaseInsensitive) : item.compare(text, Qt::CaseInsensitive) == 0;
        if (match) return i;
    }
    return -1;
}

int BuilderCombo::SelectString(int startAfter, const QString& prefix)
{
    const int i = Find(startAfter, prefix, true);
    if (i >= 0) SetCurSel(i);
    return i;
}

int BuilderCombo::FindStringExact(int startAfter, const QString& text) const { return Find(startAfter, text, false); }

int BuilderCombo::AddString(const QString& text)
{
    const QSignalBlocker block(this);
    // addItem and setCurrentIndex may both replace a typed text, so it is kept and put back.
    const QString edit = currentText();
    addItem(text);
    // Adding the first item must not select it.
    if (currentIndex() != m_curSel) setCurrentIndex(m_curSel);
    if (isEditable() && currentText() != edit) setEditText(edit);
    return count() - 1;
}

void BuilderCombo::AddStrings(const QStringList& texts)
{
    for (const QString& text : texts) AddString(text);
}

void BuilderCombo::ResetContent()
{
    const QSignalBlocker block(this);
    clear();
    m_curSel = -1;
    if (isEditable()) setEditText(QString());
}

void BuilderCombo::SetWindowText(const QString& text)
{
    if (!isEditable()) return;
    const QSignalBlocker block(this);
    // The text is not looked up among the items: even an item's exact text leaves nothing
    // selected.
    m_curSel = -1;
    setEditText(text);
}
