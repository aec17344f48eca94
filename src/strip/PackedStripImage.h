#pragma once
#include <QByteArray>
#include <QImage>

namespace glint {

// Dot images in card form. Colours by the cards' rule (LedColour::litOnCard): red, green,
// yellow when both are lit, dark otherwise.
//  KV1200: rows top to bottom, groups of 8 dots, each group a red byte then a green byte,
//          dot k of a group is bit k. 16 rows on a 16-dot screen, else 32.
//  KV1300-I: rows top to bottom, groups of 8 dots, one byte (mono, red) or red then green
//          (bicolour), dot k of a group is bit 7 − k.
namespace PackedStripImage {

// Rows a KV1200 page image has for a screen of this height.
inline int kv1200Rows(int screenHeight) { return screenHeight == 16 ? 16 : 32; }

// image is read at (0,0)..(width,rows); missing pixels count as dark.
QByteArray packKv1200(const QImage& image, int width, int rows);
QByteArray packKv1300(const QImage& image, int width, int height, int colorMode);

// The decoded image: black, red, green or yellow pixels; at most maxRows rows, fewer when
// the data holds fewer.
QImage unpackKv1200(const QByteArray& data, int width, int maxRows);
QImage unpackKv1300(const QByteArray& data, int width, int maxRows, int colorMode);

// imageSize of a packed page: KV1200 in 16-bit units, KV1300-I in bytes.
inline int kv1200ImageSize(int width, int rows) { return width * rows / 8; }
inline int kv1300ImageSize(int width, int height, int colorMode)
{
    return width * height / (colorMode == 1 ? 4 : 8);
}

} // namespace PackedStripImage
} // namespace glint
