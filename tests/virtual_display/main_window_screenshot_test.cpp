#include "app/CLedMainDlg.h"
#include "transmit/ScreenLink.h"
#include "app/CScreenPreviewWnd.h"
#include "app/CSmallDialogs.h"
#include "app/VirtualDisplayWnd.h"
#include "core/Clock.h"
#include "core/Paths.h"
#include "emulator/VirtualCardSet.h"
#include "link/SerialPort.h"
#include "screens/SettingsFile.h"
#include "strip/PackedStripImage.h"
#include "transmit/Sender.h"
#include "widgets/MessageSink.h"

#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <gtest/gtest.h>

using namespace glint;

namespace {

// A child widget reports its position relative to its parent, so the corner is mapped to the
// desktop before it is compared with the frame of another window.
QRect globalRect(const QWidget* w) { return QRect(w->mapToGlobal(QPoint(0, 0)), w->size()); }

// Diagonal stripes three dots wide, coloured in bands of eight columns: (0,0) is green, (8,0) is
// red because 8 / 8 is odd, and (3,0) stays black because 3 % 6 is not below 3. Model 3 is packed
// with the colour mode; for the others the height is first turned into a row count, which both the
// packing and the size calculation use.
StripPage stripes(int model, int width, int height, int colorMode)
{
    QImage img(width, height, QImage::Format_RGB32);
    img.fill(Qt::black);
    for (int x = 0; x < width; ++x)
        for (int y = 0; y < height; ++y)
            if ((x + y) % 6 < 3)
                img.setPixel(x, y, (x / 8) % 2 ? qRgb(255, 0, 0) : qRgb(0, 255, 0));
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
    p.dwell = 50;
    return p;
}

} // namespace

// The main window as an operator sees it: the preview beside the right pane, below the
// menus, and the virtual display of two screens beside the window, not over "发  送".
TEST(MainWindowWithDisplays, PreviewAndVirtualDisplayLeaveTheMenusAndTheSendButtonFree)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    setProgramDirectoryOverride(dir.path());
    setUserConfigFileOverride(dir.filePath(QStringLiteral("glintboard.conf")));
    setMessageSink([](const UiMessage&) { return MessageAnswer::Ok; });
    ScreenTable t;
    ASSERT_TRUE(t.addScreen());
    ASSERT_TRUE(t.addScreen());
    t.at(0).width = 64;
    t.at(0).colorMode = 0;
    t.at(1).model = 3;
    t.at(1).width = 96;
    t.at(1).height = 32;
    t.at(1).colorMode = 1;
    ASSERT_TRUE(SettingsFile::save(t, SettingsFile::defaultPath()).ok);
    {
        CLedMainDlg::Options o;
        o.virtualLine = true;
        o.showVirtualDisplay = false;
        CLedMainDlg w(o);
        const QRect desk = w.screen()->availableGeometry();
        w.setGeometry(desk.left(), desk.top(), desk.width() / 2, desk.height() * 2 / 3);
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        ASSERT_NE(w.virtualCards(), nullptr);

        // Programs for both virtual cards, through the real link.
        std::map<int, std::vector<StripPageSet>> sets;
        for (int s = 0; s < 2; ++s) {
            StripPageSet set;
            set.model = t.at(s).model;
            set.width = t.at(s).width;
            set.height = t.at(s).height;
            set.tall = set.height != 16;
            set.colorMode = t.at(s).colorMode;
            set.appendPage(stripes(set.model, set.width, set.height, set.colorMode));
            sets[s].push_back(set);
        }
        emu::VirtualCardSet& cards = *w.virtualCards();
        ControllerLink link([&](int com) { return std::make_unique<BusSerialPort>(com, cards.line()); },
                            SteadyClock::instance());
        ProgramSender sender(link, [&](int screen) {
            std::vector<const StripPageSet*> v;
            for (auto& s : sets[screen])
                v.push_back(&s);
            return v;
        });
        sender.setScreens(t);
        ASSERT_TRUE(sender.sendCurrent(0).ok);
        ASSERT_TRUE(sender.sendCurrent(1).ok);

        w.selectScreen(1);
        CScreenPreviewWnd* preview = w.previewWindow();
        // What the page list draws there: the selected page, as the card shows it.
        preview->setScreenSize(96, 32);
        preview->setPicture(cards.renderedPages(1).front());
        auto* display = new VirtualDisplayWnd(cards, &w);
        display->refresh();
        display->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(display));
        QTest::qWait(50);

        ASSERT_EQ(display->panelCount(), 2);
        const QRect menus = globalRect(w.menuBar());
        const QRect button = globalRect(w.sendPanel()->sendButton());
        ASSERT_TRUE(w.sendPanel()->sendButton()->isVisible());
        EXPECT_FALSE(preview->geometry().intersects(menus));
        EXPECT_FALSE(display->frameGeometry().intersects(button));
        EXPECT_FALSE(display->frameGeometry().intersects(menus));
        EXPECT_FALSE(display->frameGeometry().intersects(preview->frameGeometry()));
        EXPECT_TRUE(desk.contains(preview->geometry()));
        EXPECT_TRUE(desk.contains(display->frameGeometry()));
        EXPECT_GE(preview->zoom(), 3);

        if (const QByteArray out = qgetenv("GLINT_SCREENSHOT_DIR"); !out.isEmpty()) {
            // The desktop as composed by a window manager: each window at its place.
            QImage shot(desk.size(), QImage::Format_RGB32);
            shot.fill(QColor(60, 70, 90));
            QPainter p(&shot);
            for (QWidget* win : std::initializer_list<QWidget*>{&w, display, preview})
                p.drawPixmap(win->geometry().topLeft() - desk.topLeft(), win->grab());
            p.end();
            shot.save(QString::fromLocal8Bit(out) + QStringLiteral("/desktop_two_screens.png"));
        }
        delete display;
    }
    setMessageSink({});
    setUserConfigFileOverride(QString());
    setProgramDirectoryOverride(QString());
}
