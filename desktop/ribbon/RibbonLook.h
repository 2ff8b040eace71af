// The five looks of the desktop program: the Windows 7 visual manager and the Office 2007 one
// with its four styles, each a set of ribbon colours and an application palette.
#pragma once

#include <QBrush>
#include <QColor>
#include <QRectF>
#include <QPalette>

enum class RibbonVisualManager { Office2007, Windows7 };

// Office 2007 style values as the look command numbers them.
enum class Office2007Style { Blue = 0, Black = 1, Aqua = 2, Silver = 3 };

struct RibbonLook {
    QColor frame;       // window background around the panes
    QColor captionTop;  // row of the quick-access toolbar and the tabs
    QColor captionBottom;
    QColor captionText;
    QColor tabActive;  // active category tab
    QColor tabHover;
    QColor tabBorder;
    QColor tabText;
    QColor bodyTop;  // category area
    QColor bodyBottom;
    QColor panelTop;  // one panel
    QColor panelBottom;
    QColor panelBorder;
    QColor panelLabelBack;  // band that carries the panel's label
    QColor panelLabelText;
    QColor text;  // element labels
    QColor disabledText;
    QColor hoverTop;  // element under the mouse
    QColor hoverBottom;
    QColor hoverBorder;
    QColor pressedTop;
    QColor pressedBottom;
    QColor checkedTop;  // checked element
    QColor checkedBottom;
    QColor appButtonTop;  // the File button
    QColor appButtonBottom;
    QColor appButtonText;
    QColor menuBack;  // application menu
    QColor menuSide;
    QColor statusTop;
    QColor statusBottom;
    QColor statusText;
    QColor keyTipBack;
    QColor keyTipText;
    bool roundedPanels = true;
};

namespace RibbonLooks {

// The visual manager in force and the Office 2007 style it draws with.
RibbonVisualManager Manager();
Office2007Style Style();
void SetManager(RibbonVisualManager manager);
void SetOffice2007Style(Office2007Style style);

// Colours of the look in force.
const RibbonLook& Current();
// Application palette of the look in force.
QPalette Palette();

// A top-to-bottom gradient over `r`.
QBrush Vertical(const QRectF& r, const QColor& top, const QColor& bottom);

}  // namespace RibbonLooks
