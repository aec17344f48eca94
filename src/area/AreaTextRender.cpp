/*
 * Turns a rich-text document into page images of a given size and attaches them as pages to an
 * AreaContent. renderAreaTextImages sets up one DocumentRenderer for the width and passes it to
 * one of three layout routines. The default one takes the page breaks the renderer gives; the
 * other two draw into tall scratch images through forEachRun, cut these into runs of inked rows
 * and place the runs themselves. Finished pages go through applyAreaTextEffect, which colours only
 * exactly black dots. appendAreaTextPages is a separate step that numbers the images and gives
 * them their place and timing.
 */
#include "area/AreaTextRender.h"

#include "richtext/Render.h"

#include <QPainter>
#include <QTextDocument>

#include <algorithm>

namespace glint {
namespace {

using richtext::DocumentRenderer;

constexpr int kChunkRows = 512;

// Both sides are raised to at least 1, because a QImage with a zero side is null and has no dots
// to fill or paint on.
QImage filled(int w, int h, QRgb c)
{
    QImage img(std::max(1, w), std::max(1, h), QImage::Format_RGB32);
    img.fill(c);
    return img;
}

// The top byte is forced to 0xFF so that a dot can be compared directly with a qRgb() value, which
// carries 0xFF there.
inline QRgb px(const QImage& img, int x, int y) { return reinterpret_cast<const QRgb*>(img.constScanLine(y))[x] | 0xFF000000u; }

void copyRows(const QImage& from, int firstRow, int rows, QImage& to, int atY, int columns = -1, int fromX = 0, int atX = 0)
{
    // Qt takes a source height of zero as "down to the bottom edge", so without this return a
    // request for no rows would copy the rest of the image.
    if (rows <= 0)
        return;
    QPainter p(&to);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    const int w = columns < 0 ? from.width() : columns;
    p.drawImage(QPoint(atX, atY), from, QRect(fromX, firstRow, w, rows));
}

// Rows of one chunk whose dots are not all the background, as runs [a, a + F).
struct Run {
    int a;
    int F;
};
// Ink on rows 3, 4, 5 and 9 gives the runs {3, 3} and {9, 1}. bg must have its top byte at 0xFF,
// as QColor::rgb() of an opaque colour does, or no row would ever match it.
std::vector<Run> inkRuns(const QImage& s, QRgb bg, int width)
{
    const int rows = s.height();
    // The extra entry past the last row stays blank and works as a stop: the loop below looks at r
    // + 1, so a run that reaches the bottom row ends there.
    std::vector<char> blank(size_t(rows) + 1, 1);
    if (width > 0)
        for (int r = 0; r < rows; ++r) {
            const QRgb* line = reinterpret_cast<const QRgb*>(s.constScanLine(r));
            bool all = true;
            for (int x = 0; x < width && all; ++x)
                all = (line[x] | 0xFF000000u) == bg;
            blank[size_t(r)] = all;
        }
    std::vector<Run> runs;
    int r = 0;
    while (r < rows) {
        while (r < rows && blank[size_t(r)])
            ++r;
        if (r >= rows)
            break;
        const int a = r;
        while (!blank[size_t(r) + 1])
            ++r;
        runs.push_back({a, r - a + 1});
        ++r;
    }
    return runs;
}

// Renders the document chunk by chunk (W × 512 scratch in the background colour) and
// hands every ink run to sink(scratch, run).
template <typename Sink>
void forEachRun(const DocumentRenderer& r, int W, QRgb bg, Sink sink)
{
    int start = 0;
    const int length = r.characterCount();
    while (true) {
        QImage s = filled(W, kChunkRows, bg);
        const int next = r.render(start, s, QRect(0, 0, W, kChunkRows), QColor::fromRgb(bg));
        for (const Run& run : inkRuns(s, bg, W))
            sink(s, run);
        // Goes on only if the renderer moved forward and characters are left. Without the first
        // test, a position it cannot get past would be rendered again without end.
        if (next > start && next < length)
            start = next;
        else
            break;
    }
}

std::vector<QImage> defaultMode(const DocumentRenderer& r, int W, int H, const AreaTextStyle& st)
{
    const QRgb bg = areaBackgroundColor(st.background).rgb();
    const QColor c = areaEffectColor(st.effectColor);
    std::vector<QImage> pages;
    int start = 0;
    while (start < r.characterCount()) {
        // White is none of the background colours, so a dot in column 1 that is no longer white
        // was painted by render. The lowest such dot gives hb, the number of rows to copy.
        QImage s = filled(W, H, qRgb(255, 255, 255));
        QImage p = filled(W, H, bg);
        const int next = r.render(start, s, QRect(0, 0, W, H), QColor::fromRgb(bg));
        if (next <= start)
            break;
        int hb = 0;
        if (W > 1)
            for (int y = H - 1; y >= 0; --y)
                if (px(s, 1, y) != qRgb(255, 255, 255)) {
                    hb = y + 1;
                    break;
                }
        // With H = 64 and hb = 40 the text starts at row 12, leaving 12 background rows above and
        // below.
        const int oy = st.verticalCenter ? (H - hb) / 2 : 0;
        copyRows(s, 0, hb, p, oy);
        applyAreaTextEffect(p, st.effectKind, c);
        pages.push_back(std::move(p));
        start = next;
    }
    return pages;
}

// Places runs top down with a fixed gap. With H = 32, runs of 12 rows and lineSpacing 5 (s = 4),
// the first run goes to row 0 and the second to row 16, so used is 28. The third would start at 32
// and opens a new page; centring then moves the full page down by 2.
std::vector<QImage> fixedSpacingMode(const DocumentRenderer& r, int W, int H, const AreaTextStyle& st)
{
    const QRgb bg = areaBackgroundColor(st.background).rgb();
    const QColor c = areaEffectColor(st.effectColor);
    // The setting is one more than the number of blank rows between runs: 1 gives none, 5 gives
    // four.
    const int s = std::clamp(st.lineSpacing, 1, 80) - 1;
    std::vector<QImage> pages;
    QImage p = filled(W, H, bg);
    int y = 0, used = 0;
    bool placed = false;
    // Closes the page but leaves y and used to the caller, which sets both for the next run. The
    // effect comes after the shift because only the first used rows are moved, and an outline
    // below them would be lost.
    auto finish = [&] {
        if (st.verticalCenter && used < H) {
            const int down = (H - used) / 2;
            QImage moved = filled(W, H, bg);
            copyRows(p, 0, used, moved, down);
            p = std::move(moved);
        }
        applyAreaTextEffect(p, st.effectKind, c);
        pages.push_back(std::move(p));
        p = filled(W, H, bg);
        placed = false;
    };
    forEachRun(r, W, bg, [&](const QImage& scratch, const Run& run) {
        if (y + run.F > H) {
            // A run taller than the page on an empty page stays there, clipped: no blank page.
            if (placed)
                finish();
            copyRows(scratch, run.a, run.F, p, 0);
            // Capped at H so that a clipped run is not shifted by the centring. y still goes past
            // H, which makes the next run open a new page.
            used = std::min(run.F, H);
            y = run.F + s;
        } else {
            copyRows(scratch, run.a, run.F, p, y);
            used = y + run.F;
            y = used + s;
        }
        placed = true;
    });
    if (placed)
        finish();
    return pages;
}

// Lays the runs side by side in one long line and cuts that line into pages wherever the width is
// reached, even inside a character.
std::vector<QImage> singleLineMode(const DocumentRenderer& r, int W, int H, const AreaTextStyle& st)
{
    const QRgb bg = areaBackgroundColor(st.background).rgb();
    const QColor c = areaEffectColor(st.effectColor);
    std::vector<QImage> pages;
    QImage p = filled(W, H, bg);
    int x = 0;
    auto flushPage = [&] {
        applyAreaTextEffect(p, st.effectKind, c);
        pages.push_back(std::move(p));
        p = filled(W, H, bg);
    };
    forEachRun(r, W, bg, [&](const QImage& scratch, const Run& run) {
        QImage l = filled(W, H, bg);
        // A run taller than the page gets a negative offset and loses rows at both ends: 20 rows
        // on a page of 16 start at -2.
        copyRows(scratch, run.a, run.F, l, (H - run.F) / 2);
        // The effect is applied before measuring so that its dots count towards the width of the
        // piece.
        applyAreaTextEffect(l, st.effectKind, c);
        int right = -1;
        for (int yy = 0; yy < H; ++yy) {
            const QRgb* line = reinterpret_cast<const QRgb*>(l.constScanLine(yy));
            // Looks only at columns beyond the best found so far, so right ends as the furthest
            // column that differs from the background in any row.
            for (int xx = W - 1; xx > right; --xx)
                if ((line[xx] | 0xFF000000u) != bg) {
                    right = xx;
                    break;
                }
        }
        if (right < 0)
            return;
        const int E = right + 1;
        // With W = 64, x = 40 and E = 50, 24 columns finish this page and the other 26 start the
        // next, so x becomes 26. E is at most W, so a piece crosses no more than one page edge.
        if (x + E > W) {
            copyRows(l, 0, H, p, 0, W - x, 0, x);
            flushPage();
            copyRows(l, 0, H, p, 0, E - (W - x), W - x, 0);
            x = x + E - W;
        } else {
            copyRows(l, 0, H, p, 0, E, 0, x);
            x += E;
        }
    });
    // Both branches above leave x above zero, so zero here means that nothing was placed and no
    // blank page is added.
    if (x != 0)
        flushPage();
    return pages;
}

} // namespace

QColor areaBackgroundColor(int background)
{
    switch (background) {
    case 1: return QColor(255, 255, 0);
    case 2: return QColor(255, 0, 0);
    case 3: return QColor(0, 255, 0);
    default: return QColor(0, 0, 0);
    }
}

QColor areaFontColor(int index)
{
    switch (index) {
    case 1: return QColor(255, 255, 0);
    case 2: return QColor(255, 0, 0);
    case 3: return QColor(0, 255, 0);
    default: return QColor(0, 0, 15);
    }
}

QColor areaEffectColor(int effectColor)
{
    switch (effectColor) {
    case 1: return QColor(255, 0, 0);
    case 2: return QColor(0, 255, 0);
    case 3: return QColor(255, 255, 0);
    default: return {};
    }
}

void applyAreaTextEffect(QImage& image, int effectKind, const QColor& c)
{
    if (!c.isValid() || image.isNull())
        return;
    // The code below reads and writes dots as 32-bit QRgb values, which needs this format.
    if (image.format() != QImage::Format_RGB32)
        image = image.convertToFormat(QImage::Format_RGB32);
    // Neighbours are judged from a copy; reading the image being painted would let fresh outline
    // dots grow outlines of their own.
    const QImage before = image.copy();
    const QRgb paintColour = c.rgb() | 0xFF000000u;
    const QRgb black = qRgb(0, 0, 0);
    const int w = image.width(), h = image.height();
    auto paint = [&](int x, int y) {
        if (x < 0 || y < 0 || x >= w || y >= h)
            return;
        QRgb& d = reinterpret_cast<QRgb*>(image.scanLine(y))[x];
        if ((d | 0xFF000000u) == black)
            d = paintColour;
    };
    for (int y = 0; y < h; ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(before.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            if ((line[x] | 0xFF000000u) == black)
                continue;
            // A lit dot at (5, 5) paints (6, 6) for kind 1. Any other kind takes the outline
            // below.
            if (effectKind == 1) {
                paint(x + 1, y + 1);
                continue;
            }
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    if (dx || dy)
                        paint(x + dx, y + dy);
        }
    }
}

std::vector<QImage> renderAreaTextImages(const QTextDocument& doc, int width, int height, const AreaTextStyle& style)
{
    // A QTextDocument without text still counts one character, its closing paragraph mark.
    if (doc.characterCount() <= 1 || width <= 0 || height <= 0)
        return {};
    const DocumentRenderer r(doc, width);
    if (style.singleLine)
        return singleLineMode(r, width, height, style);
    if (style.lineSpacing != 0)
        return fixedSpacingMode(r, width, height, style);
    return defaultMode(r, width, height, style);
}

// Numbering goes on from the pages already there: with sourceBase 0x020300 and two pages of that
// item present, the next image gets source 0x020303 and a name with 3 in it.
int appendAreaTextPages(AreaContent& content, const std::vector<QImage>& images, const AreaGeometry& g,
                        const AreaPageAttributes& a, uint32_t sourceBase, const QString& baseName)
{
    const uint32_t item = sourceBase & 0xFFFF00u;
    int k = 0;
    for (const AreaPage& p : content.pages)
        k += (p.source & 0xFFFF00u) == item;
    for (const QImage& img : images) {
        ++k;
        AreaPage page;
        page.name = baseName + QStringLiteral("-%1页").arg(k);
        page.source = item + uint32_t(k);
        page.x = g.x;
        page.y = g.y;
        page.width = g.width;
        page.height = g.height;
        page.effect = a.effect;
        page.speed = a.speed;
        page.clearFirst = a.clearFirst;
        page.dwell = a.dwell;
        page.image = img;
        content.appendPage(std::move(page));
    }
    return int(images.size());
}

} // namespace glint
