/*
 * Shows a picture as the card would light it. For graphic-text models the image is packed into
 * card bytes by LedBitmap and unpacked again here, so whatever the packing drops is missing from
 * the view too; the screen is put together from strips and an area page. Other models skip the
 * packing and have each dot converted on its own. In colour mode 0 the unpacked parts are reduced
 * to red and black.
 */
#include "transmit/CardView.h"

#include "area/AreaContent.h"
#include "core/LedColours.h"
#include "transmit/LedBitmap.h"

#include <QPainter>

namespace glint::CardView {
namespace {

// Indexed by a dot's two bits, where a set bit means dark: bit 0 switches red off, bit 1 green. So
// 0 is yellow, 1 green, 2 red and 3 black.
constexpr QRgb kDotColour[4] = {qRgb(255, 255, 0), qRgb(0, 255, 0), qRgb(255, 0, 0), qRgb(0, 0, 0)};

QImage dark(int w, int h)
{
    QImage img(std::max(1, w), std::max(1, h), QImage::Format_RGB32);
    img.fill(Qt::black);
    return img;
}

// Bytes past the end read as 0xFF, which is dark in the two-bit and the one-bit packings alike.
uint8_t byteAt(const QByteArray& b, qsizetype i) { return i < b.size() ? uint8_t(b[i]) : 0xFF; }

// The inverse of each packing, as the card reads it.
QImage readColumns(const QByteArray& b, int w)
{
    // Each column has four bytes, each holding four dots downwards from the low bits: byte 5 is
    // column 1, rows 4..7.
    QImage img = dark(w, 16);
    for (int x = 0; x < w; ++x)
        for (int g = 0; g < 4; ++g) {
            const uint8_t v = byteAt(b, qsizetype(x) * 4 + g);
            for (int k = 0; k < 4; ++k)
                img.setPixel(x, 4 * g + k, kDotColour[(v >> (2 * k)) & 3]);
        }
    return img;
}

// A byte holds two neighbouring columns at rows y and y + 16. With w = 64 a row has 32 bytes, so
// byte 33 covers columns 2 and 3 at rows 1 and 17. The last column of an odd width stays black.
QImage readTwoColumnRows(const QByteArray& b, int w)
{
    QImage img = dark(w, 32);
    const int pairs = w / 2;
    for (int y = 0; y < 16; ++y)
        for (int j = 0; j < pairs; ++j) {
            const uint8_t v = byteAt(b, qsizetype(y) * pairs + j);
            img.setPixel(2 * j, y, kDotColour[v & 3]);
            img.setPixel(2 * j, y + 16, kDotColour[(v >> 2) & 3]);
            img.setPixel(2 * j + 1, y, kDotColour[(v >> 4) & 3]);
            img.setPixel(2 * j + 1, y + 16, kDotColour[(v >> 6) & 3]);
        }
    return img;
}

// A byte holds one column's dots at four rows 16 apart: bits 0 and 1 are row y, bits 6 and 7 row y
// + 48.
QImage readOneColumnRows(const QByteArray& b, int w)
{
    QImage img = dark(w, 64);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < w; ++x) {
            const uint8_t v = byteAt(b, qsizetype(y) * w + x);
            for (int k = 0; k < 4; ++k)
                img.setPixel(x, y + 16 * k, kDotColour[(v >> (2 * k)) & 3]);
        }
    return img;
}

// One bit per dot, eight rows 16 apart; a cleared bit is lit, and bit 7 lands on row y + 112.
QImage readMonoRows(const QByteArray& b, int w)
{
    QImage img = dark(w, 128);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < w; ++x) {
            const uint8_t v = byteAt(b, qsizetype(y) * w + x);
            for (int k = 0; k < 8; ++k)
                img.setPixel(x, y + 16 * k, (v >> k) & 1 ? qRgb(0, 0, 0) : qRgb(255, 0, 0));
        }
    return img;
}

// Needs 32-bit pixels, since the rows are read as QRgb; dark() provides them.
void keepRed(QImage& img)
{
    for (int y = 0; y < img.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x)
            row[x] = LedColour::redOnCard(row[x]) ? qRgb(255, 0, 0) : qRgb(0, 0, 0);
    }
}

QImage graphicTextScreen(const QImage& picture, const ScreenConfig& c, uint32_t mask)
{
    const int W = c.width, H = c.height;
    QImage out = dark(W, H);
    QPainter p(&out);
    // Each part replaces the dots beneath it, so where parts overlap the one drawn last shows.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    if (mask & PartMaskBits::TimeTempNibble)
        p.drawImage(0, 0, strip(picture.copy(0, 0, W, 16), W, c.colorMode));
    const AreaGeometry g = AreaGeometry::compute(W, H, mask);
    if (g.width > 0 && g.height > 0)
        p.drawImage(g.x, g.y, areaPage(picture.copy(g.x, g.y, g.width, g.height), g.width, g.height, mask, c.colorMode));
    if (mask & PartMaskBits::LineTextNibble)
        p.drawImage(0, H - 16, strip(picture.copy(0, H - 16, W, 16), W, c.colorMode));
    p.end();
    return out;
}

} // namespace

QImage areaPage(const QImage& image, int w, int h, uint32_t partMask, int colorMode)
{
    const int e = LedBitmap::extraRows(partMask);
    const QByteArray b = LedBitmap::packAreaPage(image, w, h, e);
    QImage read;
    switch (LedBitmap::choosePacking(h, e)) {
    case LedBitmap::AreaPacking::TwoColumnRows: read = readTwoColumnRows(b, w); break;
    case LedBitmap::AreaPacking::OneColumnRows: read = readOneColumnRows(b, w); break;
    case LedBitmap::AreaPacking::MonoRows: read = readMonoRows(b, w); break;
    case LedBitmap::AreaPacking::None: return dark(w, h);
    }
    // The readers return 32, 64 or 128 rows whatever the area's height; for h = 24 a 32-row
    // picture loses rows 24..31.
    QImage out = read.copy(0, 0, std::max(1, w), std::max(1, h));
    if (colorMode == 0)
        keepRed(out);
    return out;
}

QImage strip(const QImage& image, int w, int colorMode)
{
    QImage out = readColumns(LedBitmap::packColumns(image, w), w);
    if (colorMode == 0)
        keepRed(out);
    return out;
}

QRgb stripLit(QRgb dot, int colorMode) { return 0xFF000000u | LedColour::stripLit(dot, colorMode); }

QImage screen(const QImage& picture, const ScreenConfig& config, uint32_t partMask)
{
    if (picture.isNull())
        return picture;
    if (isGraphicTextModel(config.model))
        return graphicTextScreen(picture, config, partMask);
    // The conversion gives the QRgb layout the loop relies on, and the writes stay in out, leaving
    // the caller's picture unchanged.
    QImage out = picture.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < out.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x)
            row[x] = stripLit(row[x], config.colorMode);
    }
    return out;
}

} // namespace glint::CardView
