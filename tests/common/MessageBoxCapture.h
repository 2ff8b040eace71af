// Answers the message boxes that code under test shows, and records each one.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QList>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace testutil {

struct ShownBox {
    QString caption;
    QString text;
    QMessageBox::StandardButtons buttons;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QWidget* owner = nullptr;
};

// While it lives, every message box that opens is recorded and answered: with the next of
// `answers`, or with its first button when the answers have run out. `onShown` runs while the
// box is open, before it is answered.
class MessageBoxCapture {
public:
    explicit MessageBoxCapture(QList<QMessageBox::StandardButton> answers = {},
                               std::function<void(QMessageBox*)> onShown = {})
        : m_answers(std::move(answers)), m_onShown(std::move(onShown))
    {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Poll(); });
        m_timer.start();
    }

    QList<ShownBox> boxes;

private:
    void Poll()
    {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(widget);
            if (!box || !box->isVisible() || m_answered.contains(box)) continue;
            m_answered.append(box);
            boxes.append({box->windowTitle(), box->text(), box->standardButtons(), box->icon(), box->parentWidget()});
            if (m_onShown) m_onShown(box);
            QAbstractButton* button = nullptr;
            if (!m_answers.isEmpty()) button = box->button(m_answers.takeFirst());
            if (!button && !box->buttons().isEmpty()) button = box->buttons().first();
            if (button) button->click();
        }
    }

    QList<QMessageBox::StandardButton> m_answers;
    std::function<void(QMessageBox*)> m_onShown;
    QList<QPointer<QMessageBox>> m_answered;
    QTimer m_timer;
};

}  // namespace testutil
