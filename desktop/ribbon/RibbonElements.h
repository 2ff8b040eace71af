// The elements of the ribbon: buttons (large, small, in menus), check boxes, labels and the
// combo box. Each carries a command id; a click sends the command, and the frame's update pass
// sets the element's enabled and check state.
#pragma once

#include <QList>
#include <QPixmap>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

#include "RibbonMetrics.h"

class QComboBox;
class QMenu;

class RibbonElement : public QWidget {
    Q_OBJECT
public:
    // How a button shows itself: a column of its own with the large image and the label under
    // it; a row with the small image and the label; the small image alone; a row of the
    // application menu; a row of a drop-down menu.
    enum class Mode { Large, Small, IconOnly, AppMenuItem, MenuItem };

    RibbonElement(unsigned id, const QString& label, QWidget* parent = nullptr);

    unsigned GetID() const { return m_nID; }
    QString GetLabel() const { return m_strLabel; }  // as the description has it, with "&"
    QString GetText() const;                         // the label without "&" markers
    QString GetKeys() const { return m_strKeys; }
    void SetKeys(const QString& keys) { m_strKeys = keys; }
    QString GetDescription() const { return m_strDescription; }
    QString GetToolTipTitle() const { return m_strToolTip; }
    // Prompt of the string table: description, line break, tooltip title.
    void SetPrompt(const QString& prompt);

    int GetSmallImage() const { return m_nSmallImage; }
    int GetLargeImage() const { return m_nLargeImage; }
    void SetImages(int small, int large);

    Mode GetMode() const { return m_mode; }
    void SetMode(Mode mode);

    // Elements in the caption rows (quick-access toolbar, tab row) draw in the caption's colours.
    void SetOnCaption(bool on) { m_bOnCaption = on; }

    bool IsChecked() const { return m_nCheck == 1; }
    bool IsRadio() const { return m_bRadio; }
    void SetCheck(int check, bool radio);

    // Whether the element sends a command (labels and separators do not).
    virtual bool IsCommand() const { return m_nID != 0; }
    // Width the element needs in its mode.
    virtual int NeededWidth() const;

    // Sends the element's command (as a click does).
    void Click();

    static QString StripAmpersands(const QString& label);

signals:
    void triggered(unsigned id);
    void hovered(const QString& description);  // "" when the mouse leaves

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

    // Hover, pressed and checked background in the look's colours.
    void PaintHighlight(QPainter& p, const QRectF& r, bool showChecked = true) const;
    virtual void OnClicked();

    unsigned m_nID;
    QString m_strLabel;
    QString m_strKeys;
    QString m_strDescription;
    QString m_strToolTip;
    int m_nSmallImage = -1;
    int m_nLargeImage = -1;
    Mode m_mode = Mode::Small;
    int m_nCheck = 0;
    bool m_bRadio = false;
    bool m_bHover = false;
    bool m_bPressed = false;
    bool m_bOnCaption = false;
};

class RibbonButton : public RibbonElement {
    Q_OBJECT
public:
    RibbonButton(unsigned id, const QString& label, QWidget* parent = nullptr);

    // A drop-down menu of further buttons (children of this one); the button then opens it
    // instead of sending its own command.
    void AddSubItem(RibbonButton* item);
    const QList<RibbonButton*>& GetSubItems() const { return m_subItems; }
    bool HasMenu() const { return !m_subItems.isEmpty(); }
    // Opens the menu under the button; `beforeShow` lets the frame update the items first.
    void ShowMenu();
    void SetBeforeMenu(std::function<void(RibbonButton*)> beforeShow) { m_beforeMenu = std::move(beforeShow); }

    int NeededWidth() const override;
    QSize sizeHint() const override;
    // The label as the large mode shows it: one or two lines.
    QStringList LargeLines() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void OnClicked() override;

private:
    QPixmap Image(bool large) const;

    QList<RibbonButton*> m_subItems;
    std::function<void(RibbonButton*)> m_beforeMenu;
};

class RibbonCheckBox : public RibbonElement {
    Q_OBJECT
public:
    RibbonCheckBox(unsigned id, const QString& label, QWidget* parent = nullptr);
    int NeededWidth() const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

class RibbonLabel : public RibbonElement {
    Q_OBJECT
public:
    explicit RibbonLabel(const QString& label, QWidget* parent = nullptr);
    bool IsCommand() const override { return false; }
    int NeededWidth() const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent*) override {}
    void mouseReleaseEvent(QMouseEvent*) override {}
};

// A combo box with an edit field: its label and small image, then the box. Choosing an item or
// pressing Enter in the edit field sends the command.
class RibbonComboBox : public RibbonElement {
    Q_OBJECT
public:
    RibbonComboBox(unsigned id, const QString& label, int width, QWidget* parent = nullptr);

    QString GetEditText() const;
    void SetEditText(const QString& text);
    int GetCount() const;
    void AddItem(const QString& item);
    void RemoveAllItems();
    QString GetItem(int index) const;
    int GetCurSel() const;
    void SelectItem(int index);
    QComboBox* GetComboBox() const { return m_pCombo; }

    int NeededWidth() const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent*) override {}
    void mouseReleaseEvent(QMouseEvent*) override {}
    void changeEvent(QEvent* event) override;

private:
    int LabelWidth() const;

    QComboBox* m_pCombo;
    int m_nBoxWidth;
};
