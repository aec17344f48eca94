// The virtual display is the card's twin: dark while the card is off, at the brightness the
// card holds, large enough for every screen, above the main window and clear of the preview.
#include "VirtualCardsFixture.h"
#include "app/CLedMainDlg.h"
#include "app/CScreenPreviewWnd.h"
#include "app/VirtualDisplayWnd.h"
#include "core/Clock.h"
#include "core/Paths.h"
#include "emulator/VirtualCardSet.h"
#include "link/Commands.h"
#include "link/SerialPort.h"
#include "screens/SettingsFile.h"
#include "strip/PackedStripImage.h"
#include "transmit/Sender.h"
#include "widgets/MessageSink.h"

#include <QMainWindow>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <map>

using namespace glint;

namespace {

// A picture page: the left half lit red, the right half dark.
StripPage halfRed(int width, int height)
{
    QImage img(width, height, QImage::Format_RGB32);
    img.fill(Qt::black);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width / 2; ++x)
            img.setPixel(x, y, qRgb(255, 0, 0));
    StripPage p;
    p.kind = uint16_t(StripPageKind::PicturePage);
    p.hasImage = 1;
    const int rows = PackedStripImage::kv1200Rows(height);
    p.imageData = PackedStripImage::packKv1200(img, width, rows);
    p.imageSize = PackedStripImage::kv1200ImageSize(width, rows);
    p.dwell = 20;
    return p;
}

// The brightest red of the red dots (the panel's frame and title are grey) and the number
// of lit dots of a picture.
struct Lit {
    int maxRed = 0;
    int dots = 0;
};
Lit litOf(const QImage& img)
{
    Lit l;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QRgb c = img.pixel(x, y);
            if (qGreen(c) < 40 && qBlue(c) < 40)
                l.maxRed = std::max(l.maxRed, qRed(c));
            if ((c & 0xFFFFFF) != 0)
                ++l.dots;
        }
    return l;
}

class CardTwin : public glint::test::VirtualCardsFixture {
protected:
    // Mono KV1200-1 screens of these sizes.
    void makeCards(const std::vector<QSize>& sizes)
    {
        std::vector<Screen> screens;
        for (const QSize& s : sizes)
            screens.push_back({0, s.width(), s.height(), 0});
        makeScreens(screens);
    }
    // Two picture pages, half lit.
    void sendPicture(int screen)
    {
        const ScreenConfig& c = table.at(screen);
        StripPageSet& set = newSet(screen);
        set.appendPage(halfRed(c.width, c.height));
        set.appendPage(halfRed(c.width, c.height));
        send(screen);
    }
};

} // namespace

TEST_F(CardTwin, ASwitchedOffCardIsDarkAndComesBackWithItsProgram)
{
    makeCards({{64, 16}});
    sendPicture(0);
    VirtualDisplayWnd w(*cards);
    w.setScreen(0);
    ASSERT_EQ(w.pageCount(), 2);
    const int lit = litOf(w.panelPicture(0)).dots;
    ASSERT_EQ(lit, 32 * 16);

    ControllerCommands commands(*link);
    ASSERT_TRUE(commands.switchScreen(0, false).ok);
    w.tick();
    EXPECT_EQ(litOf(w.panelPicture(0)).dots, 0) << "the card is off";
    const QImage off = w.panel(0)->grab().toImage();
    EXPECT_LT(litOf(off).maxRed, 100) << "no dot of the panel shines";
    EXPECT_TRUE(w.panelTitle(0).contains(QStringLiteral("已关闭"))) << w.panelTitle(0).toStdString();
    // No page turns while it is off.
    const int shown = w.pageShown();
    QTest::qWait(2300);
    EXPECT_EQ(w.pageShown(), shown);

    ASSERT_TRUE(commands.switchScreen(0, true).ok);
    w.tick();
    EXPECT_EQ(litOf(w.panelPicture(0)).dots, lit);
    EXPECT_FALSE(w.panelTitle(0).contains(QStringLiteral("已关闭")));
    EXPECT_EQ(w.pageCount(), 2);
}

TEST_F(CardTwin, TheDotsShineAtTheBrightnessTheCardHolds)
{
    makeCards({{64, 16}});
    sendPicture(0);
    VirtualDisplayWnd w(*cards);
    w.refresh();
    ControllerCommands commands(*link);
    std::map<int, Lit> picture, drawn;
    for (int level : {1, 16, 8}) {
        ASSERT_TRUE(commands.setBrightness(0, level).ok);
        w.tick();
        picture[level] = litOf(w.panelPicture(0));
        drawn[level] = litOf(w.panel(0)->grab().toImage());
    }
    EXPECT_EQ(picture[16].maxRed, 255);
    EXPECT_LT(picture[1].maxRed, 128);
    EXPECT_GT(picture[1].maxRed, 60) << "the dimmest level is still lit";
    EXPECT_LT(picture[1].maxRed, picture[8].maxRed);
    EXPECT_LT(picture[8].maxRed, picture[16].maxRed);
    // Every level lights the same dots, only dimmer.
    EXPECT_EQ(picture[1].dots, picture[16].dots);
    // And the window draws them so.
    EXPECT_LT(drawn[1].maxRed + 80, drawn[16].maxRed);
}

TEST_F(CardTwin, TheWindowGrowsToShowEveryScreenAlsoWhereTheUserPutIt)
{
    makeCards({{64, 16}});
    QMainWindow main;
    main.setCentralWidget(new QPushButton(QStringLiteral("发  送")));
    main.setGeometry(0, 0, 240, 200);
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    auto* w = new VirtualDisplayWnd(*cards, &main);
    w->refresh();
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    EXPECT_EQ(w->windowType(), Qt::Tool) << "a tool window of the main window stays above it";
    // The user drags it elsewhere, then two more screens come on the line.
    const QRect desk = main.screen()->availableGeometry();
    w->move(w->x() + 60, w->y() + 60);
    QTest::qWait(20);
    for (int a : {1, 2}) {
        emu::CardSpec card;
        card.address = a;
        card.model = 0;
        card.options.width = 128;
        card.options.height = 32;
        cards->addCard(card);
    }
    w->tick();
    QTest::qWait(20);
    ASSERT_EQ(w->panelCount(), 3);
    auto* scroll = w->findChild<QScrollArea*>();
    ASSERT_TRUE(scroll);
    EXPECT_FALSE(scroll->verticalScrollBar()->isVisible());
    EXPECT_FALSE(scroll->horizontalScrollBar()->isVisible());
    for (int i = 0; i < w->panelCount(); ++i) {
        const QRect inViewport(w->panel(i)->mapTo(scroll->viewport(), QPoint(0, 0)), w->panel(i)->size());
        EXPECT_TRUE(scroll->viewport()->rect().contains(inViewport)) << "panel " << i;
    }
    EXPECT_TRUE(desk.contains(w->frameGeometry()));
    delete w;
}

TEST_F(CardTwin, ScreensTooLargeForTheDesktopGetSmallerDots)
{
    makeCards({{64, 16}});
    QMainWindow main;
    main.setGeometry(0, 0, 200, 150);
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    const QRect desk = main.screen()->availableGeometry();
    auto* w = new VirtualDisplayWnd(*cards, &main);
    w->refresh();
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    ASSERT_GE(w->dotSize(), 3);
    w->move(w->x() + 100, w->y() + 100);
    QTest::qWait(20);
    // Four screens nearly half the desktop wide at 2-pixel dots: at 3 they cannot fit.
    const int width = (desk.width() - 80) / 2 / 16 * 16;
    for (int a : {1, 2, 3, 4}) {
        emu::CardSpec card;
        card.address = a;
        card.model = 0;
        card.options.width = width;
        card.options.height = 16;
        cards->addCard(card);
    }
    w->tick();
    EXPECT_EQ(w->dotSize(), 2);
    auto* scroll = w->findChild<QScrollArea*>();
    EXPECT_FALSE(scroll->horizontalScrollBar()->isVisible());
    EXPECT_FALSE(scroll->verticalScrollBar()->isVisible());
    EXPECT_TRUE(desk.contains(w->frameGeometry()));
    delete w;
}

// A main window that cannot dock it (no QMainWindow), maximised: the display stands over
// it where it covers none of its controls.
TEST_F(CardTwin, OverAMaximisedMainWindowItCoversNoneOfItsControls)
{
    makeCards({{64, 16}, {96, 32}});
    QWidget main;
    auto* bottomLeft = new QPushButton(QStringLiteral("发  送"), &main);
    main.showMaximized();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    const QRect desk = main.screen()->availableGeometry();
    // The button where a window put into the desktop's bottom-left corner would stand.
    bottomLeft->setGeometry(0, main.height() - 120, 300, 120);
    auto* w = new VirtualDisplayWnd(*cards, &main);
    w->refresh();
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    EXPECT_EQ(w->windowType(), Qt::Tool);
    const QRect button(bottomLeft->mapToGlobal(QPoint(0, 0)), bottomLeft->size());
    EXPECT_FALSE(w->frameGeometry().intersects(button));
    EXPECT_TRUE(desk.contains(w->frameGeometry()));
    EXPECT_EQ(w->panelCount(), 2);
    delete w;
}

// A maximised main window leaves no side free, and not every window manager keeps a tool
// window above a maximised one: the display docks at its right edge, and floats again
// beside it once it is restored.
TEST_F(CardTwin, ItDocksInAMaximisedMainWindowAndFloatsAgainWhenItIsRestored)
{
    makeCards({{64, 16}, {96, 32}});
    QMainWindow main;
    auto* centre = new QPushButton(QStringLiteral("发  送"));
    main.setCentralWidget(centre);
    main.setGeometry(0, 0, 300, 200);
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    auto* w = new VirtualDisplayWnd(*cards, &main);
    w->refresh();
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    ASSERT_FALSE(w->isDocked());

    main.showMaximized();
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->isDocked(); }, 3000));
    EXPECT_EQ(w->window(), &main);
    EXPECT_TRUE(w->isVisible());
    const QRect shown(w->mapToGlobal(QPoint(0, 0)), w->size());
    const QRect button(centre->mapToGlobal(QPoint(0, 0)), centre->size());
    EXPECT_FALSE(shown.intersects(button)) << "docked beside the content, not over it";
    EXPECT_TRUE(main.isMaximized());
    EXPECT_GE(w->width(), w->panel(0)->width()) << "as wide as a panel";

    main.showNormal();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w->isDocked(); }, 3000));
    EXPECT_TRUE(w->isWindow());
    EXPECT_EQ(w->windowType(), Qt::Tool);
    EXPECT_TRUE(w->isVisible());
    QTest::qWait(20);
    EXPECT_FALSE(w->frameGeometry().intersects(main.frameGeometry()));
    delete w;
}

// The main window as it runs: the preview stays off the virtual display when the display
// moves or grows onto it.
TEST(CardTwinWindow, ThePreviewKeepsOffTheVirtualDisplay)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    setProgramDirectoryOverride(dir.path());
    setUserConfigFileOverride(dir.filePath(QStringLiteral("glintboard.conf")));
    setMessageSink([](const UiMessage&) { return MessageAnswer::Ok; });
    ScreenTable t;
    ASSERT_TRUE(t.addScreen());
    t.at(0).model = 2;
    t.at(0).width = 128;
    t.at(0).height = 32;
    ASSERT_TRUE(SettingsFile::save(t, SettingsFile::defaultPath()).ok);
    {
        CLedMainDlg::Options o;
        o.virtualLine = true;
        CLedMainDlg w(o);
        ASSERT_TRUE(w.virtualDisplay());
        // It opens with the main window, whose tool window it is.
        EXPECT_FALSE(w.virtualDisplay()->isVisible());
        w.setGeometry(0, 0, 500, 360);
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        w.selectScreen(0);
        CScreenPreviewWnd* preview = w.previewWindow();
        QWidget* display = w.virtualDisplay();
        ASSERT_TRUE(display && display->isVisible() && preview->isVisible());
        QTest::qWait(50);
        ASSERT_FALSE(preview->frameGeometry().intersects(display->frameGeometry()));
        // The user drags the display onto the preview.
        display->move(preview->pos());
        QTest::qWait(100);
        EXPECT_FALSE(preview->frameGeometry().intersects(display->frameGeometry()))
            << "preview " << preview->x() << "," << preview->y() << " display " << display->x() << "," << display->y();
    }
    setMessageSink({});
    setUserConfigFileOverride(QString());
    setProgramDirectoryOverride(QString());
}
