#include "VirtualCardsFixture.h"
#include "app/VirtualDisplayWnd.h"
#include "transmit/ScreenLink.h"
#include "core/Clock.h"
#include "emulator/VirtualCardSet.h"
#include "link/SerialPort.h"
#include "screens/ScreenConfig.h"
#include "strip/PackedStripImage.h"
#include "strip/TimePages.h"
#include "transmit/Sender.h"

#include <QMainWindow>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>
#include <map>

using namespace glint;

namespace {

const QRgb kRed = qRgb(255, 0, 0), kGreen = qRgb(0, 255, 0), kYellow = qRgb(255, 255, 0), kBlack = qRgb(0, 0, 0);

// A picture page of the screen's size with red, green and yellow columns.
StripPage colourPicture(int model, int width, int height, int colorMode)
{
    QImage img(width, height, QImage::Format_RGB32);
    img.fill(Qt::black);
    const QRgb colours[] = {kRed, kGreen, kYellow};
    // Bars of three lit columns and one dark one, repeating every 12 columns: 0 to 2 are red, 4 to
    // 6 green, 8 to 10 yellow, while 3, 7 and 11 stay black.
    for (int x = 0; x < width; ++x)
        for (int y = 0; y < height; ++y)
            if (x % 4 != 3)
                img.setPixel(x, y, colours[(x / 4) % 3]);
    StripPage p;
    p.kind = uint16_t(StripPageKind::PicturePage);
    p.hasImage = 1;
    if (model == 3) {
        p.imageData = PackedStripImage::packKv1300(img, width, height, colorMode);
        p.imageSize = int(p.imageData.size());
    } else {
        const int rows = PackedStripImage::kv1200Rows(height);
        p.imageData = PackedStripImage::packKv1200(img, width, rows);
        p.imageSize = PackedStripImage::kv1200ImageSize(width, rows);
    }
    p.dwell = 20;
    return p;
}

// Screens and their virtual cards on one line, and the sender that programs them.
class VirtualDisplayTest : public glint::test::VirtualCardsFixture {};

} // namespace

TEST_F(VirtualDisplayTest, OnePanelPerCardTitledWithAddressModelAndSize)
{
    makeScreens({{0, 64, 16, 0}, {3, 96, 32, 1}, {1, 128, 32, 1}});
    VirtualDisplayWnd w(*cards);
    w.refresh();
    ASSERT_EQ(w.panelCount(), 3);
    // Titles count from one: the card with address 0 is headed 1号.
    EXPECT_EQ(w.panelTitle(0), QStringLiteral("1号显示屏  KV1200-1  64×16"));
    EXPECT_EQ(w.panelTitle(1), QStringLiteral("2号显示屏  KV1300-I  96×32"));
    EXPECT_EQ(w.panelTitle(2), QStringLiteral("3号显示屏  KV1200-2  128×32"));
    // A card taken off the line loses its panel at the next tick; one added gets one.
    cards->removeCard(1);
    w.tick();
    ASSERT_EQ(w.panelCount(), 2);
    // Panel index and card address are different numbers. With card 1 gone, index 1 belongs to
    // address 2, and the card added at address 5 takes index 2.
    EXPECT_EQ(w.panelScreen(1), 2);
    emu::CardSpec card;
    card.address = 5;
    card.model = 0;
    cards->addCard(card);
    w.tick();
    ASSERT_EQ(w.panelCount(), 3);
    EXPECT_EQ(w.panelScreen(2), 5);
}

TEST_F(VirtualDisplayTest, EveryPanelShowsItsOwnCardsProgram)
{
    makeScreens({{0, 64, 16, 1}, {3, 64, 16, 1}});
    newSet(0).appendPage(colourPicture(0, 64, 16, 1));
    send(0);
    VirtualDisplayWnd w(*cards);
    w.refresh();
    EXPECT_GT(colours(w.panelPicture(0))[kRed], 0);
    EXPECT_TRUE(w.panelPicture(1).isNull()) << "nothing sent to the second card yet";
    newSet(1).appendPage(colourPicture(3, 64, 16, 1));
    send(1);
    w.tick(); // picks up the new program by itself
    EXPECT_GT(colours(w.panelPicture(1))[kGreen], 0);
    w.setScreen(1);
    EXPECT_EQ(w.pageCount(), 1);
}

TEST_F(VirtualDisplayTest, AMonoScreenLightsRedOnlyABicolourOneEveryColour)
{
    // Both packing formats are tried in both colour modes. Each picture is 64 columns wide, so it
    // contains several bars of every colour.
    makeScreens({{0, 64, 16, 0}, {3, 64, 16, 0}, {0, 64, 16, 1}, {3, 64, 16, 1}});
    for (int s = 0; s < 4; ++s) {
        const ScreenConfig& c = table.at(s);
        newSet(s).appendPage(colourPicture(c.model, c.width, c.height, c.colorMode));
        send(s);
    }
    VirtualDisplayWnd w(*cards);
    w.refresh();
    for (int s = 0; s < 4; ++s) {
        SCOPED_TRACE(s);
        auto n = colours(w.panelPicture(s));
        EXPECT_GT(n[kRed], 0);
        // count() is used for the colours that must be absent, because operator[] would insert
        // them with zero and spoil the size check that follows.
        if (table.at(s).colorMode == 0) {
            EXPECT_EQ(n.count(kGreen), 0u);
            EXPECT_EQ(n.count(kYellow), 0u);
            EXPECT_EQ(n.size(), 2u) << "black and red only";
        } else {
            EXPECT_GT(n[kGreen], 0);
            EXPECT_GT(n[kYellow], 0);
        }
    }
    // In mode 0 a dot with any lit channel turns red. A channel counts as lit from 128 upwards,
    // and channels are not added together: 127 red with 127 green stays black.
    EXPECT_EQ(VirtualDisplayWnd::litColour(kGreen, 0), kRed);
    EXPECT_EQ(VirtualDisplayWnd::litColour(kYellow, 0), kRed);
    EXPECT_EQ(VirtualDisplayWnd::litColour(qRgb(127, 127, 0), 0), kBlack);
    EXPECT_EQ(VirtualDisplayWnd::litColour(qRgb(128, 0, 0), 1), kRed);
}

TEST_F(VirtualDisplayTest, ATimePageRunsFromTheCardsClock)
{
    makeScreens({{0, 128, 16, 1}});
    TimeWindowSettings t;
    t.showYear = t.showMonth = t.showDay = t.showWeekday = 0;
    t.showHour = t.showMinute = t.showSecond = 1;
    StripPageSet& set = newSet(0);
    ASSERT_TRUE(applyTimeWindow(set, t).ok);
    send(0);
    VirtualDisplayWnd w(*cards);
    w.refresh();
    const QImage first = w.panelPicture(0);
    ASSERT_FALSE(first.isNull());
    std::vector<QImage> seen{first};
    for (int second = 1; second <= 2; ++second) {
        // One step of 1000 milliseconds moves the card's clock on by a second, and the tick
        // redraws from it.
        clock.advance(1000);
        w.tick();
        seen.push_back(w.panelPicture(0));
        EXPECT_NE(seen[size_t(second)], seen[size_t(second) - 1]) << "the seconds field changes every second";
    }
    // Nothing else on the page moves: only the last cells (the seconds) differ.
    int firstChanged = 128;
    // Finds the leftmost column that differs. The result would stay at 128 for identical images
    // and pass the bound, but the loop above has already required a difference.
    for (int x = 0; x < 128; ++x)
        for (int y = 0; y < 16; ++y)
            if (seen[0].pixel(x, y) != seen[1].pixel(x, y))
                firstChanged = std::min(firstChanged, x);
    EXPECT_GE(firstChanged, 48) << "hours and minutes stay";
}

TEST(VirtualDisplayPlacement, BesideTheMainWindowWithTheLargestDotsThatFit)
{
    // Two panels of 128 × 16 and 96 × 32 dots, with 40 pixels of titles and margins each.
    auto size = [](int dot) { return QSize(128 * dot + 30, (16 + 32) * dot + 80); };
    const QRect desk(0, 0, 1920, 1080);
    struct Case {
        const char* name;
        QRect main;
        QPoint at;
        int dot;
        bool besides;
    };
    const Case cases[] = {
        {"room on the right", {0, 0, 900, 600}, {908, 0}, 6, true},
        {"right fits smaller dots only", {0, 0, 1300, 600}, {1308, 0}, 4, true},
        {"left of a window at the right edge", {1000, 100, 920, 600}, {1000 - 8 - 798, 100}, 6, true},
        {"below a wide window", {0, 0, 1920, 600}, {0, 608}, 6, true},
        {"above a window low on the desktop", {0, 500, 1920, 580}, {0, 500 - 8 - 368}, 6, true},
        {"a maximised window: bottom-left corner", {0, 0, 1920, 1080}, {0, 1080 - 176}, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto p = VirtualDisplayWnd::placementBeside(size, c.main, desk);
        EXPECT_EQ(p.dot, c.dot);
        EXPECT_EQ(p.besides, c.besides);
        EXPECT_EQ(p.geometry.topLeft(), c.at);
        EXPECT_EQ(p.geometry.size(), size(c.dot));
        EXPECT_TRUE(desk.contains(p.geometry));
        if (c.besides) {
            EXPECT_FALSE(p.geometry.intersects(c.main));
        }
    }
}

TEST(VirtualDisplayPlacement, KeepsClearOfThePreview)
{
    auto size = [](int dot) { return QSize(128 * dot + 30, (16 + 32) * dot + 80); };
    const QRect desk(0, 0, 1920, 1080);
    const QRect main(0, 0, 900, 600);
    const QRect preview(908, 100, 384, 48);
    // At the top of the right side the window would cover the preview, so it moves down to 8
    // pixels below the preview's lower edge, y = 156, and still ends at 524.
    const auto p = VirtualDisplayWnd::placementBeside(size, main, desk, {preview});
    EXPECT_EQ(p.geometry.topLeft(), QPoint(908, 100 + 48 + 8));
    EXPECT_EQ(p.dot, 6);
    EXPECT_FALSE(p.geometry.intersects(preview));
    // A preview filling the right side: the window goes left of... nothing, so below.
    const auto q = VirtualDisplayWnd::placementBeside(size, main, desk, {QRect(908, 0, 1012, 1080)});
    // At 798 pixels wide it ends before column 908, where this preview begins.
    EXPECT_EQ(q.geometry.topLeft(), QPoint(0, 608));
}

TEST_F(VirtualDisplayTest, OpensBesideTheMainWindowAndLeavesTheSendButtonVisible)
{
    makeScreens({{0, 128, 16, 1}, {3, 64, 32, 1}});
    QMainWindow main;
    auto* sendButton = new QPushButton(QStringLiteral("发  送"));
    main.setCentralWidget(sendButton);
    main.setGeometry(0, 0, 300, 250);
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    // The main window is the parent and deletes the display. The cards belong to the fixture and
    // outlive both.
    auto* w = new VirtualDisplayWnd(*cards, &main);
    w->refresh();
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    const QRect button(sendButton->mapToGlobal(QPoint(0, 0)), sendButton->size());
    EXPECT_FALSE(w->frameGeometry().intersects(main.frameGeometry()));
    EXPECT_FALSE(w->frameGeometry().intersects(button));
    EXPECT_TRUE(main.screen()->availableGeometry().contains(w->frameGeometry()));
    EXPECT_GE(w->dotSize(), 2);
    // It follows the main window.
    main.move(40, 30);
    // A move of 40 pixels is more than the gap of 8, so a display left standing on the right would
    // now be overlapped.
    EXPECT_FALSE(w->frameGeometry().intersects(main.frameGeometry()));
}

TEST_F(VirtualDisplayTest, WhatTheCardsHoldIsSavedOnceTheyHaveSettled)
{
    makeScreens({{0, 64, 16, 1}});
    VirtualDisplayWnd w(*cards);
    // The clock is not advanced in this test, so settling is measured in ticks: one tick notices a
    // change, and the next one saves if nothing more has changed.
    int saves = 0;
    w.setMemorySaver([&] { ++saves; });
    w.tick();
    w.tick();
    EXPECT_EQ(saves, 0) << "nothing changed since the window came";
    newSet(0).appendPage(colourPicture(0, 64, 16, 1));
    send(0);
    w.tick();
    EXPECT_EQ(saves, 0) << "changed since the last tick: maybe still receiving";
    w.tick();
    EXPECT_EQ(saves, 1);
    w.tick();
    w.tick();
    EXPECT_EQ(saves, 1) << "saved once";
    // A new card on the line is a change too.
    emu::CardSpec card;
    card.address = 3;
    cards->addCard(card);
    w.tick();
    w.tick();
    EXPECT_EQ(saves, 2);
}
