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

// The colours an editor's colour list names ("黑色" is dark: no LED lit).
enum class Led : int { Dark, Red, Green, Yellow };

constexpr uint32_t rgbOf(Led c)
{
    switch (c) {
    case Led::Red: return 0xFF0000;
    case Led::Green: return 0x00FF00;
    case Led::Yellow: return 0xFFFF00;
    default: return 0x000000;
    }
}

// Which colours a screen can show. A mono screen (colorMode 0) has red LEDs only; a
// bicolour one red and green, and yellow where both light. Every colour list offers these
// and no others, so nothing is chosen that the card would show otherwise.
constexpr bool screenShows(int colorMode, Led c) { return colorMode != 0 || c == Led::Dark || c == Led::Red; }
// The colour the screen shows for a colour chosen elsewhere (a stored value, a list of
// another screen): a lit colour is red on a mono screen.
constexpr Led shownColour(int colorMode, Led c) { return screenShows(colorMode, c) ? c : Led::Red; }
// The colour new text starts in: yellow where the screen has it, else red.
constexpr Led defaultTextColour(int colorMode) { return colorMode != 0 ? Led::Yellow : Led::Red; }

// What a strip card lights for a dot of a page in card form: a mono card every lit dot
// red, a bicolour card each lit component. Pure red, green, yellow or black (0xRRGGBB).
constexpr uint32_t stripLit(uint32_t rgb, int colorMode)
{
    const bool r = redOnCard(rgb), g = greenOnCard(rgb);
    if (colorMode == 0)
        return r || g ? 0xFF0000 : 0x000000;
    return (r ? 0xFF0000u : 0u) | (g ? 0x00FF00u : 0u);
}

} // namespace glint::LedColour
