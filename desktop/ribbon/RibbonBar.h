// The main window's ribbon, built from its XML description: the quick-access toolbar, the row
// of category tabs with the application button and the tab elements, and the categories with
// their panels. Elements send their command ids; the frame's update pass sets their state.
#pragma once

#include <QFrame>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

#include "CmdTarget.h"
#include "RibbonElements.h"

class QHBoxLayout;
class QLabel;
class QVBoxLayout;
class QXmlStreamReader;
class RibbonBar;

// A labelled group of elements; separators split it into groups that shrink together.
class RibbonPanel : public QWidget {
    Q_OBJECT
public:
    RibbonPanel(const QString& name, QWidget* parent = nullptr);

    QString GetName() const { return m_strName; }
    void SetCenterVertically(bool on) { m_bCenterVertically = on; }
    void Add(RibbonElement* element);
    void AddSeparator();
    const QList<RibbonElement*>& GetElements() const { return m_elements; }

    // Number of groups that can shrink (groups of buttons).
    int GetGroupCount() const { return static_cast<int>(m_groups.size()); }
    // Shrink level of a group: 0 large buttons, 1 small buttons with labels, 2 small images.
    void SetGroupLevel(int group, int level);
    int GetGroupLevel(int group) const;
    bool IsGroupShrinkable(int group) const;
    // Places the elements for the current levels and returns the panel's width.
    int Arrange();

    static int ContentHeight();
    static int LabelHeight();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct Group {
        QList<RibbonElement*> elements;
        int level = 0;
    };
    QString m_strName;
    bool m_bCenterVertically = false;
    QList<RibbonElement*> m_elements;
    std::vector<Group> m_groups;
    QList<int> m_separatorX;
};

class RibbonCategory : public QWidget {
    Q_OBJECT
public:
    RibbonCategory(const QString& name, QWidget* parent = nullptr);

    QString GetName() const { return m_strName; }
    QString GetKeys() const { return m_strKeys; }
    void SetKeys(const QString& keys) { m_strKeys = keys; }
    RibbonPanel* AddPanel(const QString& name);
    const QList<RibbonPanel*>& GetPanels() const { return m_panels; }
    // Lays the panels out in `width`, shrinking groups from the right until they fit.
    void Arrange(int width);

private:
    QString m_strName;
    QString m_strKeys;
    QList<RibbonPanel*> m_panels;
};

// The tab of one category in the tab row.
class RibbonTab : public QWidget {
    Q_OBJECT
public:
    RibbonTab(RibbonCategory* category, QWidget* parent = nullptr);
    RibbonCategory* GetCategory() const { return m_pCategory; }
    void SetActive(bool active);
    bool IsActive() const { return m_bActive; }
    QSize sizeHint() const override;

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    RibbonCategory* m_pCategory;
    bool m_bActive = false;
    bool m_bHover = false;
};

// The application menu that the application button opens: its commands on the left, the
// recent files on the right, Exit at the bottom.
class RibbonApplicationMenu : public QFrame {
    Q_OBJECT
public:
    explicit RibbonApplicationMenu(QWidget* parent = nullptr);

    void AddItem(RibbonButton* item);
    void AddSeparator();
    void AddBottomItem(RibbonButton* item);
    void SetRecentFiles(const QString& label, int width);
    // Fills the recent list from the entries' display names ("" for an empty entry) and shows
    // the menu at `pos`.
    void Popup(const QPoint& pos, const QStringList& recentNames);

    QList<RibbonButton*> GetItems() const;
    QList<RibbonElement*> GetRecentItems() const { return m_recentItems; }

signals:
    void command(unsigned id);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* m_pLeft;
    QVBoxLayout* m_pLeftLayout;
    QWidget* m_pRight;
    QVBoxLayout* m_pRightLayout;
    QLabel* m_pRecentLabel;
    QHBoxLayout* m_pBottomLayout;
    QList<RibbonButton*> m_items;
    QList<RibbonElement*> m_recentItems;
    int m_nRecentWidth = 300;
};

class RibbonApplicationButton : public RibbonElement {
    Q_OBJECT
public:
    RibbonApplicationButton(unsigned id, const QString& label, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    RibbonApplicationMenu* GetMenu() const { return m_pMenu; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void OnClicked() override;

private:
    RibbonApplicationMenu* m_pMenu;
    friend class RibbonBar;
};

// Key tips shown over the ribbon while the keyboard is in ribbon mode.
class RibbonKeyTips : public QWidget {
    Q_OBJECT
public:
    explicit RibbonKeyTips(RibbonBar* bar);
    struct Tip {
        QWidget* target;
        QString keys;
    };
    void ShowTips(const QList<Tip>& tips);
    const QList<Tip>& GetTips() const { return m_tips; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QList<Tip> m_tips;
};

class RibbonBar : public QWidget {
    Q_OBJECT
public:
    explicit RibbonBar(QWidget* parent = nullptr);
    ~RibbonBar() override;

    // Builds the ribbon from its XML description; false when it cannot be read.
    bool LoadFromXML(const QString& path);

    int GetCategoryCount() const { return static_cast<int>(m_categories.size()); }
    RibbonCategory* GetCategory(int index) const;
    RibbonCategory* GetActiveCategory() const;
    int GetActiveCategoryIndex() const { return m_nActive; }
    // Makes a category the active one (as a click on its tab does) and reports the change.
    bool SetActiveCategory(int index);

    RibbonApplicationButton* GetApplicationButton() const { return m_pAppButton; }
    QList<RibbonElement*> GetQuickAccessItems() const { return m_qatItems; }
    QList<RibbonElement*> GetTabElements() const { return m_tabElements; }

    // Every element with the id, wherever it sits (categories, menus, toolbars).
    QList<RibbonElement*> FindAllByID(unsigned id) const;
    RibbonElement* FindByID(unsigned id) const;
    QList<RibbonElement*> GetAllElements() const;

    // The update pass: every command element takes the state that `source` gives for its id.
    void SetCmdUISource(std::function<CCmdUI(unsigned)> source) { m_cmdUISource = std::move(source); }
    void UpdateCmdUI();
    // The recent-file display names for the application menu.
    void SetRecentFilesSource(std::function<QStringList()> source) { m_recentSource = std::move(source); }

    // Key tips: shown after Alt; a key of a tip runs it, Escape leaves.
    void ShowKeyTips(int level);
    void HideKeyTips();
    bool AreKeyTipsShown() const { return m_nKeyTipLevel >= 0; }
    // Handles a key while key tips are shown; true when it was used.
    bool OnKeyTip(const QString& key);

    void SetWindows7Look(bool on);
    bool IsWindows7Look() const { return m_bWindows7; }
    // Repaints and re-lays the ribbon out in the look and font in force.
    void RecalcLayout();

signals:
    void command(unsigned id);
    void categoryChanged();
    void prompt(const QString& description);  // "" when no element is under the mouse

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Connect(RibbonElement* element);
    void AddTabElement(RibbonElement* element);
    void ArrangeBody();
    void OnShowAppMenu();
    void ShowQuickAccessMenu();
    void UpdateElements(const QList<RibbonElement*>& elements);
    void ParseApplicationButton(QXmlStreamReader& xml);
    void ParseTabElements(QXmlStreamReader& xml);
    void ParseCategory(QXmlStreamReader& xml);
    RibbonButton* ParseButton(QXmlStreamReader& xml, RibbonElement::Mode mode);
    QList<RibbonKeyTips::Tip> CollectKeyTips(int level) const;
    void RunKeyTip(QWidget* target);
    QRect BodyRect() const;

    int m_nActive = -1;
    bool m_bWindows7 = false;
    int m_nKeyTipLevel = -1;
    QList<RibbonCategory*> m_categories;
    QList<RibbonTab*> m_tabs;
    RibbonApplicationButton* m_pAppButton = nullptr;
    QList<RibbonElement*> m_qatItems;
    QList<RibbonElement*> m_tabElements;
    QWidget* m_pQat;
    QHBoxLayout* m_pQatLayout;
    RibbonButton* m_pQatCustomize;
    QWidget* m_pTabRow;
    QHBoxLayout* m_pTabLayout;
    QHBoxLayout* m_pTabElementsLayout;
    QWidget* m_pBody;
    RibbonKeyTips* m_pKeyTips;
    std::function<QStringList()> m_recentSource;
    std::function<CCmdUI(unsigned)> m_cmdUISource;
    bool m_bAltDown = false;
    friend class RibbonApplicationButton;
};
