/*
 * Exercises a ControllerLink against simulated cards on a virtual serial line, checking frame
 * bytes, retry timing, acknowledgement rules, port choice and error results. The usual path is to
 * fill the target table, attach a card, connect, send, and compare the return value with what the
 * card recorded. Fault settings such as silent or dropAcks are mostly switched on after the
 * connect, because connecting needs the card's answer too. Waits are measured on a virtual clock,
 * so gaps can be checked to within a few milliseconds. The configurator tests swap in other
 * LinkParameters and connect by address and model byte instead of by table row.
 */
#include "FakeCard.h"
#include "transmit/ScreenLink.h"

#include <gtest/gtest.h>

using namespace glint;
using namespace glint::test;

namespace {

// ---- KV1200 frames ------------------------------------------------------------------

struct BlockCase {
    const char* name;
    int size;
    // 0 selects the generated pattern instead of a constant byte, so a block of real zeros cannot
    // be described by this struct.
    uint8_t fill;
    // One entry per expected frame, in sending order: 257 bytes become {256, 1}, and an empty
    // block becomes no entry at all.
    std::vector<int> frameData;          // data bytes per frame
    std::vector<uint16_t> checksums;     // empty: not checked
};

class BlockCutting : public ::testing::TestWithParam<BlockCase> {};

TEST_P(BlockCutting, FramesLengthsAndChecksums)
{
    const BlockCase& c = GetParam();
    Bench b;
    b.screens(1, 0);
    auto card = std::make_shared<FakeCard>(0, 0xC0);
    b.line.attach(card);
    ASSERT_TRUE(b.link.ConnectScreen(0));
    QByteArray data(c.size, static_cast<char>(c.fill));
    // Byte values run 3, 10, 17 and so on, wrapping modulo 256. Neighbouring bytes differ, so a
    // byte lost or shifted inside a frame shows up when the joined data is compared.
    for (int i = 0; c.fill == 0 && i < c.size; ++i)
        data[i] = static_cast<char>(i * 7 + 3);
    EXPECT_EQ(b.link.SendBlocks(0x50, data), 0);
    // Has to be an ASSERT: the loop below indexes the card's frames by the expected count and
    // would read past the end if fewer had arrived.
    ASSERT_EQ(card->frames.size(), c.frameData.size());
    QByteArray joined;
    for (size_t i = 0; i < c.frameData.size(); ++i) {
        const SeenFrame& f = card->frames[i];
        EXPECT_EQ(f.command, 0x50);
        EXPECT_EQ(f.data.size(), c.frameData[i]) << "frame " << i;
        // The length field counts the two checksum bytes along with the data, so a full 256-byte
        // frame carries 258.
        EXPECT_EQ(f.length, c.frameData[i] + 2) << "frame " << i;
        if (!c.checksums.empty()) {
            EXPECT_EQ(f.checksum, c.checksums[i]) << "frame " << i;
        }
        joined.append(f.data);
    }
    EXPECT_EQ(joined, data);
}

// Covers an exact multiple of 256, one byte over it, a short block and an empty one. The 0xFF case
// pins the checksum as the 16-bit sum of the data bytes alone: 256 × 255 = 65280 and 44 × 255 =
// 11220. The empty block must return 0 without putting a frame on the line.
INSTANTIATE_TEST_SUITE_P(Sizes, BlockCutting,
                         ::testing::Values(BlockCase{"b512", 512, 0, {256, 256}, {}},
                                           BlockCase{"b257", 257, 0, {256, 1}, {}},
                                           BlockCase{"ff300", 300, 0xFF, {256, 44}, {65280, 11220}},
                                           BlockCase{"b7", 7, 0, {7}, {}},
                                           BlockCase{"empty", 0, 0, {}, {}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Kv12Frame, ChecksumBytesAreLittleEndian)
{
    // 44 bytes of 0xFF: 44 × 255 = 11220 = 0x2BD4.
    const QByteArray f = kv12Frame(0x54, QByteArray(44, '\xFF'));
    // Five bytes go before the data (55 AA, the command, two length bytes) and two checksum bytes
    // after it. Here the length is 44 + 2 = 46 = 0x2E, sent low byte first as 2E 00.
    ASSERT_EQ(f.size(), 5 + 44 + 2);
    EXPECT_EQ(f.left(5), QByteArray::fromHex("55AA542E00"));
    EXPECT_EQ(f.right(2), QByteArray::fromHex("D42B"));
    EXPECT_EQ(kv12Frame(0x50, QByteArray(256, '\xFF')).right(2), QByteArray::fromHex("00FF"));
}

TEST(Kv12Frame, HeaderCommandEachWrittenAloneThenLengthDataChecksum)
{
    Bench b;
    b.screens(1, 0);
    b.line.attach(std::make_shared<FakeCard>(0, 0xC0));
    ASSERT_TRUE(b.link.ConnectScreen(0));
    // Drops the wake-up and selection writes made while connecting, so that the log holds only the
    // writes of the one frame.
    b.log.writes.clear();
    EXPECT_EQ(b.link.SendFrame(0x51, QByteArray::fromHex("0102030405")), 0);
    std::vector<QByteArray> w;
    for (const auto& x : b.log.writes)
        w.push_back(x.bytes);
    // The split into writes is part of what is checked, not just the byte stream. The length is 5
    // + 2 = 7 and the checksum 1 + 2 + 3 + 4 + 5 = 15 = 0x0F, both low byte first.
    const std::vector<QByteArray> expected{QByteArray::fromHex("55"), QByteArray::fromHex("AA"), QByteArray::fromHex("51"),
                                           QByteArray::fromHex("0700"), QByteArray::fromHex("0102030405"),
                                           QByteArray::fromHex("0F00")};
    EXPECT_EQ(w, expected);
    for (const auto& x : b.log.writes)
        EXPECT_EQ(x.parity, 'S');
}

TEST(SendBlocks, ProgressTexts)
{
    Bench b;
    b.screens(1, 0);
    b.line.attach(std::make_shared<FakeCard>(0, 0xC0));
    ASSERT_TRUE(b.link.ConnectScreen(0));
    b.statuses.clear();
    ASSERT_EQ(b.link.SendBlocks(0x50, QByteArray(600, 'x')), 0);
    // 600 bytes go as 256 + 256 + 88. The percentages are cut, not rounded: 256 / 600 gives 42 and
    // 512 / 600 gives 85. The short last frame has no percentage of its own, only the completion
    // text.
    EXPECT_EQ(b.statuses, (QStringList{QStringLiteral("状态: 正在发送......42%"), QStringLiteral("状态: 正在发送......85%"),
                                       QStringLiteral("状态: 发送完成")}));
    b.statuses.clear();
    ASSERT_EQ(b.link.SendBlocks(0x50, QByteArray(512, 'x')), 0);
    // With an exact multiple the last frame is a full one, so 100% is reported before the
    // completion text.
    EXPECT_EQ(b.statuses, (QStringList{QStringLiteral("状态: 正在发送......50%"), QStringLiteral("状态: 正在发送......100%"),
                                       QStringLiteral("状态: 发送完成")}));
}

TEST(SendBlocks, UnacknowledgedFrameStopsAndClosesThePort)
{
    Bench b;
    b.screens(1, 0);
    auto card = std::make_shared<FakeCard>(0, 0xC0);
    b.line.attach(card);
    ASSERT_TRUE(b.link.ConnectScreen(0));
    // The first frame goes through; the card falls silent when its progress shows.
    b.link.setStatusSink([&](const QString&) { card->silent = true; });
    // 700 bytes need three frames. The second one uses up its four sends, which ends the block
    // with -1 before the third is tried.
    EXPECT_EQ(b.link.SendBlocks(0x50, QByteArray(700, 'y')), -1);
    EXPECT_EQ(card->frames.size(), 1u + 4u); // frame 1 once, frame 2 four times, frame 3 never
    EXPECT_FALSE(b.link.portIsOpen());
}

// At 4800 and 9600 bit/s a full frame takes longer on the line than the 180 ms the card
// has to answer; the frame must still go out once, not again while it is on its way.
class SlowLine : public ::testing::TestWithParam<int> {};

TEST_P(SlowLine, EachFrameGoesOutOnce)
{
    const int rate = GetParam();
    Bench b;
    // The rate is given twice on purpose: here as the screen's rate in the target table, and on
    // the next line as the speed at which the virtual line carries bytes.
    b.screens(1, 0, rate);
    b.line.setLineRate(rate);
    auto card = std::make_shared<FakeCard>(0, 0xC0);
    b.line.attach(card);
    ASSERT_TRUE(b.link.ConnectScreen(0));
    QByteArray data(700, '\0');
    for (int i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>(i * 13 + 1);
    ASSERT_EQ(b.link.SendBlocks(0x50, data), 0);
    ASSERT_EQ(card->frames.size(), 3u);
    QByteArray joined;
    for (const SeenFrame& f : card->frames)
        joined.append(f.data);
    EXPECT_EQ(joined, data);
    // A frame the card does not answer is still sent four times, 180 ms after each send ends.
    card->silent = true;
    const size_t before = card->frames.size();
    // SendFrame returns how many sends went unanswered. 0 means the first was acknowledged, and 4
    // means that all four sends failed.
    EXPECT_EQ(b.link.SendFrame(0x50, data.left(256)), 4);
    ASSERT_EQ(card->frames.size() - before, 4u);
    // Milliseconds on the line at 11 bits per byte (start, eight data, parity, stop): about 600 at
    // 4800 bit/s and 300 at 9600. 262 is one byte less than the 263 of a full frame, which keeps
    // the lower limit slightly under the true time.
    const int64_t wire = 262 * 11 * 1000 / rate;
    // Starts at before + 1 so that the first gap lies between two sends of the silent phase, not
    // between the last acknowledged frame and the first silent send.
    for (size_t i = before + 1; i < card->frames.size(); ++i) {
        const int64_t gap = card->frames[i].at - card->frames[i - 1].at;
        EXPECT_GE(gap, wire + 180) << "send " << i - before;
        EXPECT_LE(gap, wire + 185) << "send " << i - before;
    }
}

INSTANTIATE_TEST_SUITE_P(Rates, SlowLine, ::testing::Values(4800, 9600, 19200, 115200));

// ---- Late and surplus acknowledgements -----------------------------------------------

// A card that answers after the 180 ms has the frame resent; when its first answer then
// comes, the resent copy is stored as well. Such a block is not a success, and the late
// answers are gone before the next command. Lost answers (the frame was not taken) are
// still a plain resend.
struct LateAckCase {
    const char* name;
    // Compared with the 180 ms reply time: anything longer makes the link resend before the first
    // answer arrives.
    int replyDelayMs;
    // Number of answers the card leaves out. Each one costs exactly one more send of the same
    // frame.
    int dropAcks;
    int rate;        // the screen's rate and the line's
    bool lineRate;   // bytes take their time on the line
    bool ok;
};

class LateAcks : public ::testing::TestWithParam<LateAckCase> {};

TEST_P(LateAcks, SurplusAnswersFailTheBlock)
{
    const LateAckCase& c = GetParam();
    Bench b;
    b.screens(1, 0, c.rate);
    if (c.lineRate)
        b.line.setLineRate(c.rate);
    auto card = std::make_shared<FakeCard>(0, 0xC0);
    b.line.attach(card);
    ASSERT_TRUE(b.link.ConnectScreen(0));
    card->replyDelayMs = c.replyDelayMs;
    card->dropAcks = c.dropAcks;
    QByteArray data(300, '\0');
    for (int i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>(i * 5 + 2);
    b.statuses.clear();
    const int r = b.link.SendBlocks(0x50, data);
    QByteArray stored;
    for (const SeenFrame& f : card->frames)
        stored.append(f.data);
    if (c.ok) {
        EXPECT_EQ(r, 0);
        EXPECT_FALSE(b.link.duplicateSuspected());
        EXPECT_EQ(b.statuses.last(), QStringLiteral("状态: 发送完成"));
        // 300 bytes make two frames, 256 + 44. With one dropped answer the card therefore sees
        // three.
        EXPECT_EQ(card->frames.size(), 2u + size_t(c.dropAcks));
    } else {
        EXPECT_EQ(r, -1);
        EXPECT_TRUE(b.link.duplicateSuspected());
        // The block fails although each frame was answered in the end, because more answers than
        // expected mean the card may hold a frame twice. The error kind must tell this apart from
        // a card that never replied.
        EXPECT_EQ(b.link.lastError(), LinkError::Duplicate);
        EXPECT_FALSE(b.statuses.contains(QStringLiteral("状态: 发送完成")));
        EXPECT_FALSE(b.link.portIsOpen());
        EXPECT_GT(stored.size(), data.size()); // the card did take a frame twice
    }
    // The next command is not answered by what is left of this one.
    card->replyDelayMs = 1;
    // The second block has to take exactly two frames. An answer left over from the first block
    // would upset that count or raise the duplicate flag again, and the flag itself must not
    // survive from the failed run.
    const size_t before = card->frames.size();
    ASSERT_TRUE(b.link.ConnectScreen(0));
    EXPECT_EQ(b.link.SendBlocks(0x50, data), 0);
    EXPECT_EQ(card->frames.size() - before, 2u);
    EXPECT_FALSE(b.link.duplicateSuspected());
}

// With a delay of 190 ms the frame is resent at 180 and the first answer comes 10 ms later, so a
// second one is still on its way. With 390 ms three sends have gone out before the first answer.
// In slowLineLate the 150 ms stay under the limit because the reply time starts only after the
// roughly 300 ms the frame needs on the line.
INSTANTIATE_TEST_SUITE_P(
    Cases, LateAcks,
    ::testing::Values(LateAckCase{"prompt", 1, 0, 115200, false, true}, LateAckCase{"dropped", 1, 1, 115200, false, true},
                      LateAckCase{"late190", 190, 0, 115200, false, false},
                      LateAckCase{"late200", 200, 0, 115200, false, false},
                      LateAckCase{"late250", 250, 0, 115200, false, false},
                      LateAckCase{"late390", 390, 0, 115200, false, false},
                      LateAckCase{"slowLine9600", 1, 0, 9600, true, true},
                      LateAckCase{"slowLineLate", 150, 0, 9600, true, true}),
    [](const auto& info) { return std::string(info.param.name); });

// The reply timer counts from when the frame can have crossed the line, even on a port
// that says at once that its bytes have left (a pty; USB adapters with deep buffers).
class EagerPort final : public SerialPort {
public:
    // The rate is held here as well, because lineTimeUs has to give the true line time even though
    // waitSent does not wait for it.
    EagerPort(int n, VirtualLine& line, int rate) : inner_(n, line), rate_(rate) {}
    void setPort(int n) override { inner_.setPort(n); }
    int port() const override { return inner_.port(); }
    Status open() override { return inner_.open(); }
    void close() override { inner_.close(); }
    bool isOpen() const override { return inner_.isOpen(); }
    Status applySettings(const QString& s) override { return inner_.applySettings(s); }
    int pending() override { return inner_.pending(); }
    QByteArray read() override { return inner_.read(); }
    Status write(const QByteArray& b) override { return inner_.write(b); }
    void waitSent() override {} // returns before the bytes are on the line
    // Microseconds for n bytes at 11 bits each: 263 bytes at 9600 bit/s give 301354. The long long
    // factor keeps the product from overflowing int before the division.
    int64_t lineTimeUs(qsizetype n) const override { return n * 11 * 1000000LL / rate_; }
    void setRts(bool) override {}
    bool waitReadable(int64_t ms) override { return inner_.waitReadable(ms); }

private:
    BusSerialPort inner_;
    int rate_;
};

TEST(ReplyTimer, StartsAfterTheLineTimeWhateverTheDrainSays)
{
    VirtualClock clock{1000};
    // Clock and line are declared before the link because the link and the ports it makes refer to
    // them. Destruction runs in reverse order, so both outlive the link.
    VirtualLine line{clock};
    line.setLineRate(9600);
    ControllerLink link([&](int n) { return std::make_unique<EagerPort>(n, line, 9600); }, clock);
    ScreenTable t;
    t.addScreen(1, 0, 9600);
    link.setTargets(linkTargetsOf(t));
    auto card = std::make_shared<FakeCard>(0, 0xC0);
    line.attach(card);
    ASSERT_TRUE(link.ConnectScreen(0));
    const QByteArray data(700, '\x11');
    ASSERT_EQ(link.SendBlocks(0x50, data), 0);
    EXPECT_EQ(card->frames.size(), 3u);
    // Silent: four sends, each one line time plus 180 ms after the one before.
    card->silent = true;
    const size_t before = card->frames.size();
    EXPECT_EQ(link.SendFrame(0x50, data.left(256)), 4);
    ASSERT_EQ(card->frames.size() - before, 4u);
    // A full frame is 5 + 256 + 2 = 263 bytes, which gives 301 ms after integer division. The gaps
    // checked below must therefore lie between 481 and 486 ms.
    const int64_t wire = 263 * 11 * 1000 / 9600;
    for (size_t i = before + 1; i < card->frames.size(); ++i) {
        const int64_t gap = card->frames[i].at - card->frames[i - 1].at;
        EXPECT_GE(gap, wire + 180) << "send " << i - before;
        EXPECT_LE(gap, wire + 185) << "send " << i - before;
    }
}

// ---- Acknowledgement rule of the KV1200-3 -------------------------------------------

struct AckCase {
    int linkMode;
    bool wrongByte1;
    // The return value of SendFrame: 0 when the first answer is accepted, 4 when none of the four
    // is.
    int expectedRetries;
};

class AckRule : public ::testing::TestWithParam<AckCase> {};

TEST_P(AckRule, ByteOneComparedOnlyInLinkModeTwo)
{
    const AckCase& c = GetParam();
    Bench b;
    b.screens(1, c.linkMode);
    // The card must be built with the model byte that belongs to the link mode, or the selection
    // in ConnectScreen would not be answered and the acknowledgement rule never reached.
    const uint8_t model = c.linkMode == 0 ? 0xC0 : c.linkMode == 1 ? 0xC2 : 0xC3;
    auto card = std::make_shared<FakeCard>(0, model);
    card->wrongAckByte1 = c.wrongByte1;
    b.line.attach(card);
    ASSERT_TRUE(b.link.ConnectScreen(0));
    EXPECT_EQ(b.link.SendFrame(0x50, QByteArray::fromHex("1122")), c.expectedRetries);
}

INSTANTIATE_TEST_SUITE_P(Modes, AckRule,
                         ::testing::Values(AckCase{0, true, 0}, AckCase{1, true, 0}, AckCase{2, true, 4},
                                           AckCase{2, false, 0}, AckCase{0, false, 0}));

TEST(AckRule, Kv12AckShapes)
{
    // An acknowledgement is 55, one check byte, 00, AA. With the second argument true, the check
    // byte must equal the low byte of the third, here 0x12 of 0x3412. With it false, 0x13 passes
    // as well.
    EXPECT_TRUE(isKv12Ack(QByteArray::fromHex("551200AA"), true, 0x3412));
    EXPECT_FALSE(isKv12Ack(QByteArray::fromHex("551300AA"), true, 0x3412));
    EXPECT_TRUE(isKv12Ack(QByteArray::fromHex("551300AA"), false, 0x3412));
    // Fewer than four bytes or a wrong first byte is refused even without the comparison, while
    // surplus bytes after the fourth are tolerated.
    EXPECT_FALSE(isKv12Ack(QByteArray::fromHex("5512AA"), false, 0));
    EXPECT_FALSE(isKv12Ack(QByteArray::fromHex("541200AA"), false, 0));
    EXPECT_TRUE(isKv12Ack(QByteArray::fromHex("551200AA77"), false, 0));
}

// ---- Retry timing -------------------------------------------------------------------

TEST(RetryTiming, SelectionSentFourTimes400msApartThenFails)
{
    Bench b;
    b.screens(1, 0);
    auto card = std::make_shared<FakeCard>(0, 0xC0);
    card->silent = true;
    b.line.attach(card);
    const int64_t t0 = b.clock.nowMs();
    EXPECT_FALSE(b.link.ConnectScreen(0));
    ASSERT_EQ(card->wakeUps.size(), 1u); // the wake-up byte is not repeated
    ASSERT_EQ(card->selections.size(), 4u);
    for (size_t i = 1; i < 4; ++i) {
        const int64_t gap = card->selections[i] - card->selections[i - 1];
        // Strictly more than 400, because the full wait must have run out before the next send; 2
        // ms are allowed on top. Four such waits give the total of at least 1600 ms checked below,
        // as the last send is waited for too.
        EXPECT_GT(gap, 400);
        EXPECT_LE(gap, 402);
    }
    const int64_t total = b.clock.nowMs() - t0;
    EXPECT_GE(total, 1600);
    EXPECT_LE(total, 1700);
    EXPECT_FALSE(b.link.portIsOpen());
}

TEST(RetryTiming, SelectionAnsweredOnThirdSend)
{
    Bench b;
    b.screens(1, 0);
    auto card = std::make_shared<FakeCard>(0, 0xC0);
    // Two unanswered selections are within the four allowed, so the third send succeeds and the
    // port stays open, unlike in the silent case above.
    card->dropSelections = 2;
    b.line.attach(card);
    EXPECT_TRUE(b.link.ConnectScreen(0));
    EXPECT_EQ(card->selections.size(), 3u);
    EXPECT_TRUE(b.link.portIsOpen());
}

struct FrameRetryCase {
    int dropped;
    int expected;
    // Frames the card sees, which is one more than the unanswered sends until the limit of four is
    // reached.
    size_t sends;
};

class FrameRetries : public ::testing::TestWithParam<FrameRetryCase> {};

TEST_P(FrameRetries, Sends180msApart)
{
    const FrameRetryCase& c = GetParam();
    Bench b;
    b.screens(1, 0);
    auto card = std::make_shared<FakeCard>(0, 0xC0);
    b.line.attach(card);
    ASSERT_TRUE(b.link.ConnectScreen(0));
    card->dropAcks = c.dropped;
    const int64_t t0 = b.clock.nowMs();
    EXPECT_EQ(b.link.SendFrame(0x50, QByteArray("abc")), c.expected);
    ASSERT_EQ(card->frames.size(), c.sends);
    for (size_t i = 1; i < card->frames.size(); ++i) {
        const int64_t gap = card->frames[i].at - card->frames[i - 1].at;
        EXPECT_GT(gap, 180);
        EXPECT_LE(gap, 182);
    }
    if (c.expected == 4) {
        EXPECT_GE(b.clock.nowMs() - t0, 4 * 180);
        EXPECT_LE(b.clock.nowMs() - t0, 4 * 182);
    }
}

// The last case drops more answers than there are sends, showing that the link stops at four: both
// the result and the number of frames stay at 4.
INSTANTIATE_TEST_SUITE_P(Drops, FrameRetries,
                         ::testing::Values(FrameRetryCase{0, 0, 1}, FrameRetryCase{2, 2, 3}, FrameRetryCase{3, 3, 4},
                                           FrameRetryCase{9, 4, 4}));

TEST(RetryTiming, Kv13PacketWaits2000msAndIsNotResent)
{
    Bench b;
    b.screens(1, 3);
    auto card = FakeCard::kv1300(0);
    b.line.attach(card);
    ASSERT_TRUE(b.link.ConnectScreen(0));
    card->silent = true;
    const int64_t t0 = b.clock.nowMs();
    // An empty payload still makes one packet. The address given to SendKv13Command counts from 1,
    // while ConnectScreen and the simulated card count from 0.
    EXPECT_FALSE(b.link.SendKv13Command(1, 0x801C, {}));
    const int64_t spent = b.clock.nowMs() - t0;
    EXPECT_GT(spent, 2000);
    EXPECT_LE(spent, 2000 + 2 + 10); // the timeout, then the short wait
    EXPECT_EQ(card->packetsOf(0x801C).size(), 1u);
}

TEST(RetryTiming, Rs485PauseFollowsEachFrame)
{
    for (int iface : {0, 1}) {
        Bench b;
        b.screens(1, 0, 9600, iface);
        auto card = std::make_shared<FakeCard>(0, 0xC0);
        card->replyDelayMs = 5;
        b.line.attach(card);
        ASSERT_TRUE(b.link.ConnectScreen(0));
        const int64_t t0 = b.clock.nowMs();
        ASSERT_EQ(b.link.SendFrame(0x50, QByteArray("abc")), 0);
        // No line rate is set, so the bytes themselves take no time. What remains is the card's 5
        // ms, plus kPauseMs when the interface is 1.
        EXPECT_EQ(b.clock.nowMs() - t0, 5 + (iface == 1 ? ControllerLink::kPauseMs : 0)) << "interface " << iface;
    }
}

// ---- KV1300 packets -----------------------------------------------------------------

TEST(Kv13Packet, OddLengthLeavesCounterHighByteOutOfChecksum)
{
    // 51 50 05 00 01 80 | 01 | 03 02: L + 4 = 9 bytes, the last (0x02) is left out.
    const QByteArray p = Kv13Packet{0x8001, QByteArray::fromHex("01"), 0x0203}.encode();
    // The sum is taken over 16-bit words, low byte first: 0x5051 + 0x0005 + 0x8001 + 0x0301 =
    // 0xD358, stored as 58 D3. The one data byte pairs with the low counter byte, which leaves the
    // high one over.
    EXPECT_EQ(p, QByteArray::fromHex("5150050001800103025" "8D3"));
    // Even length: every byte counts. 51 50 06 00 01 80 01 02 03 02 → 0x5051+6+0x8001+0x0201+0x0203.
    const QByteArray q = Kv13Packet{0x8001, QByteArray::fromHex("0102"), 0x0203}.encode();
    // 0x5051 + 0x0006 + 0x8001 + 0x0201 + 0x0203 = 0xD45C, stored as 5C D4.
    EXPECT_EQ(q.right(2), QByteArray::fromHex("5CD4"));
}

TEST(Kv13Packet, PayloadOf250GoesAs100_100_50WithConsecutiveCounters)
{
    Bench b;
    b.screens(1, 3);
    auto card = FakeCard::kv1300(0);
    b.line.attach(card);
    ASSERT_TRUE(b.link.ConnectScreen(0));
    QByteArray payload(250, '\0');
    for (int i = 0; i < 250; ++i)
        payload[i] = static_cast<char>(i);
    b.statuses.clear();
    ASSERT_TRUE(b.link.SendKv13Command(1, 0x8017, payload));
    const auto ps = card->packetsOf(0x8017);
    ASSERT_EQ(ps.size(), 3u);
    const int sizes[] = {100, 100, 50};
    QByteArray joined;
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(ps[i].payload.size(), sizes[i]);
        // The length field covers the two code bytes and the two counter bytes as well as the
        // payload, but not the checksum.
        EXPECT_EQ(ps[i].length, sizes[i] + 4);
        joined.append(ps[i].payload);
    }
    EXPECT_EQ(joined, payload);
    EXPECT_EQ(ps[1].counter, ps[0].counter + 1);
    EXPECT_EQ(ps[2].counter, ps[1].counter + 1);
    // A full piece shows the share covered by the pieces before it, 0 / 250 and then 100 / 250 =
    // 40%. The shorter last piece shows 100%.
    EXPECT_EQ(b.statuses, (QStringList{QStringLiteral("状态：1号显示屏 正在发送...0%"), QStringLiteral("状态：1号显示屏 正在发送...40%"),
                                       QStringLiteral("状态：1号显示屏 正在发送...100%")}));
    // The card checked each checksum against its own sum.
    for (const auto& p : ps) {
        QByteArray raw = Kv13Packet{p.code, p.payload, p.counter}.encode();
        // The checksum is rebuilt from the last two bytes, low byte first. The casts to uint8_t
        // matter where char is signed: a byte of 0x80 or more would otherwise turn negative and
        // spoil the OR.
        EXPECT_EQ(p.checksum, static_cast<uint16_t>(static_cast<uint8_t>(raw[raw.size() - 2]) | (static_cast<uint8_t>(raw[raw.size() - 1]) << 8)));
    }
}

TEST(Kv13Packet, MultipleOfHundredEndsWithItsLastFullPieceText)
{
    Bench b;
    b.screens(1, 3);
    b.line.attach(FakeCard::kv1300(0));
    ASSERT_TRUE(b.link.ConnectScreen(0));
    b.statuses.clear();
    ASSERT_TRUE(b.link.SendKv13Command(1, 0x8017, QByteArray(200, 'z')));
    // Both pieces are full, so the text stops at 100 / 200 = 50% and no 100% follows.
    EXPECT_EQ(b.statuses, (QStringList{QStringLiteral("状态：1号显示屏 正在发送...0%"), QStringLiteral("状态：1号显示屏 正在发送...50%")}));
}

TEST(Kv13Packet, WrongAcknowledgementIsNotTaken)
{
    // The acknowledgement repeats the code and the counter, each low byte first, and both must
    // match. Three bytes are too short even when they agree so far.
    EXPECT_TRUE(isKv13Ack(QByteArray::fromHex("1C800500"), 0x801C, 5));
    EXPECT_FALSE(isKv13Ack(QByteArray::fromHex("1C800600"), 0x801C, 5));
    EXPECT_FALSE(isKv13Ack(QByteArray::fromHex("1D800500"), 0x801C, 5));
    EXPECT_FALSE(isKv13Ack(QByteArray::fromHex("1C8005"), 0x801C, 5));
}

// Answers each packet first with the acknowledgement of another counter, then (unless
// rightAckAfterMs is negative) with the right one. Spent times allow for the 10 ms short
// wait after each packet.
class StaleAckFirstCard : public LineDevice {
public:
    explicit StaleAckFirstCard(int rightAckAfterMs) : rightAckAfterMs_(rightAckAfterMs) {}
    void onHostByte(uint8_t b, LineParity, VirtualLine& line) override
    {
        buf_.append(static_cast<char>(b));
        const auto u = [&](int i) { return static_cast<uint8_t>(buf_[i]); };
        // A packet is complete at 4 + L + 2 bytes: tag and length field, the L bytes it counts,
        // then the checksum. The size test must come first, because it keeps u(2) and u(3) from
        // reading bytes that have not arrived.
        if (buf_.size() < 4 || buf_.size() < 4 + (u(2) | (u(3) << 8)) + 2)
            return;
        const QByteArray code = buf_.mid(4, 2);
        // The counter sits just before the two checksum bytes, so it is found from the end
        // whatever the payload length.
        const QByteArray counter = buf_.mid(buf_.size() - 4, 2);
        QByteArray stale = counter;
        // Flipping the lowest bit is sure to give a different counter, for example 1 becomes 0,
        // while the code stays right.
        stale[0] = static_cast<char>(stale[0] ^ 0x01);
        line.reply(code + stale, 5);
        if (rightAckAfterMs_ >= 0)
            line.reply(code + counter, rightAckAfterMs_);
        // Start the next packet with an empty buffer; otherwise the length would be read from the
        // old one.
        buf_.clear();
    }

private:
    int rightAckAfterMs_;
    QByteArray buf_;
};

TEST(Kv13Packet, ReplyThatIsNotTheAcknowledgementIsDroppedAndTheWaitGoesOn)
{
    struct Case {
        int rightAckAfterMs;
        bool acknowledged;
        int64_t minSpent, maxSpent;
    };
    // The right answer after 300 ms must end the wait there. With -1 only the wrong answer comes,
    // so the full 2000 ms must pass. The upper limits add 2 ms of slack and the 10 ms short wait.
    for (const Case c : {Case{300, true, 300, 300 + 2 + 10}, Case{-1, false, 2000, 2000 + 2 + 10}}) {
        Bench b;
        b.screens(1, 3);
        b.line.attach(std::make_shared<StaleAckFirstCard>(300));
        ASSERT_TRUE(b.link.ConnectScreen(0));
        // Connecting needs a right answer, which the card with -1 never gives. The link is
        // therefore connected through an answering card, and the card under test takes its place
        // while the port stays open.
        b.line.detachAll();
        b.line.attach(std::make_shared<StaleAckFirstCard>(c.rightAckAfterMs));
        const int64_t t0 = b.clock.nowMs();
        EXPECT_EQ(b.link.SendKv13Command(1, 0x801C, {}), c.acknowledged) << c.rightAckAfterMs;
        const int64_t spent = b.clock.nowMs() - t0;
        EXPECT_GE(spent, c.minSpent) << c.rightAckAfterMs;
        EXPECT_LE(spent, c.maxSpent) << c.rightAckAfterMs;
    }
}

TEST(Kv13Packet, NoReplyCodesCountAsAcknowledgedWithoutWaiting)
{
    Bench b;
    b.screens(1, 3);
    auto card = FakeCard::kv1300(0);
    b.line.attach(card);
    ASSERT_TRUE(b.link.ConnectScreen(0));
    card->silent = true;
    for (uint16_t code : {0x80F0, 0x8018, 0x800E, 0x801B}) {
        const int64_t t0 = b.clock.nowMs();
        EXPECT_TRUE(b.link.SendKv13Command(1, code, {})) << std::hex << code;
        // The clock must not move at all, so neither the 2000 ms wait nor the short wait after a
        // packet may apply to these codes.
        EXPECT_EQ(b.clock.nowMs(), t0) << std::hex << code;
    }
}

TEST(Kv13Counters, PerAddressAndKeptAcrossCommands)
{
    Bench b;
    b.screens(6, 3);
    auto card = FakeCard::kv1300(5);
    b.line.attach(card);
    ASSERT_TRUE(b.link.ConnectScreen(5));
    ASSERT_TRUE(b.link.SendKv13Command(6, 0x801C, {}));
    b.link.releasePort();
    ASSERT_TRUE(b.link.ConnectScreen(5));
    ASSERT_TRUE(b.link.SendKv13Command(6, 0x801D, {}));
    // Two connects and two commands make four packets. Connecting uses up a counter like a command
    // does, and releasing the port in between does not restart the numbering at 1.
    ASSERT_EQ(card->packets.size(), 4u);
    for (uint16_t i = 0; i < 4; ++i)
        EXPECT_EQ(card->packets[i].counter, i + 1);
    EXPECT_EQ(b.link.counter(6), 4);
    // Addresses that have sent nothing read as 0, including one far outside the table.
    EXPECT_EQ(b.link.counter(5), 0);
    EXPECT_EQ(b.link.counter(200), 0);
}

TEST(Kv13Connect, TagNoParityAndAddress)
{
    Bench b;
    b.screens(3, 3, 57600);
    auto card = FakeCard::kv1300(2);
    b.line.attach(card);
    ASSERT_TRUE(b.link.ConnectScreen(2));
    ASSERT_EQ(card->packets.size(), 1u);
    EXPECT_EQ(card->packets[0].code, 0x8001);
    // The length 8 is passed explicitly because the text ends in a zero byte, which a constructor
    // that stops at the first zero would drop.
    EXPECT_EQ(card->packets[0].payload, QByteArray("KV1300\x03\x00", 8));
    EXPECT_TRUE(b.log.settings.contains(QStringLiteral("57600,N,8,1")));
    for (const auto& s : card->bytes)
        EXPECT_EQ(s.parity, LineParity::None);
}

// ---- Selection and port choice --------------------------------------------------------

TEST(Selection, WakeUpMarkThenSpaceSelection)
{
    Bench b;
    b.screens(5, 1, 38400);
    auto card = std::make_shared<FakeCard>(4, 0xC2);
    b.line.attach(card);
    ASSERT_TRUE(b.link.ConnectScreen(4));
    ASSERT_GE(card->bytes.size(), 5u);
    // The address goes out first with mark parity, then again as the second selection byte with
    // space parity. The port settings have to change between the two, hence the M and S strings
    // checked below.
    EXPECT_EQ(card->bytes[0].byte, 4);
    EXPECT_EQ(card->bytes[0].parity, LineParity::Mark);
    const uint8_t sel[] = {0xC2, 4, 0xAA, 0xAA};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(card->bytes[1 + i].byte, sel[i]);
        EXPECT_EQ(card->bytes[1 + i].parity, LineParity::Space);
    }
    // The screen's own rate, although start-up preparation would pick 9600 for it.
    EXPECT_TRUE(b.log.settings.contains(QStringLiteral("38400,M,8,1")));
    EXPECT_TRUE(b.log.settings.contains(QStringLiteral("38400,S,8,1")));
    // The selection bytes each went out as their own write.
    int single = 0;
    for (const auto& w : b.log.writes)
        single += w.bytes.size() == 1 ? 1 : 0;
    // One wake-up byte plus four selection bytes. Merging some of them into a single write would
    // lower the count.
    EXPECT_EQ(single, 5);
}

TEST(Selection, ScreenBeyondTableUsesCom1At115200ModeZero)
{
    Bench b;
    ScreenTable t;
    t.addScreen(3, 0, 9600);
    b.link.setTargets(linkTargetsOf(t));
    auto card = std::make_shared<FakeCard>(7, 0xC0);
    b.line.attach(card);
    // Row 7 does not exist in a table of one row, so the link must fall back to its defaults
    // rather than fail or borrow the values of row 0.
    EXPECT_TRUE(b.link.ConnectScreen(7));
    EXPECT_EQ(b.link.currentPort(), 1);
    EXPECT_EQ(b.link.currentRate(), 115200);
    EXPECT_EQ(b.link.linkMode(), 0);
    EXPECT_TRUE(b.log.settings.contains(QStringLiteral("115200,M,8,1")));
    EXPECT_EQ(b.log.portsMade, std::vector<int>{1});
}

TEST(Selection, SamePortKeptOpenOtherPortClosesTheOld)
{
    Bench b;
    ScreenTable t;
    t.addScreen(2, 0, 9600);
    t.addScreen(2, 0, 9600);
    t.addScreen(5, 0, 9600);
    b.link.setTargets(linkTargetsOf(t));
    b.line.attach(FakeCard::kv1300(0)); // no KV1200 card: selection fails fast enough
    // Only choosing the target and the port is tested here, without waking or selecting a card.
    b.link.chooseTarget(0);
    ASSERT_TRUE(b.link.selectPort());
    b.link.chooseTarget(1);
    ASSERT_TRUE(b.link.selectPort());
    // Rows 0 and 1 share port 2, so the second selectPort must reuse the open port: one open, no
    // close. Row 2 names port 5, which closes the old one and makes a new one.
    EXPECT_EQ(b.log.opens, 1);
    EXPECT_EQ(b.log.closes, 0);
    b.link.chooseTarget(2);
    ASSERT_TRUE(b.link.selectPort());
    EXPECT_EQ(b.log.closes, 1);
    EXPECT_EQ(b.log.portsMade, (std::vector<int>{2, 5}));
    EXPECT_EQ(b.link.port()->port(), 5);
}

TEST(Selection, SettingsStrings)
{
    EXPECT_EQ(linkRate(38400), 38400);
    EXPECT_EQ(linkRate(4800), 4800);
    // 14400 is not a rate the link accepts, so it becomes 115200. preparedRate has its own rule:
    // it lowers 38400 to 9600, which linkRate leaves alone.
    EXPECT_EQ(linkRate(14400), 115200);
    EXPECT_EQ(preparedRate(38400), 9600);
    EXPECT_EQ(preparedRate(57600), 57600);
    EXPECT_EQ(serialSettingsString(19200, 'M'), QStringLiteral("19200,M,8,1"));
    const auto s = parseSerialSettings(QStringLiteral("115200,S,8,1"));
    ASSERT_TRUE(s);
    EXPECT_EQ(s->rate, 115200);
    EXPECT_EQ(s->parity, 'S');
    // Covers missing fields, an unknown parity letter, a rate that is not accepted, nine data
    // bits, three stop bits and a rate that is not a number.
    for (const char* bad : {"", "9600", "9600,X,8,1", "1234,N,8,1", "9600,N,9,1", "9600,N,8,3", "abc,N,8,1"})
        EXPECT_FALSE(parseSerialSettings(QString::fromLatin1(bad))) << bad;
}

// ---- Configurator parameter sets ----------------------------------------------------

TEST(ConfiguratorLink, OutdoorFrameOf512And100msPerSend)
{
    Bench b(LinkParameters::outdoorConfigurator());
    auto card = std::make_shared<FakeCard>(3, 0xC2);
    b.line.attach(card);
    b.link.setCurrentPort(4, 57600, false);
    ASSERT_TRUE(b.link.ConnectCard(3, 0xC2));
    EXPECT_EQ(b.log.portsMade.front(), 4);
    ASSERT_EQ(b.link.SendBlocks(0xF0, QByteArray(1024 + 38, 'q')), 0);
    // 1062 bytes are cut at 512 here instead of 256, giving 512 + 512 + 38; with the two checksum
    // bytes the length fields read 514, 514 and 40.
    ASSERT_EQ(card->frames.size(), 3u);
    EXPECT_EQ(card->frames[0].length, 514);
    EXPECT_EQ(card->frames[2].length, 40);
    card->silent = true;
    const size_t before = card->frames.size();
    const int64_t t0 = b.clock.nowMs();
    EXPECT_EQ(b.link.SendFrame(0xF0, QByteArray(38, 'q')), 4);
    EXPECT_EQ(card->frames.size() - before, 4u);
    EXPECT_GE(b.clock.nowMs() - t0, 4 * 100);
    // The upper limit of 720 ms is what four waits of 180 ms would take, so it proves that the
    // shorter wait of this parameter set is in use.
    EXPECT_LT(b.clock.nowMs() - t0, 4 * 180);
}

TEST(ConfiguratorLink, OutdoorSelectionResendsWakeUpAndFailsAboveAddress63)
{
    Bench b(LinkParameters::outdoorConfigurator());
    auto card = std::make_shared<FakeCard>(3, 0xC2);
    card->dropSelections = 2;
    b.line.attach(card);
    b.link.setCurrentPort(1, 9600, false);
    EXPECT_TRUE(b.link.ConnectCard(3, 0xC2));
    // Each resend repeats the wake-up byte with this parameter set, so there are as many wake-ups
    // as selections. The default set sends it once.
    EXPECT_EQ(card->wakeUps.size(), 3u);
    EXPECT_EQ(card->selections.size(), 3u);
    const size_t written = b.log.writes.size();
    EXPECT_FALSE(b.link.ConnectCard(64, 0xC2));
    // Address 64 has to be refused before a single byte is written, not after a failed selection.
    EXPECT_EQ(b.log.writes.size(), written);
}

TEST(ConfiguratorLink, AddressSearchTakesAnyAnswerAndFrames200)
{
    Bench b(LinkParameters::addressConfigurator());
    auto card = std::make_shared<FakeCard>(2, 0xC0);
    b.line.attach(card);
    b.link.setCurrentPort(1, 57600, false);
    EXPECT_FALSE(b.link.ConnectCard(1, 0xC0)); // nobody at 1: model byte resent 3 times
    // Wake-up, four bytes, three resends of the model byte.
    EXPECT_EQ(b.wire(), QByteArray::fromHex("01C001AAAAC0C0C0"));
    EXPECT_TRUE(b.link.ConnectCard(2, 0xC0));
    ASSERT_EQ(b.link.SendBlocks(0xF5, QByteArray(205, 'a')), 0);
    ASSERT_EQ(card->frames.size(), 2u);
    // 205 bytes are cut at 200 with this parameter set, leaving 5 for the second frame: 200 + 2 =
    // 202 and 5 + 2 = 7.
    EXPECT_EQ(card->frames[0].length, 202);
    EXPECT_EQ(card->frames[1].length, 7);
}

} // namespace
