// The card's dots of a rendered picture: what the packings carry and a card can light.
#include "area/AreaContent.h"
#include "transmit/CardView.h"

#include <gtest/gtest.h>

using namespace glint;

namespace {

QImage filled(int w, int h, QRgb c)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(c);
    return img;
}

QRgb at(const QImage& img, int x, int y) { return img.pixel(x, y) & 0xFFFFFF; }

constexpr QRgb kBlack = 0x000000, kRed = 0xFF0000, kGreen = 0x00FF00, kYellow = 0xFFFF00;

} // namespace

TEST(CardView, AreaDotsFollowThresholdAndPacking)
{
    struct Row {
        QRgb rendered;
        int h;
        uint32_t mask;
        int colorMode;
        QRgb lit;
    };
    const Row rows[] = {
        {qRgb(200, 129, 90), 32, PartMaskBits::AreaSet, 1, kYellow},
        {qRgb(128, 200, 255), 32, PartMaskBits::AreaSet, 1, kGreen}, // 128 is dark
        {qRgb(129, 128, 0), 64, PartMaskBits::AreaSet, 1, kRed},
        {qRgb(40, 40, 255), 64, PartMaskBits::AreaSet, 1, kBlack},
        // 64 rows and a single line pass 64: monochrome packing even on a two-colour screen.
        {qRgb(255, 255, 0), 64, PartMaskBits::AreaSet | PartMaskBits::LineTextSet, 1, kRed},
        {qRgb(0, 255, 0), 64, PartMaskBits::AreaSet | PartMaskBits::LineTextSet, 1, kBlack},
        // A mono screen lights its red dots only.
        {qRgb(255, 255, 0), 32, PartMaskBits::AreaSet, 0, kRed},
        {qRgb(0, 255, 0), 32, PartMaskBits::AreaSet, 0, kBlack},
        // A height the card does not take is not sent: nothing lights.
        {qRgb(255, 0, 0), 40, PartMaskBits::AreaSet, 1, kBlack},
    };
    for (const Row& r : rows) {
        const QImage dots = CardView::areaPage(filled(8, r.h, r.rendered), 8, r.h, r.mask, r.colorMode);
        ASSERT_EQ(dots.size(), QSize(8, r.h));
        EXPECT_EQ(at(dots, 3, r.h - 1), r.lit) << std::hex << r.rendered << " h " << std::dec << r.h;
    }
}

TEST(CardView, OddColumnOfTheTwoColumnPackingStaysDark)
{
    const QImage dots = CardView::areaPage(filled(7, 16, qRgb(255, 0, 0)), 7, 16, PartMaskBits::AreaSet, 1);
    EXPECT_EQ(at(dots, 5, 0), kRed);
    EXPECT_EQ(at(dots, 6, 0), kBlack);
}

TEST(CardView, GraphicTextScreenReadsEachPartByItsPacking)
{
    ScreenConfig c;
    c.model = 2;
    c.width = 16;
    c.height = 64;
    c.colorMode = 1;
    const uint32_t mask = PartMaskBits::TimeTempSet | PartMaskBits::AreaSet | PartMaskBits::LineTextSet;
    // Area 32 rows between two strips: 32 + 32 extra rows, two-column packing.
    const QImage dots = CardView::screen(filled(16, 64, qRgb(200, 90, 0)), c, mask);
    EXPECT_EQ(at(dots, 0, 0), kRed);
    EXPECT_EQ(at(dots, 0, 20), kRed);
    EXPECT_EQ(at(dots, 15, 63), kRed);
    c.colorMode = 0;
    EXPECT_EQ(at(CardView::screen(filled(16, 64, qRgb(90, 200, 0)), c, mask), 4, 30), kBlack);
}

TEST(CardView, MonoStripScreenLightsEveryLitDotRed)
{
    ScreenConfig c;
    c.model = 0;
    c.width = 8;
    c.height = 16;
    c.colorMode = 0;
    QImage page = filled(8, 16, kYellow);
    page.setPixel(1, 0, kGreen);
    page.setPixel(2, 0, kBlack);
    const QImage mono = CardView::screen(page, c, 0);
    EXPECT_EQ(at(mono, 0, 0), kRed);
    EXPECT_EQ(at(mono, 1, 0), kRed);
    EXPECT_EQ(at(mono, 2, 0), kBlack);
    c.colorMode = 1;
    EXPECT_EQ(at(CardView::screen(page, c, 0), 1, 0), kGreen);
}
