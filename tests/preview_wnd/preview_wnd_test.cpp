/*
 * Checks where the preview window is placed and how large it is drawn. The placement and zoom
 * rules are plain functions of rectangles and sizes, so they are first tested with fixed numbers
 * and no window. The window tests then pass in an anchor and a desktop by hand, which keeps the
 * expected positions independent of the real monitor. The last test lets the preview find the pane
 * of a real main window and follow it.
 */
#include "app/CScreenPreviewWnd.h"

#include <QAction>
#include <QMainWindow>
#include <QMenuBar>
#include <QScreen>
#include <QSplitter>
#include <QMenu>
#include <QMouseEvent>
#include <QTest>
#include <gtest/gtest.h>

using namespace glint;

namespace {

// window is the size to place and expected its top left corner. mainWindow is not passed to the
// placement; the test uses it to work out the menu strip.
struct PlacementCase {
    const char* name;
    QSize window;
    QRect mainWindow; // the menus and the toolbar are its strip above the pane
    QRect anchor;     // the right pane
    QRect desktop;
    QPoint expected;
};

const QRect kDesk(0, 0, 1920, 1080);

// The gap is 8. Right of the pane: 300 + 600 + 8 = 908. Beside the pane at 1300 a 384 wide window
// would end at 1908 + 384 = 2292, past 1920, so it goes below, at 100 + 500 + 8 = 608. A 768 wide
// one is then moved left to 1920 - 768 = 1152. With the pane ending at 1070, below would need 1078
// + 48 = 1126 of 1080, so the pane's own corner is used. The lifted one sits at 1080 - 192 = 888.
const PlacementCase kPlacements[] = {
    {"room on the right", {384, 48}, {100, 50, 805, 560}, {300, 100, 600, 500}, kDesk, {908, 100}},
    {"window at the right edge: below the pane", {384, 48}, {1100, 50, 805, 560}, {1300, 100, 600, 500}, kDesk,
     {1300, 608}},
    {"below but too wide: moved left", {768, 96}, {1100, 50, 805, 560}, {1300, 100, 600, 500}, kDesk, {1152, 608}},
    {"no room right or below: inside the pane", {384, 48}, {1100, 400, 805, 680}, {1300, 480, 600, 590}, kDesk,
     {1300, 480}},
    {"right, lifted to the desktop's bottom", {384, 192}, {100, 850, 805, 230}, {300, 900, 600, 100}, kDesk,
     {908, 888}},
    {"second monitor", {384, 48}, {2000, 50, 805, 560}, {2200, 100, 600, 500}, {1920, 0, 1280, 1024}, {2808, 100}},
    {"second monitor, right edge", {384, 48}, {2390, 50, 805, 560}, {2590, 100, 600, 500}, {1920, 0, 1280, 1024},
     {2590, 608}},
};

} // namespace

TEST(PreviewPlacement, BesideThePaneWithinTheDesktopNeverOverTheMenus)
{
    for (const PlacementCase& c : kPlacements) {
        SCOPED_TRACE(c.name);
        const QRect r = CScreenPreviewWnd::placementBeside(c.window, c.anchor, c.desktop);
        EXPECT_EQ(r.size(), c.window);
        EXPECT_EQ(r.topLeft(), c.expected);
        EXPECT_TRUE(c.desktop.contains(r));
        const QRect menus(c.mainWindow.left(), c.mainWindow.top(), c.mainWindow.width(),
                          c.anchor.top() - c.mainWindow.top());
        EXPECT_FALSE(r.intersects(menus));
    }
}

TEST(PreviewPlacement, AWindowLargerThanTheDesktopShowsItsTopLeft)
{
    // Both sides are too long, so the top left corner wins over the bottom right one.
    const QRect r = CScreenPreviewWnd::placementBeside({3000, 2000}, {300, 100, 600, 500}, kDesk);
    EXPECT_EQ(r.topLeft(), QPoint(0, 0));
}

TEST(PreviewPlacement, KeptInsideMovesAsLittleAsNeeded)
{
    EXPECT_EQ(CScreenPreviewWnd::keptInside({100, 100, 50, 50}, kDesk), QRect(100, 100, 50, 50));
    EXPECT_EQ(CScreenPreviewWnd::keptInside({1900, 1070, 50, 50}, kDesk), QRect(1870, 1030, 50, 50));
    EXPECT_EQ(CScreenPreviewWnd::keptInside({-20, -5, 50, 50}, kDesk), QRect(0, 0, 50, 50));
}

TEST(PreviewPlacement, AutomaticZoomIsThreePixelsPerDotWhereTheDesktopHasRoom)
{
    struct Z {
        QSize dots;
        int zoom;
    };
    // A zoom fits up to and including the full desktop: 640 * 3 = 1920 stays at 3, while 700 * 3 =
    // 2100 drops to 2. The height counts too: 400 * 3 = 1200 is more than 1080, so the last entry
    // gets 2.
    for (const Z& z : {Z{{128, 16}, 3}, Z{{256, 64}, 3}, Z{{640, 32}, 3}, Z{{700, 32}, 2}, Z{{960, 16}, 2},
                       Z{{1024, 64}, 1}, Z{{128, 400}, 2}}) {
        SCOPED_TRACE(z.dots.width());
        EXPECT_EQ(CScreenPreviewWnd::autoZoomFor(z.dots, kDesk), z.zoom);
    }
}

namespace {

class PreviewWindowTest : public ::testing::Test {
protected:
    CScreenPreviewWnd w;
};

} // namespace

TEST_F(PreviewWindowTest, OpensAtThreePixelsPerDotBesideThePane)
{
    // The anchor is given before the size and is remembered, so both size changes below place the
    // window from it.
    w.placeBeside({300, 100, 600, 500}, kDesk);
    w.setScreenSize(128, 16);
    EXPECT_EQ(w.screenSize(), QSize(128, 16));
    EXPECT_EQ(w.zoom(), 3);
    EXPECT_EQ(w.geometry(), QRect(908, 100, 384, 48));
    // A screen of another size stays beside the pane.
    w.setScreenSize(256, 64);
    EXPECT_EQ(w.geometry(), QRect(908, 100, 768, 192));
}

TEST_F(PreviewWindowTest, ContextMenuChangesTheZoom)
{
    w.placeBeside({300, 100, 600, 500}, kDesk);
    w.setScreenSize(128, 16);
    std::unique_ptr<QMenu> menu(w.makeContextMenu(nullptr));
    QList<int> offered;
    QAction* one = nullptr;
    for (QAction* a : menu->actions()) {
        offered << a->data().toInt();
        // The actions carry their zoom as data, and automatic is the one checked at the start.
        EXPECT_EQ(a->isChecked(), a->data().toInt() == CScreenPreviewWnd::AutoZoom);
        if (a->data().toInt() == 1)
            one = a;
    }
    EXPECT_EQ(offered, CScreenPreviewWnd::zoomChoices());
    ASSERT_NE(one, nullptr);
    one->trigger();
    EXPECT_EQ(w.zoomChoice(), 1);
    EXPECT_EQ(w.size(), QSize(128, 16));
    w.setZoomChoice(6);
    EXPECT_EQ(w.size(), QSize(768, 96));
    w.setZoomChoice(5); // not offered
    EXPECT_EQ(w.zoom(), 6);
}

TEST_F(PreviewWindowTest, DrawsEachDotAsASquare)
{
    w.placeBeside({300, 100, 600, 500}, kDesk);
    w.setScreenSize(4, 2);
    w.setZoomChoice(4);
    QImage img(4, 2, QImage::Format_RGB32);
    img.fill(Qt::black);
    img.setPixel(1, 0, qRgb(255, 0, 0));
    img.setPixel(3, 1, qRgb(0, 255, 0));
    w.setPicture(img);
    const QImage shot = w.grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(shot.size(), QSize(16, 8));
    // At zoom 4 the 4 x 2 dots fill 16 x 8 pixels, so pixel (x, y) belongs to dot (x / 4, y / 4).
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x)
            EXPECT_EQ(shot.pixel(x, y), img.pixel(x / 4, y / 4)) << x << "," << y;
}

TEST_F(PreviewWindowTest, AWindowMovedByHandKeepsItsPlaceButStaysOnTheDesktop)
{
    w.placeBeside({300, 100, 600, 500}, kDesk);
    w.setScreenSize(128, 16);
    // Nothing here calls show(), so the wait passes only if the calls above have shown the window.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    // The global position is worked out from where the window is at that moment; sendEvent
    // delivers at once, so the window has reacted before the next call.
    auto send = [&](QEvent::Type type, QPoint local, Qt::MouseButtons buttons) {
        QMouseEvent e(type, QPointF(local), w.mapToGlobal(QPointF(local)), Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(&w, &e);
    };
    send(QEvent::MouseButtonPress, {10, 10}, Qt::LeftButton);
    // The drag by 1000 and 900 aims the corner at 1908, 1000, where the larger screen of 768 x 192
    // can't fit and has to move in.
    send(QEvent::MouseMove, {10 + 1000, 10 + 900}, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, {10 + 1000, 10 + 900}, Qt::NoButton);
    const QPoint moved = w.pos();
    EXPECT_NE(moved, QPoint(908, 100));
    // A larger screen keeps the corner where it fits, else moves in from the desktop's edge.
    w.setScreenSize(256, 64);
    EXPECT_TRUE(kDesk.contains(w.geometry())) << w.geometry().x() << "," << w.geometry().y();
    EXPECT_NE(w.pos(), QPoint(908, 100));
    // Placing it beside the pane again puts it back.
    w.placeBeside({300, 100, 600, 500}, kDesk);
    EXPECT_EQ(w.pos(), QPoint(908, 100));
}

TEST(PreviewBesideMainWindow, FindsTheRightPaneOfItsMainWindowAndFollowsIt)
{
    QMainWindow main;
    auto* splitter = new QSplitter(&main);
    splitter->addWidget(new QWidget);
    auto* right = new QWidget;
    splitter->addWidget(right);
    main.setCentralWidget(splitter);
    main.menuBar()->addMenu(QStringLiteral("文件(&F)"));
    main.setGeometry(10, 30, 300, 200);
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    // placeBeside is not called: the preview has to find the pane through its parent, which also
    // owns it.
    auto* preview = new CScreenPreviewWnd(&main);
    preview->setScreenSize(128, 16);
    const QRect desk = main.screen()->availableGeometry();
    const QRect pane(right->mapToGlobal(QPoint(0, 0)), right->size());
    // right() is the last column inside the pane, so the preview starts 1 + 8 = 9 further on.
    ASSERT_LE(pane.right() + 9 + 384, desk.right()) << "the test needs room right of the pane";
    EXPECT_EQ(preview->pos(), QPoint(pane.right() + 1 + CScreenPreviewWnd::kGap, pane.top()));
    EXPECT_EQ(preview->size(), QSize(384, 48));
    const QRect menus(main.menuBar()->mapToGlobal(QPoint(0, 0)), main.menuBar()->size());
    EXPECT_FALSE(preview->geometry().intersects(menus));
    // Moved so far right that only the room below the pane is left.
    main.move(desk.right() - 320, 40);
    QRect moved(right->mapToGlobal(QPoint(0, 0)), right->size());
    moved.setBottom(main.frameGeometry().bottom()); // below the window, not over its status bar
    EXPECT_EQ(preview->geometry(), CScreenPreviewWnd::placementBeside(QSize(384, 48), moved, desk));
    EXPECT_GT(preview->y(), main.frameGeometry().bottom());
}
