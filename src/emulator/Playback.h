#pragma once
#include "emulator/PageRender.h"

#include <QImage>
#include <cstdint>
#include <vector>

namespace glint::emu {

// How a card plays what it holds: entry effects, speeds and dwell times, and the screen of
// a graphic-text card put together from its three parts.

// One frame of an entry effect (0..14) after `step` of `steps` steps from `from` to `to`
// (same size). Effect 0 (random) plays the effect `randomPick` (1..13).
QImage entryFrame(const QImage& from, const QImage& to, int effect, int step, int steps, int randomPick = 1);
// Steps an effect takes on a picture of this size (0 for an effect shown at once).
int entrySteps(int effect, int width, int height, int randomPick = 1);
// Milliseconds per step for a speed index 0..29.
int stepMs(int speed);

// One page of a play list: its picture and how it enters and stays.
struct PlayItem {
    QImage image;
    int effect = 0;
    int speed = 0;     // index 0..29 (without the clear flag)
    bool clearFirst = false;
    int dwellMs = 0;
};
// What a play list shows t ms after it started; it loops. With one item, the item after it
// has entered. An empty list: a black w × h picture.
QImage playAt(const std::vector<PlayItem>& items, int64_t t, int w, int h);
// Length of one round of the list in ms.
int64_t playLength(const std::vector<PlayItem>& items, int w, int h);

// The parts of a graphic-text card, decoded from what it received.
struct GraphicTextParts {
    bool timeLine = false;
    bool area = false;
    bool lineText = false;
    const DecodedPage* timeTemp = nullptr;
    std::vector<const DecodedPage*> areaPages;
    std::vector<const DecodedPage*> lineSegments;
};
GraphicTextParts graphicTextParts(const std::vector<DecodedPage>& pages, int partMask);

// The rows the area takes on a W × H graphic-text screen with these parts.
QRect areaRect(const GraphicTextParts& parts, int width, int height);

// The whole graphic-text screen t ms after its program arrived: time line from ctx.now,
// area pages and line segments playing.
QImage graphicTextFrame(const std::vector<DecodedPage>& pages, const RenderContext& ctx, int64_t t);
// One screen per area page once it has entered (the time line from ctx.now, the single
// line showing its segment of the same number, cycling).
std::vector<QImage> graphicTextScreens(const std::vector<DecodedPage>& pages, const RenderContext& ctx);

// A mono screen lights only red: a dot is red where its red is lit, else black.
void keepRedOnly(QImage& image);

} // namespace glint::emu
