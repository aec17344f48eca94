/*
 * Works out which picture a card shows at a given moment. playAt folds the time into one round of
 * the list, walks to the item on show and, while that item is still entering, has entryFrame mix
 * the old and new picture. For a graphic-text card, graphicTextParts sorts the decoded pages, the
 * area and the single line play as two separate lists, and compose lays them out with the time
 * line. No state is kept here between calls, so frames may be asked for in any order.
 */
#include "emulator/Playback.h"

#include "core/LedColours.h"

#include <QPainter>
#include <algorithm>

namespace glint::emu {
namespace {

QImage blackImage(int w, int h)
{
    QImage img(std::max(w, 1), std::max(h, 1), QImage::Format_RGB32);
    img.fill(qRgb(0, 0, 0));
    return img;
}

// Crops or pads from the top left corner and does not scale. A picture that already has the size
// and format is returned as it is, sharing its pixels.
QImage fitted(const QImage& src, int w, int h)
{
    if (src.width() == w && src.height() == h && src.format() == QImage::Format_RGB32)
        return src;
    QImage img = blackImage(w, h);
    QPainter(&img).drawImage(0, 0, src);
    return img;
}

// Reduces effects to the thirteen that can be drawn; numbers outside 0..14 become the flip.
// entrySteps and entryFrame need the same randomPick, or the step count belongs to another effect.
int effective(int effect, int randomPick)
{
    if (effect == 0)
        return std::clamp(randomPick, 1, 13);
    if (effect == 14)
        return 10; // continuous left move: a move without a pause
    return effect >= 1 && effect <= 13 ? effect : 1;
}

} // namespace

// A higher index is slower: 0 gives 2 ms, 4 gives 10 ms, 29 gives 60 ms. The result stays above
// zero, as playAt divides by it.
int stepMs(int speed) { return 2 * (std::clamp(speed, 0, 29) + 1); }

int entrySteps(int effect, int width, int height, int randomPick)
{
    switch (effective(effect, randomPick)) {
    case 2: case 3: case 10: case 11: return width;
    case 4: case 5: case 12: case 13: return height;
    case 6: case 7: return (width + 1) / 2;
    case 8: case 9: return (height + 1) / 2;
    default: return 0; // 1: flip
    }
}

QImage entryFrame(const QImage& fromIn, const QImage& toIn, int effect, int step, int steps, int randomPick)
{
    const int w = toIn.width(), h = toIn.height();
    const QImage to = fitted(toIn, w, h);
    if (steps <= 0 || step >= steps)
        return to;
    const QImage from = fitted(fromIn, w, h);
    // out shares its pixels with from until painting detaches it, so the moving effects can still
    // read the old page while they overwrite out.
    QImage out = from;
    QPainter p(&out);
    const int e = effective(effect, randomPick);
    // How much of the new page is in: 32 of 64 steps at width 128 gives 64 columns. With the count
    // from entrySteps, effects 2, 3, 10 and 11 advance one column per step.
    const int kx = int(int64_t(step) * w / steps), ky = int(int64_t(step) * h / steps);
    switch (e) {
    case 2: p.drawImage(QRect(0, 0, kx, h), to, QRect(0, 0, kx, h)); break;
    case 3: p.drawImage(QRect(w - kx, 0, kx, h), to, QRect(w - kx, 0, kx, h)); break;
    case 4: p.drawImage(QRect(0, 0, w, ky), to, QRect(0, 0, w, ky)); break;
    case 5: p.drawImage(QRect(0, h - ky, w, ky), to, QRect(0, h - ky, w, ky)); break;
    case 6: {
        const int k = std::min(step, (w + 1) / 2);
        p.drawImage(QRect(0, 0, k, h), to, QRect(0, 0, k, h));
        p.drawImage(QRect(w - k, 0, k, h), to, QRect(w - k, 0, k, h));
        break;
    }
    case 7: {
        const int k = std::min(step, (w + 1) / 2), c = w / 2;
        p.drawImage(QRect(c - k, 0, 2 * k, h), to, QRect(c - k, 0, 2 * k, h));
        break;
    }
    case 8: {
        const int k = std::min(step, (h + 1) / 2);
        p.drawImage(QRect(0, 0, w, k), to, QRect(0, 0, w, k));
        p.drawImage(QRect(0, h - k, w, k), to, QRect(0, h - k, w, k));
        break;
    }
    case 9: {
        const int k = std::min(step, (h + 1) / 2), c = h / 2;
        p.drawImage(QRect(0, c - k, w, 2 * k), to, QRect(0, c - k, w, 2 * k));
        break;
    }
    case 10: // the new page pushes the old one out to the left
        p.drawImage(0, 0, from, kx, 0, w - kx, h);
        p.drawImage(w - kx, 0, to, 0, 0, kx, h);
        break;
    case 11:
        p.drawImage(kx, 0, from, 0, 0, w - kx, h);
        p.drawImage(0, 0, to, w - kx, 0, kx, h);
        break;
    case 12:
        p.drawImage(0, 0, from, 0, ky, w, h - ky);
        p.drawImage(0, h - ky, to, 0, 0, w, ky);
        break;
    case 13:
        p.drawImage(0, ky, from, 0, 0, w, h - ky);
        p.drawImage(0, 0, to, 0, h - ky, w, ky);
        break;
    default: p.end(); return to;
    }
    return out;
}

namespace {
// Depends only on the index, so itemLength and playAt agree on the effect of an item. As 7 and 13
// share no factor, thirteen items in a row get different picks: 1, 8, 2, 9 and so on.
int pickFor(size_t index) { return 1 + int(index * 7 % 13); }

// Effect 10 at width 128, speed 4 and 1000 ms dwell lasts 128 × 10 + 1000 = 2280 ms. Effect 14
// drops the dwell, so the next page follows at once.
int64_t itemLength(const PlayItem& it, size_t index, int w, int h)
{
    const int dwell = it.effect == 14 ? 0 : std::max(it.dwellMs, 0);
    return int64_t(entrySteps(it.effect, w, h, pickFor(index))) * stepMs(it.speed) + dwell;
}
} // namespace

int64_t playLength(const std::vector<PlayItem>& items, int w, int h)
{
    int64_t total = 0;
    for (size_t i = 0; i < items.size(); ++i)
        total += itemLength(items[i], i, w, h);
    return total;
}

QImage playAt(const std::vector<PlayItem>& items, int64_t t, int w, int h)
{
    if (items.empty())
        return blackImage(w, h);
    const int64_t round = playLength(items, w, h);
    // A list of flips without dwell takes no time; leaving here also keeps the modulo below from
    // dividing by zero.
    if (round <= 0)
        return fitted(items.back().image, w, h);
    const bool firstRound = t < round;
    int64_t in = std::max<int64_t>(t, 0) % round;
    for (size_t i = 0; i < items.size(); ++i) {
        const PlayItem& it = items[i];
        const int64_t len = itemLength(it, i, w, h);
        if (in >= len) {
            in -= len;
            continue;
        }
        const int steps = entrySteps(it.effect, w, h, pickFor(i));
        const int64_t entry = int64_t(steps) * stepMs(it.speed);
        if (in >= entry)
            return fitted(it.image, w, h);
        QImage from;
        // The first page enters over black once; in later rounds it enters over the last item,
        // which is the page itself when the list holds only one.
        if (it.clearFirst || (i == 0 && firstRound))
            from = blackImage(w, h);
        else
            from = items[i == 0 ? items.size() - 1 : i - 1].image;
        return entryFrame(from, it.image, it.effect, int(in / stepMs(it.speed)), steps, pickFor(i));
    }
    return fitted(items.back().image, w, h);
}

// The result points into pages, so that vector must outlive it unchanged. Of several
// time-temperature pages the last one counts.
GraphicTextParts graphicTextParts(const std::vector<DecodedPage>& pages, int partMask)
{
    GraphicTextParts parts;
    for (const DecodedPage& p : pages) {
        if (p.kind == PageKind::AreaPage)
            parts.areaPages.push_back(&p);
        else if (p.kind == PageKind::LineText)
            parts.lineSegments.push_back(&p);
        else if (p.kind == PageKind::TimeTemp)
            parts.timeTemp = &p;
    }
    // A mask of 0 or more decides alone, even for a part without pages: 5 means time line and
    // single line, no area.
    if (partMask >= 0) {
        parts.timeLine = partMask & 4;
        parts.area = partMask & 2;
        parts.lineText = partMask & 1;
    } else {
        parts.timeLine = parts.timeTemp != nullptr;
        parts.area = !parts.areaPages.empty();
        parts.lineText = !parts.lineSegments.empty();
    }
    return parts;
}

QRect areaRect(const GraphicTextParts& parts, int width, int height)
{
    const int top = parts.timeLine ? 16 : 0;
    const int h = height - top - (parts.lineText ? 16 : 0);
    return QRect(0, top, width, std::max(h, 0));
}

void keepRedOnly(QImage& image)
{
    if (image.format() != QImage::Format_RGB32)
        image = image.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            row[x] = LedColour::redOnCard(row[x]) ? qRgb(255, 0, 0) : qRgb(0, 0, 0);
    }
}

namespace {

std::vector<PlayItem> areaItems(const GraphicTextParts& parts, const RenderContext& ctx)
{
    std::vector<PlayItem> items;
    // The speed word carries two things: 0x25 is speed index 5 with the clear flag 0x20 set. Dwell
    // counts tenths of a second, so 30 becomes 3000 ms.
    for (const DecodedPage* p : parts.areaPages)
        items.push_back({renderPage(*p, ctx), p->effect, p->speed & 0x1F, bool(p->speed & 0x20), p->dwell * 100});
    return items;
}

std::vector<PlayItem> lineItems(const GraphicTextParts& parts, const RenderContext& ctx)
{
    std::vector<PlayItem> items;
    for (const DecodedPage* p : parts.lineSegments)
        // 0 scrolls in from the right ("左移"), 1 replaces the segment ("翻页").
        items.push_back({renderPage(*p, ctx), p->effect == 0 ? 10 : 1, p->speed, false, p->dwell * 100});
    return items;
}

QImage compose(const GraphicTextParts& parts, const RenderContext& ctx, const QImage& area, const QImage& line)
{
    QImage img = blackImage(ctx.width, ctx.height);
    QPainter p(&img);
    if (parts.timeLine && parts.timeTemp)
        p.drawImage(0, 0, renderPage(*parts.timeTemp, ctx), 0, 0, ctx.width, 16);
    const QRect a = areaRect(parts, ctx.width, ctx.height);
    if (parts.area && !area.isNull())
        p.drawImage(a.topLeft(), area, QRect(0, 0, a.width(), a.height()));
    if (parts.lineText && !line.isNull())
        p.drawImage(0, ctx.height - 16, line, 0, 0, ctx.width, 16);
    // The painter must be finished before keepRedOnly rewrites or replaces the image it paints on.
    p.end();
    if (ctx.colorMode == 0)
        keepRedOnly(img);
    return img;
}

} // namespace

// Area and line loop on their own round lengths from the same t. Each call renders their pages
// anew.
QImage graphicTextFrame(const std::vector<DecodedPage>& pages, const RenderContext& ctx, int64_t t)
{
    const GraphicTextParts parts = graphicTextParts(pages, ctx.partMask);
    const QRect a = areaRect(parts, ctx.width, ctx.height);
    const std::vector<PlayItem> area = areaItems(parts, ctx), line = lineItems(parts, ctx);
    return compose(parts, ctx, area.empty() ? QImage() : playAt(area, t, a.width(), std::max(a.height(), 1)),
                   line.empty() ? QImage() : playAt(line, t, ctx.width, 16));
}

std::vector<QImage> graphicTextScreens(const std::vector<DecodedPage>& pages, const RenderContext& ctx)
{
    const GraphicTextParts parts = graphicTextParts(pages, ctx.partMask);
    const std::vector<PlayItem> area = areaItems(parts, ctx), line = lineItems(parts, ctx);
    // The longer list sets the count and the shorter repeats: 3 area pages with 2 segments show
    // segments 0, 1, 0. The 1 leaves a screen for a time line alone.
    const size_t n = std::max<size_t>({area.size(), line.size(), 1});
    std::vector<QImage> screens;
    for (size_t i = 0; i < n; ++i)
        screens.push_back(compose(parts, ctx, area.empty() ? QImage() : area[i % area.size()].image,
                                  line.empty() ? QImage() : line[i % line.size()].image));
    return screens;
}

} // namespace glint::emu
