/*
 * Sends graphic-text programs over a virtual serial line to emulated cards, and compares what the
 * cards hold with what the payload builders make. The fixture fills a screen table, makeCards
 * wires cards, watcher and link together, and send then runs one program to screen 1. A test
 * changes the table before makeCards, or sets the link's targets again afterwards. Status texts,
 * screen marks and the watched line bytes show how each send went, including sends that are
 * refused or broken off. Group sending and the making of a program from a screen node are tested
 * without the fixture.
 */
#include "area/AreaCardLimits.h"
#include "core/TextCodec.h"
#include "timetemp/TimeTempSample.h"
#include "transmit/ScreenLink.h"
#include "emulator/VirtualCardSet.h"
#include "link/SerialPort.h"
#include "transmit/GraphicTextSender.h"
#include "project/ProgramModel.h"
#include "transmit/LedBitmap.h"

#include <QImage>
#include <gtest/gtest.h>

using namespace glint;

namespace {

// Sees every frame's command byte on its way to the cards.
struct FrameWatch : LineDevice {
    // Holds the whole stream since the watch was attached, selection bytes included, so frames()
    // counts over all sends made to these cards.
    std::vector<uint8_t> bytes;
    // Only records and never answers, so its presence on the line does not change what the sender
    // sees.
    void onHostByte(uint8_t b, LineParity, VirtualLine&) override { bytes.push_back(b); }
    // Frames of one command, walking the frames (55 AA C L data sum) and trailers
    // (55 AA 53 F0) the PC wrote; selection bytes are stepped over.
    int frames(uint8_t command) const
    {
        int n = 0;
        size_t i = 0;
        // A frame's command and both length bytes must be there before they are read. A trailer
        // ending the stream may stay unvisited, which does no harm because trailers are not
        // counted.
        while (i + 4 < bytes.size()) {
            if (bytes[i] != 0x55 || bytes[i + 1] != 0xAA) {
                ++i;
                continue;
            }
            // Must come before the length is read: taken as a frame, a trailer would have F0 as
            // the low byte of its length, and the walk would jump over real frames.
            if (bytes[i + 2] == 0x53 && bytes[i + 3] == 0xF0) {
                i += 4;
                continue;
            }
            n += bytes[i + 2] == command;
            // Jumps over the data by its length, so a 55 AA among the dots is not taken for a
            // frame. A length of 0x0100 moves on 5 + 256 = 261 bytes; anything left before the
            // next 55 AA is passed byte by byte.
            i += 5 + size_t(bytes[i + 3] | bytes[i + 4] << 8);
        }
        return n;
    }
};

QImage filled(int w, int h, QRgb c)
{
    // A new QImage has undefined pixels until it is filled.
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(c);
    return img;
}

class GraphicTextSendTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Two screens are added so that the one under test has index 1. The status texts count
        // from one and call it number 2.
        table.addScreen(1, 0, 9600);
        table.addScreen(1, 0, 9600);
        table.at(1).model = 2;
        table.at(1).width = 64;
        table.at(1).height = 64;
        table.at(1).colorMode = 1;
    }
    // The card is always 64 × 64, whatever the table says; a test that changes the table's size
    // changes what the sender works with, not the emulated card.
    void makeCards(emu::CardFaults faults = {})
    {
        emu::CardSpec s;
        s.address = 1;
        s.model = 2;
        s.options.width = 64;
        s.options.height = 64;
        cards = std::make_unique<emu::VirtualCardSet>(clock, std::vector<emu::CardSpec>{s});
        cards->setFaults(faults);
        watch = std::make_shared<FrameWatch>();
        cards->line().attach(watch);
        // The line is looked up when a port is opened, not when the link is made.
        link = std::make_unique<ControllerLink>(
            [this](int com) { return std::make_unique<BusSerialPort>(com, cards->line()); }, clock);
        // Targets come from the table as it stands now, so later changes to the table need another
        // setTargets.
        link->setTargets(linkTargetsOf(table));
        link->setStatusSink([this](const QString& s) { statuses.push_back(s); });
    }
    GraphicTextSendResult send(const GraphicTextProgram& p)
    {
        // Marks are added to the member list and not cleared here; a test that sends more than
        // once clears them itself.
        return sendGraphicTextScreen(*link, table, 1, p, [this](int s, ScreenMark m) { marks.push_back({s, m}); });
    }

    // The order of these members matters: they are destroyed from the last up, so the link goes
    // before the cards and the clock it was built on.
    VirtualClock clock;
    ScreenTable table;
    std::unique_ptr<emu::VirtualCardSet> cards;
    std::shared_ptr<FrameWatch> watch;
    std::unique_ptr<ControllerLink> link;
    std::vector<QString> statuses;
    std::vector<std::pair<int, ScreenMark>> marks;
};

} // namespace

TEST_F(GraphicTextSendTest, AllThreePartsArriveAsSent)
{
    makeCards();
    AreaContent area;
    AreaPage p;
    p.width = 64;
    p.height = 32;
    p.effect = 5;
    p.speed = 4;
    p.clearFirst = 1;
    p.dwell = 30;
    p.image = filled(64, 32, qRgb(0, 0, 0));
    p.image.setPixel(3, 20, qRgb(255, 0, 0));
    area.appendPage(p);
    LineTextPart line;
    line.effect = 0;
    line.speed = 6;
    line.dwell = 15;
    QImage seg = filled(64, 16, qRgb(0, 0, 0));
    seg.setPixel(10, 3, qRgb(255, 255, 0));
    line.pages = {seg, filled(64, 16, qRgb(0, 255, 0))};
    TimeTempPart tt;
    tt.fixedText = QStringLiteral("AB");
    tt.year = tt.month = tt.day = tt.weekday = 0;
    tt.second = 0; // "ABhh:mm": 56 of the line's 64 dots

    GraphicTextProgram prog;
    // All three digits are set, so the presence byte is 7. The two line parts take 32 rows, and
    // with the area's 32 the total of 64 still allows the two-column packing.
    prog.partMask = 0x123;
    prog.area = &area;
    prog.lineText = &line;
    prog.timeTemp = &tt;
    int renders = 0;
    // Counts its calls: the pages are to be rendered once for a send, not again for each step or
    // frame.
    prog.renderLineText = [&] {
        ++renders;
        return line.pages;
    };
    const GraphicTextSendResult r = send(prog);
    ASSERT_TRUE(r.result.ok) << r.result.status.toStdString();
    EXPECT_EQ(renders, 1);
    EXPECT_EQ(r.result.status, QStringLiteral("状态: 发送完成"));
    EXPECT_EQ(marks, (std::vector<std::pair<int, ScreenMark>>{{1, ScreenMark::Success}}));
    EXPECT_FALSE(link->portIsOpen());

    const emu::CardState st = cards->state(1);
    EXPECT_EQ(st.partMask, 7);
    EXPECT_EQ(st.trailers, 2);
    // The expected image needs the same mask as the program, because the mask decides the extra
    // rows and through them the packing.
    EXPECT_EQ(st.programData, buildAreaImage(area.pages, 64, 0x123).bytes);
    EXPECT_EQ(st.lineTextData, buildLineTextPayload(line, line.pages, 64));
    EXPECT_EQ(st.timeTempData, buildTimeTempPayload(tt, 64).bytes);
    // One area page, two line-text pages and one time page, as the card itself decodes them.
    ASSERT_EQ(st.pages.size(), 4u) << st.programError.toStdString();
    EXPECT_EQ(st.pages[0].kind, emu::PageKind::AreaPage);
    EXPECT_EQ(st.pages[0].speed, 0x24);
    // The 1 is the presence byte: 524 + 1 + 520 + 279 = 1324 bytes. Headers and entries within the
    // payloads count, frame overhead does not.
    EXPECT_EQ(r.bytesSent, st.programData.size() + 1 + st.lineTextData.size() + st.timeTempData.size());
}

TEST_F(GraphicTextSendTest, OnlyASingleLinePart)
{
    makeCards();
    LineTextPart line;
    line.pages = {filled(64, 16, qRgb(255, 0, 0))};
    GraphicTextProgram prog;
    prog.partMask = 0x003;
    // No renderer is set, so the pages stored in the part are what goes out.
    prog.lineText = &line;
    const GraphicTextSendResult r = send(prog);
    ASSERT_TRUE(r.result.ok) << r.result.status.toStdString();
    // Parts missing from the mask cost no frames, but the presence byte is still sent, since it
    // tells the card which parts to expect.
    EXPECT_EQ(watch->frames(0x50), 0);
    EXPECT_EQ(watch->frames(0x58), 0);
    EXPECT_EQ(watch->frames(0x59), 1);
    EXPECT_EQ(watch->frames(0x57), 2); // 8 + 256 bytes: one transfer of two frames
    const emu::CardState st = cards->state(1);
    EXPECT_EQ(st.partMask, 1);
    EXPECT_EQ(st.lastTransfers.at(0x57).pieces, 2);
    EXPECT_EQ(st.lineTextData, buildLineTextPayload(line, line.pages, 64));
    EXPECT_EQ(st.lastTransfers.count(0x50), 0u);
}

TEST_F(GraphicTextSendTest, TooLargeAreaSendsNothing)
{
    makeCards();
    AreaContent area;
    table.at(1).width = 512;
    // The width changed after makeCards, so the link needs its targets again.
    link->setTargets(linkTargetsOf(table));
    AreaPage p;
    p.width = 512;
    p.height = 64;
    p.image = filled(512, 64, qRgb(0, 0, 0));
    // 62 pages make 508648 bytes; 61 would make 500444 and still fit.
    for (int i = 0; i < 62; ++i) // 62 × (8192 + 12) > 503807
        area.appendPage(p);
    GraphicTextProgram prog;
    prog.partMask = 0x020;
    prog.area = &area;
    const GraphicTextSendResult r = send(prog);
    EXPECT_FALSE(r.result.ok);
    // The refusal is reported as the connect step with code 01, and the message box text carries
    // the real reason.
    EXPECT_EQ(r.failedStep, GraphicTextStep::Connect);
    EXPECT_EQ(r.messageBox, QStringLiteral("发送的内容过大"));
    EXPECT_EQ(r.result.status, QStringLiteral("状态: 连接--2号显示屏错误(代码01),请重试!"));
    // Not even a selection byte went out: the size is checked before the line is used.
    EXPECT_TRUE(watch->bytes.empty());
    EXPECT_EQ(marks, (std::vector<std::pair<int, ScreenMark>>{{1, ScreenMark::Error}}));
}

TEST_F(GraphicTextSendTest, FailureCodesByStep)
{
    // A card that acknowledges the first N frames, then falls silent; each N stops one step.
    // Frames: 0x50 (three: 524 bytes), 0x59 (one), 0x58 (two: 327 bytes), 0x57 (two: 264 bytes).
    struct Case {
        int acks; // acknowledgements given (selection counts as one)
        GraphicTextStep step;
        const char16_t* status;
    } cases[] = {
        {0, GraphicTextStep::Connect, u"状态: 连接--2号显示屏错误(代码01),请重试!"},
        {1, GraphicTextStep::Area, u"状态: 与2号显示屏通讯错误(代码03),请重试!"},
        {4, GraphicTextStep::Presence, u"状态: 与2号显示屏通讯错误(代码02),请重试!"},
        {5, GraphicTextStep::TimeTemp, u"状态: 与2号显示屏通讯错误(代码04),请重试!"},
        {7, GraphicTextStep::LineText, u"状态: 与2号显示屏通讯错误(代码05),请重试!"},
    };
    // The limits follow the order of sending. Selection and three area frames make 4, the presence
    // frame 5, and two time frames 7, so each limit stops the first frame of the next step.
    for (const Case& c : cases) {
        // New cards for each case start their counts at zero; the gate compares against those
        // counts.
        makeCards();
        struct Gate : LineDevice {
            std::shared_ptr<emu::VirtualCard> card;
            int allowed;
            void onHostByte(uint8_t b, LineParity p, VirtualLine& line) override
            {
                // The card's own counts decide, read before every byte. Once the limit is reached
                // the card hears nothing more and cannot answer; with a limit of 0 it misses even
                // the selection.
                if (card->snapshot().selections + card->snapshot().framesAcked < allowed)
                    card->onHostByte(b, p, line);
            }
        };
        // Rewire: the card now sees bytes only through the gate.
        auto card = cards->cardAt(1);
        // Without detaching, the card would also hear the bytes directly from the line and go on
        // answering past the limit.
        cards->line().detach(card.get());
        auto gate = std::make_shared<Gate>();
        gate->card = card;
        gate->allowed = c.acks;
        cards->line().attach(gate);

        AreaContent area;
        AreaPage p;
        p.width = 64;
        p.height = 16;
        p.image = filled(64, 16, qRgb(255, 0, 0));
        area.appendPage(p);
        LineTextPart line;
        line.pages = {filled(64, 16, qRgb(255, 0, 0))};
        // The defaults show enough fields for 16 entries: 7 + 4 × 16 + 256 = 327 bytes, hence two
        // frames. Switching fields off can change the frame count and with it the limits above.
        TimeTempPart tt;
        GraphicTextProgram prog;
        prog.partMask = 0x123;
        prog.area = &area;
        prog.lineText = &line;
        prog.timeTemp = &tt;
        // makeCards leaves the marks alone, so those of the previous case go here.
        marks.clear();
        const GraphicTextSendResult r = send(prog);
        EXPECT_FALSE(r.result.ok) << c.acks;
        EXPECT_EQ(r.failedStep, c.step) << c.acks;
        EXPECT_EQ(r.result.status, QString::fromUtf16(c.status)) << c.acks;
        EXPECT_EQ(marks, (std::vector<std::pair<int, ScreenMark>>{{1, ScreenMark::Error}})) << c.acks;
        EXPECT_FALSE(link->portIsOpen()) << c.acks;
    }
}

TEST(GraphicTextGroupSend, SameModelAndSizeReceiveTheOthersAreNamed)
{
    VirtualClock clock;
    ScreenTable table;
    for (int i = 0; i < 4; ++i)
        table.addScreen(1, 0, 9600);
    // Screens 2 and 4: KV1200-3 64 × 32; screen 3: KV1200-3 128 × 32; screen 1 a strip.
    for (int i : {1, 2, 3}) {
        table.at(i).model = 2;
        table.at(i).width = 64;
        table.at(i).height = 32;
    }
    // Must stand before the loop below, which copies the widths into the cards.
    table.at(2).width = 128;
    std::vector<emu::CardSpec> specs;
    for (int i : {1, 2, 3}) {
        emu::CardSpec s;
        // The card address equals the screen's index in the table.
        s.address = i;
        s.model = 2;
        s.options.width = table.at(i).width;
        s.options.height = 32;
        specs.push_back(s);
    }
    emu::VirtualCardSet cards(clock, specs);
    ControllerLink link([&](int com) { return std::make_unique<BusSerialPort>(com, cards.line()); }, clock);
    link.setTargets(linkTargetsOf(table));
    std::vector<QString> statuses;
    link.setStatusSink([&](const QString& s) { statuses.push_back(s); });

    LineTextPart line;
    line.pages = {filled(64, 16, qRgb(255, 0, 0))};
    GraphicTextProgram prog;
    prog.partMask = 0x003;
    prog.lineText = &line;
    std::vector<int> done;
    // Sending starts from screen 1 and reaches 1 and 3. Screen 2 has the model but another width
    // and is listed as passed over; screen 0, of another model, is not mentioned.
    const GraphicTextGroupResult r = groupSendGraphicText(link, table, 1, prog, {}, [&](int s) { done.push_back(s); });
    ASSERT_EQ(r.targets.size(), 2u);
    EXPECT_TRUE(r.targets[0].result.ok);
    EXPECT_TRUE(r.targets[1].result.ok);
    EXPECT_EQ(done, (std::vector<int>{1, 3}));
    EXPECT_EQ(r.passedOver, std::vector<int>{2});
    // Both sends succeeded, yet a screen passed over is enough to make the whole result not ok.
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(r.status(), QStringLiteral("状态: 3号显示屏大小与当前显示屏不同,未发送"));
    EXPECT_EQ(statuses.back(), r.status());
    EXPECT_EQ(cards.state(1).partMask, 1);
    EXPECT_EQ(cards.state(3).partMask, 1);
    EXPECT_EQ(cards.state(2).partMask, -1); // never addressed
    EXPECT_EQ(cards.state(3).lineTextData, buildLineTextPayload(line, line.pages, 64));
}

TEST(GraphicTextProgramOf, ScreenWithoutPartsSendsPresenceZero)
{
    ScreenNode node;
    node.settings.model = 2;
    // Without a program entry there is no part list, and that outweighs the mask: even 0x123 then
    // gives presence 0.
    const GraphicTextProgram none = graphicTextProgramOf(node);
    EXPECT_FALSE(none.hasPartList);
    EXPECT_EQ(partPresenceByte(0x123, none.hasPartList), 0);

    ProgramEntry e;
    e.area = std::make_shared<AreaContent>();
    e.lineText = std::make_shared<LineTextPart>();
    e.timeTemp = std::make_shared<TimeTempPart>();
    e.partMask.value = 0x120;
    // The entry is copied but its parts are shared pointers, so a change made through e also shows
    // in the node.
    node.programs.push_back(e);
    const GraphicTextProgram p = graphicTextProgramOf(node);
    EXPECT_TRUE(p.hasPartList);
    // The mask's low digit is 0 although a line-text part exists. The pointer is handed on all the
    // same; the mask says which parts are present.
    EXPECT_EQ(p.partMask, 0x120u);
    EXPECT_EQ(p.area, e.area.get());
    EXPECT_EQ(p.lineText, e.lineText.get());
    EXPECT_EQ(p.timeTemp, e.timeTemp.get());

    // A copy for the worker thread stays as it was when the original changes.
    e.timeTemp->fixedText = QStringLiteral("AB");
    const GraphicTextCopy copy = GraphicTextCopy::of(node);
    // Changed through the node after copying: had the copy shared the part, the text below would
    // read CD.
    node.programs.front().timeTemp->fixedText = QStringLiteral("CD");
    const GraphicTextProgram q = copy.program();
    ASSERT_NE(q.timeTemp, nullptr);
    EXPECT_EQ(q.timeTemp->fixedText, QStringLiteral("AB"));
    EXPECT_EQ(q.partMask, 0x120u);
    EXPECT_NE(q.area, nullptr);
}

// What cannot reach the card as stored is said with the success, never passed over: an area
// too low for any packing (a 40-dot screen with a single line leaves 24 rows) is left out.
TEST_F(GraphicTextSendTest, AnAreaTheCardCannotShowIsLeftOutAndSaidSo)
{
    // Set before makeCards, which passes the table's size on to the link.
    table.at(1).height = 40;
    makeCards();
    AreaContent area;
    AreaPage p;
    p.width = 64;
    p.height = 24;
    p.image = filled(64, 24, qRgb(255, 0, 0));
    area.appendPage(p);
    LineTextPart line;
    line.pages = {filled(64, 16, qRgb(0, 255, 0))};
    GraphicTextProgram prog;
    // The low digits 23 mean one single line of 16 rows, which with the area's 24 fills the 40.
    prog.partMask = 0x023;
    prog.area = &area;
    prog.lineText = &line;
    const GraphicTextSendResult r = send(prog);
    ASSERT_TRUE(r.result.ok) << r.result.status.toStdString();
    EXPECT_EQ(watch->frames(0x50), 0);
    EXPECT_EQ(watch->frames(0x57), 2); // 8 + 256 bytes
    // Only the start is compared, since the note about the area follows the success text.
    EXPECT_TRUE(r.result.status.startsWith(QStringLiteral("状态: 发送完成"))) << r.result.status.toStdString();
    EXPECT_TRUE(r.result.status.contains(areaLeftOutText(24, 16))) << r.result.status.toStdString();
    EXPECT_TRUE(r.result.status.contains(QStringLiteral("高 24 点"))) << r.result.status.toStdString();
    EXPECT_EQ(statuses.back(), r.result.status);
}

// A dwell stored beyond two bytes reaches the card as 65535, never wrapped (65536 would be
// 0), and a time line wider than the screen is named, with the success.
TEST_F(GraphicTextSendTest, ValuesBeyondTheCardGoAsFarAsItHoldsAndAreNamed)
{
    makeCards();
    AreaContent area;
    AreaPage p;
    p.width = 64;
    p.height = 32;
    p.dwell = 65536;
    p.image = filled(64, 32, qRgb(255, 0, 0));
    area.appendPage(p);
    LineTextPart line;
    line.dwell = 1000000;
    line.pages = {filled(64, 16, qRgb(0, 255, 0))};
    TimeTempPart tt; // every field on a 64-dot line
    GraphicTextProgram prog;
    prog.partMask = 0x123;
    prog.area = &area;
    prog.lineText = &line;
    prog.timeTemp = &tt;
    const GraphicTextSendResult r = send(prog);
    ASSERT_TRUE(r.result.ok) << r.result.status.toStdString();
    const emu::CardState st = cards->state(1);
    ASSERT_EQ(st.pages.size(), 3u) << st.programError.toStdString();
    EXPECT_EQ(st.pages[0].dwell, 65535);
    // Bytes 5 and 6 of the line header hold the dwell, low byte first.
    EXPECT_EQ(uint8_t(st.lineTextData[5]) | uint8_t(st.lineTextData[6]) << 8, 65535);
    const QString s = r.result.status;
    EXPECT_TRUE(s.contains(areaDwellCutText(1))) << s.toStdString();
    EXPECT_TRUE(s.contains(lineDwellCutText())) << s.toStdString();
    EXPECT_TRUE(s.contains(timeTempTooWideText(tt, 64))) << s.toStdString();
    // QString::contains is true for an empty string, so the check above means something only if
    // this text is not empty.
    EXPECT_FALSE(timeTempTooWideText(tt, 64).isEmpty());
}
