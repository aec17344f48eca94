/*
 * Checks how a page is brought onto the screen, in two layers. planEffect turns an effect number
 * and a page size into steps, each a set of rectangles to copy from the page or the old picture,
 * and the tests compare these with written-out tables. AreaPreviewPlayer walks through the pages
 * of an AreaContent and puts such steps on its canvas. The tests call advance() themselves, one
 * step a call, so they don't wait for the delays.
 */
#include "area/AreaEffects.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace glint;

namespace {

// Gives the rectangles one step copies, for effects that uncover a page in place. It also checks
// that each comes from the page and lands where it started, so it doesn't suit moves such as
// effect 10.
std::vector<QRect> pageRects(const EffectStep& s)
{
    std::vector<QRect> out;
    for (const EffectBlit& b : s.blits) {
        EXPECT_EQ(b.source, EffectBlit::Page);
        EXPECT_EQ(b.from.topLeft(), b.to); // the page's own dots, to the same place
        out.push_back(b.from);
    }
    return out;
}

// Both ends are inclusive, as QRect takes two corner points: cols(2, 3, 3) is x = 2, width 2,
// height 3.
QRect cols(int a, int b, int h) { return QRect(QPoint(a, 0), QPoint(b, h - 1)); }
QRect rws(int a, int b, int w) { return QRect(QPoint(0, a), QPoint(w - 1, b)); }

// Each row of a page in its own colour, so a copied row tells where it came from.
QImage rowCoded(int w, int h, int salt)
{
    // Red carries the row, green the column and blue the salt that tells pages apart: row 2,
    // column 3 with salt 1 is (21, 15, 1).
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, qRgb(10 * y + salt, 5 * x, salt));
    return img;
}

AreaPage page(int effect, int x, int y, int w, int h, int salt, int clear = 0)
{
    AreaPage p;
    p.effect = effect;
    p.x = x;
    p.y = y;
    p.width = w;
    p.height = h;
    p.speed = 4;
    p.dwell = 10;
    p.clearFirst = clear;
    p.image = rowCoded(w, h, salt);
    return p;
}

} // namespace

TEST(AreaEffects, CoverFromLeftOnFourColumns)
{
    const EffectPlan p = planEffect(2, 4, 3, 4, 10, false);
    ASSERT_EQ(p.steps.size(), 4u);
    // Step i covers columns 3 - i to 3.
    const QRect expect[] = {cols(3, 3, 3), cols(2, 3, 3), cols(1, 3, 3), cols(0, 3, 3)};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(pageRects(p.steps[size_t(i)]), std::vector<QRect>{expect[i]}) << i;
    EXPECT_EQ(p.stepDelayMs, 4);
    // A dwell of 10 tenths of a second is 10 × 100 = 1000 ms.
    EXPECT_EQ(p.dwellMs, 1000);
}

TEST(AreaEffects, CoverFromBelowTwoRowsAStep)
{
    const EffectPlan p = planEffect(5, 5, 8, 3, 0, false);
    // Step i draws rows i to 2i, cut off at the last row: i = 3 gives 3 to 6, i = 4 gives 4 to 7
    // instead of 8. The last step draws row 7 alone, since earlier steps have put the other rows
    // on the canvas.
    const std::pair<int, int> expect[] = {{0, 0}, {1, 2}, {2, 4}, {3, 6}, {4, 7}, {5, 7}, {6, 7}, {7, 7}};
    ASSERT_EQ(p.steps.size(), 8u);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(pageRects(p.steps[size_t(i)]), std::vector<QRect>{rws(expect[i].first, expect[i].second, 5)}) << i;
}

TEST(AreaEffects, StepTablesOfTheOtherWipes)
{
    // 上下闭合 on 7 rows ends with rows 0–3 and 3–6: the middle row is covered.
    EffectPlan p = planEffect(8, 4, 7, 4, 0, false);
    ASSERT_EQ(p.steps.size(), 4u);
    EXPECT_EQ(pageRects(p.steps.back()), (std::vector<QRect>{rws(0, 3, 4), rws(3, 6, 4)}));
    // Effect 8 waits twice as long per step as effect 2 does for the same speed of 4.
    EXPECT_EQ(p.stepDelayMs, 8);
    // 左右闭合 on 5 columns: 0 and nothing from the right (w − i + 1 = 5), then 0–1 and 4, …
    p = planEffect(6, 5, 2, 1, 0, false);
    ASSERT_EQ(p.steps.size(), 3u);
    EXPECT_EQ(pageRects(p.steps[0]), (std::vector<QRect>{cols(0, 0, 2)}));
    // At i = 2 the left part covers 0 to 2 and the right part starts at 5 - 2 = 3, so they meet
    // without overlap.
    EXPECT_EQ(pageRects(p.steps[2]), (std::vector<QRect>{cols(0, 2, 2), cols(3, 4, 2)}));
    // 左右对开 on 5 columns: the middle column, then 1–3, then 0–4.
    p = planEffect(7, 5, 2, 1, 0, false);
    ASSERT_EQ(p.steps.size(), 3u);
    EXPECT_EQ(pageRects(p.steps[0]), (std::vector<QRect>{cols(2, 2, 2)}));
    EXPECT_EQ(pageRects(p.steps[2]), (std::vector<QRect>{cols(0, 4, 2)}));
    // 从上覆盖: bottom row first.
    p = planEffect(4, 3, 3, 1, 0, false);
    EXPECT_EQ(pageRects(p.steps[0]), (std::vector<QRect>{rws(2, 2, 3)}));
    // 翻页: one step, not stoppable, no step wait. 向左连移: nothing at all.
    p = planEffect(1, 3, 3, 9, 2, true);
    EXPECT_EQ(p.steps.size(), 1u);
    EXPECT_FALSE(p.stoppable);
    EXPECT_EQ(p.stepDelayMs, 0);
    p = planEffect(14, 3, 3, 9, 2, true);
    EXPECT_TRUE(p.steps.empty());
    EXPECT_EQ(p.dwellMs, 0);
    // 随机 runs the drawn effect: r + 1.
    EXPECT_EQ(planEffect(0, 3, 3, 1, 0, false, [] { return 12; }).effect, 13);
    // Draws of 0 and 12 give effects 1 and 13, the two ends of the range, so a random page doesn't
    // get 14, which draws nothing.
    EXPECT_EQ(planEffect(0, 3, 3, 1, 0, false, [] { return 0; }).effect, 1);
    for (int i = 0; i < 50; ++i) {
        const int e = planEffect(0, 3, 3, 1, 0, false).effect;
        EXPECT_GE(e, 1);
        EXPECT_LE(e, 13);
    }
}

TEST(AreaEffects, SplitAtY16CopiesThePagesOwnRows)
{
    const AreaPage pg = page(9, 0, 16, 4, 8, 3);
    const EffectPlan p = planEffect(9, 4, 8, 1, 0, false);
    ASSERT_EQ(p.steps.size(), 5u);
    QImage canvas(4, 40, QImage::Format_RGB32);
    canvas.fill(Qt::black);
    // The plan's rectangles are relative to the page; the target rectangle adds the page's y of
    // 16, so rows 3 and 4 land on 19 and 20.
    applyEffectStep(canvas, QRect(0, 16, 4, 8), pg.image, QImage(), p.steps[1]); // rows 3–4
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 4; ++x) {
            const bool drawn = y == 19 || y == 20;
            EXPECT_EQ(canvas.pixel(x, y), drawn ? pg.image.pixel(x, y - 16) : qRgb(0, 0, 0)) << x << "," << y;
        }
}

TEST(AreaEffects, MovingLeftShiftsTheOldPicture)
{
    const EffectPlan p = planEffect(10, 4, 2, 1, 0, false);
    ASSERT_EQ(p.steps.size(), 5u);
    // Each step shifts the picture as it was before the page, so that picture must be kept: step i
    // takes its columns from i on and fills the right i columns from the page.
    EXPECT_TRUE(p.needsOld);
    const std::vector<EffectBlit> step1{{EffectBlit::Old, QRect(1, 0, 3, 2), QPoint(0, 0)},
                                        {EffectBlit::Page, QRect(0, 0, 1, 2), QPoint(3, 0)}};
    EXPECT_EQ(p.steps[1].blits, step1);
    const std::vector<EffectBlit> last{{EffectBlit::Page, QRect(0, 0, 4, 2), QPoint(0, 0)}};
    EXPECT_EQ(p.steps[4].blits, last);
}

TEST(AreaEffects, PlayerStopsMidMoveLeavingTheHalfMovedPicture)
{
    AreaContent content;
    content.appendPage(page(1, 0, 0, 8, 4, 1));
    content.appendPage(page(10, 0, 0, 8, 4, 2));
    content.appendPage(page(1, 0, 0, 8, 4, 3));
    QImage canvas(8, 4, QImage::Format_RGB32);
    canvas.fill(Qt::black);
    AreaPreviewPlayer player;
    QSignalSpy frames(&player, &AreaPreviewPlayer::frame);
    player.start(&content, canvas);
    ASSERT_TRUE(player.advance()); // page 1 at once
    EXPECT_EQ(player.canvas(), content.pages[0].image);
    // Step 0 leaves the old picture unshifted but still counts as a frame: one for page 1 and four
    // here make the 5 counted below.
    for (int i = 0; i <= 3; ++i) // steps i = 0..3 of the move
        ASSERT_TRUE(player.advance());
    player.stop();
    EXPECT_FALSE(player.isRunning());
    EXPECT_FALSE(player.advance());
    // Old picture shifted left by 3, the new page's columns 0..2 at 5..7.
    const QImage& shown = player.canvas();
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x) {
            const QRgb expect = x < 5 ? content.pages[0].image.pixel(x + 3, y) : content.pages[1].image.pixel(x - 5, y);
            EXPECT_EQ(shown.pixel(x, y), expect) << x << "," << y;
        }
    EXPECT_EQ(frames.count(), 5);
}

TEST(AreaEffects, PlayerRunsToTheEndAndSkipsEffect14)
{
    AreaContent content;
    content.appendPage(page(14, 0, 0, 4, 4, 1));
    content.appendPage(page(1, 0, 0, 4, 4, 2, 1));
    content.appendPage(page(14, 0, 0, 4, 4, 3));
    QImage canvas(4, 8, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    AreaPreviewPlayer player;
    QSignalSpy finished(&player, &AreaPreviewPlayer::finished);
    player.start(&content, canvas);
    // The first page, with effect 14, is passed over within this same call, which draws the
    // second.
    ASSERT_TRUE(player.advance());
    EXPECT_EQ(player.canvas().copy(0, 0, 4, 4), content.pages[1].image);
    // Clearing first stays within the page: row 6 lies below its four rows and is still white.
    EXPECT_EQ(player.canvas().pixel(0, 6), qRgb(255, 255, 255));
    // Only an effect-14 page is left, so this call ends the run and emits finished.
    EXPECT_FALSE(player.advance());
    EXPECT_EQ(finished.count(), 1);

    // Only effect-14 pages: ends on the first step, nothing drawn.
    AreaContent skipped;
    skipped.appendPage(page(14, 0, 0, 4, 4, 1));
    player.start(&skipped, canvas);
    EXPECT_FALSE(player.advance());
    EXPECT_EQ(player.canvas(), canvas);
}
