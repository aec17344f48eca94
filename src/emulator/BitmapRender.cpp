// The dot images of both card families and the KV1200-3 packings, read back into colours.
#include "emulator/RenderParts.h"

#include <QDateTime>

namespace glint::emu {

namespace render {

// Each column takes four consecutive bytes, top to bottom, and each byte holds four dots of two
// bits, the uppermost in the lowest bits. Byte 9, for example, is x = 2, gq = 1 and fills rows 4
// to 7 of column 2.
QImage unpackColumns(const QByteArray& data, int width)
{
    QImage img = blank(width, 16);
    for (int x = 0; x < width; ++x)
        for (int gq = 0; gq < 4; ++gq) {
            const qsizetype at = 4LL * x + gq;
            // Short data ends the picture here; the dots not reached keep the colour blank() gave
            // them.
            if (at >= data.size())
                return img;
            const auto byte = static_cast<uint8_t>(data[at]);
            for (int j = 0; j < 4; ++j)
                img.setPixel(x, 4 * gq + j, fromDotValue((byte >> (2 * j)) & 3));
        }
    return img;
}

// imageHeight selects the packing: 32 and 64 rows carry two bits per dot, 128 rows one bit. In
// each of them a byte serves rows lying 16 apart, so the loops walk only 16 rows. Another height
// gives an unpainted image at least 16 rows high.
QImage unpackArea(const DecodedPage& page, int width)
{
    const int rows = page.imageHeight;
    QImage img = blank(width, std::max(rows, 16));
    const QByteArray& d = page.bitmap;
    // Bytes past the end read as 0xFF, so a short bitmap still paints to the end; in the 128-row
    // packing those dots come out black.
    auto at = [&](qsizetype i) { return i < d.size() ? static_cast<uint8_t>(d[i]) : uint8_t(0xFF); };
    if (rows == 32) {
        const int pairs = width / 2;
        for (int r = 0; r < 16; ++r)
            for (int j = 0; j < pairs; ++j) {
                // One byte covers two neighbouring columns on two rows. At width 64 a row has 32
                // bytes, so byte 33 is r = 1, j = 1 and paints columns 2 and 3 on rows 1 and 17.
                const uint8_t b = at(static_cast<qsizetype>(r) * pairs + j);
                img.setPixel(2 * j, r, fromDotValue(b & 3));
                img.setPixel(2 * j, r + 16, fromDotValue((b >> 2) & 3));
                img.setPixel(2 * j + 1, r, fromDotValue((b >> 4) & 3));
                img.setPixel(2 * j + 1, r + 16, fromDotValue((b >> 6) & 3));
            }
    } else if (rows == 64) {
        for (int r = 0; r < 16; ++r)
            for (int x = 0; x < width; ++x) {
                // Bits 2 and 3 of a byte at r = 5 land on row 5 + 16 = 21.
                const uint8_t b = at(static_cast<qsizetype>(r) * width + x);
                for (int k = 0; k < 4; ++k)
                    img.setPixel(x, r + 16 * k, fromDotValue((b >> (2 * k)) & 3));
            }
    } else if (rows == 128) {
        for (int r = 0; r < 16; ++r)
            for (int x = 0; x < width; ++x) {
                const uint8_t b = at(static_cast<qsizetype>(r) * width + x);
                for (int k = 0; k < 8; ++k)
                    img.setPixel(x, r + 16 * k, (b >> k) & 1 ? kBlack : kRed);
            }
    }
    return img;
}

// The KV1200-3 time line: the field cells get the card's values.
QImage renderTimeTemp(const DecodedPage& page, const RenderContext& ctx)
{
    // The unpacked picture is the background; the field cells are blacked out and redrawn on top
    // of it.
    QImage img = unpackColumns(page.bitmap, page.imageWidth);
    const QByteArray& h = page.content;
    // The cell entries start after 7 leading bytes. With fewer there is no field to fill, and the
    // background is returned as it is.
    if (h.size() < 7)
        return img;
    const int colourCode = static_cast<uint8_t>(h[3]);
    const QRgb colour = ctx.colorMode == 0 || colourCode == 1 ? kRed : colourCode == 2 ? kGreen : kYellow;
    const int k = page.count;
    const CardFont& font = fontOf(ctx);
    const QDateTime& t = ctx.now;
    for (int i = 0; i < k;) {
        // An entry is 4 bytes, with the letter first and x little-endian in the last two. Entry 2
        // starts at 7 + 8 = 15, and x bytes 0x2C 0x01 mean column 300.
        const qsizetype e = 7 + 4LL * i;
        if (e + 4 > h.size())
            break;
        const char letter = h[e];
        const int x = static_cast<uint8_t>(h[e + 2]) | (static_cast<uint8_t>(h[e + 3]) << 8);
        int run = 1;
        // Neighbouring entries with the same letter form one field. The cap keeps adjoining fields
        // apart: four h entries become two runs of two. Only the first entry's x is used, and the
        // rest of the run follows at 8-dot steps.
        while (i + run < k && 7 + 4LL * (i + run) + 4 <= h.size() && h[7 + 4 * (i + run)] == letter
               && run < (letter == 'Y' ? 4 : letter == 'T' ? 3 : 2))
            ++run;
        QByteArray v;
        switch (letter) {
        case 'Y': v = QByteArray::number(t.date().year()).rightJustified(4, '0'); break;
        case 'M': v = twoDigits(t.date().month()); break;
        case 'D': v = twoDigits(t.date().day()); break;
        case 'W': v = weekdayName(t); break;
        case 'h': v = twoDigits(t.time().hour()); break;
        case 'm': v = twoDigits(t.time().minute()); break;
        case 's': v = twoDigits(t.time().second()); break;
        case 'T': v = QByteArray::number(ctx.temperature).rightJustified(3, ' '); break;
        default: break;
        }
        // The whole run is blacked out first, so a cell that gets no glyph, such as the leading
        // space of " 25", ends up empty. x comes from the received content, hence the valid()
        // test.
        for (int y = 0; y < 16; ++y)
            for (int dx = 0; dx < 8 * run; ++dx)
                if (img.valid(x + dx, y))
                    img.setPixel(x + dx, y, kBlack);
        // A two-byte weekday name is one wide character, drawn as a single 16-dot glyph.
        if (letter == 'W' && v.size() == 2) {
            drawGlyph(img, x, 0, font.glyph(static_cast<uint8_t>(v[0]), static_cast<uint8_t>(v[1])), 16, colour);
        } else {
            for (int c = 0; c < run && c < v.size(); ++c)
                if (v[c] != ' ')
                    drawGlyph(img, x + 8 * c, 0, font.glyph(static_cast<uint8_t>(v[c])), 8, colour);
        }
        i += run;
    }
    return img;
}

} // namespace render

using namespace render;

// Every 8 dots are a red byte followed by a green one, with the lowest bit leftmost. At width 64,
// row 1, group 2 starts at byte (8 + 2) * 2 = 20.
QImage unpackKv1200Bitmap(const QByteArray& data, int width, int rows)
{
    QImage img = blank(width, rows);
    const int groups = width / 8;
    for (int r = 0; r < rows; ++r)
        for (int g = 0; g < groups; ++g) {
            const qsizetype at = (static_cast<qsizetype>(r) * groups + g) * 2;
            if (at + 1 >= data.size())
                return img;
            const auto red = static_cast<uint8_t>(data[at]), green = static_cast<uint8_t>(data[at + 1]);
            for (int k = 0; k < 8; ++k)
                img.setPixel(g * 8 + k, r, dotColour(red & (1 << k), green & (1 << k)));
        }
    return img;
}

// Here the highest bit is the leftmost dot, the reverse of unpackKv1200Bitmap(). In mono only the
// red byte is present, so at width 64 row 1, group 2 starts at byte 10 instead of 20.
QImage unpackKv1300Bitmap(const QByteArray& data, int width, int height, int colorMode)
{
    QImage img = blank(width, height);
    const int groups = width / 8;
    const int per = colorMode ? 2 : 1;
    for (int r = 0; r < height; ++r)
        for (int g = 0; g < groups; ++g) {
            const qsizetype at = (static_cast<qsizetype>(r) * groups + g) * per;
            if (at + per - 1 >= data.size())
                return img;
            const auto red = static_cast<uint8_t>(data[at]);
            const auto green = per == 2 ? static_cast<uint8_t>(data[at + 1]) : uint8_t(0);
            for (int k = 0; k < 8; ++k)
                img.setPixel(g * 8 + k, r, dotColour(red & (0x80 >> k), green & (0x80 >> k)));
        }
    return img;
}

} // namespace glint::emu
