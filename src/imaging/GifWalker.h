#pragma once
#include "core/Status.h"

#include <QByteArray>
#include <QImage>
#include <QRect>
#include <vector>

namespace glint {

// One image of a GIF as the block walk finds it.
struct GifFrameBlock {
    QRect rect;            // offset and size inside the logical screen (descriptor words 1, 3, 5, 7)
    int delay = 0;         // hundredths of a second, from the graphic control block
    int disposal = 0;      // (packed >> 2) & 7; 0 without a graphic control block
    QByteArray standalone; // header + global colour table + control block + image + trailer
};

struct GifStructure {
    int width = 0;  // logical screen
    int height = 0;
    std::vector<GifFrameBlock> frames;
};

// True when the bytes start with "GIF87a" or "GIF89a".
bool isGif(const QByteArray& data);

// Walks the blocks of a GIF: header, global colour table, then extensions and images up to
// the trailer. An unknown block ends the walk; a block that runs past the end of the data
// is an error that says where.
Result<GifStructure> walkGif(const QByteArray& data);

// How long a frame stays: delay × 10 ms above 4, else 100 ms.
int gifFrameIntervalMs(int delay);

// A decoded picture or animation, ready to be played on a canvas.
struct DecodedFrame {
    QImage image;   // the frame's own pixels, rect-sized
    QRect rect;
    int delay = 0;
    int disposal = 0;
};

struct DecodedPicture {
    QSize size;                       // logical screen or picture size
    std::vector<DecodedFrame> frames; // one for a still picture
    bool animated() const { return frames.size() > 1; }
};

// Decodes a picture held in memory: a GIF with several images frame by frame (frames that
// do not decode are skipped), anything else as one picture. Fails when nothing decodes.
Result<DecodedPicture> decodePicture(const QByteArray& data);

// The off-screen picture an animation is drawn into, with the GIF disposal rules.
class GifCanvas {
public:
    GifCanvas() = default;
    GifCanvas(QSize size, QColor background);

    const QImage& image() const { return canvas_; }
    QColor background() const { return background_; }

    void clear(); // the whole canvas in the background colour
    // Draws a frame at its offset; for disposal 3 the area it covers is saved first.
    void draw(const DecodedFrame& frame);
    // After a frame's time: 2 fills its rectangle with the background, 3 puts the saved
    // area back; other methods leave the drawing as it is.
    void dispose(const DecodedFrame& frame);

private:
    QImage canvas_;
    QColor background_;
    QImage saved_;
    QRect savedRect_;
};

} // namespace glint
