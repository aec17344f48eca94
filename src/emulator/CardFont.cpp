// The card's 16-dot font: the downloaded library, else GNU Unifont's own bitmaps.
#include "emulator/PageRender.h"

#include "core/LedColours.h"
#include "core/TextCodec.h"

#include <QFont>
#include <QHash>
#include <QMutex>
#include <QPainter>

namespace glint::emu {
namespace {

// For a card without a downloaded library: GNU Unifont's own 8 × 16 and 16 × 16 bitmaps.
// At 16 pixels one dot of the face is one pixel, so a glyph is copied, not scaled.
std::vector<bool> fallbackGlyph(uint8_t first, uint8_t second)
{
    // Cache and mutex are shared by all CardFont objects. The lock is held through the drawing
    // too, so a glyph is drawn once even when several threads ask for it.
    static QMutex mutex;
    static QHash<int, std::vector<bool>> cache;
    const bool wide = first > 0x80;
    // The second byte counts only for wide characters: 'A' has the key 0x4100 whatever second
    // holds.
    const int key = first << 8 | (wide ? second : 0);
    QMutexLocker l(&mutex);
    auto it = cache.constFind(key);
    if (it != cache.constEnd())
        return *it;
    const int w = wide ? 16 : 8;
    QImage img(w, 16, QImage::Format_RGB32);
    img.fill(Qt::black);
    QString text;
    if (wide) {
        QByteArray gbk;
        gbk.append(static_cast<char>(first));
        gbk.append(static_cast<char>(second));
        text = fromGbk(gbk);
    } else if (first >= 0x20 && first < 0x7F) {
        text = QString(QChar(first));
    }
    // Codes without a usable character leave the image black, and that blank glyph is cached at
    // its normal size.
    if (!text.isEmpty() && text != QString(QChar(0xFFFD))) {
        QPainter painter(&img);
        painter.setFont(unifontFace());
        painter.setPen(Qt::white);
        // drawText() takes the baseline, so the ascent puts the top of the face at row 0.
        painter.drawText(0, painter.fontMetrics().ascent(), text);
    }
    std::vector<bool> dots(static_cast<size_t>(w) * 16);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < w; ++x)
            dots[y * w + x] = LedColour::redOnCard(img.pixel(x, y));
    cache.insert(key, dots);
    return dots;
}

} // namespace

QFont unifontFace()
{
    QFont font(QStringLiteral("Unifont"));
    font.setPixelSize(16);
    font.setStyleStrategy(QFont::NoAntialias);
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setKerning(false);
    return font;
}

CardFont::CardFont(QByteArray asc16, QByteArray hzk16) : asc16_(std::move(asc16)), hzk16_(std::move(hzk16)) {}

// True when the whole glyph lies inside the downloaded data. glyph() indexes the arrays on the
// strength of this, and a partial library falls back glyph by glyph.
bool CardFont::fromLibrary(uint8_t first, uint8_t second) const
{
    if (first > 0x80) {
        // The wide table starts at 0xA1 for both bytes; a smaller value could make the offset
        // negative.
        if (first < 0xA1 || second < 0xA1)
            return false;
        // Each first byte has 94 glyphs of 32 bytes: 0xB0 0xA1 gives 15 * 94 * 32 = 45120.
        const qsizetype at = (static_cast<qsizetype>(first - 0xA1) * 94 + (second - 0xA1)) * 32;
        return at + 32 <= hzk16_.size();
    }
    return static_cast<qsizetype>(first) * 16 + 16 <= asc16_.size();
}

// Dots come row by row, 16 wide when first is above 0x80 and 8 wide otherwise, whichever source
// supplies them.
std::vector<bool> CardFont::glyph(uint8_t first, uint8_t second) const
{
    if (!fromLibrary(first, second))
        return fallbackGlyph(first, second);
    if (first > 0x80) {
        const qsizetype at = (static_cast<qsizetype>(first - 0xA1) * 94 + (second - 0xA1)) * 32;
        std::vector<bool> dots(16 * 16);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                // Two bytes make a row, highest bit leftmost: x = 9 reads the second byte with
                // mask 0x40.
                const auto b = static_cast<uint8_t>(hzk16_[at + 2 * y + x / 8]);
                dots[y * 16 + x] = b & (0x80 >> (x % 8));
            }
        return dots;
    }
    const qsizetype at = static_cast<qsizetype>(first) * 16;
    std::vector<bool> dots(8 * 16);
    for (int y = 0; y < 16; ++y) {
        const auto b = static_cast<uint8_t>(asc16_[at + y]);
        for (int x = 0; x < 8; ++x)
            dots[y * 8 + x] = b & (0x80 >> x);
    }
    return dots;
}

} // namespace glint::emu
