/*
 * Reduces an image to the four LED colours and paints an outline or shadow round its lit dots.
 * Both functions work in place on 32-bit pixels and convert other formats first. Quantize before
 * applying the effect, because the effect takes any non-black dot as lit, however dim.
 */
#include "strip/TextConversion.h"

#include "core/LedColours.h"

namespace glint {
namespace {

QRgb ledRgb(int colorIndex)
{
    switch (colorIndex) {
    case 1: return qRgb(255, 0, 0);
    case 2: return qRgb(0, 255, 0);
    case 3: return qRgb(255, 255, 0);
    default: return qRgb(0, 0, 0);
    }
}

} // namespace

void quantizeToLed(QImage& image)
{
    if (image.format() != QImage::Format_RGB32 && image.format() != QImage::Format_ARGB32)
        image = image.convertToFormat(QImage::Format_RGB32);
    const int w = image.width(), h = image.height();
    for (int y = 0; y < h; ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const QRgb c = line[x];
            // Alpha is forced to opaque; a dot that passes both tests becomes 0xFFFF00, yellow,
            // and one that passes neither becomes black.
            line[x] = 0xFF000000u | (LedColour::redOnCard(c) ? 0xFF0000u : 0) | (LedColour::greenOnCard(c) ? 0xFF00u : 0);
        }
    }
}

void applyStripEffect(QImage& image, int effectKind, int effectColor)
{
    if (effectColor < 1 || effectColor > 3 || image.isNull())
        return;
    if (image.format() != QImage::Format_RGB32 && image.format() != QImage::Format_ARGB32)
        image = image.convertToFormat(QImage::Format_RGB32);
    const QRgb c = ledRgb(effectColor);
    // Lit dots are read from this copy; if they were read from the image itself, freshly painted
    // dots would count as lit and the effect would spread.
    const QImage before = image.copy();
    const int w = image.width(), h = image.height();
    auto lit = [&](int x, int y) {
        return (reinterpret_cast<const QRgb*>(before.constScanLine(y))[x] & 0xFFFFFF) != 0;
    };
    auto paint = [&](int x, int y) {
        if (x < 0 || y < 0 || x >= w || y >= h)
            return;
        QRgb& d = reinterpret_cast<QRgb*>(image.scanLine(y))[x];
        if ((d & 0xFFFFFF) == 0)
            d = c;
    };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (!lit(x, y))
                continue;
            // For a lit dot at (5,5), kind 1 paints (6,6); any other kind paints the black dots
            // among its eight neighbours, (4,4) to (6,6).
            if (effectKind == 1) {
                paint(x + 1, y + 1);
            } else {
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx)
                        if (dx || dy)
                            paint(x + dx, y + dy);
            }
        }
}

} // namespace glint
