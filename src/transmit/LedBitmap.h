#pragma once
#include "core/LedColours.h"

#include <QByteArray>
#include <QImage>
#include <cstdint>

namespace glint {

// The dot data KV1200-3 cards receive, packed from a page rendered at one pixel per LED
// dot. Pixels are read straight from the scan lines; those outside the image count as
// lit (all components 255), so a page lower than its packing sends value 0 there.
namespace LedBitmap {

// Bicolour dot value: bit 0 red dark, bit 1 green dark (3 black, 2 red, 1 green, 0 yellow),
// by the cards' rule of what is lit.
constexpr uint8_t dotValue(uint32_t rgb)
{
    return uint8_t((LedColour::redOnCard(rgb) ? 0 : 1) | (LedColour::greenOnCard(rgb) ? 0 : 2));
}
// Monochrome dot bit: 1 when red is dark; green and blue are ignored.
constexpr uint8_t dotBit(uint32_t rgb) { return LedColour::redOnCard(rgb) ? 0 : 1; }

// Sizes of the four packings for width W.
constexpr int columnBytes(int w) { return w > 0 ? 4 * w : 0; }
constexpr int twoColumnRowBytes(int w) { return w > 1 ? 16 * (w / 2) : 0; }
constexpr int oneColumnRowBytes(int w) { return w > 0 ? 16 * w : 0; }
constexpr int monoRowBytes(int w) { return w > 0 ? 16 * w : 0; }

// Each fills out, which must hold the packing's size for w. The image may have any
// format; w may differ from its width.
void packColumns(const QImage& image, int w, uint8_t* out);        // 16 rows, 4·W bytes
void packTwoColumnRows(const QImage& image, int w, uint8_t* out);  // 32 rows, 16·⌊W/2⌋ bytes
void packOneColumnRows(const QImage& image, int w, uint8_t* out);  // 64 rows, 16·W bytes
void packMonoRows(const QImage& image, int w, uint8_t* out);       // 128 rows, 16·W bytes

QByteArray packColumns(const QImage& image, int w);
QByteArray packTwoColumnRows(const QImage& image, int w);
QByteArray packOneColumnRows(const QImage& image, int w);
QByteArray packMonoRows(const QImage& image, int w);

enum class AreaPacking { None, TwoColumnRows, OneColumnRows, MonoRows };

// Rows the strips of a graphic-text screen take besides its area: 16 for a single-line
// text part, 16 for a time-temperature part.
int extraRows(uint32_t partMask);
// The packing of an area page h rows high with e extra rows: monochrome when h + e > 64
// (even on a bicolour screen), else 16/32 two-column, 48/64 one-column, any other none.
AreaPacking choosePacking(int h, int e);
// The page packed as the card receives it; empty when its height is not sent.
QByteArray packAreaPage(const QImage& image, int w, int h, int e);

} // namespace LedBitmap
} // namespace glint
