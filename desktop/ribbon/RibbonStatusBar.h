// The status bar: a main element on the left and an extended element on the right, each a
// static text pane with an id.
#pragma once

#include <QLabel>
#include <QStatusBar>

class RibbonStatusBarPane : public QLabel {
    Q_OBJECT
public:
    RibbonStatusBarPane(unsigned id, const QString& text, bool extended, QWidget* parent = nullptr);
    unsigned GetID() const { return m_nID; }
    // Sets the text; false when it was already shown.
    bool SetText(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    unsigned m_nID;
    bool m_bExtended;
};

class RibbonStatusBar : public QStatusBar {
    Q_OBJECT
public:
    explicit RibbonStatusBar(QWidget* parent = nullptr);

    void AddElement(RibbonStatusBarPane* pane);
    void AddExtendedElement(RibbonStatusBarPane* pane);
    RibbonStatusBarPane* GetElement(int index) const;
    RibbonStatusBarPane* GetExElement(int index) const;
    int GetCount() const { return static_cast<int>(m_elements.size()); }
    int GetExCount() const { return static_cast<int>(m_extended.size()); }
    void RecalcLayout();
    // Text colours of the look in force.
    void ApplyLook();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QList<RibbonStatusBarPane*> m_elements;
    QList<RibbonStatusBarPane*> m_extended;
};
