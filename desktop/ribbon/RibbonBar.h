// The main window's ribbon, built from its XML description: the quick-access toolbar, the row
// of category tabs with the application button and the tab elements, and the categories with
// their panels. Elements send their command ids; the host's update pass sets their state.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include "RibbonApplicationMenu.h"
#include "RibbonCategory.h"
#include "RibbonCommand.h"
#include "RibbonElements.h"
#include "RibbonKeyTips.h"
#include "RibbonPanel.h"
#include "RibbonTab.h"

class QHBoxLayout;
class QXmlStreamReader;

class RibbonBar : public QWidget {
    Q_OBJECT
public:
    explicit RibbonBar(QWidget* parent = nullptr);
    ~RibbonBar() override;

    // Builds the ribbon from its XML description; `prompts` gives each command id its prompt
    // (description, line break, tooltip title). False when the description cannot be read.
    bool LoadFromXML(const QString& path, const RibbonPromptSource& prompts);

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
    void SetCmdUISource(RibbonCommandStateSource source) { m_cmdUISource = std::move(source); }
    void UpdateCmdUI();
    // The recent-file display names for the application menu.
    void SetRecentFilesSource(RibbonRecentFilesSource source) { m_recentSource = std::move(source); }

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
    QString Prompt(unsigned id) const;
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
    RibbonRecentFilesSource m_recentSource;
    RibbonCommandStateSource m_cmdUISource;
    RibbonPromptSource m_prompts;
    bool m_bAltDown = false;
};
