#pragma once
#include "screens/ScreenConfig.h"

#include <QImage>
#include <cstdint>

namespace glint {

// What a card lights for what the PC rendered, dot for dot: the picture goes through the
// packing the card receives and is read back, so the preview, `project render` and the
// card show one image. Lit dots come back as pure red, green or yellow, dark ones black.
namespace CardView {

// A graphic-text area page w × h as sent on a screen with these parts (the packing follows
// the page height and the strips): monochrome-packed pages keep red only, a page of a height
// the card does not take is dark, an odd last column of the two-column packing is dark. A
// mono screen (colorMode 0) has red LEDs only and lights the red dots.
QImage areaPage(const QImage& image, int w, int h, uint32_t partMask, int colorMode);
// A 16-row strip of a graphic-text screen (single-line text segment, time-temperature line)
// w dots wide, as the column packing carries it.
QImage strip(const QImage& image, int w, int colorMode);

// A whole screen picture as the screen shows it. Graphic-text screens: the time line, the
// area and the single line of the part mask each as they are packed; strip screens: their
// pages are in card form already, only their colours are read as dots. A mono screen has
// red LEDs only: a graphic-text card lights the red dots, a strip card every lit dot red.
QImage screen(const QImage& picture, const ScreenConfig& config, uint32_t partMask);

// The colour a strip screen of this colour mode lights for a card-form dot colour.
QRgb stripLit(QRgb dot, int colorMode);

} // namespace CardView
} // namespace glint
