#include "strip/PackedStripImage.h"

#include "core/LedColours.h"

#include <algorithm>

namespace glint::PackedStripImage {
namespace {

// How a card form lays out a row: the bit of dot k in its group of 8, and whether a
// green byte follows each red one.
struct RowLayout {
    bool highBitFirst;
    bool green;
    uint8_t bit(int k) const { return uint8_t(highBitFirst ? 0x80u >> k : 1u << k); }
};

constexpr RowLayout kv1200Layout() { return {false, true}; }
constexpr RowLayout kv1300Layout(int colorMode) { return {true, colorMode == 1}; }

// Formats whose scan lines hold the value pixel() returns, so rows can be read directly.
bool scanLineReadable(const QImage& image)
{
    switch (image.format()) {
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied:
        return true;
    default:
        return false;
    }
}

// rowAt(y) gives a function x → pixel for a row inside the image.
template <typename RowAt>
QByteArray packRows(const QImage& image, int width, int rows, RowLayout layout, RowAt rowAt)
{
    if (width < 8 || rows <= 0)
        return {};
    const int groups = width / 8;
    const int imgW = image.width(), imgH = image.height();
    QByteArray out(qsizetype(groups) * rows * (layout.green ? 2 : 1), '\0');
    auto* p = reinterpret_cast<uint8_t*>(out.data());
    for (int y = 0; y < rows; ++y) {
        // Missing pixels count as dark.
        const bool inside = y < imgH;
        const auto pixel = rowAt(inside ? y : 0);
        for (int g = 0; g < groups; ++g) {
            uint8_t r = 0, gr = 0;
            for (int k = 0; k < 8 && inside; ++k) {
                const int x = g * 8 + k;
                if (x >= imgW)
                    break;
                const QRgb c = pixel(x);
                if (LedColour::redOnCard(c))
                    r |= layout.bit(k);
                if (LedColour::greenOnCard(c))
                    gr |= layout.bit(k);
            }
            *p++ = r;
            if (layout.green)
                *p++ = gr;
        }
    }
    return out;
}

QByteArray pack(const QImage& image, int width, int rows, RowLayout layout)
{
    if (scanLineReadable(image))
        return packRows(image, width, rows, layout, [&](int y) {
            const auto* line = image.height() > 0 ? reinterpret_cast<const QRgb*>(image.constScanLine(y)) : nullptr;
            return [line](int x) { return line[x]; };
        });
    return packRows(image, width, rows, layout, [&](int y) { return [&image, y](int x) { return image.pixel(x, y); }; });
}

QRgb ledColour(bool red, bool green) { return qRgb(red ? 255 : 0, green ? 255 : 0, 0); }

QImage unpack(const QByteArray& data, int width, int maxRows, RowLayout layout)
{
    if (width < 8 || maxRows <= 0)
        return {};
    const qsizetype rowBytes = qsizetype(width / 8) * (layout.green ? 2 : 1);
    // The image never holds more rows than the data has, so its size is bounded by the input.
    const int rows = int(std::min<qsizetype>(maxRows, data.size() / rowBytes));
    if (rows <= 0)
        return {};
    QImage img(width, rows, QImage::Format_RGB32);
    if (img.isNull())
        return {};
    img.fill(Qt::black);
    const auto* p = reinterpret_cast<const uint8_t*>(data.constData());
    for (int y = 0; y < rows; ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int g = 0; g < width / 8; ++g) {
            const uint8_t r = *p++;
            const uint8_t gr = layout.green ? *p++ : 0;
            for (int k = 0; k < 8; ++k)
                line[g * 8 + k] = ledColour(r & layout.bit(k), gr & layout.bit(k));
        }
    }
    return img;
}

} // namespace

QByteArray packKv1200(const QImage& image, int width, int rows) { return pack(image, width, rows, kv1200Layout()); }

QByteArray packKv1300(const QImage& image, int width, int height, int colorMode)
{
    return pack(image, width, height, kv1300Layout(colorMode));
}

QImage unpackKv1200(const QByteArray& data, int width, int maxRows)
{
    return unpack(data, width, maxRows, kv1200Layout());
}

QImage unpackKv1300(const QByteArray& data, int width, int maxRows, int colorMode)
{
    return unpack(data, width, maxRows, kv1300Layout(colorMode));
}

} // namespace glint::PackedStripImage
