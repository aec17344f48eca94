/*
 * Packs a picture into the dot bytes of a graphic-text card, in one of four layouts. For an area
 * page the layout follows from its height and the rows the strips take. The overloads returning a
 * QByteArray size the buffer and pass it to those writing through a pointer. These read pixels
 * through one row accessor that reports dots outside the picture as lit, so they need no size
 * checks of their own.
 */
#include "transmit/LedBitmap.h"

#include "area/AreaCardLimits.h"
#include "area/AreaContent.h"

namespace glint::LedBitmap {
namespace {

constexpr uint32_t kOutside = 0xFFFFFFFFu; // lit in every component

// Row access over a 32-bit copy of the image (no copy when it already is one).
class Rows {
public:
    explicit Rows(const QImage& image)
        : img_(image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32
                   ? image
                   : image.convertToFormat(QImage::Format_RGB32))
    {
    }
    // Row y, or nullptr outside the image.
    const uint32_t* row(int y) const
    {
        if (y < 0 || y >= img_.height())
            return nullptr;
        return reinterpret_cast<const uint32_t*>(img_.constScanLine(y));
    }
    // Only the right edge and a missing row are tested; x must not be negative.
    uint32_t at(const uint32_t* row, int x) const { return row && x < img_.width() ? row[x] : kOutside; }

private:
    QImage img_;
};

} // namespace

// Each column gives 4 bytes from top to bottom, the uppermost dot of each in the lowest bits. A
// black column with a red top dot packs as FE FF FF FF.
void packColumns(const QImage& image, int w, uint8_t* out)
{
    const Rows rows(image);
    const uint32_t* r[16];
    for (int y = 0; y < 16; ++y)
        r[y] = rows.row(y);
    for (int x = 0; x < w; ++x)
        for (int g = 0; g < 4; ++g) {
            uint8_t b = 0;
            for (int k = 0; k < 4; ++k)
                b |= uint8_t(dotValue(rows.at(r[4 * g + k], x)) << (2 * k));
            *out++ = b;
        }
}

// A byte holds two neighbouring columns of rows y and y + 16: upper left in the lowest bits, then
// lower left, upper right, lower right. With w = 65 there are 32 pairs and the last column is not
// sent.
void packTwoColumnRows(const QImage& image, int w, uint8_t* out)
{
    const Rows rows(image);
    const int pairs = w / 2;
    for (int y = 0; y < 16; ++y) {
        const uint32_t* up = rows.row(y);
        const uint32_t* down = rows.row(y + 16);
        for (int j = 0; j < pairs; ++j) {
            const int x = 2 * j;
            *out++ = uint8_t(dotValue(rows.at(up, x)) | dotValue(rows.at(down, x)) << 2
                             | dotValue(rows.at(up, x + 1)) << 4 | dotValue(rows.at(down, x + 1)) << 6);
        }
    }
}

// Rows y, y + 16, y + 32 and y + 48 share a byte, lowest bits first. A 48-row picture leaves the
// top two bits 0.
void packOneColumnRows(const QImage& image, int w, uint8_t* out)
{
    const Rows rows(image);
    for (int y = 0; y < 16; ++y) {
        const uint32_t* r[4] = {rows.row(y), rows.row(y + 16), rows.row(y + 32), rows.row(y + 48)};
        for (int x = 0; x < w; ++x)
            *out++ = uint8_t(dotValue(rows.at(r[0], x)) | dotValue(rows.at(r[1], x)) << 2
                             | dotValue(rows.at(r[2], x)) << 4 | dotValue(rows.at(r[3], x)) << 6);
    }
}

// Bit k comes from row y + 16·k, so row 35 ends up in the bytes of y = 3 as bit 2.
void packMonoRows(const QImage& image, int w, uint8_t* out)
{
    const Rows rows(image);
    for (int y = 0; y < 16; ++y) {
        const uint32_t* r[8];
        for (int k = 0; k < 8; ++k)
            r[k] = rows.row(y + 16 * k);
        for (int x = 0; x < w; ++x) {
            uint8_t b = 0;
            for (int k = 0; k < 8; ++k)
                b |= uint8_t(dotBit(rows.at(r[k], x)) << k);
            *out++ = b;
        }
    }
}

namespace {
template <typename F>
QByteArray packed(int size, F fill)
{
    // Size 0 skips the packer and returns an empty array, which buildAreaImage takes as a page to
    // leave out.
    QByteArray out(size, '\0');
    if (size > 0)
        fill(reinterpret_cast<uint8_t*>(out.data()));
    return out;
}
} // namespace

QByteArray packColumns(const QImage& image, int w)
{
    return packed(columnBytes(w), [&](uint8_t* o) { packColumns(image, w, o); });
}
QByteArray packTwoColumnRows(const QImage& image, int w)
{
    return packed(twoColumnRowBytes(w), [&](uint8_t* o) { packTwoColumnRows(image, w, o); });
}
QByteArray packOneColumnRows(const QImage& image, int w)
{
    return packed(oneColumnRowBytes(w), [&](uint8_t* o) { packOneColumnRows(image, w, o); });
}
QByteArray packMonoRows(const QImage& image, int w)
{
    return packed(monoRowBytes(w), [&](uint8_t* o) { packMonoRows(image, w, o); });
}

int extraRows(uint32_t partMask) { return areaExtraRows(partMask); }

// The sum is tested before the height: among heights the card shows, 64 rows alone go one-column,
// while 64 plus a 16-row strip make 80 and go monochrome.
AreaPacking choosePacking(int h, int e)
{
    if (!cardShowsAreaHeight(h, e))
        return AreaPacking::None;
    if (h + e > 64)
        return AreaPacking::MonoRows;
    if (h == 48 || h == 64)
        return AreaPacking::OneColumnRows;
    return AreaPacking::TwoColumnRows;
}

QByteArray packAreaPage(const QImage& image, int w, int h, int e)
{
    switch (choosePacking(h, e)) {
    case AreaPacking::TwoColumnRows: return packTwoColumnRows(image, w);
    case AreaPacking::OneColumnRows: return packOneColumnRows(image, w);
    case AreaPacking::MonoRows: return packMonoRows(image, w);
    case AreaPacking::None: break;
    }
    return {};
}

} // namespace glint::LedBitmap
