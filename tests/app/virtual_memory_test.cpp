// The virtual cards keep their programs across a restart of the program, as real cards
// do: what was sent before the window closed is on the virtual display of the next start.
#include "app/CLedMainDlg.h"
#include "app/CommandIds.h"
#include "app/VirtualDisplayWnd.h"
#include "core/Paths.h"
#include "emulator/VirtualCardSet.h"
#include "screens/SettingsFile.h"
#include "strip/PackedStripImage.h"
#include "strip/StripPageSet.h"
#include "widgets/MessageSink.h"

#include <QDir>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace glint;

namespace {

// A page of stripes that differ per screen, so one card's picture cannot pass for another's.
StripPage picturePage(const ScreenConfig& c, int seed)
{
    // RGB32 stores a full colour per dot, so setPixel can take qRgb values directly and the
    // packers get an image of plain black and red.
    QImage img(c.width, c.height, QImage::Format_RGB32);
    img.fill(Qt::black);
    // The seed changes both the phase and the spacing of the stripes. With seed 0, row 0 lights x
    // = 0, 3, 6; with seed 1 the divisor is 4 and row 0 lights x = 3, 7, 11.
    for (int x = 0; x < c.width; ++x)
        for (int y = 0; y < c.height; ++y)
            if ((x + 2 * y + seed) % (3 + seed) == 0)
                img.setPixel(x, y, qRgb(255, 0, 0));
    StripPage p;
    p.kind = uint16_t(StripPageKind::PicturePage);
    p.hasImage = 1;
    // The two card models take different packings. For model 3 the image size is the length of the
    // packed bytes; otherwise it is computed from the width and the row count, so the packer and
    // the size function must be given the same rows.
    if (c.model == 3) {
        p.imageData = PackedStripImage::packKv1300(img, c.width, c.height, c.colorMode);
        p.imageSize = int(p.imageData.size());
    } else {
        const int rows = PackedStripImage::kv1200Rows(c.height);
        p.imageData = PackedStripImage::packKv1200(img, c.width, rows);
        p.imageSize = PackedStripImage::kv1200ImageSize(c.width, rows);
    }
    // Screens 0 and 1 get 20 and 21, so a card restored in the other's place shows up in the dwell
    // as well as in the picture.
    p.dwell = 20 + seed;
    return p;
}

// A loopback port that refuses connections: a screen set to the network that the window
// sent there would fail.
uint16_t refusingPort(int& fd)
{
    // The socket is bound to a port the kernel picks (sin_port stays 0) but never listens, so
    // connecting is refused. The descriptor goes back through fd and must stay open, or the port
    // could be given to another process. Returns 0 on failure; fd may then still be open.
    fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0
        || getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0)
        return 0;
    return ntohs(a.sin_port);
}

// Sets up a private program directory with two saved screens. The window is built from options
// alone, so the screens reach it through the settings file.
class VirtualMemoryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        setProgramDirectoryOverride(dir_.path());
        setUserConfigFileOverride(dir_.filePath(QStringLiteral("glintboard.conf")));
        // Messages are collected instead of shown, because a real box would block the run. The
        // test requires the list to be empty at the end.
        setMessageSink([this](const UiMessage& m) {
            messages_.append(m.text);
            return MessageAnswer::No;
        });
        ASSERT_NE(netPort_ = refusingPort(socket_), 0);
        // A KV1200 strip and a KV1300-I screen; the second set to the network.
        ASSERT_TRUE(table_.addScreen());
        ASSERT_TRUE(table_.addScreen());
        table_.at(0).width = 64;
        table_.at(0).height = 16;
        table_.at(1).model = 3;
        table_.at(1).width = 96;
        table_.at(1).height = 32;
        table_.at(1).commMethod = 1;
        table_.at(1).ipAddress = {127, 0, 0, 1};
        table_.at(1).netPort = netPort_;
        // Save only after the last change to table_: programFor builds pages from table_, and
        // their sizes must match the screens in the file.
        ASSERT_TRUE(SettingsFile::save(table_, SettingsFile::defaultPath()).ok);
    }
    void TearDown() override
    {
        // TearDown also runs when an assertion stopped SetUp, so the descriptor may still be -1
        // here.
        if (socket_ >= 0)
            ::close(socket_);
        // The sink captured this, so it must be removed before the fixture is destroyed.
        setMessageSink({});
        setUserConfigFileOverride(QString());
        setProgramDirectoryOverride(QString());
    }
    static CLedMainDlg::Options virtualOptions()
    {
        CLedMainDlg::Options o;
        o.virtualLine = true;
        o.showVirtualDisplay = false;
        return o;
    }
    std::vector<StripPageSet> programFor(int screen) const
    {
        const ScreenConfig& c = table_.at(screen);
        StripPageSet set;
        set.model = c.model;
        set.width = c.width;
        set.height = c.height;
        set.tall = c.height != 16;
        set.colorMode = c.colorMode;
        // The screen number serves as the seed, which is what makes the two cards' pictures and
        // dwell times differ.
        set.appendPage(picturePage(c, screen));
        return {set};
    }
    static VirtualDisplayWnd* display(CLedMainDlg& w) { return qobject_cast<VirtualDisplayWnd*>(w.virtualDisplay()); }

    QTemporaryDir dir_;
    QStringList messages_;
    ScreenTable table_;
    int socket_ = -1;
    uint16_t netPort_ = 0;
};

} // namespace

TEST_F(VirtualMemoryTest, RestartShowsTheVirtualCardsLastProgramsAgain)
{
    // Kept outside the block below, so the first window's pictures and dwell times outlive it for
    // comparison.
    std::vector<QImage> shown;
    std::vector<int> dwell;
    {
        auto w = std::make_unique<CLedMainDlg>(virtualOptions());
        ASSERT_NE(w->virtualCards(), nullptr);
        ASSERT_NE(display(*w), nullptr);
        w->setProgramSource([this](int screen) { return programFor(screen); });
        for (int s = 0; s < 2; ++s) {
            SCOPED_TRACE(s);
            w->selectScreen(s);
            w->runCommand(cmd::SendCurrent);
            // Sending goes on after runCommand returns; qWaitFor keeps the event loop running
            // until the window is idle. The next screen is selected only then.
            ASSERT_TRUE(QTest::qWaitFor([&] { return !w->isBusy(); }, 60000));
            EXPECT_EQ(w->screenMark(s), ScreenMark::Success) << w->statusLabel()->text().toStdString();
            const emu::CardState card = w->virtualCards()->state(s);
            ASSERT_EQ(card.pages.size(), 1u) << "the screen set to the network is a virtual card too";
            dwell.push_back(card.pages[0].dwell);
        }
        // The panels are refreshed before their pictures are taken, so that they reflect both
        // finished sends.
        display(*w)->refresh();
        for (int i = 0; i < 2; ++i) {
            ASSERT_EQ(display(*w)->panelScreen(i), i);
            shown.push_back(display(*w)->panelPicture(i));
            ASSERT_FALSE(shown.back().isNull());
        }
        EXPECT_NE(shown[0], QImage(shown[0].size(), shown[0].format())) << "the page lights dots";
        ASSERT_TRUE(w->close());
    }
    EXPECT_TRUE(QDir(dir_.filePath(QStringLiteral("virtual-cards"))).exists());

    // The second window gets no program source and sends nothing, so the pages it has can only
    // come from what the first left behind.
    CLedMainDlg second(virtualOptions());
    ASSERT_NE(display(second), nullptr);
    display(second)->refresh();
    ASSERT_EQ(display(second)->panelCount(), 2);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const emu::CardState card = second.virtualCards()->state(i);
        ASSERT_EQ(card.pages.size(), 1u);
        EXPECT_EQ(card.pages[0].dwell, dwell[size_t(i)]);
        EXPECT_EQ(display(second)->panelPicture(i), shown[size_t(i)]);
    }
    EXPECT_TRUE(messages_.isEmpty()) << messages_.join('\n').toStdString();
}
