/*
 * Builds a fixed-size modal dialog from child widgets placed in dialog units, which are scaled by
 * the dialog's own font. The constructor creates and places the widgets, then OnInitDialog fills
 * in their texts. Clicks come back through signals: the link opens its address and the button
 * rejects the dialog.
 */
#include "frame/AboutDlg.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>

#include "online/ErrorReport.h"
#include "engine/NPublicSystem.h"
#include "frame/Resource.h"

namespace {

constexpr int kFontPoints = 9;

// Dialog units to pixels through the dialog font's metrics: a horizontal unit is a quarter of
// the average letter width, a vertical one an eighth of the font's height.
class DialogUnits {
public:
    explicit DialogUnits(const QFont& font)
    {
        const QFontMetrics metrics(font);
        const QString letters = u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"_qs;
        // Dividing the width of 52 letters by 26 gives twice the average, and the last step halves
        // it with rounding: 390 pixels give 15, then 16 / 2 = 8.
        m_baseX = (metrics.horizontalAdvance(letters) / 26 + 1) / 2;
        m_baseY = metrics.height();
    }
    QRect Map(int x, int y, int w, int h) const
    {
        // Multiplying before dividing keeps the precision; with bases 7 and 15, a size of 265 by
        // 182 units becomes 463 by 341 pixels.
        return QRect(x * m_baseX / 4, y * m_baseY / 8, w * m_baseX / 4, h * m_baseY / 8);
    }

private:
    int m_baseX = 1;
    int m_baseY = 1;
};

}  // namespace

AboutDlg::AboutDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("aboutDlg%1").arg(IDD_ABOUTBOX));
    setWindowTitle(u"About Corvale"_qs);
    setModal(true);
    QFont dialogFont = font();
    dialogFont.setPointSize(kFontPoints);
    // The font is set before measuring, so the texts and the layout use the same metrics.
    setFont(dialogFont);
    const DialogUnits units(dialogFont);
    setFixedSize(units.Map(0, 0, 265, 182).size());

    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("icon"));
    icon->setGeometry(units.Map(14, 14, 20, 20));
    icon->setPixmap(QPixmap(QStringLiteral(":/resources/corvale4-48.png"))
                        .scaled(icon->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));

    m_banner = new QLabel(this);
    m_banner->setObjectName(QStringLiteral("banner%1").arg(IDC_BANNER));
    m_banner->setTextFormat(Qt::PlainText);
    m_banner->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_banner->setWordWrap(true);
    m_banner->setGeometry(units.Map(42, 14, 205, 106));

    m_promoLink = new QLabel(u"<a>Promotion</a>"_qs, this);
    m_promoLink->setObjectName(QStringLiteral("promotion%1").arg(IDC_PROMOTION));
    m_promoLink->setTextFormat(Qt::RichText);
    m_promoLink->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    // QLabel emits linkActivated only while it does not open links itself.
    m_promoLink->setOpenExternalLinks(false);
    m_promoLink->setGeometry(units.Map(43, 125, 207, 9));
    connect(m_promoLink, &QLabel::linkActivated, this, [this](const QString& url) { OnPromotionClick(url); });

    m_closeButton = new QPushButton(this);
    m_closeButton->setObjectName(QStringLiteral("button%1").arg(IDCANCEL));
    m_closeButton->setGeometry(units.Map(208, 161, 50, 14));
    connect(m_closeButton, &QPushButton::clicked, this, [this] { OnCancel(); });

    // Runs last because it writes to all three widgets kept as members.
    OnInitDialog();
}

AboutDlg::~AboutDlg() = default;

bool AboutDlg::OnInitDialog()
{
    // The banner's CR LF line breaks, as the label breaks lines.
    m_banner->setText(NPublic::GetVersionBanner().replace(u"\r\n"_qs, u"\n"_qs));
    // Escaping keeps a quote or ampersand in the address from breaking the href attribute.
    m_promoLink->setText(u"<a href=\""_qs + ErrorReport::PromotionAddress().toHtmlEscaped() +
                         u"\">Check out our latest promotions here.</a>"_qs);
    m_closeButton->setText(u"Close"_qs);
    return true;
}

void AboutDlg::OnPromotionClick(const QString& url) { NPublic::OpenUrl(url); }

void AboutDlg::OnCancel() { reject(); }
