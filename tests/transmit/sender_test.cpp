/*
 * Runs ProgramSender against emulated cards on one shared line and compares what it reports with
 * what the cards hold afterwards. A test first adjusts the screen table, then calls makeCards,
 * which builds the link and the sender and hands them that table; later table changes would miss
 * the cards. Strip content is then put into sets, or a graphic-text source is installed, and a
 * send is started. Results come back in the outcome, in the recorded statuses and marks, and in
 * the state of each card. Screen indexes count from 0, while the status texts count from 1.
 */
#include "area/LineTextPages.h"
#include "transmit/ScreenLink.h"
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
    // Counts over the whole life of the device, not per send, so raising the limit later is enough
    // to let bytes through again.
    int64_t seen = 0;
    // With a limit of 605 the bytes counted 0 to 604 reach the card and the rest are dropped
    // without an error, so the sender can notice only by the missing answer.
    void onHostByte(uint8_t b, LineParity p, VirtualLine& line) override
    {
        if (seen++ < limit)
            card->onHostByte(b, p, line);
    }
};

// The colour goes into the high byte of each word and the character into the low byte. Effect,
// speed and dwell get three different values, so that a mix-up on the way to the card shows in the
// comparison.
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

// Content is plain bytes here, with no colour byte beside each character. Effect 10 is the value
// as stored in the page; the card is expected to receive another number for it.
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

// Draws a red diagonal that starts again at the top after height columns; x % height keeps the row
// inside the image. For 128 × 16 the dot of column 20 lies in row 4.
StripPage picture(int width, int height, int model, int colorMode)
{
    QImage img(width, height, QImage::Format_RGB32);
    img.fill(Qt::black);
    for (int x = 0; x < width; ++x)
        img.setPixel(x, x % height, qRgb(255, 0, 0));
    StripPage p;
    p.kind = uint16_t(StripPageKind::PicturePage);
    p.hasImage = 1;
    // The two card families need different packing. The model 3 branch depends on the colour mode
    // and takes its size from the packed data; the other ignores the colour mode and computes the
    // size from the width and the row count that kv1200Rows gives for the height.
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

// Starts each test with three screens of models 0, 1 and 3. Nothing can be sent until makeCards
// has run.
class SenderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        table.addScreen(1, 0, 9600);
        table.addScreen(1, 0, 9600);
        // The third screen shares port 1 with the others but runs at 57600 baud instead of 9600,
        // so a run over the whole table has to work with both rates.
        table.addScreen(1, 0, 57600);
        table.at(1).model = 1;
        table.at(1).height = 32;
        table.at(2).model = 3;
        table.at(2).width = 64;
        table.at(2).height = 16;
        table.at(2).colorMode = 1;
    }

    // Takes the list of cards separately from the table, so a test can leave a screen without a
    // card. A second call replaces the cards, link and sender but keeps sets, statuses and marks,
    // which a test with several passes has to reset itself where it matters.
    void makeCards(std::vector<emu::CardSpec> cardList)
    {
        cards = std::make_unique<emu::VirtualCardSet>(clock, cardList);
        link = std::make_unique<ControllerLink>(
            [this](int com) { return std::make_unique<BusSerialPort>(com, cards->line()); }, clock);
        link->setStatusSink([this](const QString& s) { statuses.push_back(s); });
        // Called for the strips of one screen. It returns pointers into sets, so a strip vector
        // must keep its size while a send runs. A screen that was never filled gets an empty
        // vector through operator[], and thus an empty list.
        sender = std::make_unique<ProgramSender>(*link, [this](int screen) {
            std::vector<const StripPageSet*> v;
            for (auto& s : sets[screen])
                v.push_back(&s);
            return v;
        });
        sender->setScreens(table);
        sender->onMark([this](int screen, ScreenMark m) { marks.push_back({screen, m}); });
    }

    // The address doubles as the index in the table. Size, model and colour mode are copied now,
    // so the entry must be final before this call.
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
    // Two strips with one page each: the card is expected to hold them as one program of two
    // pages, in strip order.
    sets[0].resize(2);
    sets[0][0].appendPage(fontPage("HELLO"));
    sets[0][1].appendPage(picture(128, 16, 0, 0));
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
    // 'H' is 0x48 and its colour is 1. The word 0x0148 is stored low byte first as 48 01, followed
    // by 45 01 for 'E'.
    EXPECT_EQ(st.pages[0].content.left(4).toHex(), QByteArray("48014501"));
    EXPECT_EQ(st.pages[0].effect, 2);
    EXPECT_EQ(st.pages[0].speed, 5);
    EXPECT_EQ(st.pages[0].dwell, 30);
    EXPECT_EQ(st.pages[1].marker, 0x4C4C); // pictures travel as graphic pages
    EXPECT_EQ(st.pages[1].bitmap, sets[0][1].pages()[0].imageData);
    EXPECT_EQ(st.trailers, 2);
    EXPECT_TRUE(cards->state(1).pages.empty()); // the other cards were not addressed
    EXPECT_EQ(statuses.back(), QStringLiteral("状态: 发送完成"));
}

TEST_F(SenderTest, Kv1300ProgramArrivesWithMappedEffects)
{
    makeCards({cardFor(0), cardFor(1), cardFor(2)});
    sets[2].resize(1);
    // The literal is split after \x31 because a hex escape takes every hex digit that follows, and
    // A, B and C are hex digits.
    sets[2][0].appendPage(kv13TextPage(QByteArray("%%~\x31" "ABC")));
    sets[2][0].appendPage(picture(64, 16, 3, 1));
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
    EXPECT_EQ(st.pages[1].bitmap, sets[2][0].pages()[1].imageData);
    EXPECT_EQ(st.counterJumps, 0);
}

TEST_F(SenderTest, Kv1300WithoutContentSaysSoAndSendsNothing)
{
    // sets[2] stays empty, so the sender gets no strips for this screen. It has to notice before
    // it selects the card, which the selection count of 0 confirms.
    makeCards({cardFor(2)});
    const SendOutcome out = sender->sendCurrent(2);
    EXPECT_FALSE(out.ok);
    EXPECT_EQ(out.status, QStringLiteral("状态：当前显示屏没有节目内容！"));
    EXPECT_EQ(cards->state(2).selections, 0);
}

TEST_F(SenderTest, CardThatStopsMidTransferGivesTheErrorAndTheNextSendWorks)
{
    emu::CardOptions options;
    options.width = 128;
    options.height = 16;
    options.colorMode = 0;
    // Built by hand rather than with makeCards, because the cut-off device has to sit between the
    // line and the card. The card set is created empty and only lends its line; the card's state
    // is read from this pointer.
    auto card = std::make_shared<emu::VirtualCard>(0, 0, options);
    cards = std::make_unique<emu::VirtualCardSet>(clock, std::vector<emu::CardSpec>{});
    auto cut = std::make_shared<CutOff>();
    cut->card = card;
    cut->limit = 5 + 600; // selection, then part of the first frames
    cards->line().attach(cut);
    link = std::make_unique<ControllerLink>(
        [this](int com) { return std::make_unique<BusSerialPort>(com, cards->line()); }, clock);
    sender = std::make_unique<ProgramSender>(*link, [this](int s) {
        std::vector<const StripPageSet*> v;
        for (auto& set : sets[s])
            v.push_back(&set);
        return v;
    });
    sender->setScreens(table);
    sets[0].resize(1);
    // Eight pages make the transfer long enough to run past the 605 bytes that the limit lets
    // through.
    for (int i = 0; i < 8; ++i)
        sets[0][0].appendPage(fontPage("PAGE"));

    SendOutcome out = sender->sendCurrent(0);
    EXPECT_FALSE(out.ok);
    EXPECT_EQ(out.status, QStringLiteral("状态: 1号显示屏发送数据错误!"));
    ASSERT_EQ(out.screens.size(), 1u);
    EXPECT_EQ(out.screens[0].mark, ScreenMark::Error);
    // The failed send must release the link, or the second send would be skipped as busy.
    EXPECT_FALSE(link->busy());

    // The same card, left with a half-received program, now gets every byte. The new send must
    // replace the remains, so exactly eight pages are expected.
    cut->limit = INT64_MAX;
    out = sender->sendCurrent(0);
    EXPECT_TRUE(out.ok) << out.status.toStdString();
    EXPECT_EQ(card->snapshot().pages.size(), 8u);
}

TEST_F(SenderTest, GroupSendReachesEveryScreenOfTheModelOnly)
{
    // Makes screen 2 equal to screen 1, and the added screen 4 is of model 0 too. Only screen 3
    // keeps another model.
    table.at(1).model = 0;
    table.at(1).height = 16;
    table.addScreen(1, 0, 9600);
    makeCards({cardFor(0), cardFor(1), cardFor(2), cardFor(3)});
    // Only the first screen gets content. The five characters of "GROUP" on cards 1 and 3 can thus
    // come only from the current screen, not from strips of their own.
    sets[0].resize(1);
    sets[0][0].appendPage(fontPage("GROUP"));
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
    sets[0][0].appendPage(fontPage("A"));
    sets[1][0].appendPage(fontPage("B"));
    sets[2][0].appendPage(kv13TextPage("C"));
    std::vector<std::pair<int, int64_t>> visits;
    // Notes the clock's time at each screen's callback. The gaps are read from the same clock that
    // the link runs on, and are checked as lower bounds because sending takes time as well.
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
    sets[0][0].appendPage(fontPage("X"));
    // Stands for another transfer under way. The send must return at once as skipped, without
    // queueing and without touching the card.
    link->setBusy(true);
    const SendOutcome out = sender->sendCurrent(0);
    EXPECT_TRUE(out.skipped);
    EXPECT_EQ(cards->state(0).selections, 0);
}

namespace {

// The three parts of a KV1200-3 screen of 64 × 64 dots. The single line keeps only its
// text, as a project holds it: the sender renders its pages.
struct GraphicTextParts {
    // The parts live in this object and program() hands out only pointers to them, so it must
    // outlive the send.
    AreaContent area;
    LineTextPart line;
    TimeTempPart timeTemp;
    GraphicTextParts()
    {
        AreaPage p;
        p.width = 64;
        p.height = 32;
        p.effect = 3;
        p.speed = 7;
        p.clearFirst = 1;
        p.dwell = 25;
        p.image = QImage(64, 32, QImage::Format_RGB32);
        p.image.fill(Qt::black);
        for (int x = 0; x < 64; ++x)
            p.image.setPixel(x, x % 32, qRgb(0, 255, 0));
        area.appendPage(p);
        // Has to be wider than 64 dots, so that rendering gives more than one segment.
        line.text = QStringLiteral("SCROLL 滚动的文字 ONE TWO");
        line.effect = 1;
        line.speed = 9;
        line.dwell = 40;
        timeTemp.fixedText = QStringLiteral("T");
        // At 8 dots a character, "Thh:mm" takes 6 × 8 = 48 dots. Seconds would add ":ss" and make
        // it 72, too wide for the 64-dot screen.
        timeTemp.second = 0;
        timeTemp.year = timeTemp.month = timeTemp.day = timeTemp.weekday = 0; // "Thh:mm": 48 of 64 dots
    }
    GraphicTextProgram program() const
    {
        GraphicTextProgram p;
        p.partMask = 0x123;
        p.area = &area;
        p.lineText = &line;
        p.timeTemp = &timeTemp;
        return p;
    }
};

} // namespace

TEST_F(SenderTest, GraphicTextScreenIsSentWithItsLineRenderedFromTheText)
{
    table.at(1).model = 2;
    table.at(1).width = 64;
    table.at(1).height = 64;
    makeCards({cardFor(0), cardFor(1), cardFor(2)});
    GraphicTextParts parts;
    // Confirms the starting point: no rendered pages are supplied, so the line data found on the
    // card must come from the text.
    ASSERT_TRUE(parts.line.pages.empty());
    int asked = -1;
    sender->setGraphicTextSource([&](int s) -> std::optional<GraphicTextProgram> {
        asked = s;
        return parts.program();
    });
    const SendOutcome out = sender->sendCurrent(1);
    ASSERT_TRUE(out.ok) << out.status.toStdString();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(out.status, QStringLiteral("状态: 发送完成"));
    ASSERT_EQ(out.screens.size(), 1u);
    EXPECT_EQ(out.screens[0].mark, ScreenMark::Success);
    EXPECT_EQ(out.screens[0].error, LinkError::None);
    EXPECT_TRUE(out.notSent.empty());
    EXPECT_EQ(marks, (std::vector<std::pair<int, ScreenMark>>{{1, ScreenMark::Success}}));
    EXPECT_FALSE(link->busy());
    EXPECT_FALSE(link->portIsOpen());

    const emu::CardState st = cards->state(1);
    EXPECT_EQ(st.partMask, 7);
    // The expected bytes come from the builders, given the same parts, width and mask. This checks
    // that the data arrives whole and unchanged, not that the builders' layout is right.
    EXPECT_EQ(st.programData, buildAreaImage(parts.area.pages, 64, 0x123).bytes);
    EXPECT_EQ(st.timeTempData, buildTimeTempPayload(parts.timeTemp, 64).bytes);
    // Cuts the text here independently of the send and builds the payload from that. At least two
    // segments are required, or a sender that handled only the first would pass.
    const std::vector<QImage> segments = cutLineTextPages(parts.line, 64);
    ASSERT_GE(segments.size(), 2u) << "the text is longer than one 64-dot segment";
    EXPECT_EQ(st.lineTextData, buildLineTextPayload(parts.line, segments, 64));
    EXPECT_EQ(st.trailers, 2);
    EXPECT_EQ(cards->state(0).selections, 0);
    EXPECT_EQ(cards->state(2).selections, 0);
}

TEST_F(SenderTest, GraphicTextFailuresKeepTheirStepAndKind)
{
    struct Case {
        const char* name;
        bool silent;
        int width;
        int areaPages; // 62 more pages of 512 × 64: more than the card's area image holds
        QString status;
        QString messageBox;
        LinkError error;
    };
    // Both cases end on the same status text. Only the error kind and the message box tell a card
    // that does not answer from content that is refused for its size.
    const Case cases[] = {
        {"silent card", true, 64, 0, QStringLiteral("状态: 连接--2号显示屏错误(代码01),请重试!"), QString(), LinkError::NoAnswer},
        {"area too large", false, 512, 62, QStringLiteral("状态: 连接--2号显示屏错误(代码01),请重试!"),
         QStringLiteral("发送的内容过大"), LinkError::Refused},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        table.at(1).model = 2;
        table.at(1).width = c.width;
        table.at(1).height = 64;
        makeCards({cardFor(1)});
        emu::CardFaults faults;
        faults.silent = c.silent;
        cards->setFaults(faults);
        GraphicTextParts parts;
        // A copy of the first page, enlarged, so effect, speed and dwell stay valid and only the
        // size is at fault. The second case then has 1 + 62 = 63 pages, the first just its one.
        AreaPage big = parts.area.pages[0];
        big.width = 512;
        big.height = 64;
        big.image = QImage(512, 64, QImage::Format_RGB32);
        big.image.fill(Qt::red);
        for (int i = 0; i < c.areaPages; ++i)
            parts.area.appendPage(big);
        sender->setGraphicTextSource([&](int) -> std::optional<GraphicTextProgram> { return parts.program(); });
        // The marks belong to the fixture and outlast a pass; without this the second case would
        // compare against two entries.
        marks.clear();
        const SendOutcome out = sender->sendCurrent(1);
        EXPECT_FALSE(out.ok);
        EXPECT_EQ(out.status, c.status);
        EXPECT_EQ(out.messageBox, c.messageBox);
        ASSERT_EQ(out.screens.size(), 1u);
        EXPECT_EQ(out.screens[0].error, c.error);
        EXPECT_EQ(out.notSent, std::vector<int>{1});
        EXPECT_EQ(marks, (std::vector<std::pair<int, ScreenMark>>{{1, ScreenMark::Error}}));
        // -1 is what the card reports while it has received no graphic-text program.
        EXPECT_EQ(cards->state(1).partMask, -1) << "nothing reached the card";
        EXPECT_FALSE(link->busy());
        EXPECT_FALSE(link->portIsOpen());
    }
}

TEST_F(SenderTest, SendAllCoversGraphicTextScreensAndNeverEndsOnASuccessItDidNotEarn)
{
    // Screen 2 is a KV1200-3 screen between a strip screen and a KV1300-I screen.
    struct Case {
        const char* name;
        bool source; // the client hands over the graphic-text parts
        bool ok;
        std::vector<int> notSent;
        QString last; // the status the run ends on
    };
    const Case cases[] = {
        {"with the parts", true, true, {}, QStringLiteral("3号显示屏：发送完成！")},
        {"without them", false, false, {1}, QStringLiteral("状态: 2号显示屏未发送成功")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        table.at(1).model = 2;
        table.at(1).width = 64;
        table.at(1).height = 64;
        makeCards({cardFor(0), cardFor(1), cardFor(2)});
        statuses.clear();
        // assign replaces the strips of the previous pass. Appending to them would give the first
        // card two pages in the second case, where one is expected.
        for (int s = 0; s < 3; ++s)
            sets[s].assign(1, StripPageSet{});
        sets[0][0].appendPage(fontPage("A"));
        sets[2][0].appendPage(kv13TextPage("C"));
        GraphicTextParts parts;
        // Only screen 2 may be asked for parts. ADD_FAILURE is used because a fatal ASSERT needs a
        // void function and this lambda returns a value.
        if (c.source)
            sender->setGraphicTextSource([&](int s) -> std::optional<GraphicTextProgram> {
                if (s != 1)
                    ADD_FAILURE() << "parts asked for screen " << s;
                return parts.program();
            });
        else
            sender->setGraphicTextSource({});
        const SendOutcome out = sender->sendAll();
        EXPECT_EQ(out.ok, c.ok);
        EXPECT_EQ(out.notSent, c.notSent);
        EXPECT_EQ(out.status, c.last);
        ASSERT_FALSE(statuses.empty());
        // Screen 3 is sent last and succeeds in both cases. When screen 2 was missed, the closing
        // status must still name it instead of leaving that success on display.
        EXPECT_EQ(statuses.back(), c.last);
        if (!c.source) {
            // The miss is also reported by itself during the run, so it is looked for anywhere in
            // the list.
            EXPECT_TRUE(std::find(statuses.begin(), statuses.end(), QStringLiteral("状态: 2号显示屏未发送")) != statuses.end());
        }
        EXPECT_EQ(cards->state(0).pages.size(), 1u);
        EXPECT_EQ(cards->state(2).pages.size(), 1u);
        EXPECT_EQ(cards->state(1).partMask, c.source ? 7 : -1);
        EXPECT_EQ(cards->state(1).selections, c.source ? 1 : 0) << "a screen without its parts is never cleared";
    }
}

TEST_F(SenderTest, SendAllNamesEveryScreenThatFailed)
{
    makeCards({cardFor(1)}); // screens 1 and 3 have no card
    for (int s = 0; s < 3; ++s)
        sets[s].assign(1, StripPageSet{});
    sets[0][0].appendPage(fontPage("A"));
    sets[1][0].appendPage(fontPage("B"));
    sets[2][0].appendPage(kv13TextPage("C"));
    const SendOutcome out = sender->sendAll();
    EXPECT_FALSE(out.ok);
    // Indexes 0 and 2 appear in the status as screens 1 and 3. A screen that does not answer must
    // not end the run: the card between them still gets its page.
    EXPECT_EQ(out.notSent, (std::vector<int>{0, 2}));
    EXPECT_EQ(out.status, QStringLiteral("状态: 1号显示屏、3号显示屏未发送成功"));
    EXPECT_EQ(cards->state(1).pages.size(), 1u);
    ASSERT_EQ(out.screens.size(), 3u);
    EXPECT_EQ(out.screens[0].error, LinkError::NoAnswer);
    EXPECT_TRUE(out.screens[1].ok);
}

TEST_F(SenderTest, GroupSendOfAGraphicTextScreenReachesTheScreensOfItsSize)
{
    // Screens 1, 2 and 4 are KV1200-3; screen 4 is smaller than screen 2.
    table.at(0).model = 2;
    table.at(0).width = 64;
    table.at(0).height = 64;
    table.at(1).model = 2;
    table.at(1).width = 64;
    table.at(1).height = 64;
    table.addScreen(1, 0, 9600);
    table.at(3).model = 2;
    table.at(3).width = 32;
    table.at(3).height = 32;
    makeCards({cardFor(0), cardFor(1), cardFor(2), cardFor(3)});
    GraphicTextParts parts;
    sender->setGraphicTextSource([&](int) -> std::optional<GraphicTextProgram> { return parts.program(); });
    std::vector<int> done;
    sender->onTargetDone([&](int s) { done.push_back(s); });
    // Started from screen 2, the group consists of screens 1, 2 and 4. The first two share the
    // size 64 × 64 and are sent in table order; screen 4 at 32 × 32 is left out, which makes the
    // whole outcome not ok.
    const SendOutcome out = sender->groupSend(1);
    EXPECT_FALSE(out.ok);
    EXPECT_EQ(done, (std::vector<int>{0, 1}));
    EXPECT_EQ(out.notSent, std::vector<int>{3});
    EXPECT_EQ(out.status, QStringLiteral("状态: 4号显示屏大小与当前显示屏不同,未发送"));
    for (int s : {0, 1}) {
        EXPECT_EQ(cards->state(s).partMask, 7) << s;
        EXPECT_EQ(cards->state(s).lineTextData, cards->state(1).lineTextData) << s;
    }
    // Screen 4 is passed over for its size and screen 3 for its model; neither card may even be
    // selected.
    EXPECT_EQ(cards->state(3).selections, 0);
    EXPECT_EQ(cards->state(2).selections, 0);
    EXPECT_FALSE(link->busy());
    EXPECT_FALSE(link->portIsOpen());
}
