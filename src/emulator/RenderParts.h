#pragma once
// Inside the virtual display: what the text and bitmap renderers share. Callers use
// emulator/PageRender.h.
#include "emulator/PageRender.h"

#include <QByteArray>
#include <QImage>
#include <vector>

namespace glint::emu::render {

inline const QRgb kBlack = qRgb(0, 0, 0);
inline const QRgb kRed = qRgb(255, 0, 0);
inline const QRgb kGreen = qRgb(0, 255, 0);
inline const QRgb kYellow = qRgb(255, 255, 0);

inline QRgb dotColour(bool red, bool green)
{
    if (red && green)
        return kYellow;
    if (red)
        return kRed;
    if (green)
        return kGreen;
    return kBlack;
}

// The 2-bit dot value of the KV1200-3 packings: bit 0 set = red dark, bit 1 set = green dark.
inline QRgb fromDotValue(int v) { return dotColour(!(v & 1), !(v & 2)); }

inline QImage blank(int w, int h)
{
    QImage img(std::max(w, 1), std::max(h, 1), QImage::Format_RGB32);
    img.fill(kBlack);
    return img;
}

// One character cell run: the bytes to draw and their colours.
struct Glyphs {
    QByteArray bytes;
    std::vector<QRgb> colours;
    void add(char b, QRgb c)
    {
        bytes.append(b);
        colours.push_back(c);
    }
    void add(const QByteArray& s, QRgb c)
    {
        for (char b : s)
            add(b, c);
    }
};

const CardFont& fontOf(const RenderContext& ctx);
void drawGlyph(QImage& img, int x0, int y0, const std::vector<bool>& dots, int w, QRgb colour);
QByteArray weekdayName(const QDateTime& now);
QByteArray twoDigits(int v);

// Character pages (TextPageRender.cpp): the content with the card's values put in, drawn in
// KV1200 cells or in the KV1300-I flow.
Glyphs expandKv1200(const DecodedPage& page, const RenderContext& ctx);
Glyphs expandKv1300(const DecodedPage& page, const RenderContext& ctx);
void drawCells(QImage& img, const Glyphs& g, const RenderContext& ctx);
void drawFlow(QImage& img, const Glyphs& g, const RenderContext& ctx);

// KV1200-3 packings (BitmapRender.cpp).
QImage unpackColumns(const QByteArray& data, int width);
QImage unpackArea(const DecodedPage& page, int width);
QImage renderTimeTemp(const DecodedPage& page, const RenderContext& ctx);

} // namespace glint::emu::render
