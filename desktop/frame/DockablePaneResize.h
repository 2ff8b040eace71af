// A dockable pane whose one child fills it. Closing it by the user asks its frame first.
#pragma once

#include <QDockWidget>

#include <functional>

class CDockablePaneResize : public QDockWidget {
    Q_OBJECT
public:
    CDockablePaneResize(const QString& caption, unsigned id, QWidget* parent = nullptr);

    unsigned GetID() const { return m_nID; }
    // Puts the child in the pane; the pane keeps it at its full client size.
    void SetChild(QWidget* child);
    // Called when the user closes the pane; the pane closes when it returns true.
    void SetCloseHandler(std::function<bool(QWidget*)> handler) { m_onClose = std::move(handler); }

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    unsigned m_nID;
    std::function<bool(QWidget*)> m_onClose;
};
