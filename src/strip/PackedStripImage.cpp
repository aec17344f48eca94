#include "strip/PackedStripImage.h"

#include <algorithm>

namespace glint::PackedStripImage {
namespace {

// A dot counts as lit strictly above 128, as the card's converter always did.
constexpr int kLitAbove = 128;

struct Dot {
    bool red = false;
    bool green = false;
};

Dot dotAt(const QImage& image, int x, int y)
{
    if (x >= image.width() || y >= image.height())
        return {};
    const QRgb c = image.pixel(x, y);
    return {qRed(c) > kLitAbove, qGreen(c) > kLitAbove};
}

QRgb ledColour(bool red, bool green) { return qRgb(red ? 255 : 0, green ? 255 : 0, 0); }

QImage blankImage(int width, int rows)
{
    QImage img(width, rows, QImage::Format_RGB32);
    if (!img.isNull())
        img.fill(Qt::black);
    return img;
}

} // namespace

QByteArray packKv1200(const QImage& image, int width, int rows)
{
    if (width < 8 || rows <= 0)
        return {};
    const int groups = width / 8;
    QByteArray out(qsizetype(groups) * rows * 2, '\0');
    auto* p = reinterpret_cast<uint8_t*>(out.data());
    for (int y = 0; y < rows; ++y)
        for (int g = 0; g < groups; ++g) {
            uint8_t r = 0, gr = 0;
            for (int k = 0; k < 8; ++k) {
                const Dot d = dotAt(image, g * 8 + k, y);
                if (d.red)
                    r |= uint8_t(1u << k);
                if (d.green)
                    gr |= uint8_t(1u << k);
            }
            *p++ = r;
            *p++ = gr;
        }
    return out;
}

QByteArray packKv1300(const QImage& image, int width, int height, int colorMode)
{
    if (width < 8 || height <= 0)
        return {};
    const bool bicolour = colorMode == 1;
    const int groups = width / 8;
    QByteArray out(qsizetype(groups) * height * (bicolour ? 2 : 1), '\0');
    auto* p = reinterpret_cast<uint8_t*>(out.data());
    for (int y = 0; y < height; ++y)
        for (int g = 0; g < groups; ++g) {
            uint8_t r = 0, gr = 0;
            for (int k = 0; k < 8; ++k) {
                const Dot d = dotAt(image, g * 8 + k, y);
                if (d.red)
                    r |= uint8_t(0x80u >> k);
                if (d.green)
                    gr |= uint8_t(0x80u >> k);
            }
            *p++ = r;
            if (bicolour)
                *p++ = gr;
        }
    return out;
}

QImage unpackKv1200(const QByteArray& data, int width, int maxRows)
{
    if (width < 8 || maxRows <= 0)
        return {};
    const qsizetype rowBytes = qsizetype(width / 8) * 2;
    // The image never holds more rows than the data has, so its size is bounded by the input.
    const int rows = int(std::min<qsizetype>(maxRows, data.size() / rowBytes));
    if (rows <= 0)
        return {};
    QImage img = blankImage(width, rows);
    if (img.isNull())
        return {};
    const auto* p = reinterpret_cast<const uint8_t*>(data.constData());
    for (int y = 0; y < rows; ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int g = 0; g < width / 8; ++g) {
            const uint8_t r = *p++;
            const uint8_t gr = *p++;
            for (int k = 0; k < 8; ++k)
                line[g * 8 + k] = ledColour(r & (1u << k), gr & (1u << k));
        }
    }
    return img;
}

QImage unpackKv1300(const QByteArray& data, int width, int maxRows, int colorMode)
{
    if (width < 8 || maxRows <= 0)
        return {};
    const bool bicolour = colorMode == 1;
    const qsizetype rowBytes = qsizetype(width / 8) * (bicolour ? 2 : 1);
    const int rows = int(std::min<qsizetype>(maxRows, data.size() / rowBytes));
    if (rows <= 0)
        return {};
    QImage img = blankImage(width, rows);
    if (img.isNull())
        return {};
    const auto* p = reinterpret_cast<const uint8_t*>(data.constData());
    for (int y = 0; y < rows; ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int g = 0; g < width / 8; ++g) {
            const uint8_t r = *p++;
            const uint8_t gr = bicolour ? *p++ : 0;
            for (int k = 0; k < 8; ++k)
                line[g * 8 + k] = ledColour(r & (0x80u >> k), gr & (0x80u >> k));
        }
    }
    return img;
}

} // namespace glint::PackedStripImage
