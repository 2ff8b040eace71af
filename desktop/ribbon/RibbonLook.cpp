/*
 * Builds the colour sets of the looks and hands out the one in force. Two file-level variables
 * hold the chosen manager and style; the setters only store them, and Current picks the matching
 * set at each call. Palette derives the application palette from that set, so it has to be fetched
 * and applied again after a change. Nothing here repaints a widget.
 */
#include "RibbonLook.h"

#include <QLinearGradient>

namespace {

// The style is kept apart from the manager: it stays stored while Windows7 is in force and counts
// again once Office2007 is set.
RibbonVisualManager g_manager = RibbonVisualManager::Office2007;
Office2007Style g_style = Office2007Style::Blue;

// Takes 0xRRGGBB; fromRgb ignores alpha, so the colour is always opaque.
QColor C(unsigned rgb) { return QColor::fromRgb(rgb); }

// Has to set every colour of RibbonLook, since a QColor left out stays invalid.
RibbonLook MakeWindows7()
{
    RibbonLook l;
    l.frame = C(0xF0F0F0);
    l.captionTop = C(0xE3ECF7);
    l.captionBottom = C(0xDAE5F3);
    l.captionText = C(0x1E395B);
    l.tabActive = C(0xFCFDFE);
    l.tabHover = C(0xEEF4FB);
    l.tabBorder = C(0xB6BABF);
    l.tabText = C(0x1E395B);
    l.bodyTop = C(0xFCFDFE);
    l.bodyBottom = C(0xE5EDF7);
    // Panels share the body's gradient, so these copies must follow the two body colours above.
    l.panelTop = l.bodyTop;
    l.panelBottom = l.bodyBottom;
    l.panelBorder = C(0xC5D2DF);
    // Fully transparent, which C cannot express because it drops alpha.
    l.panelLabelBack = QColor(0, 0, 0, 0);
    l.panelLabelText = C(0x4C607A);
    l.text = C(0x1E1E1E);
    l.disabledText = C(0x9AA3AE);
    l.hoverTop = C(0xF5FAFF);
    l.hoverBottom = C(0xD9EAFC);
    l.hoverBorder = C(0x98BCE6);
    l.pressedTop = C(0xC4DDF7);
    l.pressedBottom = C(0xA9CBF0);
    l.checkedTop = C(0xDDEBFB);
    l.checkedBottom = C(0xC3DBF7);
    l.appButtonTop = C(0x3E82D6);
    l.appButtonBottom = C(0x1C5BB1);
    l.appButtonText = C(0xFFFFFF);
    l.menuBack = C(0xFFFFFF);
    l.menuSide = C(0xE9EFF7);
    l.statusTop = C(0xEDF2F9);
    l.statusBottom = C(0xD8E2EF);
    l.statusText = C(0x1E395B);
    l.keyTipBack = C(0xF7F7F7);
    l.keyTipText = C(0x222222);
    // Makes RibbonPanel draw only a fading line at its right edge instead of a filled, rounded
    // frame. The Office 2007 looks keep the default of true.
    l.roundedPanels = false;
    return l;
}

// Sets the colours common to the four styles first, then those of the given style. A new field of
// RibbonLook belongs either in the common part or in all four cases, and in MakeWindows7 as well.
RibbonLook MakeOffice2007(Office2007Style style)
{
    RibbonLook l;
    l.hoverTop = C(0xFFF5CC);
    l.hoverBottom = C(0xFFD865);
    l.hoverBorder = C(0xDBCE99);
    l.pressedTop = C(0xF8B869);
    l.pressedBottom = C(0xFDA53C);
    l.checkedTop = C(0xFDD9A1);
    l.checkedBottom = C(0xFBC46E);
    l.menuBack = C(0xFAFAFA);
    l.keyTipBack = C(0xFAFAFA);
    l.keyTipText = C(0x333333);
    l.appButtonText = C(0xFFFFFF);
    // There is no default case: a value outside the enum would leave the frame, text and panel
    // colours invalid.
    switch (style) {
    case Office2007Style::Blue:
        l.frame = C(0xC4D8EF);
        l.captionTop = C(0xDCE7F5);
        l.captionBottom = C(0xBED3EE);
        l.captionText = C(0x15428B);
        l.tabActive = C(0xEAF1FB);
        l.tabHover = C(0xE4EDF9);
        l.tabBorder = C(0x8DB2E3);
        l.tabText = C(0x15428B);
        l.bodyTop = C(0xDFE9F5);
        l.bodyBottom = C(0xC7D9EF);
        l.panelTop = C(0xE8F0FA);
        l.panelBottom = C(0xD2E1F3);
        l.panelBorder = C(0x9AB8E0);
        l.panelLabelBack = C(0xC1D8F1);
        l.panelLabelText = C(0x3E6AAA);
        l.text = C(0x15428B);
        l.disabledText = C(0x8DA5C6);
        l.appButtonTop = C(0x4C86CF);
        l.appButtonBottom = C(0x1F4F95);
        l.menuSide = C(0xE9EEF5);
        l.statusTop = C(0xD6E5F7);
        l.statusBottom = C(0xB5CDEB);
        l.statusText = C(0x15428B);
        break;
    case Office2007Style::Black:
        l.frame = C(0x4B4B4B);
        l.captionTop = C(0x5C5C5C);
        l.captionBottom = C(0x3A3A3A);
        l.captionText = C(0xFFFFFF);
        l.tabActive = C(0xEBEBEB);
        l.tabHover = C(0x6E6E6E);
        l.tabBorder = C(0x8C8C8C);
        l.tabText = C(0xFFFFFF);
        l.bodyTop = C(0xEFEFEF);
        l.bodyBottom = C(0xD0D0D0);
        l.panelTop = C(0xF4F4F4);
        l.panelBottom = C(0xDADADA);
        l.panelBorder = C(0xA0A0A0);
        l.panelLabelBack = C(0x676767);
        l.panelLabelText = C(0xFFFFFF);
        l.text = C(0x1B1B1B);
        l.disabledText = C(0x9A9A9A);
        l.appButtonTop = C(0x5F5F5F);
        l.appButtonBottom = C(0x252525);
        l.menuSide = C(0xE6E6E6);
        l.statusTop = C(0x565656);
        l.statusBottom = C(0x333333);
        l.statusText = C(0xFFFFFF);
        break;
    case Office2007Style::Silver:
        l.frame = C(0xD4D8DF);
        l.captionTop = C(0xEEF0F4);
        l.captionBottom = C(0xD3D8E0);
        l.captionText = C(0x3B3B3B);
        l.tabActive = C(0xF5F6F8);
        l.tabHover = C(0xEEF0F3);
        l.tabBorder = C(0xA5ACB5);
        l.tabText = C(0x3B3B3B);
        l.bodyTop = C(0xF3F4F6);
        l.bodyBottom = C(0xDDE1E6);
        l.panelTop = C(0xF7F8F9);
        l.panelBottom = C(0xE3E6EA);
        l.panelBorder = C(0xB2B8C1);
        l.panelLabelBack = C(0xCDD2D9);
        l.panelLabelText = C(0x4C535C);
        l.text = C(0x222222);
        l.disabledText = C(0x9EA3A9);
        l.appButtonTop = C(0x8A97A8);
        l.appButtonBottom = C(0x56637A);
        l.menuSide = C(0xEDEFF2);
        l.statusTop = C(0xEDEFF3);
        l.statusBottom = C(0xCDD2DA);
        l.statusText = C(0x3B3B3B);
        break;
    case Office2007Style::Aqua:
        l.frame = C(0xC5DAE3);
        l.captionTop = C(0xE0ECF1);
        l.captionBottom = C(0xC1D7E1);
        l.captionText = C(0x1F4A5C);
        l.tabActive = C(0xEEF5F8);
        l.tabHover = C(0xE3EEF3);
        l.tabBorder = C(0x88B1C3);
        l.tabText = C(0x1F4A5C);
        l.bodyTop = C(0xE6F0F4);
        l.bodyBottom = C(0xC9DDE6);
        l.panelTop = C(0xEDF4F7);
        l.panelBottom = C(0xD4E4EB);
        l.panelBorder = C(0x97BCCB);
        l.panelLabelBack = C(0xB5D0DC);
        l.panelLabelText = C(0x2F5D70);
        l.text = C(0x1F4A5C);
        l.disabledText = C(0x8FAAB5);
        l.appButtonTop = C(0x3FA0B8);
        l.appButtonBottom = C(0x19667D);
        l.menuSide = C(0xE8F1F4);
        l.statusTop = C(0xD8E7EE);
        l.statusBottom = C(0xB6D0DC);
        l.statusText = C(0x1F4A5C);
        break;
    }
    return l;
}

}  // namespace

namespace RibbonLooks {

RibbonVisualManager Manager() { return g_manager; }

Office2007Style Style() { return g_style; }

void SetManager(RibbonVisualManager manager) { g_manager = manager; }

void SetOffice2007Style(Office2007Style style) { g_style = style; }

// The sets are built once, at the first call, and live until the program ends, so the reference
// stays valid. A reference held across a change of look still shows the old colours, which is why
// painting code asks again each time.
const RibbonLook& Current()
{
    static const RibbonLook windows7 = MakeWindows7();
    // Indexed by the enum's value, so the order must be Blue 0, Black 1, Aqua 2, Silver 3. The
    // switch in MakeOffice2007 lists Silver before Aqua, which has no effect there but would swap
    // the two looks here.
    static const RibbonLook office[4] = {MakeOffice2007(Office2007Style::Blue), MakeOffice2007(Office2007Style::Black),
                                         MakeOffice2007(Office2007Style::Aqua),
                                         MakeOffice2007(Office2007Style::Silver)};
    if (g_manager == RibbonVisualManager::Windows7) return windows7;
    return office[static_cast<int>(g_style)];
}

// The gradient lies in the painter's coordinates, not relative to the shape, so `r` should be the
// rectangle that is about to be filled.
QBrush Vertical(const QRectF& r, const QColor& top, const QColor& bottom)
{
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    return g;
}

QPalette Palette()
{
    const RibbonLook& l = Current();
    QPalette p;
    // Of the five looks only Black falls below the limit: its frame 0x4B4B4B has lightness 75,
    // while Blue's 0xC4D8EF has about 217.
    const bool dark = l.frame.lightness() < 110;
    // Window text is a fixed near-black, so a dark frame is replaced by light grey to keep it
    // readable. Other frames are brightened by 8 percent; the Windows 7 one, 240 in each channel,
    // passes 255 that way and becomes white.
    p.setColor(QPalette::Window, dark ? C(0xD9D9D9) : l.frame.lighter(108));
    p.setColor(QPalette::WindowText, C(0x1B1B1B));
    p.setColor(QPalette::Base, C(0xFFFFFF));
    p.setColor(QPalette::AlternateBase, C(0xF5F7FA));
    p.setColor(QPalette::Text, C(0x000000));
    p.setColor(QPalette::Button, l.panelTop);
    p.setColor(QPalette::ButtonText, C(0x1B1B1B));
    // Selected text is white in every look, so the background comes from the darker end of the
    // application button, such as 0x1F4F95 for Blue, or a fixed blue under Windows 7.
    p.setColor(QPalette::Highlight, g_manager == RibbonVisualManager::Windows7 ? C(0x3399FF) : l.appButtonBottom);
    p.setColor(QPalette::HighlightedText, C(0xFFFFFF));
    p.setColor(QPalette::ToolTipBase, C(0xFFFFFF));
    p.setColor(QPalette::ToolTipText, C(0x3B3B3B));
    p.setColor(QPalette::Light, l.bodyTop);
    p.setColor(QPalette::Midlight, l.bodyBottom);
    p.setColor(QPalette::Mid, l.panelBorder);
    p.setColor(QPalette::Dark, l.panelBorder.darker(130));
    // setColor without a group writes all groups, so the disabled colours must come after the
    // general ones or they would be overwritten.
    p.setColor(QPalette::Disabled, QPalette::WindowText, l.disabledText);
    p.setColor(QPalette::Disabled, QPalette::Text, l.disabledText);
    p.setColor(QPalette::Disabled, QPalette::ButtonText, l.disabledText);
    return p;
}

}  // namespace RibbonLooks
