#pragma once
#include <cstdint>

namespace glint::LedColour {

// The LED colours of a rendered dot come from its red and green components (blue never
// lights anything) against one threshold. Two rules use it:
//  - the cards' own: a component lights strictly above the threshold, 128 itself is dark.
//    Every packing a card receives, and every view of what a card shows, uses this one;
//  - the stored page images of graphic-text areas keep only the top bit of each
//    component, so there 128 counts as lit.
constexpr int kThreshold = 128;

constexpr bool litOnCard(int component) { return component > kThreshold; }
constexpr bool litInStoredImage(int component) { return component >= kThreshold; }

// The components of a 0xAARRGGBB pixel (QRgb), without needing Qt Gui here.
constexpr int red(uint32_t rgb) { return int((rgb >> 16) & 0xFF); }
constexpr int green(uint32_t rgb) { return int((rgb >> 8) & 0xFF); }

constexpr bool redOnCard(uint32_t rgb) { return litOnCard(red(rgb)); }
constexpr bool greenOnCard(uint32_t rgb) { return litOnCard(green(rgb)); }

} // namespace glint::LedColour
