#pragma once
#include "emulator/CardState.h"

#include <QDateTime>
#include <QFont>
#include <QImage>
#include <vector>

namespace glint::emu {

// The face whose bitmaps stand in for a missing font library: GNU Unifont at 16 pixels.
QFont unifontFace();

// The card's 16-dot font library: the downloaded ASC16 (8×16) and HZK16 (16×16) bitmaps
// when it holds them, else GNU Unifont's 8×16 and 16×16 glyphs, unscaled.
class CardFont {
public:
    CardFont(QByteArray asc16, QByteArray hzk16);
    // Dots of one glyph, one bool per dot, row by row: 8×16 for a single byte, 16×16 for a
    // GBK pair (first byte above 0x80).
    std::vector<bool> glyph(uint8_t first, uint8_t second = 0) const;
    bool fromLibrary(uint8_t first, uint8_t second = 0) const;

private:
    QByteArray asc16_;
    QByteArray hzk16_;
};

// Everything a page needs besides itself.
struct RenderContext {
    int width = 128;
    int height = 16;
    int colorMode = 1;
    int model = 0;
    QDateTime now;        // the card's clock
    int temperature = 25;
    int partMask = -1;    // KV1200-3
    const CardFont* font = nullptr;
};

// What the display shows for one page: black (0,0,0), red, green or yellow dots.
QImage renderPage(const DecodedPage& page, const RenderContext& context);

// Unpacks the dot images of both families (black/red/green/yellow).
QImage unpackKv1200Bitmap(const QByteArray& data, int width, int rows);
QImage unpackKv1300Bitmap(const QByteArray& data, int width, int height, int colorMode);

} // namespace glint::emu
