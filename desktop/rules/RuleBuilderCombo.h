// The combo boxes of the rule builder, with the selection rules of a classic combo box: the
// selection is the item last picked or set by the program, typing in the edit field or setting
// its text clears it, and only a pick by the user reports a selection change.
#pragma once

#include <QComboBox>
#include <QString>

#include <type_traits>

class BuilderCombo : public QComboBox {
    Q_OBJECT
public:
    // `editable`: a drop-down combo box with an edit field; otherwise a drop-down list.
    BuilderCombo(bool editable, QWidget* parent);

    int GetCurSel() const { return m_curSel; }
    // Selects an item (its text fills the edit field); -1 clears the selection and the text.
    void SetCurSel(int index);
    // The selection of a list filled in the order of an enum, whose values are the items' indexes.
    template <typename Enum>
    requires std::is_enum_v<Enum>
    bool IsSelected(Enum item) const { return m_curSel == static_cast<int>(item); }
    template <typename Enum>
    requires std::is_enum_v<Enum>
    void Select(Enum item) { SetCurSel(static_cast<int>(item)); }
    // Selects the first item after `startAfter` (wrapping round) whose text begins with `prefix`,
    // letter case ignored. Returns its index, or -1 with the selection unchanged. An empty
    // prefix matches nothing.
    int SelectString(int startAfter, const QString& prefix);
    // The first item after `startAfter` (wrapping round) whose whole text equals `text`, letter
    // case ignored; -1 when there is none.
    int FindStringExact(int startAfter, const QString& text) const;
    int AddString(const QString& text);
    void AddStrings(const QStringList& texts);
    // Removes every item and the selection; the edit field is emptied.
    void ResetContent();
    // The window text: the selected item of a drop-down list, the edit field otherwise.
    QString GetWindowText() const { return currentText(); }
    // Sets the edit field's text; the selection is cleared. No effect on a drop-down list.
    void SetWindowText(const QString& text);
    // Selected item's text, "" when none is selected.
    QString GetSelectedText() const { return m_curSel >= 0 ? itemText(m_curSel) : QString(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    void selChange();   // the user picked an item
    void editChange();  // the user changed the edit field's text

private:
    int Find(int startAfter, const QString& text, bool prefix) const;

    int m_curSel = -1;
    bool m_editEvent = false;  // an event of the edit field is being handled
};
