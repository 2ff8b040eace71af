// Key tips shown over the ribbon while the keyboard is in ribbon mode.
#pragma once

#include <QList>
#include <QString>
#include <QWidget>

class RibbonKeyTips : public QWidget {
    Q_OBJECT
public:
    // Covers `ribbon`, its parent.
    explicit RibbonKeyTips(QWidget* ribbon);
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
