#pragma once
#include "strip/StripPage.h"

#include <QDateTime>
#include <QFont>
#include <QImage>

namespace glint {

class StripPageSet;

// The still picture of a strip page. The card plays effects itself, so nothing is animated:
// image pages are shown as their dot image, text pages as their characters in their colours,
// time and temperature pages with sample values for what the card fills in.

// The font of previewed characters: 16 dots high, without anti-aliasing, so each dot is an LED.
QFont previewFont();

// The dots of a page that carries an image: its image, or else its packed bytes read back
// in the set's form (converted text pages keep only those). Null for other pages.
QImage stripPageDots(const StripPageSet& set, const StripPage& page);

// Draws a page into the top-left corner of target (which keeps its size; nothing outside the
// page is touched except that text pages fill the whole target black first).
void drawStripPage(const StripPageSet& set, const StripPage& page, QImage& target,
                   const QDateTime& now = QDateTime::currentDateTime());

// The page on its own: the page image for pages that carry one (W × image height), otherwise
// a W × H picture of the text.
QImage renderStripPage(const StripPageSet& set, const StripPage& page,
                       const QDateTime& now = QDateTime::currentDateTime());

// The preview of the selected page in the preview area.
//  NoSelection: selected < 0; nothing drawn (the caller blacks the status strip's picture box).
//  OutOfRange:  the index is not below the page count; area filled black.
//  Drawn:       area filled black and the page drawn at its top-left corner; the caller copies
//               the page's dwell, speed and effect into its controls.
enum class PreviewOutcome { NoSelection, OutOfRange, Drawn };
PreviewOutcome showSelectedPage(const StripPageSet& set, int selected, QImage& area,
                                const QDateTime& now = QDateTime::currentDateTime());

} // namespace glint
