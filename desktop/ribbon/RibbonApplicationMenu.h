// The application button at the start of the tab row and the menu it opens.
#pragma once

#include <QFrame>
#include <QList>
#include <QString>
#include <QStringList>

#include "RibbonElements.h"

class QHBoxLayout;
class QLabel;
class QVBoxLayout;

// The application menu that the application button opens: its commands on the left, the
// recent files on the right, Exit at the bottom.
class RibbonApplicationMenu : public QFrame {
    Q_OBJECT
public:
    explicit RibbonApplicationMenu(QWidget* parent = nullptr);

    void AddItem(RibbonButton* item);
    void AddSeparator();
    void AddBottomItem(RibbonButton* item);
    // The recent-file list on the right: its heading, width and the command id of its first
    // entry (the others follow in order).
    void SetRecentFiles(const QString& label, int width, unsigned firstId);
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
    unsigned m_nRecentFirstID = 0;
};

class RibbonApplicationButton : public RibbonElement {
    Q_OBJECT
public:
    RibbonApplicationButton(unsigned id, const QString& label, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    RibbonApplicationMenu* GetMenu() const { return m_pMenu; }

signals:
    // A click: the ribbon that holds the button opens its menu.
    void menuRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void OnClicked() override;

private:
    RibbonApplicationMenu* m_pMenu;
    friend class RibbonBar;
};
