#pragma once
#include <QByteArray>
#include <QImage>
#include <QPoint>
#include <vector>

namespace glint {

// A small GIF89a encoder: one global 256-colour table (a 6×6×6 colour cube and greys),
// LZW-compressed images, an optional looping animation. Used to make our own pictures
// (the send panel's animation) and test fixtures.
struct GifWriterFrame {
    QImage image;
    QPoint offset;
    int delay = 10;    // hundredths of a second
    int disposal = 0;  // 0–3
    bool withControlBlock = true;
};

QByteArray encodeGif(QSize screen, const std::vector<GifWriterFrame>& frames, bool loop = true);

} // namespace glint
