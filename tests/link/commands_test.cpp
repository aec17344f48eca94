/*
 * Checks the controller commands down to the bytes: what goes out, what the result says and what
 * state the port is left in. Most tests build a Bench, attach a scripted card, run one
 * ControllerCommands call, and then compare the CommandResult with what the card recorded. The
 * payload builders and the port map are tested without a card. A command that needs the time gets
 * a fixed clock function, so its bytes can be foretold. Screens are counted from 0 in calls and
 * from 1 in the status texts.
 */
#include "FakeCard.h"

#include "core/Paths.h"
#include "core/TextCodec.h"
#include "link/Commands.h"
#include "link/FontDownload.h"
#include "link/PortMap.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace glint;
using namespace glint::test;

namespace {

QByteArray hex(const char* h) { return QByteArray::fromHex(h); }

// 2010-01-03 was a Sunday, 2010-01-09 a Saturday.
const QDateTime kSunday(QDate(2010, 1, 3), QTime(12, 34, 56));
// Sunday and Saturday are the two ends of the week, where the ways of counting weekdays differ
// most clearly.
const QDateTime kSaturday(QDate(2010, 1, 9), QTime(23, 59, 1));

// ---- Payloads -------------------------------------------------------------------------

struct ClockCase {
    // Value 3 picks the KV1300 builder; the others are handed to the KV1200 builder as its mode.
    QDateTime when;
    int linkMode;
    QByteArray expected;
};

class ClockPayload : public ::testing::TestWithParam<ClockCase> {};

TEST_P(ClockPayload, Bytes)
{
    const ClockCase& c = GetParam();
    // Compared as hex text so that a failure prints readable bytes.
    if (c.linkMode == 3)
        EXPECT_EQ(kv1300ClockPayload(c.when).toHex(), c.expected.toHex());
    else
        EXPECT_EQ(kv1200ClockPayload(c.when, c.linkMode).toHex(), c.expected.toHex());
}

// KV1200 fields are words with the low byte first: 38 00 is second 56, 22 00 minute 34, 0C 00 hour
// 12, da 07 the year 2010. Modes 0 and 1 count Sunday as 1 and Saturday as 7, mode 2 counts them
// as 0 and 6. KV1300 writes the decimal digits as hex digits, so 12:34:56 is 12 34 56, and Sunday
// is 1 again. Its first byte goes from 40 for 2010 to 53 for 2023, 13 years on.
INSTANTIATE_TEST_SUITE_P(
    Weekdays, ClockPayload,
    ::testing::Values(ClockCase{kSunday, 0, hex("380022000c00030001000100da07")},
                      ClockCase{kSunday, 1, hex("380022000c00030001000100da07")},
                      ClockCase{kSunday, 2, hex("380022000c00030001000000da07")},
                      ClockCase{kSaturday, 0, hex("01003b00170009000100070" "0da07")},
                      ClockCase{kSaturday, 2, hex("01003b00170009000100060" "0da07")},
                      ClockCase{kSunday, 3, hex("4001010312345600")},
                      ClockCase{kSaturday, 3, hex("4007010923590100")},
                      ClockCase{QDateTime(QDate(2023, 11, 28), QTime(7, 8, 9)), 3, hex("5303112807080900")}));

TEST(ParameterBlocks, Kv1200)
{
    // Address 3 is the second byte and width 256 goes out as 0x10, that is 16. The colour byte is
    // turned round: mode 1 gives 00, mode 0 gives 01. Height 24 becomes 0x20 for model 1 and stays
    // 0x18 for model 0.
    CardParameters s;
    s.model = 1;
    s.address = 3;
    s.width = 256;
    s.height = 24;
    s.colorMode = 1;
    s.rowOrder = 2;
    EXPECT_EQ(kv1200ParameterBlock(s), hex("55030010200" "2AA"));
    s.model = 0; // only the KV1200-2 turns 24 into 32
    s.colorMode = 0;
    EXPECT_EQ(kv1200ParameterBlock(s), hex("55030110180" "2AA"));
}

TEST(ParameterBlocks, Kv1300WithWordChecksum)
{
    CardParameters s;
    s.model = 3;
    s.address = 0;
    s.rate = 9600;
    s.colorMode = 1;
    s.width = 128;
    s.height = 32;
    s.startMode = 1;
    s.oeLevel = 0;
    s.programMode = 0;
    // Words 0x0300 0x0100 0x0080 0x0020 0x0001 0 0 → 0x04A1.
    EXPECT_EQ(kv1300ParameterBlock(s).toHex(), hex("0003000180002000010000000000a10400000000").toHex());
    // The rate code sits in the low byte of the second word. 4800 is not in the table of its own
    // and gets the same code 3 as 115200.
    const int rates[][2] = {{9600, 0}, {19200, 1}, {57600, 2}, {115200, 3}, {4800, 3}};
    for (const auto& r : rates) {
        s.rate = r[0];
        EXPECT_EQ(static_cast<uint8_t>(kv1300ParameterBlock(s)[2]), r[1]) << r[0];
    }
}

TEST(VersionTexts, Kv1200AndKv1300AndCardKind)
{
    // The reply splits into the card name, two digits for the scan and six for the date: 16 gives
    // 1/16 and 100315 gives 15 March 2010.
    EXPECT_EQ(kv1200VersionText("KV1A16100315"),
              QStringLiteral("控制卡型号:KV1200-A\n扫描方式:1/16\n更新日期:2010年03月15日"));
    // One character short of twelve gives no text at all.
    EXPECT_TRUE(kv1200VersionText("KV1A1610031").isEmpty());
    // In GBK this is 4 + 6 + 12 = 22 bytes. The text uses the first 18, so just four of the x
    // remain.
    const QByteArray indoor = "V2.1" + toGbk(QStringLiteral("(室内)")) + "2010xxxxxxxx";
    EXPECT_EQ(kv1300VersionText(indoor), QStringLiteral("KV1300版本号:V2.1(室内)2010xxxx"));
    // The kind is the word between the first brackets. In "V2(abc)" that word is abc, so the later
    // pair does not count, and a closing bracket before the opening one spoils the search too.
    struct {
        QByteArray reply;
        CardKind kind;
    } kinds[] = {{indoor, CardKind::Indoor},
                 {"V2" + toGbk(QStringLiteral("(室外)")), CardKind::Outdoor},
                 {"V2(abc)" + toGbk(QStringLiteral("(室内)")), CardKind::Neither},
                 {"V2)" + toGbk(QStringLiteral("(室内)")), CardKind::Neither},
                 {"0123456789ABCDEF" + toGbk(QStringLiteral("(室内)")), CardKind::Neither}, // beyond byte 18
                 {QByteArray(), CardKind::Neither}};
    for (const auto& k : kinds)
        EXPECT_EQ(cardKindFromVersion(k.reply), k.kind) << k.reply.toHex().constData();
}

// ---- Switch, clock, brightness, version -----------------------------------------------

QByteArray afterSelection(const FakeCard& card)
{
    // The bytes the card saw after the wake-up byte and the four selection bytes.
    QByteArray out;
    // This holds when the card answers the first selection; a repeated one would shift the start.
    for (size_t i = 5; i < card.bytes.size(); ++i)
        out.append(static_cast<char>(card.bytes[i].byte));
    return out;
}

TEST(Switch, Kv1200OnAndOffWithTrailer)
{
    // On and off differ in one byte, F1 or F0, and both are followed by the same trailer 55AA53F0.
    for (bool on : {true, false}) {
        Bench b;
        b.screens(2, 0);
        auto card = std::make_shared<FakeCard>(1, 0xC0);
        b.line.attach(card);
        ControllerCommands cmd(b.link);
        const CommandResult r = cmd.switchScreen(1, on);
        EXPECT_TRUE(r.ok);
        EXPECT_EQ(r.mark, ScreenMark::Success);
        EXPECT_EQ(r.status, on ? QStringLiteral("状态: 打开2号显示屏成功!") : QStringLiteral("状态: 关闭2号显示屏成功!"));
        EXPECT_EQ(afterSelection(*card), on ? hex("55AA52F155AA53F0") : hex("55AA52F055AA53F0"));
        // A KV1200 command closes the port behind it, unlike the KV1300 clock further down, which
        // leaves it open.
        EXPECT_FALSE(b.link.portIsOpen());
    }
}

TEST(Switch, Kv1300AcknowledgedOrRefused)
{
    for (bool refused : {false, true}) {
        Bench b;
        b.screens(1, 3);
        auto card = FakeCard::kv1300(0);
        // Refuses this one code, so the selection still works and the failure belongs to the
        // switch command itself.
        if (refused)
            card->refuse = [](uint16_t c) { return c == 0x801C; };
        b.line.attach(card);
        ControllerCommands cmd(b.link);
        const CommandResult r = cmd.switchScreen(0, true);
        EXPECT_EQ(r.ok, !refused);
        EXPECT_EQ(r.mark, refused ? ScreenMark::Error : ScreenMark::Success);
        EXPECT_EQ(r.status, refused ? QStringLiteral("状态: 打开1号显示屏失败!") : QStringLiteral("状态: 打开1号显示屏成功!"));
        // One packet in both cases: a refused switch command is not sent again.
        EXPECT_EQ(card->packetsOf(0x801C).size(), 1u);
    }
}

TEST(Switch, NoAnswerReportsConnectionError)
{
    // No card is attached, so the selection gets no answer.
    Bench b;
    b.screens(3, 0);
    ControllerCommands cmd(b.link);
    const CommandResult r = cmd.switchScreen(2, false);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.mark, ScreenMark::Error);
    EXPECT_EQ(r.status, QStringLiteral("状态: 连接--3号显示屏错误(代码01),请重试!"));
    // The port did open; portFailure is kept for a port that cannot be used, not for a silent
    // card.
    EXPECT_FALSE(r.portFailure);
}

TEST(Clock, Kv1200WeekdayByModelAndTrailer)
{
    for (int model : {0, 2}) {
        Bench b;
        b.screens(1, model);
        // The card has to be built with the model byte that the link sends for this model, or it
        // would not know its selection.
        auto card = std::make_shared<FakeCard>(0, model == 2 ? 0xC3 : 0xC0);
        b.line.attach(card);
        ControllerCommands cmd(b.link, [] { return kSunday; });
        const CommandResult r = cmd.setClock(0);
        EXPECT_TRUE(r.ok);
        EXPECT_EQ(r.status, QStringLiteral("状态: 1号显示屏校正时间成功!"));
        ASSERT_EQ(card->frames.size(), 1u);
        EXPECT_EQ(card->frames[0].command, 0x51);
        EXPECT_EQ(card->frames[0].data, kv1200ClockPayload(kSunday, model));
        // On a Sunday the weekday byte is 0 for model 2 and 1 for model 0.
        EXPECT_EQ(static_cast<uint8_t>(card->frames[0].data[10]), model == 2 ? 0 : 1);
        ASSERT_FALSE(card->raws.empty());
        EXPECT_EQ(card->raws.back(), hex("55AA53F0"));
        EXPECT_FALSE(b.link.portIsOpen());
    }
}

TEST(Clock, Kv1200UnacknowledgedClockIsAFailure)
{
    Bench b;
    b.screens(1, 0);
    auto card = std::make_shared<FakeCard>(0, 0xC0);
    // A frame is sent four times before the link gives up, so four lost acknowledgements use up
    // all the tries.
    card->dropAcks = 4;
    b.line.attach(card);
    ControllerCommands cmd(b.link, [] { return kSunday; });
    const CommandResult r = cmd.setClock(0);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.mark, ScreenMark::Error);
    EXPECT_EQ(r.status, QStringLiteral("状态: 1号显示屏建立通讯失败！!"));
}

TEST(Clock, Kv1300PayloadThenCommitPortStaysOpen)
{
    Bench b;
    b.screens(1, 3);
    auto card = FakeCard::kv1300(0);
    b.line.attach(card);
    ControllerCommands cmd(b.link, [] { return kSunday; });
    const CommandResult r = cmd.setClock(0);
    EXPECT_TRUE(r.ok);
    // Selection, clock, commit. The size is asserted first because the lines below index into the
    // list.
    ASSERT_EQ(card->packets.size(), 3u);
    EXPECT_EQ(card->packets[1].code, 0x800F);
    EXPECT_EQ(card->packets[1].payload, hex("4001010312345600"));
    EXPECT_EQ(card->packets[2].code, 0x80F0);
    EXPECT_TRUE(b.link.portIsOpen());
}

TEST(Clock, RefusedWhileATransmissionRuns)
{
    Bench b;
    b.screens(1, 0);
    b.link.setBusy(true);
    ControllerCommands cmd(b.link, [] { return kSunday; });
    // With a transmission running the command is skipped before it writes a byte.
    const CommandResult r = cmd.setClock(0);
    EXPECT_TRUE(r.skipped);
    EXPECT_TRUE(b.log.writes.empty());
}

TEST(Brightness, Kv1200FrameAndAnswer)
{
    Bench b;
    b.screens(3, 1);
    auto card = std::make_shared<FakeCard>(2, 0xC2);
    b.line.attach(card);
    ControllerCommands cmd(b.link);
    const CommandResult r = cmd.setBrightness(2, 16);
    EXPECT_TRUE(r.ok);
    ASSERT_EQ(card->brightness.size(), 1u);
    // Model byte C2, address 02, level 16 as 0x10, closing AA.
    EXPECT_EQ(card->brightness[0], hex("C20210AA"));
    EXPECT_EQ(card->raws.back(), hex("55AA53F0"));
}

TEST(Brightness, Kv1300AndBadLevelsSendNothing)
{
    Bench b;
    b.screens(2, 3);
    // Levels run from 1 to 16, so 0 and 17 are refused for a KV1200, and a KV1300 is refused even
    // a level within that range. In none of these cases is the port opened.
    ControllerCommands cmd(b.link);
    EXPECT_FALSE(cmd.setBrightness(0, 5).ok);
    b.screens(2, 0);
    EXPECT_FALSE(cmd.setBrightness(0, 0).ok);
    EXPECT_FALSE(cmd.setBrightness(0, 17).ok);
    EXPECT_TRUE(b.log.writes.empty());
    EXPECT_EQ(b.log.opens, 0);
}

TEST(Brightness, NoAnswerFails)
{
    Bench b;
    b.screens(1, 0);
    ControllerCommands cmd(b.link);
    const CommandResult r = cmd.setBrightness(0, 3);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.status, QStringLiteral("状态: 通讯失败，请检查串口连线!"));
}

TEST(Version, Kv1200ReplyShownAndTrailerSent)
{
    Bench b;
    b.screens(1, 0);
    auto card = std::make_shared<FakeCard>(0, 0xC0);
    card->kv12Version = "KV1A16100315";
    b.line.attach(card);
    ControllerCommands cmd(b.link);
    const CommandResult r = cmd.readVersion(0);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.message, kv1200VersionText("KV1A16100315"));
    // The question and the trailer are the two raw commands; the size is checked before they are
    // read.
    ASSERT_EQ(card->raws.size(), 2u);
    EXPECT_EQ(card->raws[0], hex("55AACDDC"));
    EXPECT_EQ(card->raws[1], hex("55AA53F0"));
}

TEST(Version, Kv1200SilentCardAskedFourTimesThenFails)
{
    Bench b;
    b.screens(1, 0);
    auto card = std::make_shared<FakeCard>(0, 0xC0);
    card->kv12Version = "short"; // under 12 bytes: never a version
    b.line.attach(card);
    ControllerCommands cmd(b.link);
    const CommandResult r = cmd.readVersion(0);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.status, QStringLiteral("状态: 1号显示屏 读取系统版本失败！"));
    int asks = 0;
    // Counts the questions alone, so a trailer among the raw commands does not change the result.
    for (const auto& raw : card->raws)
        asks += raw == hex("55AACDDC") ? 1 : 0;
    EXPECT_EQ(asks, 4);
}

TEST(Version, Kv1300TextAndStatus)
{
    Bench b;
    b.screens(1, 3);
    auto card = FakeCard::kv1300(0);
    card->kv13Version = "V3.2" + toGbk(QStringLiteral("(室外)"));
    b.line.attach(card);
    ControllerCommands cmd(b.link);
    const CommandResult r = cmd.readVersion(0);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.message, QStringLiteral("KV1300版本号:V3.2(室外)"));
    EXPECT_EQ(r.status, QStringLiteral("状态: 1号显示屏 读取系统版本完成！"));
    EXPECT_EQ(cmd.cardKind(0), CardKind::Outdoor);
}

TEST(Version, ConnectFailureText)
{
    // With no card on the line the command fails at the selection, and its text differs from the
    // one for a version that could not be read.
    Bench b;
    b.screens(1, 0);
    ControllerCommands cmd(b.link);
    EXPECT_EQ(cmd.readVersion(0).status, QStringLiteral("状态: 1号显示屏通讯错误"));
}

// ---- Screen-entry procedures --------------------------------------------------------

TEST(LoadParameters, Kv1200BlockAndTrailer)
{
    Bench b;
    b.screens(4, 1);
    CardParameters e;
    e.address = 3;
    e.model = 1;
    e.width = 256;
    e.height = 24;
    e.colorMode = 1;
    e.rowOrder = 2;
    auto card = std::make_shared<FakeCard>(3, 0xC2);
    b.line.attach(card);
    ControllerCommands cmd(b.link);
    // loadParameters() takes a target and not an index. target() returns a pointer, so the screen
    // has to be among those set above.
    const auto r = cmd.loadParameters(*b.link.target(3), e);
    EXPECT_EQ(r.code, 0);
    ASSERT_EQ(card->frames.size(), 1u);
    EXPECT_EQ(card->frames[0].command, 0x55);
    // The same block as in the builder's test above: this checks that it goes out unchanged as one
    // 0x55 frame.
    EXPECT_EQ(card->frames[0].data, hex("55030010200" "2AA"));
    EXPECT_EQ(card->raws.back(), hex("55AA53F0"));
}

struct Kv13LoadCase {
    // The code the card leaves unacknowledged. 0 matches none of the codes sent, so that case runs
    // to its end.
    uint16_t refused; // 0: none
    int code;
    const char* status;
};

class LoadKv1300 : public ::testing::TestWithParam<Kv13LoadCase> {};

TEST_P(LoadKv1300, ResultCodesAndTexts)
{
    const Kv13LoadCase& c = GetParam();
    Bench b;
    b.screens(2, 3);
    auto card = FakeCard::kv1300(1);
    const uint16_t refused = c.refused;
    card->refuse = [refused](uint16_t code) { return code == refused; };
    b.line.attach(card);
    ControllerCommands cmd(b.link);
    CardParameters params;
    // Matches the target and the card, which both have address 1.
    params.address = 1;
    params.model = 3;
    const auto r = cmd.loadParameters(*b.link.target(1), params);
    EXPECT_EQ(r.code, c.code);
    EXPECT_EQ(r.status, QString::fromUtf8(c.status));
    // The port is closed at whichever stage the loading ended.
    EXPECT_FALSE(b.link.portIsOpen());
    if (c.code == 0) {
        // Selection, 0x800C, the block in 0x800D, then 0x800E.
        ASSERT_EQ(card->packets.size(), 4u);
        EXPECT_EQ(card->packets[2].code, 0x800D);
        EXPECT_EQ(card->packets[2].payload, kv1300ParameterBlock(params));
        EXPECT_EQ(card->packets[3].code, 0x800E);
    }
}

// The result code names the stage that failed: 1 for the selection, 2 for 0x800C before the data,
// 3 for the data itself.
INSTANTIATE_TEST_SUITE_P(Stages, LoadKv1300,
                         ::testing::Values(Kv13LoadCase{0, 0, "状态：设置参数成功！"},
                                           Kv13LoadCase{0x8001, 1, "状态: 连接--2号显示屏错误(代码01),请重试!"},
                                           Kv13LoadCase{0x800C, 2, "状态：设置参数失败！"},
                                           Kv13LoadCase{0x800D, 3, "状态：设置参数数据错误！"}));

TEST(Reset, Kv1200AndKv1300Commands)
{
    {
        Bench b;
        b.screens(1, 0);
        auto card = std::make_shared<FakeCard>(0, 0xC0);
        b.line.attach(card);
        ControllerCommands cmd(b.link);
        EXPECT_TRUE(cmd.reset(*b.link.target(0)).ok);
        // The reset command stands alone: no trailer follows it.
        EXPECT_EQ(afterSelection(*card), hex("55AA56F0"));
    }
    {
        Bench b;
        b.screens(1, 3);
        auto card = FakeCard::kv1300(0);
        b.line.attach(card);
        ControllerCommands cmd(b.link);
        EXPECT_TRUE(cmd.reset(*b.link.target(0)).ok);
        EXPECT_EQ(card->packetsOf(0x80F1).size(), 1u);
    }
}

// Echoes the cable test bytes, starting with the k-th write.
class Loopback : public LineDevice {
public:
    // The number of the first write that gets an echo; 0 means that none does.
    explicit Loopback(int fromWrite) : from_(fromWrite) {}
    int writes = 0;
    void onHostByte(uint8_t b, LineParity, VirtualLine& line) override
    {
        buf_.append(static_cast<char>(b));
        // The test string is six bytes long, so six bytes make one write.
        if (buf_.size() < 6)
            return;
        ++writes;
        if (from_ > 0 && writes >= from_)
            line.reply(buf_, 2);
        // Emptied whether or not an echo went out, so the next six bytes count as a new write.
        buf_.clear();
    }

private:
    int from_;
    QByteArray buf_;
};

class CableTest : public ::testing::TestWithParam<std::pair<int, bool>> {};

// An echo to write 1, 2 or 3 ends the test with success at once, so the number of writes equals
// that of the answered one. A fourth write still goes out, but an echo to it no longer counts:
// both 4 and 0 end with four writes and a failure.
TEST_P(CableTest, PassesWhenTheEchoAnswersOneOfTheFirstThreeWrites)
{
    const auto [from, passes] = GetParam();
    Bench b;
    b.screens(1, 0, 38400);
    auto loop = std::make_shared<Loopback>(from);
    b.line.attach(loop);
    ControllerCommands cmd(b.link);
    const CommandResult r = cmd.cableTest(*b.link.target(0));
    EXPECT_EQ(r.ok, passes);
    EXPECT_EQ(loop->writes, from > 0 ? from : 4);
    EXPECT_EQ(r.message, passes ? QStringLiteral("串口线连接正常!") : QStringLiteral("串口线连接错误，请仔细检查串口连线!"));
    // The cable test leaves the port open whether it passes or not.
    EXPECT_TRUE(b.link.portIsOpen());
    // The cable test runs with the start-up preparation: 38400 becomes 9600.
    EXPECT_TRUE(b.log.settings.contains(QStringLiteral("9600,S,8,1")));
}

INSTANTIATE_TEST_SUITE_P(Echoes, CableTest,
                         ::testing::Values(std::pair{1, true}, std::pair{2, true}, std::pair{3, true}, std::pair{4, false},
                                           std::pair{0, false}));

// The search goes upwards from address 0. Three silent addresses are tried before card 3 answers,
// which gives four "connecting" texts and one for the success; card 7 is not even woken.
TEST(FindAddress, StopsAtTheFirstCardThatAnswers)
{
    Bench b;
    b.screens(8, 0);
    auto c3 = std::make_shared<FakeCard>(3, 0xC0);
    auto c7 = std::make_shared<FakeCard>(7, 0xC0);
    b.line.attach(c3);
    b.line.attach(c7);
    ControllerCommands cmd(b.link);
    const auto r = cmd.findAddress();
    ASSERT_TRUE(r.address);
    EXPECT_EQ(*r.address, 3);
    EXPECT_EQ(c3->selections.size(), 1u);
    EXPECT_TRUE(c7->wakeUps.empty());
    EXPECT_EQ(b.statuses,
              (QStringList{QStringLiteral("状态: 正在连接--1号显示屏"), QStringLiteral("状态: 正在连接--2号显示屏"),
                           QStringLiteral("状态: 正在连接--3号显示屏"), QStringLiteral("状态: 正在连接--4号显示屏"),
                           QStringLiteral("状态: 连接--4号显示屏成功")}));
    EXPECT_FALSE(b.link.portIsOpen());
}

TEST(FindAddress, NoCardOnSixtyFourAddresses)
{
    Bench b;
    // One screen is set up, yet the search is not limited to it: it reports 64 addresses and then
    // the closing text, 65 in all.
    b.screens(1, 0);
    ControllerCommands cmd(b.link);
    const auto r = cmd.findAddress();
    EXPECT_FALSE(r.address);
    EXPECT_EQ(r.status, QStringLiteral("状态: 没有检测到MDX10系列控制系统!"));
    EXPECT_EQ(b.statuses.size(), 65);
}

// ---- Hardware tools -----------------------------------------------------------------

TEST(HardwareTools, ReadBackUsesAddress200AndItsCounter)
{
    Bench b;
    b.screens(2, 3, 19200);
    // Cards count from 0 here and packets from 1, so 199 is the card that answers to address 200,
    // or C8 in the selection.
    auto card = FakeCard::kv1300(199);
    card->kv13ReadBack = hex("0100000210100000080301011A16");
    b.line.attach(card);
    ControllerCommands cmd(b.link);
    const auto r = cmd.hardwareReadBack(1);
    ASSERT_TRUE(r.ok);
    // The reply has 14 bytes; the first twelve are compared.
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(r.bytes.data()), 12), hex("010000021010000008030101"));
    EXPECT_EQ(card->packets[0].payload, QByteArray("KV1300\xC8\x00", 8));
    // Selection and question used two numbers of address 200. Screen 1 itself, address 2 on the
    // line, has its counter untouched, though its port and rate were used.
    EXPECT_EQ(b.link.counter(200), 2);
    EXPECT_EQ(b.link.counter(2), 0);
    EXPECT_TRUE(b.log.settings.contains(QStringLiteral("19200,N,8,1")));
}

TEST(HardwareTools, ShortReadBackIsAFailure)
{
    Bench b;
    b.screens(1, 3);
    auto card = FakeCard::kv1300(199);
    // Four bytes are too few for a block, so an answer that did arrive still counts as a failure.
    card->kv13ReadBack = hex("01000002");
    b.line.attach(card);
    ControllerCommands cmd(b.link);
    const auto r = cmd.hardwareReadBack(0);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.status, QStringLiteral("状态：回读硬件参数失败！"));
}

TEST(HardwareTools, WriteSequence)
{
    Bench b;
    b.screens(1, 3);
    auto card = FakeCard::kv1300(199);
    b.line.attach(card);
    ControllerCommands cmd(b.link);
    const QByteArray block = hex("0100000210100000080301011A16") + "RAM" + QByteArray(3, '\0');
    const CommandResult r = cmd.hardwareWrite(0, block);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.status, QStringLiteral("状态：发送完成！"));
    // Selection, 0x8019 to announce, 0x801A with the block, 0x801B to finish.
    ASSERT_EQ(card->packets.size(), 4u);
    EXPECT_EQ(card->packets[1].code, 0x8019);
    EXPECT_EQ(card->packets[2].code, 0x801A);
    EXPECT_EQ(card->packets[2].payload, block);
    // The card is given at least 100 ms of virtual time between the announcement and the data.
    EXPECT_GE(card->packets[2].at - card->packets[1].at, 100);
    EXPECT_EQ(card->packets[3].code, 0x801B);
    // The same bench is used again: first a card that refuses the data, then one that answers
    // nothing, to tell the two error texts apart.
    card->refuse = [](uint16_t c) { return c == 0x801A; };
    EXPECT_EQ(cmd.hardwareWrite(0, block).status, QStringLiteral("状态：发送数据错误！"));
    card->silent = true;
    EXPECT_EQ(cmd.hardwareWrite(0, block).status, QStringLiteral("状态：建立通讯错误！"));
}

// ---- Font library -------------------------------------------------------------------

class Fonts : public ::testing::Test {
protected:
    QTemporaryDir dir;
    void SetUp() override
    {
        // Checked first, as an unusable directory would make the font tests fail for the wrong
        // reason.
        ASSERT_TRUE(dir.isValid());
        setProgramDirectoryOverride(dir.path());
        // Only the files the test writes: no installed font library behind them.
        setDataDirectoriesOverride({});
    }
    void TearDown() override
    {
        // The overrides hold for the whole process. Left in place, they would send later tests to
        // a directory that is gone.
        setProgramDirectoryOverride(QString());
        resetDataDirectoriesOverride();
    }
    QByteArray write(const QString& name, int size, int seed)
    {
        QByteArray data(size, '\0');
        // 31 is odd, so the bytes run through 256 different values before they repeat, and a small
        // shift in the data shows. The seed keeps two files apart. Seed 1 begins 1, 32, 63.
        for (int i = 0; i < size; ++i)
            data[i] = static_cast<char>((i * 31 + seed) & 0xFF);
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
        return data;
    }
};

TEST_F(Fonts, BitReversal)
{
    // 0x12 is 00010010 and reads 01001000 backwards, which is 0x48.
    const uint8_t cases[][2] = {{0x01, 0x80}, {0xC0, 0x03}, {0xFF, 0xFF}, {0x00, 0x00}, {0x12, 0x48}};
    for (const auto& c : cases)
        EXPECT_EQ(reverseBits(c[0]), c[1]) << int(c[0]);
}

TEST_F(Fonts, Kv1200ImageOf1062Frames)
{
    const QByteArray asc = write(QStringLiteral("ASC16"), 5000, 1); // longer than needed: 4096 taken
    const QByteArray hzk = write(QStringLiteral("HZK16"), kHzk16Bytes, 7);
    Bench b;
    b.screens(1, 0);
    auto card = std::make_shared<FakeCard>(0, 0xC0);
    b.line.attach(card);
    ControllerCommands cmd(b.link);
    const CommandResult r = cmd.downloadFonts(0);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.mark, ScreenMark::Success);
    // The image is 4096 + 267616 = 271712 bytes. 1061 frames of 256 carry 271616 of them and the
    // last one the other 96.
    ASSERT_EQ(card->frames.size(), 1062u);
    EXPECT_EQ(card->frames.back().data.size(), 96);
    QByteArray sent;
    for (const auto& f : card->frames) {
        EXPECT_EQ(f.command, 0x54);
        sent.append(f.data);
    }
    ASSERT_EQ(sent.size(), kKv1200FontImageBytes);
    // Checks the first bytes and the last one taken from ASC16; the rest of the longer file is not
    // sent.
    for (int i : {0, 1, 4095}) 
        EXPECT_EQ(static_cast<uint8_t>(sent[i]), reverseBits(static_cast<uint8_t>(asc[i]))) << i;
    // HZK16 begins right behind the 4096 bytes of ASC16, and 267615 is its last byte.
    for (int i : {0, 1, 267615})
        EXPECT_EQ(static_cast<uint8_t>(sent[4096 + i]), reverseBits(static_cast<uint8_t>(hzk[i]))) << i;
    EXPECT_EQ(sent, kv1200FontImage(asc, hzk));
    EXPECT_EQ(b.statuses.back(), QStringLiteral("状态: 发送完成"));
}

TEST_F(Fonts, ShortFilesArePaddedSoHzk16StaysInPlace)
{
    // Ten bytes of ASC16 leave zeros from 10 to 4095, and three bytes of HZK16 leave zeros from
    // 4099. Without the padding the characters would begin at 10 and be read from the wrong place.
    const QByteArray img = kv1200FontImage(QByteArray(10, '\x01'), QByteArray(3, '\xC0'));
    ASSERT_EQ(img.size(), kKv1200FontImageBytes);
    EXPECT_EQ(static_cast<uint8_t>(img[9]), 0x80);
    EXPECT_EQ(static_cast<uint8_t>(img[10]), 0x00);
    EXPECT_EQ(static_cast<uint8_t>(img[4096]), 0x03);
    EXPECT_EQ(static_cast<uint8_t>(img[4099]), 0x00);
}

TEST_F(Fonts, Kv1300HzkIn2677PacketsThenEnDat)
{
    const QByteArray hzk = write(QStringLiteral("HZK16"), kHzk16Bytes, 3);
    const QByteArray en = write(QStringLiteral("EN.dat"), 4096, 9);
    Bench b;
    b.screens(1, 3);
    auto card = FakeCard::kv1300(0);
    b.line.attach(card);
    ControllerCommands cmd(b.link);
    const CommandResult r = cmd.downloadFonts(0);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.status, QStringLiteral("状态：发送字库成功！"));
    const auto hz = card->packetsOf(0x8011);
    // 267616 bytes in packets of 100 make 2676 full ones and a last one of 16.
    ASSERT_EQ(hz.size(), 2677u);
    EXPECT_EQ(hz.back().payload.size(), 16);
    QByteArray joined;
    for (const auto& p : hz)
        joined.append(p.payload);
    // The KV1300 gets the bytes as they are in the file; the bit reversal belongs to the KV1200
    // image alone.
    EXPECT_EQ(joined, hzk);
    std::vector<uint16_t> order;
    // Runs of one code are noted once, so the list shows the stages and not the thousands of data
    // packets.
    for (const auto& p : card->packets)
        if (order.empty() || order.back() != p.code)
            order.push_back(p.code);
    EXPECT_EQ(order, (std::vector<uint16_t>{0x8001, 0x8010, 0x8011, 0x8013, 0x8014, 0x8015, 0x80F0}));
    EXPECT_TRUE(b.link.shortWait());
    // Without the 10 ms wait per packet the whole download takes no more virtual time
    // than the card's replies.
    EXPECT_LT(b.clock.nowMs() - 1000, 2 * 3000);
}

TEST_F(Fonts, MissingFileSendsNothing)
{
    struct Case {
        int model;
        const char* present;
        const char* missing;
    } cases[] = {{0, "HZK16", "ASC16"}, {0, "ASC16", "HZK16"}, {3, "HZK16", "EN.dat"}, {3, "EN.dat", "HZK16"}};
    for (const auto& c : cases) {
        // The directory is shared by the four cases, so the files of the case before have to go
        // first.
        QFile::remove(dir.filePath(QStringLiteral("ASC16")));
        QFile::remove(dir.filePath(QStringLiteral("HZK16")));
        QFile::remove(dir.filePath(QStringLiteral("EN.dat")));
        // The length does not matter here, because the download already stops at the file that is
        // missing.
        write(QString::fromLatin1(c.present), 4096, 1);
        Bench b;
        b.screens(1, c.model);
        b.line.attach(c.model == 3 ? FakeCard::kv1300(0) : std::make_shared<FakeCard>(0, 0xC0));
        ControllerCommands cmd(b.link);
        const CommandResult r = cmd.downloadFonts(0);
        EXPECT_FALSE(r.ok) << c.present;
        EXPECT_EQ(r.mark, ScreenMark::Error);
        // The card's words, then which file is missing and where it goes.
        EXPECT_TRUE(r.status.startsWith(QStringLiteral("状态:字库数据错误！"))) << r.status.toStdString();
        EXPECT_TRUE(r.status.contains(QString::fromLatin1(c.missing))) << r.status.toStdString();
        EXPECT_TRUE(r.status.contains(dir.path())) << r.status.toStdString();
        EXPECT_TRUE(r.detail.contains(dir.filePath(QString::fromLatin1(c.missing)))) << r.detail.toStdString();
        // Both files are looked for before the card is, so the card does not get half a font.
        EXPECT_TRUE(b.log.writes.empty()) << c.model << " " << c.present;
    }
}

TEST_F(Fonts, UnacknowledgedFrameReportsSendError)
{
    write(QStringLiteral("ASC16"), 4096, 1);
    write(QStringLiteral("HZK16"), kHzk16Bytes, 2);
    Bench b;
    b.screens(1, 0);
    auto card = std::make_shared<FakeCard>(0, 0xC0);
    b.line.attach(card);
    int frames = 0;
    // Takes the place of the bench's own sink, so b.statuses stays empty here. It counts status
    // texts and silences the card at the tenth, in the middle of the download.
    b.link.setStatusSink([&](const QString&) {
        if (++frames == 10)
            card->silent = true;
    });
    ControllerCommands cmd(b.link);
    const CommandResult r = cmd.downloadFonts(0);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.status, QStringLiteral("状态: 1号显示屏发送数据错误!"));
    // Ten frames were acknowledged, and the eleventh was sent four times before the download gave
    // up.
    EXPECT_EQ(card->frames.size(), 10u + 4u);
}

// ---- Port map -----------------------------------------------------------------------

TEST(PortMapFile, DefaultsOverridesAndRoundTripKeepingOtherSections)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("glintboard.conf"));
    {
        // In its own scope so that the settings are written to the file before load() reads it.
        QSettings s(file, QSettings::IniFormat);
        s.setValue(QStringLiteral("passwords/settings"), QStringLiteral("salted"));
        s.setValue(QStringLiteral("ports/COM3"), QStringLiteral("/dev/ttyUSB0"));
        s.setValue(QStringLiteral("ports/COM4"), QStringLiteral("virtual"));
    }
    PortMap m = PortMap::load(file);
    // A port without an entry gets its number less one: COM1 is ttyS0 and COM12 is ttyS11.
    EXPECT_EQ(m.deviceFor(1), QStringLiteral("/dev/ttyS0"));
    EXPECT_EQ(m.deviceFor(12), QStringLiteral("/dev/ttyS11"));
    EXPECT_EQ(m.deviceFor(3), QStringLiteral("/dev/ttyUSB0"));
    EXPECT_TRUE(m.isVirtual(4));
    // An override replaces the entry of the file, and as the comparison after loading shows,
    // save() writes it out with the others.
    m.applyOverrides({{3, QStringLiteral("/dev/pts/9")}});
    EXPECT_EQ(m.deviceFor(3), QStringLiteral("/dev/pts/9"));
    // An empty name takes the entry away, so COM4 is back at its default and no longer virtual.
    m.setDevice(4, QString());
    m.setDevice(21, QStringLiteral("/dev/ttyUSB9")); // beyond COM20: ignored
    m.setDevice(7, QStringLiteral("/dev/ttyACM0"));
    ASSERT_TRUE(m.save(file));
    const PortMap again = PortMap::load(file);
    EXPECT_EQ(again, m);
    EXPECT_FALSE(again.isOverridden(4));
    EXPECT_EQ(again.deviceFor(7), QStringLiteral("/dev/ttyACM0"));
    // Read with a new QSettings object: saving the ports must leave the sections of others in the
    // file.
    QSettings s(file, QSettings::IniFormat);
    EXPECT_EQ(s.value(QStringLiteral("passwords/settings")).toString(), QStringLiteral("salted"));
}

TEST(PortMapFile, MissingDeviceAndVirtualWithoutCardsGiveClearErrors)
{
    QTemporaryDir dir;
    PortMap m;
    m.setDevice(2, dir.filePath(QStringLiteral("no-such-tty")));
    m.setDevice(3, QStringLiteral("virtual"));
    QFile plain(dir.filePath(QStringLiteral("plain")));
    // Creates an ordinary file: the path exists but is no serial device, which has an error text
    // of its own.
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    m.setDevice(5, plain.fileName());
    // The null pointer means that no virtual line exists, so a port mapped to "virtual" has
    // nothing to talk to.
    const PortFactory f = makePortFactory(m, nullptr);
    struct {
        int port;
        QString expect;
    } cases[] = {{2, QStringLiteral("设备不存在")}, {3, QStringLiteral("没有连接虚拟控制卡")}, {5, QStringLiteral("不是串口设备")}};
    for (const auto& c : cases) {
        // The factory returns a port even for a bad device; the error comes from open().
        auto p = f(c.port);
        const Status st = p->open();
        EXPECT_FALSE(st.ok);
        EXPECT_TRUE(st.message.contains(c.expect)) << st.message.toStdString();
        EXPECT_TRUE(st.message.startsWith(QStringLiteral("COM%1").arg(c.port))) << st.message.toStdString();
    }
    // Through a command: the port's own text, an error mark, nothing thrown.
    VirtualClock clock;
    ControllerLink link(f, clock);
    // Screen 0 on COM2, the port whose device does not exist.
    link.setTargets({{0, 0, {2, 9600, false, {}}, {}}});
    ControllerCommands cmd(link);
    const CommandResult r = cmd.switchScreen(0, true);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.portFailure);
    EXPECT_EQ(r.mark, ScreenMark::Error);
    EXPECT_TRUE(r.status.contains(QStringLiteral("设备不存在")));
}

} // namespace

// ---- Error kinds ----------------------------------------------------------------------

// Windows and glintctl decide on the kind of a failure, never on its text.
TEST(ErrorKinds, EachFailureCarriesItsKind)
{
    struct Case {
        const char* what;
        // Gets the bench, the card and the commands, so that a case can upset one of them just
        // before it runs the clock command.
        std::function<CommandResult(Bench&, FakeCard&, ControllerCommands&)> run;
        LinkError expected;
    };
    const std::vector<Case> cases{
        {"done", [](Bench&, FakeCard&, ControllerCommands& c) { return c.setClock(0); }, LinkError::None},
        {"silent card", [](Bench&, FakeCard& card, ControllerCommands& c) { card.silent = true; return c.setClock(0); },
         LinkError::NoAnswer},
        {"frame never acknowledged",
         [](Bench&, FakeCard& card, ControllerCommands& c) {
             // Far more than the four tries of a frame, so no acknowledgement gets through.
             card.dropAcks = 100;
             return c.setClock(0);
         },
         LinkError::NoAcknowledgement},
        {"transmission running",
         [](Bench& b, FakeCard&, ControllerCommands& c) {
             b.link.setBusy(true);
             const CommandResult r = c.setClock(0);
             // Set back so that the busy mark does not outlast the call it is meant for.
             b.link.setBusy(false);
             return r;
         },
         LinkError::Busy},
        {"no port",
         [](Bench& b, FakeCard&, ControllerCommands&) {
             // A factory that returns no port at all must end as NoPort too, without the null
             // pointer being used.
             ControllerLink noPort([](int) { return std::unique_ptr<SerialPort>(); }, b.clock);
             noPort.setTargets({*b.link.target(0)});
             return ControllerCommands(noPort).setClock(0);
         },
         LinkError::NoPort},
        {"missing device",
         [](Bench& b, FakeCard&, ControllerCommands&) {
             // A real serial port on a path that does not exist: it is made without trouble and
             // fails when it is opened.
             ControllerLink missing([](int n) { return std::make_unique<TermiosSerialPort>(n, QStringLiteral("/dev/glint-no-such-port")); },
                                    b.clock);
             // The same target as on the bench, so the port is all that differs from the case that
             // succeeds.
             missing.setTargets({*b.link.target(0)});
             return ControllerCommands(missing).setClock(0);
         },
         LinkError::NoPort},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // New for each case, as the cases leave their cards silent or with acknowledgements still
        // to drop.
        Bench b;
        b.screens(1, 0);
        auto card = std::make_shared<FakeCard>(0, 0xC0);
        b.line.attach(card);
        ControllerCommands cmd(b.link, [] { return QDateTime(QDate(2010, 1, 3), QTime(12, 0, 0)); });
        const CommandResult r = c.run(b, *card, cmd);
        EXPECT_EQ(r.error, c.expected) << r.status.toStdString();
        // The result is ok exactly when its kind is None, so callers may test either.
        EXPECT_EQ(r.ok, c.expected == LinkError::None);
    }
}

// ---- Refused targets ----------------------------------------------------------------

// The target of screen `screen` of the bench, from now on refused; the refusal it carries.
LinkTarget refuseTarget(Bench& b, int screen)
{
    // Works on a copy and hands it back to the link. The copy is returned too, for commands that
    // take a target and for comparing the texts.
    LinkTarget t = *b.link.target(screen);
    t.refusal = {QStringLiteral("状态: %1号显示屏的参数有误").arg(screen + 1), QStringLiteral("第%1项：型号为9").arg(screen + 1)};
    b.link.setTarget(t);
    return t;
}

// Screen 2 of three KV1200 screens carries a refusal (its caller's record holds values the
// caller's rules refuse): no command puts a byte on the line for it, each ends with the
// refusal's texts, and the screens around it are worked as ever.
TEST(RefusedTarget, EveryCardCommandEndsWithTheRefusalAndSendsNothing)
{
    using Run = std::function<CommandResult(ControllerCommands&, const LinkTarget&)>;
    // Most commands get the screen by index and have to find the refusal in the link; reset and
    // load parameters get the target itself.
    const struct {
        const char* what;
        Run run;
    } cases[] = {
        {"on", [](ControllerCommands& c, const LinkTarget&) { return c.switchScreen(1, true); }},
        {"off", [](ControllerCommands& c, const LinkTarget&) { return c.switchScreen(1, false); }},
        {"clock", [](ControllerCommands& c, const LinkTarget&) { return c.setClock(1); }},
        {"brightness", [](ControllerCommands& c, const LinkTarget&) { return c.setBrightness(1, 7); }},
        {"version", [](ControllerCommands& c, const LinkTarget&) { return c.readVersion(1); }},
        {"reset", [](ControllerCommands& c, const LinkTarget& t) { return c.reset(t); }},
        {"load parameters", [](ControllerCommands& c, const LinkTarget& t) { return CommandResult(c.loadParameters(t, {})); }},
        {"fonts", [](ControllerCommands& c, const LinkTarget&) { return c.downloadFonts(1); }},
        {"hardware read-back", [](ControllerCommands& c, const LinkTarget&) { return CommandResult(c.hardwareReadBack(1)); }},
        {"hardware write", [](ControllerCommands& c, const LinkTarget&) { return c.hardwareWrite(1, QByteArray(32, '\1')); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Bench b;
        b.screens(3, 0);
        const LinkTarget refused = refuseTarget(b, 1);
        const TargetRefusal& refusal = refused.refusal;
        // Cards stand at all three addresses, so the silence on the line comes from the refusal
        // and not from a missing card.
        std::vector<std::shared_ptr<FakeCard>> cards;
        for (int a = 0; a < 3; ++a) {
            cards.push_back(std::make_shared<FakeCard>(a, 0xC0));
            b.line.attach(cards.back());
        }
        ControllerCommands cmd(b.link);
        const CommandResult r = c.run(cmd, refused);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.screen, 1);
        EXPECT_EQ(r.error, LinkError::Refused);
        EXPECT_EQ(r.mark, ScreenMark::Error);
        EXPECT_EQ(r.status, refusal.status);
        EXPECT_EQ(r.detail, refusal.detail);
        // The refusal is told once and no "connecting" text comes before it.
        EXPECT_EQ(b.statuses, QStringList{refusal.status});
        EXPECT_TRUE(b.log.writes.empty()) << b.wire().toHex().constData();
        // The check comes before the port is touched, so it is not even opened.
        EXPECT_EQ(b.log.opens, 0);

        // The refusal belongs to one target: the next screen works on the same link, and the
        // refused card is still not woken.
        const CommandResult next = cmd.switchScreen(2, true);
        EXPECT_TRUE(next.ok) << next.status.toStdString();
        EXPECT_EQ(cards[2]->selections.size(), 1u);
        EXPECT_TRUE(cards[1]->wakeUps.empty());
    }
}

TEST(RefusedTarget, TheSearchPassesItOverAndTheKindIsNotAsked)
{
    Bench b;
    b.screens(4, 0);
    refuseTarget(b, 1);
    auto c1 = std::make_shared<FakeCard>(1, 0xC0);
    auto c2 = std::make_shared<FakeCard>(2, 0xC0);
    b.line.attach(c1);
    b.line.attach(c2);
    ControllerCommands cmd(b.link);
    // No question goes out for the kind of a refused card, so the answer is the one for an unknown
    // kind.
    EXPECT_EQ(cmd.cardKind(1), CardKind::Neither);
    EXPECT_TRUE(b.log.writes.empty());
    // Address 0 is silent, 1 is passed over and 2 answers, although the card at 1 would have
    // answered first. The texts go from screen 1 straight to screen 3.
    const auto found = cmd.findAddress();
    ASSERT_TRUE(found.address);
    EXPECT_EQ(*found.address, 2);
    EXPECT_TRUE(c1->wakeUps.empty()) << "no selection went out for the refused address";
    EXPECT_EQ(b.statuses, (QStringList{QStringLiteral("状态: 正在连接--1号显示屏"), QStringLiteral("状态: 正在连接--3号显示屏"),
                                       QStringLiteral("状态: 连接--3号显示屏成功")}));
}

// The cable test selects no card: it checks the line of any target, refused or not.
TEST(RefusedTarget, TheCableTestStillRuns)
{
    Bench b;
    b.screens(1, 0);
    const LinkTarget refused = refuseTarget(b, 0);
    // Echoes from the first write on, so a single write is enough to pass.
    auto loop = std::make_shared<Loopback>(1);
    b.line.attach(loop);
    const CommandResult r = ControllerCommands(b.link).cableTest(refused);
    EXPECT_TRUE(r.ok) << r.status.toStdString();
    EXPECT_EQ(loop->writes, 1);
}
