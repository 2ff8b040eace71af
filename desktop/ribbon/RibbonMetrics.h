// Sizes of the ribbon's rows, panels and elements, in pixels.
#pragma once

namespace RibbonMetrics {
inline constexpr int kRowHeight = 22;    // a small element; three of them fill a panel
inline constexpr int kLargeHeight = 66;  // a large button: the panel's full height
inline constexpr int kAppMenuItemHeight = 40;

inline constexpr int kQatHeight = 24;
inline constexpr int kTabRowHeight = 25;
inline constexpr int kPanelPad = 3;  // inside a panel around its content
inline constexpr int kPanelLabelHeight = 17;
inline constexpr int kBodyPad = 2;  // between the body's edge and the panels
inline constexpr int kPanelGap = 2;
inline constexpr int kSeparatorWidth = 7;

constexpr int PanelHeight() { return kPanelPad + kLargeHeight + kPanelPad + kPanelLabelHeight; }
}  // namespace RibbonMetrics
