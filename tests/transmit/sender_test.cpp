#include "emulator/VirtualCardSet.h"
#include "link/SerialPort.h"
#include "strip/PackedStripImage.h"
#include "transmit/Sender.h"

#include <QImage>
#include <gtest/gtest.h>

using namespace glint;

namespace {

// Passes the first `limit` bytes to the card, then nothing: a card that stops answering
// in the middle of a transfer.
struct CutOff : LineDevice {
    std::shared_ptr<LineDevice> card;
    int64_t limit;
    int64_t seen = 0;
    void onHostByte(uint8_t b, LineParity p, VirtualLine& line) override
    {
        if (seen++ < limit)
            card->onHostByte(b, p, line);
    }
};

StripPage fontPage(const char* text, uint16_t color = 1)
{
    StripPage p;
    p.kind = uint16_t(StripPageKind::FontTextPage);
    const int n = int(strlen(text));
    p.count = int16_t(n);
    for (int i = 0; i < n; ++i)
        p.setWord(i, uint16_t(color << 8 | uint8_t(text[i])));
    p.effect = 2;
    p.speed = 5;
    p.dwell = 30;
    return p;
}

StripPage kv13TextPage(const QByteArray& bytes)
{
    StripPage p;
    p.kind = uint16_t(StripPageKind::FontTextPage);
    p.count = int16_t(bytes.size());
    std::copy(bytes.begin(), bytes.end(), p.content.begin());
    p.effect = 10;
    p.speed = 12;
    return p;
}

StripPage picture(int width, int height, int model, int colorMode)
{
    QImage img(width, height, QImage::Format_RGB32);
    img.fill(Qt::black);
    for (int x = 0; x < width; ++x)
        img.setPixel(x, x % height, qRgb(255, 0, 0));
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
    p.effect = 1;
    p.dwell = 20;
    return p;
}

class SenderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        table.addScreen(1, 0, 9600);
        table.addScreen(1, 0, 9600);
        table.addScreen(1, 0, 57600);
        table.at(1).model = 1;
        table.at(1).height = 32;
        table.at(2).model = 3;
        table.at(2).width = 64;
        table.at(2).height = 16;
        table.at(2).colorMode = 1;
    }

    void makeCards(std::vector<emu::CardSpec> cardList)
    {
        cards = std::make_unique<emu::VirtualCardSet>(clock, cardList);
        link = std::make_unique<ControllerLink>(
            [this](int com) { return std::make_unique<BusSerialPort>(com, cards->line()); }, clock);
        link->setScreens(table);
        link->setStatusSink([this](const QString& s) { statuses.push_back(s); });
        sender = std::make_unique<ProgramSender>(*link, [this](int screen) {
            std::vector<const StripPageSet*> v;
            for (auto& s : sets[screen])
                v.push_back(&s);
            return v;
        });
        sender->onMark([this](int screen, ScreenMark m) { marks.push_back({screen, m}); });
    }

    emu::CardSpec cardFor(int address)
    {
        const ScreenConfig& c = table.at(address);
        emu::CardSpec s;
        s.address = address;
        s.model = c.model;
        s.options.width = c.width;
        s.options.height = c.height;
        s.options.colorMode = c.colorMode;
        return s;
    }

    VirtualClock clock;
    ScreenTable table;
    std::map<int, std::vector<StripPageSet>> sets;
    std::unique_ptr<emu::VirtualCardSet> cards;
    std::unique_ptr<ControllerLink> link;
    std::unique_ptr<ProgramSender> sender;
    std::vector<QString> statuses;
    std::vector<std::pair<int, ScreenMark>> marks;
};

} // namespace

TEST_F(SenderTest, StripProgramArrivesPageForPage)
{
    makeCards({cardFor(0), cardFor(1), cardFor(2)});
    sets[0].resize(2);
    sets[0][0].pages.push_back(fontPage("HELLO"));
    sets[0][1].pages.push_back(picture(128, 16, 0, 0));
    const SendOutcome out = sender->sendCurrent(0);
    ASSERT_TRUE(out.ok) << out.status.toStdString();
    EXPECT_FALSE(link->busy());
    EXPECT_FALSE(link->portIsOpen());
    ASSERT_EQ(marks.size(), 1u);
    EXPECT_EQ(marks[0], std::make_pair(0, ScreenMark::Success));

    const emu::CardState st = cards->state(0);
    ASSERT_EQ(st.pages.size(), 2u) << st.programError.toStdString();
    EXPECT_EQ(st.pages[0].marker, 0x5C5C);
    EXPECT_EQ(st.pages[0].count, 5);
    EXPECT_EQ(st.pages[0].content.left(4).toHex(), QByteArray("48014501"));
    EXPECT_EQ(st.pages[0].effect, 2);
    EXPECT_EQ(st.pages[0].speed, 5);
    EXPECT_EQ(st.pages[0].dwell, 30);
    EXPECT_EQ(st.pages[1].marker, 0x4C4C); // pictures travel as graphic pages
    EXPECT_EQ(st.pages[1].bitmap, sets[0][1].pages[0].imageData);
    EXPECT_EQ(st.trailers, 2);
    EXPECT_TRUE(cards->state(1).pages.empty()); // the other cards were not addressed
    EXPECT_EQ(statuses.back(), QStringLiteral("状态: 发送完成"));
}

TEST_F(SenderTest, Kv1300ProgramArrivesWithMappedEffects)
{
    makeCards({cardFor(0), cardFor(1), cardFor(2)});
    sets[2].resize(1);
    sets[2][0].pages.push_back(kv13TextPage(QByteArray("%%~\x31" "ABC")));
    sets[2][0].pages.push_back(picture(64, 16, 3, 1));
    const SendOutcome out = sender->sendCurrent(2);
    ASSERT_TRUE(out.ok) << out.status.toStdString();
    EXPECT_EQ(out.status, QStringLiteral("3号显示屏：发送完成！"));
    const emu::CardState st = cards->state(2);
    ASSERT_EQ(st.pages.size(), 2u) << st.programError.toStdString();
    EXPECT_EQ(st.pages[0].type, 0);
    EXPECT_EQ(st.pages[0].content, QByteArray("%%~\x31" "ABC"));
    EXPECT_EQ(st.pages[0].effect, 2); // stored 10 (left move) is the card's 2
    EXPECT_EQ(st.pages[0].speed, 12);
    EXPECT_EQ(st.pages[1].type, 1);
    EXPECT_EQ(st.pages[1].bitmap, sets[2][0].pages[1].imageData);
    EXPECT_EQ(st.counterJumps, 0);
}

TEST_F(SenderTest, Kv1300WithoutContentSaysSoAndSendsNothing)
{
    makeCards({cardFor(2)});
    const SendOutcome out = sender->sendCurrent(2);
    EXPECT_FALSE(out.ok);
    EXPECT_EQ(out.status, QStringLiteral("状态：当前显示屏没有节目内容！"));
    EXPECT_EQ(cards->state(2).selections, 0);
}

TEST_F(SenderTest, CardThatStopsMidTransferGivesTheErrorAndTheNextSendWorks)
{
    auto card = std::make_shared<emu::VirtualCard>(0, 0, emu::CardOptions{128, 16, 0});
    cards = std::make_unique<emu::VirtualCardSet>(clock, std::vector<emu::CardSpec>{});
    auto cut = std::make_shared<CutOff>();
    cut->card = card;
    cut->limit = 5 + 600; // selection, then part of the first frames
    cards->line().attach(cut);
    link = std::make_unique<ControllerLink>(
        [this](int com) { return std::make_unique<BusSerialPort>(com, cards->line()); }, clock);
    link->setScreens(table);
    sender = std::make_unique<ProgramSender>(*link, [this](int s) {
        std::vector<const StripPageSet*> v;
        for (auto& set : sets[s])
            v.push_back(&set);
        return v;
    });
    sets[0].resize(1);
    for (int i = 0; i < 8; ++i)
        sets[0][0].pages.push_back(fontPage("PAGE"));

    SendOutcome out = sender->sendCurrent(0);
    EXPECT_FALSE(out.ok);
    EXPECT_EQ(out.status, QStringLiteral("状态: 1号显示屏发送数据错误!"));
    ASSERT_EQ(out.screens.size(), 1u);
    EXPECT_EQ(out.screens[0].mark, ScreenMark::Error);
    EXPECT_FALSE(link->busy());

    cut->limit = INT64_MAX;
    out = sender->sendCurrent(0);
    EXPECT_TRUE(out.ok) << out.status.toStdString();
    EXPECT_EQ(card->snapshot().pages.size(), 8u);
}

TEST_F(SenderTest, GroupSendReachesEveryScreenOfTheModelOnly)
{
    table.at(1).model = 0;
    table.at(1).height = 16;
    table.addScreen(1, 0, 9600);
    makeCards({cardFor(0), cardFor(1), cardFor(2), cardFor(3)});
    sets[0].resize(1);
    sets[0][0].pages.push_back(fontPage("GROUP"));
    const SendOutcome out = sender->groupSend(0);
    ASSERT_TRUE(out.ok);
    EXPECT_EQ(out.screens.size(), 3u);
    for (int a : {0, 1, 3}) {
        const auto st = cards->state(a);
        ASSERT_EQ(st.pages.size(), 1u) << a;
        EXPECT_EQ(st.pages[0].count, 5) << a;
    }
    EXPECT_TRUE(cards->state(2).pages.empty());
}

TEST_F(SenderTest, SendAllGoesInOrderASecondApart)
{
    makeCards({cardFor(0), cardFor(1), cardFor(2)});
    for (int s = 0; s < 3; ++s)
        sets[s].resize(1);
    sets[0][0].pages.push_back(fontPage("A"));
    sets[1][0].pages.push_back(fontPage("B"));
    sets[2][0].pages.push_back(kv13TextPage("C"));
    std::vector<std::pair<int, int64_t>> visits;
    const SendOutcome out = sender->sendAll([&](int s) { visits.push_back({s, clock.nowMs()}); });
    ASSERT_TRUE(out.ok) << out.status.toStdString();
    ASSERT_EQ(visits.size(), 3u);
    EXPECT_GE(visits[1].second - visits[0].second, ProgramSender::kSendAllGapMs);
    EXPECT_GE(visits[2].second - visits[1].second, ProgramSender::kSendAllGapMs);
    for (int s = 0; s < 3; ++s)
        EXPECT_EQ(cards->state(s).pages.size(), 1u) << s;
}

TEST_F(SenderTest, BusyLinkRefusesASecondSend)
{
    makeCards({cardFor(0)});
    sets[0].resize(1);
    sets[0][0].pages.push_back(fontPage("X"));
    link->setBusy(true);
    const SendOutcome out = sender->sendCurrent(0);
    EXPECT_TRUE(out.skipped);
    EXPECT_EQ(cards->state(0).selections, 0);
}
