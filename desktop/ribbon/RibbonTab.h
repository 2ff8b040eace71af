// The tab of one category in the ribbon's tab row.
#pragma once

#include <QWidget>

class RibbonCategory;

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
    // Read without a null test in sizeHint() and paintEvent(), so it must stay valid while the tab
    // is in use.
    RibbonCategory* m_pCategory;
    bool m_bActive = false;
    // Changes only the look of an inactive tab, since paintEvent tests m_bActive first.
    bool m_bHover = false;
};
