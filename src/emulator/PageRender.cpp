#include "emulator/PageRender.h"

#include "emulator/RenderParts.h"

#include <QPainter>

// What the display shows for one page; the text pages are drawn in TextPageRender.cpp, the
// bitmaps read back in BitmapRender.cpp, the glyphs come from CardFont.cpp.
namespace glint::emu {

using namespace render;

// The size of the result depends on the kind: text, templates and bitmaps fill the whole screen
// size, an area page has the height of its area, and the two line kinds are strips 16 rows high.
// Placing the smaller ones on the screen is left to the caller.
QImage renderPage(const DecodedPage& page, const RenderContext& ctx)
{
    const bool kv13 = ctx.model == 3;
    switch (page.kind) {
    case PageKind::FontText:
    case PageKind::Time:
    case PageKind::Countdown:
    case PageKind::Temperature: {
        QImage img = blank(ctx.width, ctx.height);
        if (kv13)
            drawFlow(img, expandKv1300(page, ctx), ctx);
        else
            drawCells(img, expandKv1200(page, ctx), ctx);
        return img;
    }
    case PageKind::Bitmap: {
        QImage img = blank(ctx.width, ctx.height);
        const QImage dots = kv13 ? unpackKv1300Bitmap(page.bitmap, page.imageWidth, page.imageHeight, ctx.colorMode)
                                 : unpackKv1200Bitmap(page.bitmap, page.imageWidth, page.imageHeight);
        // Placed at the top left: a smaller picture leaves black around it, a larger one is cut.
        // The temporary painter is gone before img is returned.
        QPainter(&img).drawImage(0, 0, dots);
        return img;
    }
    case PageKind::AreaPage: {
        // The area sits below the time line (when there is one) and above the text line.
        const bool timeLine = ctx.partMask >= 0 && (ctx.partMask & 4);
        // The sign is tested first because -1, the value before a part mask arrives, has all bits
        // set and would look like both lines being present.
        const bool textLine = ctx.partMask >= 0 && (ctx.partMask & 1);
        // A 64-row screen with both lines leaves 32 rows for the area, and the result never drops
        // below one line of 16.
        const int areaHeight = std::max(16, ctx.height - (timeLine ? 16 : 0) - (textLine ? 16 : 0));
        const QImage dots = unpackArea(page, ctx.width);
        // The smaller height is used so that copy doesn't reach past the unpacked rows.
        return dots.copy(0, 0, ctx.width, std::min(areaHeight, dots.height()));
    }
    case PageKind::LineText:
        return unpackColumns(page.bitmap, page.imageWidth);
    case PageKind::TimeTemp:
        return renderTimeTemp(page, ctx);
    default:
        // An unknown kind still gives a black image of the full screen size.
        return blank(ctx.width, ctx.height);
    }
}

} // namespace glint::emu

