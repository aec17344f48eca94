#include "app/VirtualDisplayWnd.h"
#include "transmit/ScreenLink.h"
#include "core/Clock.h"
#include "emulator/VirtualCardSet.h"
#include "link/SerialPort.h"
#include "strip/PackedStripImage.h"
#include "transmit/Sender.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>

using namespace glint;

namespace {

// A checkerboard of 2 × 2 blocks, red in the left half and green in the right. (0,0) is dark,
// (2,0) is lit because 1 + 0 is odd, and (2,2) is dark again. At width 96 the green starts at
// column 48.
StripPage checkerPage(int model, int width, int height, int colorMode)
{
    QImage img(width, height, QImage::Format_RGB32);
    img.fill(Qt::black);
    for (int x = 0; x < width; ++x)
        for (int y = 0; y < height; ++y)
            if ((x / 2 + y / 2) % 2)
                img.setPixel(x, y, x < width / 2 ? qRgb(255, 0, 0) : qRgb(0, 255, 0));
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
    p.dwell = 30;
    return p;
}

// One run of the program: the screens' virtual cards, brought back from the directory the
// cards are kept in, and the virtual display over them, saving what they hold.
struct ProgramRun {
    ProgramRun(const ScreenTable& table, const QString& memory)
    {
        std::vector<emu::CardSpec> specs;
        for (const ScreenConfig& c : table.entries()) {
            emu::CardSpec s;
            s.address = c.address;
            s.model = c.model;
            s.options.width = c.width;
            s.options.height = c.height;
            s.options.colorMode = c.colorMode;
            specs.push_back(s);
        }
        cards = std::make_unique<emu::VirtualCardSet>(clock, specs);
        // The memory is read back before the display exists, so the first refresh already draws
        // the restored programs.
        restored = cards->restore(memory).ok;
        display = std::make_unique<VirtualDisplayWnd>(*cards);
        // The callback keeps this, so the object has to stay where it was built. The path is
        // captured by value and does not depend on the caller's string.
        display->setMemorySaver([this, memory] { cards->save(memory); });
        display->refresh();
    }
    // Members are destroyed in reverse order: the display goes before the cards it refers to, and
    // the cards before their clock.
    VirtualClock clock{5000};
    std::unique_ptr<emu::VirtualCardSet> cards;
    std::unique_ptr<VirtualDisplayWnd> display;
    bool restored = false;
};

} // namespace

TEST(VirtualDisplayRestart, TheCardsShowTheirLastProgramsAgainAfterARestart)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString memory = dir.filePath(QStringLiteral("virtual-cards"));
    ScreenTable table;
    table.addScreen(1, 0, 9600);
    table.addScreen(1, 0, 9600);
    table.at(0).width = 64;
    table.at(1).model = 3;
    table.at(1).width = 96;
    table.at(1).height = 32;
    std::vector<QImage> shown;
    {
        ProgramRun first(table, memory);
        std::map<int, std::vector<StripPageSet>> sets;
        for (int s = 0; s < 2; ++s) {
            StripPageSet set;
            set.model = table.at(s).model;
            set.width = table.at(s).width;
            set.height = table.at(s).height;
            set.tall = set.height != 16;
            set.colorMode = table.at(s).colorMode;
            set.appendPage(checkerPage(set.model, set.width, set.height, set.colorMode));
            sets[s].push_back(set);
        }
        ControllerLink link([&](int com) { return std::make_unique<BusSerialPort>(com, first.cards->line()); }, first.clock);
        ProgramSender sender(link, [&](int screen) {
            std::vector<const StripPageSet*> v;
            for (auto& s : sets[screen])
                v.push_back(&s);
            return v;
        });
        sender.setScreens(table);
        ASSERT_TRUE(sender.sendCurrent(0).ok);
        ASSERT_TRUE(sender.sendCurrent(1).ok);
        first.display->tick();
        first.display->tick(); // settled: saved
        for (int i = 0; i < 2; ++i) {
            shown.push_back(first.display->panelPicture(i));
            ASSERT_FALSE(shown.back().isNull());
        }
    }
    ProgramRun second(table, memory);
    EXPECT_TRUE(second.restored);
    ASSERT_EQ(second.display->panelCount(), 2);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(second.display->panelPicture(i), shown[size_t(i)]);
    }
    second.display->setScreen(1);
    EXPECT_EQ(second.display->pageCount(), 1);
}
