// The About box: the product's version banner, a link to the maker's promotion page and Close.
#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QPushButton;

class AboutDlg : public QDialog {
    Q_OBJECT
public:
    explicit AboutDlg(QWidget* parent = nullptr);
    ~AboutDlg() override;

    QLabel* m_banner = nullptr;
    QLabel* m_promoLink = nullptr;
    QPushButton* m_closeButton = nullptr;

    // Sets the banner, the link and the button's text.
    bool OnInitDialog();
    // Opens the address of the clicked link; the dialog stays open.
    void OnPromotionClick(const QString& url);
    void OnCancel();
};
