#include "strip/TextForms.h"
#include "core/Localize.h"

#include "richtext/Render.h"

#include <QPainter>
#include <QTextDocument>

#include <algorithm>
#include <cstring>
#include <memory>

namespace glint::textforms {
namespace {

using richtext::DocumentRenderer;

bool rowLit(const QImage& img, int y)
{
    const QRgb* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
    const int w = img.width();
    for (int x = 0; x < w; ++x)
        if ((line[x] & 0xFFFFFF) != 0)
            return true;
    return false;
}

// LED dots of an image as two bit planes (red, green), a sixteenth of its RGB32 size: the
// slices of a long scrolling line wait in this form until the band rows are known.
class DotPlanes {
public:
    DotPlanes(const QImage& led, int x0, int w) : w_(w), h_(led.height()), stride_((w + 7) / 8)
    {
        red_.assign(size_t(stride_) * size_t(h_), 0);
        green_.assign(size_t(stride_) * size_t(h_), 0);
        for (int y = 0; y < h_; ++y) {
            const QRgb* line = reinterpret_cast<const QRgb*>(led.constScanLine(y)) + x0;
            uint8_t* r = &red_[size_t(y) * size_t(stride_)];
            uint8_t* g = &green_[size_t(y) * size_t(stride_)];
            for (int x = 0; x < w; ++x) {
                if (line[x] & 0xFF0000u)
                    r[x >> 3] |= uint8_t(1u << (x & 7));
                if (line[x] & 0xFF00u)
                    g[x >> 3] |= uint8_t(1u << (x & 7));
            }
        }
    }
    // Rows from..from+count-1 drawn into target at row atY.
    void draw(QImage& target, int from, int count, int atY) const
    {
        for (int k = 0; k < count; ++k) {
            const int y = from + k, ty = atY + k;
            if (y < 0 || y >= h_ || ty < 0 || ty >= target.height())
                continue;
            QRgb* out = reinterpret_cast<QRgb*>(target.scanLine(ty));
            const uint8_t* r = &red_[size_t(y) * size_t(stride_)];
            const uint8_t* g = &green_[size_t(y) * size_t(stride_)];
            for (int x = 0; x < w_ && x < target.width(); ++x) {
                const uint8_t bit = uint8_t(1u << (x & 7));
                out[x] = 0xFF000000u | ((r[x >> 3] & bit) ? 0xFF0000u : 0u) | ((g[x >> 3] & bit) ? 0xFF00u : 0u);
            }
        }
    }

private:
    int w_, h_, stride_;
    std::vector<uint8_t> red_, green_;
};

int rightmostLit(const QImage& img)
{
    int right = -1;
    const int h = img.height(), w = img.width();
    for (int yy = 0; yy < h; ++yy) {
        const QRgb* line = reinterpret_cast<const QRgb*>(img.constScanLine(yy));
        for (int x = w - 1; x > right; --x)
            if ((line[x] & 0xFFFFFF) != 0) {
                right = x;
                break;
            }
    }
    return right;
}

} // namespace

Status kv1300PageLayout(const QTextDocument& doc, Builder& b)
{
    const int W = b.sc_.width, H = b.sc_.height;
    DocumentRenderer r(doc, W);
    int i = 0;
    int pagesMade = 0;
    while (i < r.lineCount()) {
        if (pagesMade++ % 16 == 0 && !b.step(i, r.lineCount()))
            return b.cancelled();
        const int top = r.line(i).top;
        int last = i;
        while (last + 1 < r.lineCount() && r.line(last + 1).top + r.line(last + 1).height - top <= H)
            ++last;
        const int k = r.line(last).top + r.line(last).height - top;
        QImage img = blackImage(W, H);
        // A line taller than the screen shows its middle rows.
        r.drawLines(i, last - i + 1, img, QPoint(0, (H - k) / 2), Qt::black);
        quantizeToLed(img);
        b.finish(img);
        b.addImagePage(std::move(img));
        i = last + 1;
    }
    return Status::success();
}

Status kv1300SpacedLines(const QTextDocument& doc, Builder& b)
{
    const int W = b.sc_.width, H = b.sc_.height;
    const int gap = std::max(0, b.s_.lineSpacing - 1);
    constexpr int kChunk = 512;
    DocumentRenderer r(doc, W);

    struct Placed {
        QImage band;
        int y;
    };
    std::vector<Placed> placed;
    int y = 0, used = 0;
    auto closePage = [&] {
        QImage img = blackImage(W, H);
        QPainter p(&img);
        const int offset = (H - used) / 2;
        for (const Placed& pl : placed)
            p.drawImage(0, pl.y + offset, pl.band);
        p.end();
        b.finish(img);
        b.addImagePage(std::move(img));
        placed.clear();
        y = used = 0;
    };

    int i = 0;
    while (i < r.lineCount()) {
        if (!b.step(i, r.lineCount()))
            return b.cancelled();
        const int top = r.line(i).top;
        int last = i;
        while (last + 1 < r.lineCount() && r.line(last + 1).top + r.line(last + 1).height - top <= kChunk)
            ++last;
        QImage chunk = blackImage(W, kChunk);
        r.drawLines(i, last - i + 1, chunk, QPoint(0, 0), Qt::black);
        quantizeToLed(chunk);
        int row = 0;
        while (row < kChunk) {
            while (row < kChunk && !rowLit(chunk, row))
                ++row;
            if (row >= kChunk)
                break;
            const int a = row;
            while (row < kChunk && rowLit(chunk, row))
                ++row;
            const int F = row - a;
            if (!placed.empty() && y + F > H)
                closePage();
            placed.push_back({chunk.copy(0, a, W, F), y});
            used = y + F;
            y = used + gap;
        }
        i = last + 1;
    }
    if (!placed.empty())
        closePage();
    return Status::success();
}

Status kv1300SingleLine(const QTextDocument& doc, Builder& b)
{
    const int W = b.sc_.width, H = b.sc_.height;
    const int n = std::max(1, DocumentRenderer(doc, W).lineCount());
    std::unique_ptr<QTextDocument> joined(doc.clone());
    joinParagraphs(*joined);
    DocumentRenderer r(*joined, W * n, false);
    if (r.lineCount() == 0)
        return Status::success();
    const int longWidth = std::max(W * n, r.naturalWidth());
    const int slices = (longWidth + W - 1) / W;
    const int boxHeight = 2 * H;
    if (qint64(slices) * W * boxHeight > kMaxSingleLineDots)
        return Status::failure(LocalizeUiText(QStringLiteral("文字太长，放不进一行滚动文字（需要 %1 点，最多 %2 点）。"))
                                   .arg(qint64(slices) * W)
                                   .arg(kMaxSingleLineDots / boxHeight));

    // Draw the long line piece by piece, keeping each W-wide slice as LED bit planes. Each
    // chunk draws the line clipped to it, so fewer, wider chunks save most of the drawing;
    // a chunk stays at about four million dots.
    std::vector<DotPlanes> tall; // W × 2H per slice
    tall.reserve(size_t(slices));
    const int perChunk = std::max(1, int(std::min<qint64>(slices, (4LL << 20) / (qint64(std::max(1, W)) * boxHeight))));
    int firstLit = -1, lastLit = -1;
    for (int s0 = 0; s0 < slices; s0 += perChunk) {
        if (!b.step(s0, 2LL * slices))
            return b.cancelled();
        const int count = std::min(perChunk, slices - s0);
        QImage chunk = blackImage(W * count, boxHeight);
        r.drawLines(0, r.lineCount(), chunk, QPoint(-s0 * W, 0), Qt::black);
        quantizeToLed(chunk);
        for (int yy = 0; yy < boxHeight; ++yy)
            if (rowLit(chunk, yy)) {
                if (firstLit < 0 || yy < firstLit)
                    firstLit = yy;
                lastLit = std::max(lastLit, yy);
            }
        for (int k = 0; k < count; ++k)
            tall.emplace_back(chunk, k * W, W);
    }

    // Cut the band out of every slice, one at a time, and run the slices together into pages,
    // each up to its last lit column. Slices without a lit dot carry nothing at the end of
    // the line and are dropped there; the first slice always stays.
    QImage page = blackImage(W, H);
    int x = 0;
    auto closePage = [&] {
        b.finish(page);
        b.addImagePage(page);
        page.fill(Qt::black);
        x = 0;
    };
    auto place = [&](const QImage& s, int E) {
        int from = 0;
        while (from < E) {
            const int take = std::min(E - from, W - x);
            for (int yy = 0; yy < H; ++yy)
                std::memcpy(reinterpret_cast<QRgb*>(page.scanLine(yy)) + x,
                            reinterpret_cast<const QRgb*>(s.constScanLine(yy)) + from, size_t(take) * sizeof(QRgb));
            x += take;
            from += take;
            if (x >= W)
                closePage();
        }
    };
    QImage blank = blackImage(W, H);
    QImage cut = blackImage(W, H);
    int pendingBlank = 0;
    for (size_t k = 0; k < tall.size(); ++k) {
        if (k % 64 == 0 && !b.step(slices + qint64(k), 2LL * slices))
            return b.cancelled();
        cut.fill(Qt::black);
        if (firstLit >= 0) {
            const int d = lastLit - firstLit;
            if (d > H)
                tall[k].draw(cut, firstLit, H, 0);
            else
                tall[k].draw(cut, firstLit, d + 1, (H - d) / 2);
        }
        tall[k] = DotPlanes(blank, 0, 0); // done with it
        const int right = rightmostLit(cut);
        if (right < 0 && k > 0) {
            ++pendingBlank;
            continue;
        }
        for (; pendingBlank > 0; --pendingBlank)
            place(blank, W);
        place(cut, right < 0 ? W : right + 1);
    }
    if (x > 0)
        closePage();
    return Status::success();
}

} // namespace glint::textforms
