/*
 * Plays raw wire bytes to emulated cards and checks their answers and the state they keep. A test
 * builds a line on a virtual clock, puts cards on it, selects or connects one, sends frames or
 * packets and reads the reply once the clock has been moved on. The reply shows what a sender
 * sees; the card's snapshot shows what was stored, counted or refused. Selection comes first,
 * because the commands here are meant for a card that is already selected. Time passes only when a
 * test advances the clock, so delays and retries are exact and need no real waiting.
 */
#include "TestHost.h"
#include "core/TextCodec.h"
#include "emulator/VirtualCardSet.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace glint;
using namespace glint::emu;
using namespace glint::emu::test;

namespace {

// Has the shape of a KV1200 frame acknowledgement, 55 low high AA, with the address where the low
// checksum byte would be. Card 3 answers 55 03 00 AA, the same bytes as the acknowledgement of a
// frame whose data sums to 3.
QByteArray selectionReply(int address) { return bytes({0x55, address, 0x00, 0xAA}); }

// --- selection -----------------------------------------------------------------------------

struct SelectionCase {
    // Becomes the suffix of the gtest case name, so it must be unique in its list and hold just
    // letters, digits and underscores.
    const char* name;
    int wakeByte;          // -1: no wake-up byte
    LineParity wakeParity;
    int selectAddress;
    int answeringAddress;  // -1: nobody answers
};

// Holds no state: the test body builds a fresh Host per case, so a selection left by one case
// can't leak into the next.
class Selection : public ::testing::TestWithParam<SelectionCase> {};

TEST_P(Selection, OnlyTheWokenCardAnswersForItsOwnAddress)
{
    const SelectionCase& c = GetParam();
    Host host;
    host.add(3, Kv1200_1);
    host.add(7, Kv1200_2);
    host.add(5, Kv1300_I);
    if (c.wakeByte >= 0)
        host.wake(c.wakeByte, c.wakeParity);
    // With Mark and Space the parity tells a wake-up byte from data. On a pty the parity is lost,
    // so both the wake-up and the selection go out as Unknown and the card has to go by context. A
    // wake-up sent with Space is followed by Space too, and then nothing marks it as a wake-up.
    const LineParity rest = c.wakeParity == LineParity::Unknown ? LineParity::Unknown : LineParity::Space;
    const QByteArray reply = host.exchange(bytes({0xC0, c.selectAddress, 0xAA, 0xAA}), rest);
    if (c.answeringAddress < 0) {
        EXPECT_TRUE(reply.isEmpty()) << reply.toHex(' ').constData();
    } else {
        EXPECT_EQ(reply, selectionReply(c.answeringAddress));
    }
}

// The refusals differ in cause. In woken_card_other_address card 3 is awake but the selection
// names 7, while card 7 sees its own address but was not woken, so neither answers. The pty cases
// repeat the main outcomes without parity, to hold the card to the same rules in both settings.
INSTANTIATE_TEST_SUITE_P(
    Cards, Selection,
    ::testing::Values(SelectionCase{"own_address", 3, LineParity::Mark, 3, 3},
                      SelectionCase{"second_card", 7, LineParity::Mark, 7, 7},
                      SelectionCase{"no_wake_up", -1, LineParity::Space, 3, -1},
                      SelectionCase{"wake_up_with_space_parity", 3, LineParity::Space, 3, -1},
                      SelectionCase{"no_card_at_address", 4, LineParity::Mark, 4, -1},
                      SelectionCase{"woken_card_other_address", 3, LineParity::Mark, 7, -1},
                      SelectionCase{"kv1300_ignores_kv1200_selection", 5, LineParity::Mark, 5, -1},
                      SelectionCase{"pty_context_own_address", 3, LineParity::Unknown, 3, 3},
                      SelectionCase{"pty_context_second_card", 7, LineParity::Unknown, 7, 7},
                      SelectionCase{"pty_context_mismatch", 3, LineParity::Unknown, 7, -1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Selection, RetriedSelectionWithoutWakeUpIsAnsweredAgain)
{
    Host host;
    auto card = host.add(2, Kv1200_1);
    ASSERT_EQ(host.select(2), selectionReply(2));
    // Goes through exchange and not select, since select would send the wake-up byte again. A
    // sender that lost the first reply can therefore repeat the four bytes alone; the card counts
    // the repeat as a second selection.
    EXPECT_EQ(host.exchange(bytes({0xC0, 2, 0xAA, 0xAA})), selectionReply(2));
    EXPECT_EQ(card->snapshot().selections, 2);
}

TEST(Selection, WakeUpForAnotherCardEndsTheSelection)
{
    Host host;
    auto a = host.add(3, Kv1200_1);
    auto b = host.add(7, Kv1200_1);
    ASSERT_EQ(host.select(3), selectionReply(3));
    ASSERT_EQ(host.select(7), selectionReply(7));
    EXPECT_FALSE(a->snapshot().selected);
    EXPECT_TRUE(b->snapshot().selected);
    // Only the newly selected card takes the frame: exactly one acknowledgement.
    const QByteArray reply = host.frame(0x59, bytes({0x02}));
    // Two cards answering at once would give eight bytes here, so the size check catches a card
    // that failed to give up its selection.
    EXPECT_EQ(reply.size(), 4);
    EXPECT_EQ(a->snapshot().framesAcked, 0);
    EXPECT_EQ(b->snapshot().framesAcked, 1);
}

TEST(Selection, WakeUpByteThatLooksLikeAFrameHeaderOnAPty)
{
    // Address 85 is 0x55, the first byte of every frame: context still tells them apart.
    Host host;
    // On the wire the selection reads 55 C2 55 AA AA. The wake-up byte could open a frame, and the
    // address byte followed by AA is a whole frame header inside the selection, so a card that
    // looks just for 55 AA would go out of step here.
    auto card = host.add(85, Kv1200_1);
    EXPECT_EQ(host.select(85, 0xC2, LineParity::Unknown), selectionReply(85));
    const QByteArray ack = host.exchange(kv1200Frame(0x59, bytes({1})), LineParity::Unknown);
    EXPECT_EQ(ack, bytes({0x55, 0x01, 0x00, 0xAA}));
    EXPECT_EQ(card->snapshot().partMask, 1);
}

// --- KV1200 frames -------------------------------------------------------------------------

struct FrameCase {
    const char* name;
    int model;
    QByteArray data;
    bool breakChecksum;
};

class Kv1200Frames : public ::testing::TestWithParam<FrameCase> {};

TEST_P(Kv1200Frames, AcknowledgedWithTheChecksumOnlyWhenItMatches)
{
    const FrameCase& c = GetParam();
    Host host;
    auto card = host.add(1, c.model);
    // The selection byte follows the model with a gap: model 0 gives C0, model 1 gives C2 and
    // model 2 gives C3.
    ASSERT_EQ(host.select(1, 0xC0 + (c.model == 0 ? 0 : c.model + 1)), selectionReply(1));
    QByteArray f = kv1200Frame(0x50, c.data);
    // Flips the lowest bit of the low checksum byte, which is bound to change it. Ten bytes of
    // 0x11 sum to 170, so AA goes out as AB. The length and data stay right, which leaves the
    // checksum as the one reason for the silence.
    if (c.breakChecksum)
        f[f.size() - 2] = static_cast<char>(f[f.size() - 2] ^ 0x01);
    const QByteArray reply = host.exchange(f);
    if (c.breakChecksum) {
        EXPECT_TRUE(reply.isEmpty());
        EXPECT_EQ(card->snapshot().badFrames, 1);
    } else {
        // The acknowledgement carries the sum of the data bytes, low byte first. For 256 bytes of
        // FF that is 65280, or FF00, so the reply is 55 00 FF AA; for 44 bytes of FF it is 11220,
        // or 2BD4, so the reply is 55 D4 2B AA.
        const uint16_t sum = byteSum(c.data);
        EXPECT_EQ(reply, bytes({0x55, sum & 0xFF, sum >> 8, 0xAA}));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Families, Kv1200Frames,
    ::testing::Values(FrameCase{"full_frame_of_ff", 0, QByteArray(256, char(0xFF)), false},
                      FrameCase{"short_frame_of_ff", 1, QByteArray(44, char(0xFF)), false},
                      FrameCase{"kv1200_3_frame", 2, QByteArray("\x01\x02\x03", 3), false},
                      FrameCase{"one_byte", 0, QByteArray(1, '\x7F'), false},
                      FrameCase{"bad_checksum", 0, QByteArray(10, '\x11'), true},
                      FrameCase{"bad_checksum_kv1200_3", 2, QByteArray(256, '\x42'), true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Kv1200Frames, UnselectedCardStaysSilentButKeepsStep)
{
    Host host;
    auto card = host.add(4, Kv1200_1);
    // A frame whose data holds a selection for this card's address must not wake it.
    const QByteArray data = bytes({4, 0xC0, 4, 0xAA, 0xAA});
    // Sent with Unknown parity on purpose: with Space the card could dismiss the 4 in the data by
    // its parity. Here it has to follow the length field of a frame that isn't meant for it, and
    // skip the data as a whole.
    EXPECT_TRUE(host.exchange(kv1200Frame(0x50, data), LineParity::Unknown).isEmpty());
    EXPECT_EQ(card->snapshot().selections, 0);
}

TEST(Faults, DroppedAcknowledgementsMakeTheSenderResendAndNothingIsDoubled)
{
    Host host;
    CardFaults f;
    f.dropAcks = 2;
    auto card = host.add(0, Kv1200_1);
    card->setFaults(f);
    ASSERT_EQ(host.select(0), selectionReply(0));
    // One text page of 140 bytes.
    QByteArray page = bytes({0x5C, 0x5C});
    // The page adds up as 2 marker bytes, two words, 126 zero bytes and four words: 2 + 4 + 126 +
    // 8 = 140.
    putU16(page, 1);
    putU16(page, 0x0341);
    page.append(QByteArray(126, '\0'));
    for (int v : {0, 4, 10, 0xC5C5})
        putU16(page, v);
    // Two acknowledgements are dropped, so the third send is the first one the host hears about.
    // The card has by then taken the same frame three times, and must still keep 140 bytes and not
    // 420.
    EXPECT_EQ(host.frameWithRetries(0x50, page), 3);
    host.raw({0x55, 0xAA, 0x53, 0xF0});
    const CardState s = card->snapshot();
    EXPECT_EQ(s.acksDropped, 2);
    EXPECT_EQ(s.programData.size(), 140);
    ASSERT_EQ(s.pages.size(), 1u);
    EXPECT_EQ(s.pages[0].count, 1);
}

TEST(Faults, CorruptedAcknowledgementCarriesAWrongChecksumByteOnce)
{
    Host host;
    CardFaults f;
    // The fault is used up by one acknowledgement. The same frame sent again gets the right sum,
    // which is how a sender recovers from it.
    f.corruptAcks = 1;
    auto card = host.add(0, Kv1200_3);
    card->setFaults(f);
    ASSERT_EQ(host.select(0, 0xC3), selectionReply(0));
    const QByteArray data(20, '\x05'); // checksum 100
    const QByteArray first = host.frame(0x50, data);
    ASSERT_EQ(first.size(), 4);
    EXPECT_EQ(static_cast<uint8_t>(first[0]), 0x55);
    EXPECT_NE(static_cast<uint8_t>(first[1]), 100);
    EXPECT_EQ(host.frame(0x50, data), bytes({0x55, 100, 0, 0xAA}));
}

TEST(Faults, SilentCardAnswersNothing)
{
    Host host;
    auto card = host.add(0, Kv1200_1);
    CardFaults f;
    f.silent = true;
    card->setFaults(f);
    EXPECT_TRUE(host.select(0).isEmpty());
    EXPECT_TRUE(host.packet(1, 0x8001, kv1300Connect(0)).isEmpty());
}

TEST(Faults, LateReplyArrivesAfterItsDelay)
{
    Host host;
    auto card = host.add(0, Kv1200_1);
    CardFaults f;
    f.replyDelayMs = 300;
    card->setFaults(f);
    host.wake(0);
    // Reads at 250 ms, before the 300 ms delay is over, and then again at 310 ms. The second read
    // goes straight to the line, because exchange would flush the input and send something new.
    EXPECT_TRUE(host.exchange(bytes({0xC0, 0, 0xAA, 0xAA}), LineParity::Space, 250).isEmpty());
    host.clock.advance(60);
    EXPECT_EQ(host.line.read(), selectionReply(0));
}

TEST(Faults, LineRateDelaysTheAnswerByItsBytes)
{
    Host host;
    host.add(0, Kv1200_1);
    host.line.setLineRate(1100); // 10 ms per byte
    host.wake(0);
    // Written to the line directly, as exchange would advance the clock and read in one go. The
    // wake-up byte doesn't count towards the 80 ms: wake advances 10 ms itself, the time of one
    // byte at this rate. At 75 ms the reply can't be complete, at 95 ms it must be.
    host.line.hostWrite(bytes({0xC0, 0, 0xAA, 0xAA}), LineParity::Space);
    // Four bytes out and four back: 80 ms.
    host.clock.advance(75);
    EXPECT_LT(host.line.pending(), 4);
    host.clock.advance(20);
    EXPECT_EQ(host.line.read(), selectionReply(0));
}

// --- KV1200 commands -----------------------------------------------------------------------

struct ClockCase {
    const char* name;
    int model;
    int weekday;   // as sent
    bool accepted;
};

class Kv1200Clock : public ::testing::TestWithParam<ClockCase> {};

TEST_P(Kv1200Clock, WeekdayNumberingFollowsTheModel)
{
    const ClockCase& c = GetParam();
    Host host;
    auto card = host.add(0, c.model);
    ASSERT_FALSE(host.select(0, c.model == 2 ? 0xC3 : 0xC0).isEmpty());
    QByteArray t;
    // Seven words, low byte first: second, minute, hour, day, month, weekday, year. 4 July 2024
    // was a Thursday and no case sends that weekday, so the card is held to check the weekday's
    // range but not whether it fits the date.
    for (int v : {30, 20, 10, 4, 7, c.weekday, 2024}) // the weekday is kept as sent
        putU16(t, v);
    const QByteArray reply = host.frame(0x51, t);
    const CardState s = card->snapshot();
    EXPECT_EQ(!reply.isEmpty(), c.accepted);
    EXPECT_EQ(s.clockSet, c.accepted);
    if (c.accepted) {
        EXPECT_EQ(s.clock, QDateTime(QDate(2024, 7, 4), QTime(10, 20, 30)));
        EXPECT_EQ(s.clockWeekday, c.weekday);
    }
}

// The cases sit on the edges of the two ranges: 0 to 6 for model 2, and 1 to 7 for models 0 and 1.
// The values 0 and 7 each pass on one side and fail on the other, so mixing up the numberings
// fails a case.
INSTANTIATE_TEST_SUITE_P(Models, Kv1200Clock,
                         ::testing::Values(ClockCase{"kv1200_3_sunday_is_0", 2, 0, true},
                                           ClockCase{"kv1200_3_saturday_is_6", 2, 6, true},
                                           ClockCase{"kv1200_3_7_out_of_range", 2, 7, false},
                                           ClockCase{"kv1200_1_sunday_is_1", 0, 1, true},
                                           ClockCase{"kv1200_1_0_out_of_range", 0, 0, false},
                                           ClockCase{"kv1200_2_saturday_is_7", 1, 7, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Kv1200Commands, BrightnessAnswersAndIsKept)
{
    Host host;
    auto card = host.add(2, Kv1200_2);
    host.wake(2);
    // Laid out like a selection, with the level in the third byte where a selection has AA. It
    // needs the wake-up byte before it in the same way, but no earlier selection.
    const QByteArray reply = host.exchange(bytes({0xC2, 2, 9, 0xAA}));
    EXPECT_GE(reply.size(), 3);
    EXPECT_EQ(card->snapshot().brightness, 9);
    // Another card's brightness frame changes nothing here.
    host.wake(3);
    EXPECT_TRUE(host.exchange(bytes({0xC2, 3, 2, 0xAA})).isEmpty());
    EXPECT_EQ(card->snapshot().brightness, 9);
}

TEST(Kv1200Commands, RawCommandsSwitchPowerAndCountResets)
{
    Host host;
    auto card = host.add(0, Kv1200_1);
    ASSERT_FALSE(host.select(0).isEmpty());
    // Off goes first and on second, so the check after F1 sees a real change and not just the
    // state the card started in.
    host.raw({0x55, 0xAA, 0x52, 0xF0});
    EXPECT_FALSE(card->snapshot().powerOn);
    host.raw({0x55, 0xAA, 0x52, 0xF1});
    EXPECT_TRUE(card->snapshot().powerOn);
    host.raw({0x55, 0xAA, 0x56, 0xF0});
    host.raw({0x55, 0xAA, 0x53, 0xF0});
    // The last two commands must land in different counters. If the card took both for the same
    // command, one counter would read 2 and the other 0.
    EXPECT_EQ(card->snapshot().resets, 1);
    EXPECT_EQ(card->snapshot().trailers, 1);
}

TEST(Kv1200Commands, VersionReplyNamesTheModel)
{
    for (int model : {0, 1, 2}) {
        Host host;
        host.add(0, model);
        // The selection byte C0 is answered by all three models, so a sender can select a card
        // before it knows the model and then ask for the version.
        ASSERT_FALSE(host.select(0, 0xC0).isEmpty());
        const QByteArray v = host.exchange(bytes({0x55, 0xAA, 0xCD, 0xDC}));
        ASSERT_GE(v.size(), 12) << model;
        EXPECT_TRUE(v.startsWith("KV1"));
        // The fourth character is the model index counted from '1': model 0 gives '1' and model 2
        // gives '3'.
        EXPECT_EQ(v[3], static_cast<char>('1' + model));
    }
}

TEST(Kv1200Commands, ParameterBlockIsKeptAndRefusedWhenMalformed)
{
    Host host;
    auto card = host.add(3, Kv1200_2);
    ASSERT_FALSE(host.select(3, 0xC2).isEmpty());
    // The first data byte is 54 instead of 55. kv1200Frame works out the sum over the altered
    // data, so the frame itself is sound and the refusal comes from the content of the block.
    EXPECT_TRUE(host.frame(0x55, bytes({0x54, 3, 0, 0x10, 0x20, 2, 0xAA})).isEmpty());
    EXPECT_FALSE(card->snapshot().kv1200Params.valid);
    EXPECT_FALSE(host.frame(0x55, bytes({0x55, 3, 0, 0x10, 0x20, 2, 0xAA})).isEmpty());
    const CardState s = card->snapshot();
    EXPECT_TRUE(s.kv1200Params.valid);
    // The width travels in units of 16 dots, so 0x10 is 16 × 16 = 256, while the height byte 0x20
    // is 32 dots as it stands.
    EXPECT_EQ(s.kv1200Params.width, 256);
    EXPECT_EQ(s.kv1200Params.height, 32);
    EXPECT_EQ(s.kv1200Params.rowOrder, 2);
    EXPECT_EQ(s.colorMode, 1);
}

TEST(Kv1200Commands, ProgramBeyondTheCardsBufferIsNotAcknowledged)
{
    // A strip card holds 262144 program bytes; the frame that would go past them is refused.
    Host host;
    auto card = host.add(0, Kv1200_2);
    ASSERT_EQ(host.select(0, 0xC2), selectionReply(0));
    const QByteArray frame(256, '\x5C');
    // 1024 frames of 256 bytes fill the 262144 bytes exactly. Frame 1025 has a right checksum and
    // still counts as a bad frame, and what was stored before it must stay whole.
    for (int i = 0; i < 1024; ++i)
        ASSERT_EQ(host.frame(0x50, frame).size(), 4) << i;
    EXPECT_TRUE(host.frame(0x50, frame).isEmpty());
    EXPECT_EQ(card->snapshot().badFrames, 1);
    host.raw({0x55, 0xAA, 0x53, 0xF0});
    EXPECT_EQ(card->snapshot().programData.size(), 262144);
}

TEST(Kv1200Commands, FontLibraryIsKeptAsTheFilesWere)
{
    Host host;
    auto card = host.add(0, Kv1200_1);
    ASSERT_FALSE(host.select(0).isEmpty());
    QByteArray asc(4096, '\0'), hzk(267616, '\0');
    // A fixed seed gives the same pseudo-random bytes on each run. The unsigned arithmetic wraps
    // at 32 bits by definition, and the top byte is taken because the low bits of such a generator
    // repeat quickly.
    uint32_t x = 12345;
    for (auto* b : {&asc, &hzk})
        for (auto& ch : *b) {
            x = x * 1103515245u + 12345u;
            ch = static_cast<char>(x >> 24);
        }
    QByteArray image = asc + hzk;
    // Mirrors the bits of each byte, bit 0 to bit 7 and so on: 01 becomes 80 and 12 becomes 48.
    // The library goes over the wire mirrored, and the card must turn it back, since the snapshot
    // is compared with the unmirrored files.
    for (auto& ch : image) {
        uint8_t v = static_cast<uint8_t>(ch), r = 0;
        for (int i = 0; i < 8; ++i)
            if (v & (1 << i))
                r |= static_cast<uint8_t>(0x80 >> i);
        ch = static_cast<char>(r);
    }
    ASSERT_TRUE(host.block(0x54, image));
    const CardState s = card->snapshot();
    EXPECT_TRUE(s.fontComplete);
    // The image is 4096 + 267616 = 271712 bytes: 1061 full frames and a last one of 96 bytes. The
    // card splits it again after the first 4096 bytes.
    EXPECT_EQ(s.framesAcked, 1062);
    EXPECT_EQ(s.asc16, asc);
    EXPECT_EQ(s.hzk16, hzk);
}

TEST(Kv1200Commands, CableTestIsEchoedByOneCardOfTheSet)
{
    VirtualClock clock(0);
    VirtualCardSet set(clock, {{0, Kv1200_1, {}}, {1, Kv1200_1, {}}});
    const QByteArray probe = bytes({0x55, 0xAA, 0x05, 0x0A, 0x50, 0xA0});
    set.line().hostWrite(probe, LineParity::Space);
    clock.advance(100);
    // The probe is sent with no wake-up or selection, so both cards hear it. Getting it back
    // exactly once shows that the cards of a set don't both echo it.
    EXPECT_EQ(set.line().read(), probe);
}

// --- configurators ------------------------------------------------------------------------

TEST(Configurators, OutdoorScanPacketIsCheckedAndKept)
{
    // 1/16 scan, 16 rows per zone, normal output, normal offset, no reversal.
    const QByteArray packet = QByteArray::fromHex("55 AA 10 00 10 00 01 00 04 00 0F 00 04 00 0F 00 80 00 00 00 00 01 "
                                                  "00 00 02 FF 00 00 00 00 00 00 00 00 C9 02 5F F5");
    ASSERT_EQ(packet.size(), 38);
    Host host;
    auto card = host.add(0, Kv1200_1);
    ASSERT_FALSE(host.select(0, 0xC2).isEmpty());
    QByteArray broken = packet;
    // Changes a byte near the end of the packet from 02 to 03. The outer frame gets its sum after
    // the change, so the frame check passes and it is the packet's own check that refuses it.
    broken[35] = static_cast<char>(broken[35] + 1);
    EXPECT_TRUE(host.frame(0xF0, broken).isEmpty());
    EXPECT_FALSE(host.frame(0xF0, packet).isEmpty());
    const OutdoorConfig c = card->snapshot().outdoorConfig;
    EXPECT_TRUE(c.valid);
    EXPECT_EQ(c.scanRatio, 16);
    EXPECT_EQ(c.rowsPerZone, 16);
    EXPECT_EQ(c.ratio, 1);
    EXPECT_EQ(c.outputMode, 0);
    EXPECT_EQ(c.reverse, 0);
    EXPECT_EQ(c.rowOffset, 2);
}

TEST(Configurators, AddressFrameMovesOnlyTheSelectedCard)
{
    Host host;
    auto at3 = host.add(3, Kv1200_1);
    auto at7 = host.add(7, Kv1200_1);
    ASSERT_EQ(host.select(3), selectionReply(3));
    // The acknowledgement still comes although the command changes the card's address. After it
    // the card answers to 4 and no longer to 3, so a sender has to select it anew under the new
    // address.
    EXPECT_FALSE(host.frame(0xF5, bytes({0x55, 0x04, 0x00, 0x10, 0x10})).isEmpty());
    EXPECT_EQ(at3->address(), 4);
    EXPECT_EQ(at3->snapshot().width, 256);
    EXPECT_EQ(at7->address(), 7);
    EXPECT_EQ(host.select(4), selectionReply(4));
    EXPECT_TRUE(host.select(3).isEmpty());
}

// --- KV1300 --------------------------------------------------------------------------------

TEST(Kv1300, ConnectAnswersWithCodeAndCounterForItsOwnAddressOnly)
{
    Host host;
    auto card = host.add(5, Kv1300_I);
    // The connect text carries the address plus one, so connect(4) sends a 5. That equals this
    // card's plain address, and a card that forgot the offset would answer. The first argument of
    // packet picks the counter and is not sent.
    EXPECT_TRUE(host.packet(5, 0x8001, kv1300Connect(4)).isEmpty());
    EXPECT_FALSE(card->snapshot().selected);
    const QByteArray ack = host.packet(6, 0x8001, kv1300Connect(5));
    EXPECT_EQ(ack, bytes({0x01, 0x80, 0x01, 0x00}));
    EXPECT_TRUE(card->snapshot().selected);
}

TEST(Kv1300, CountersAreEchoedAndGapsNoticed)
{
    Host host;
    auto card = host.add(0, Kv1300_I);
    // packet increments before it sends, so the first counter is 0200 and the carry into the high
    // byte is covered. It goes back low byte first, as 00 02.
    host.counters[1] = 0x01FF;
    ASSERT_EQ(host.packet(1, 0x8001, kv1300Connect(0)), bytes({0x01, 0x80, 0x00, 0x02}));
    EXPECT_EQ(host.packet(1, 0x801C), bytes({0x1C, 0x80, 0x01, 0x02}));
    EXPECT_EQ(card->snapshot().counterJumps, 0);
    // The counter goes from 0201 to 0207. The packet is still answered and obeyed; the gap is
    // noted as one jump, however many numbers were left out.
    host.counters[1] += 5;
    EXPECT_EQ(host.packet(1, 0x801D), bytes({0x1D, 0x80, 0x07, 0x02}));
    const CardState s = card->snapshot();
    EXPECT_EQ(s.lastCounter, 0x0207);
    EXPECT_EQ(s.counterJumps, 1);
    EXPECT_FALSE(s.powerOn);
}

TEST(Kv1300, OddLengthPacketLeavesTheCounterHighByteOutOfTheChecksum)
{
    Host host;
    auto card = host.add(0, Kv1300_I);
    ASSERT_FALSE(host.packet(1, 0x8001, kv1300Connect(0)).isEmpty());
    // An odd payload (one byte): L + 4 = 9 bytes summed as four words.
    QByteArray right = kv1300Packet(0x8016, bytes({1}), 0x0302);
    EXPECT_TRUE(host.exchange(right, LineParity::None, 100).isEmpty()) << "0x8016 wants two bytes";
    QByteArray two = kv1300Packet(0x8016, bytes({1, 1}), 0x0303);
    EXPECT_FALSE(host.exchange(two, LineParity::None, 100).isEmpty());
    // Hand-check the rule: sum including the high byte is refused.
    QByteArray odd = kv1300Packet(0x80F1, bytes({0x00}), 0x0304); // 0x80F1 takes any payload
    QByteArray wrong = odd;
    const uint16_t good = static_cast<uint8_t>(odd[odd.size() - 2]) | (static_cast<uint8_t>(odd[odd.size() - 1]) << 8);
    // The high byte 03 would be the low half of a fifth word and so add 3. The wrong packet goes
    // first with the same counter as the right one, and the reset count of 1 at the end shows that
    // it was not carried out.
    const uint16_t bad = static_cast<uint16_t>(good + 0x03); // the counter's high byte counted in
    wrong[wrong.size() - 2] = static_cast<char>(bad & 0xFF);
    wrong[wrong.size() - 1] = static_cast<char>(bad >> 8);
    EXPECT_TRUE(host.exchange(wrong, LineParity::None, 100).isEmpty());
    EXPECT_EQ(host.exchange(odd, LineParity::None, 100), bytes({0xF1, 0x80, 0x04, 0x03}));
    EXPECT_EQ(card->snapshot().resets, 1);
}

struct Kv13ClockCase {
    const char* name;
    QByteArray payload;
    bool accepted;
    QDateTime expected;
};

class Kv1300Clock : public ::testing::TestWithParam<Kv13ClockCase> {};

TEST_P(Kv1300Clock, BcdTimeIsReadOrRefused)
{
    const Kv13ClockCase& c = GetParam();
    Host host;
    auto card = host.add(0, Kv1300_I);
    ASSERT_FALSE(host.packet(1, 0x8001, kv1300Connect(0)).isEmpty());
    EXPECT_EQ(!host.packet(1, 0x800F, c.payload).isEmpty(), c.accepted);
    const CardState s = card->snapshot();
    EXPECT_EQ(s.clockSet, c.accepted);
    if (c.accepted) {
        EXPECT_EQ(s.clock, c.expected);
    }
}

// From the third byte on the payload is month, day, hour, minute and second, two decimal digits to
// a byte: 12 31 23 59 00 is 31 December, 23:59:00. 0C is not a BCD value, and February 30 has
// proper digits but is no date, so both checks are needed.
INSTANTIATE_TEST_SUITE_P(
    Payloads, Kv1300Clock,
    ::testing::Values(
        Kv13ClockCase{"year_2010", bytes({0x40, 0x01, 0x03, 0x14, 0x09, 0x05, 0x59, 0}), true,
                      QDateTime(QDate(2010, 3, 14), QTime(9, 5, 59))},
        Kv13ClockCase{"year_2024", bytes({0x54, 0x07, 0x12, 0x31, 0x23, 0x59, 0x00, 0}), true,
                      QDateTime(QDate(2024, 12, 31), QTime(23, 59, 0))},
        Kv13ClockCase{"binary_not_bcd", bytes({0x40, 0x01, 0x0C, 0x14, 0x09, 0x05, 0x59, 0}), false, {}},
        Kv13ClockCase{"february_30", bytes({0x40, 0x01, 0x02, 0x30, 0x09, 0x05, 0x59, 0}), false, {}},
        Kv13ClockCase{"short_payload", bytes({0x40, 0x01, 0x02}), false, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Kv1300, VersionTextSaysIndoorOrOutdoor)
{
    for (bool outdoor : {false, true}) {
        Host host;
        CardOptions o;
        o.outdoor = outdoor;
        host.add(0, Kv1300_I, o);
        ASSERT_FALSE(host.packet(1, 0x8001, kv1300Connect(0)).isEmpty());
        // The reply is GBK text, two bytes to a Chinese character, and is decoded before the
        // search for the words for outdoor or indoor.
        const QString text = fromGbk(host.packet(1, 0x80F2).left(18));
        EXPECT_TRUE(text.contains(outdoor ? QStringLiteral("(室外)") : QStringLiteral("(室内)"))) << qPrintable(text);
    }
}

TEST(Kv1300, ParameterBlockWithAWrongChecksumIsRefused)
{
    Host host;
    auto card = host.add(2, Kv1300_I);
    ASSERT_FALSE(host.packet(3, 0x8001, kv1300Connect(2)).isEmpty());
    QByteArray block = bytes({2, 3, 1, 1});
    for (int v : {192, 32, 1, 0, 1})
        putU16(block, v);
    uint32_t sum = 0;
    // The sum covers the first 14 bytes as seven words: 0302 + 0101 + 192 + 32 + 1 + 0 + 1 = 1253,
    // or 04E5, stored as E5 04. The first byte pair holds the address 2 and the number 3, which is
    // the address plus one.
    for (int i = 0; i < 14; i += 2)
        sum += static_cast<uint8_t>(block[i]) | (static_cast<uint8_t>(block[i + 1]) << 8);
    QByteArray bad = block;
    putU16(bad, static_cast<int>((sum + 1) & 0xFFFF));
    bad.append(QByteArray(4, '\0'));
    putU16(block, static_cast<int>(sum & 0xFFFF));
    block.append(QByteArray(4, '\0'));
    ASSERT_FALSE(host.packet(3, 0x800C).isEmpty());
    // The packet around the bad block is sound, so the refusal is the block's own. The good block
    // follows without a new 0x800C, which shows that a refused block leaves the download open.
    EXPECT_TRUE(host.packet(3, 0x800D, bad).isEmpty());
    EXPECT_FALSE(card->snapshot().kv1300Params.valid);
    EXPECT_FALSE(host.packet(3, 0x800D, block).isEmpty());
    EXPECT_TRUE(host.packet(3, 0x800E).isEmpty()); // no answer expected
    const CardState s = card->snapshot();
    EXPECT_TRUE(s.kv1300Params.valid);
    EXPECT_EQ(s.width, 192);
    EXPECT_EQ(s.height, 32);
    EXPECT_EQ(s.kv1300Params.programMode, 1);
}

TEST(Kv1300, ParameterBlockWithASizeNoDisplayHasIsRefused)
{
    // The card draws every page at its size: 60000 × 60000 dots would be gigabytes.
    Host host;
    auto card = host.add(2, Kv1300_I, sized(64, 16, 1));
    ASSERT_FALSE(host.packet(3, 0x8001, kv1300Connect(2)).isEmpty());
    // Gives the block a right checksum whatever the size, so that the size is the sole cause of a
    // refusal. For 60000 × 60000 the words add up to 121028, which is cut to 16 bits as 55492.
    auto block = [](int width, int height) {
        QByteArray b = bytes({2, 3, 1, 1});
        for (int v : {width, height, 1, 0, 0})
            putU16(b, v);
        uint32_t sum = 0;
        for (int i = 0; i < 14; i += 2)
            sum += static_cast<uint8_t>(b[i]) | (static_cast<uint8_t>(b[i + 1]) << 8);
        putU16(b, static_cast<int>(sum & 0xFFFF));
        b.append(QByteArray(4, '\0'));
        return b;
    };
    ASSERT_FALSE(host.packet(3, 0x800C).isEmpty());
    for (auto [w, h] : {std::pair{60000, 60000}, std::pair{1536, 0}, std::pair{0, 16}}) {
        EXPECT_TRUE(host.packet(3, 0x800D, block(w, h)).isEmpty()) << w << "x" << h;
        EXPECT_EQ(card->snapshot().width, 64);
        EXPECT_EQ(card->snapshot().height, 16);
    }
    // The same width of 1536 was refused with height 0 and passes with 16, so the zero was at
    // fault and not the width. The new size shows after 0x800D, with no 0x800E sent.
    EXPECT_FALSE(host.packet(3, 0x800D, block(1536, 16)).isEmpty());
    EXPECT_EQ(card->snapshot().width, 1536);
}

TEST(Kv1300, HardwareBlockChangesTheAddressAndReadsBack)
{
    VirtualClock clock(0);
    VirtualCardSet set(clock, {{0, Kv1300_I, {}}, {1, Kv1300_I, {}}});
    Host host; // only for its packet counters
    // Does the work of Host::packet on the set's own line and clock, as the Host's line has no
    // cards on it.
    auto send = [&](int code, const QByteArray& payload) {
        set.line().flushInput();
        set.line().hostWrite(kv1300Packet(code, payload, ++host.counters[200]), LineParity::None);
        clock.advance(100);
        return set.line().read();
    };
    // Both cards hear the tools' address; only the first one answers it.
    ASSERT_EQ(send(0x8001, QByteArray("KV1300\xC8\x00", 8)).size(), 4);
    QByteArray block = bytes({9, 3, 1, 2, 8, 8, 0, 1, 8, 3, 1, 5});
    uint32_t sum = 0;
    for (int i = 0; i < 12; i += 2)
        sum += static_cast<uint8_t>(block[i]) | (static_cast<uint8_t>(block[i + 1]) << 8);
    // Sum of the six words before it: 777 + 513 + 2056 + 256 + 776 + 1281 = 5659, or 161B. The
    // tenth byte, 3, is the length of the RAM text that follows, and the zeros fill the block up
    // to 20 bytes.
    putU16(block, static_cast<int>(sum));
    block.append("RAM");
    block.append(QByteArray(3, '\0'));
    ASSERT_EQ(send(0x8019, {}).size(), 4);
    ASSERT_EQ(send(0x801A, block).size(), 4);
    EXPECT_TRUE(send(0x801B, {}).isEmpty());
    // The read-back is the bare 12 parameter bytes, without code or counter. It works after the
    // move to address 8 (block number 9 less one), as the session runs under the tools' address.
    EXPECT_EQ(send(0x801E, {}), block.left(12));
    EXPECT_EQ(set.cards()[0]->address(), 8);
    EXPECT_EQ(set.cards()[1]->address(), 1);
    EXPECT_EQ(set.cardAt(8), set.cards()[0]);
}

TEST(Kv1300, HardwareBlockWithALongRamTextArrivesInSeveralPackets)
{
    // A RAM text of 200 bytes makes a block of 216 bytes: packets of 100, 100 and 16.
    Host host;
    auto card = host.add(0, Kv1300_I);
    ASSERT_FALSE(host.packet(200, 0x8001, QByteArray("KV1300\xC8\x00", 8)).isEmpty());
    QByteArray block = bytes({4, 0, 1, 2, 16, 16, 0, 1, 8, 200, 0, 1});
    uint32_t sum = 0;
    for (int i = 0; i < 12; i += 2)
        sum += static_cast<uint8_t>(block[i]) | (static_cast<uint8_t>(block[i + 1]) << 8);
    putU16(block, static_cast<int>(sum));
    for (int i = 0; i < 200; ++i)
        block.append(static_cast<char>('a' + i % 26));
    // Rounds the 14 bytes before the text plus its length up to a multiple of 4: 14 + 200 = 214
    // gives 216, so two zeros are added.
    block.append(QByteArray((200 + 17) / 4 * 4 - block.size(), '\0'));
    ASSERT_EQ(block.size(), 216);
    ASSERT_TRUE(host.command(200, 0x8019, {}));
    EXPECT_TRUE(host.command(200, 0x801A, block));
    EXPECT_TRUE(host.packet(200, 0x801B).isEmpty());
    const CardState s = card->snapshot();
    EXPECT_EQ(s.hardwareBlock, block);
    EXPECT_EQ(s.lastTransfers.at(0x801A).pieces, 3);
    EXPECT_TRUE(s.lastTransfers.at(0x801A).complete);
    EXPECT_EQ(card->address(), 3);
    EXPECT_EQ(host.packet(200, 0x801E), block.left(12));
    // A first piece whose parameter checksum is wrong is still refused.
    QByteArray bad = block;
    // The checksum sits in bytes 12 and 13, inside the first packet of 100 bytes, so the block can
    // be refused before the rest is sent. The stored block must survive, even though 0x8019 has
    // already opened a new write.
    bad[12] = static_cast<char>(bad[12] ^ 0x01);
    ASSERT_TRUE(host.command(200, 0x8019, {}));
    EXPECT_FALSE(host.command(200, 0x801A, bad));
    EXPECT_EQ(card->snapshot().hardwareBlock, block);
}

TEST(Kv1300, FontLibraryPiecesAreKept)
{
    Host host;
    auto card = host.add(0, Kv1300_I);
    ASSERT_FALSE(host.packet(1, 0x8001, kv1300Connect(0)).isEmpty());
    QByteArray hzk(1016, '\0'), en(250, '\0');
    // The pattern shifts from packet to packet: the first starts with 0, the second with 700 mod
    // 256 = 188. Swapped or repeated pieces would therefore show in the comparison.
    for (int i = 0; i < hzk.size(); ++i)
        hzk[i] = static_cast<char>(i * 7);
    for (int i = 0; i < en.size(); ++i)
        en[i] = static_cast<char>(255 - i);
    ASSERT_TRUE(host.command(1, 0x8010, {}));
    ASSERT_TRUE(host.command(1, 0x8011, hzk));
    ASSERT_TRUE(host.command(1, 0x8013, {}));
    ASSERT_TRUE(host.command(1, 0x8014, en));
    ASSERT_TRUE(host.command(1, 0x8015, {}));
    EXPECT_TRUE(host.packet(1, 0x80F0).isEmpty());
    const CardState s = card->snapshot();
    EXPECT_EQ(s.hzk16, hzk);
    EXPECT_EQ(s.en, en);
    EXPECT_TRUE(s.fontComplete);
    // 1016 bytes make ten packets of 100 and one of 16.
    EXPECT_EQ(s.lastTransfers.at(0x8011).pieces, 11);
    // Font data outside a download is refused.
    EXPECT_TRUE(host.packet(1, 0x8014, en.left(10)).isEmpty());
}

// A host that never ends its font file: the card takes what its memory holds and refuses
// the rest instead of growing with it.
TEST(Kv1300, FontPiecesBeyondWhatTheCardHoldsAreRefused)
{
    Host host;
    auto card = host.add(0, Kv1300_I);
    ASSERT_FALSE(host.packet(1, 0x8001, kv1300Connect(0)).isEmpty());
    ASSERT_TRUE(host.command(1, 0x8010, {}));
    constexpr qsizetype kHolds = 1 << 20;
    ASSERT_TRUE(host.command(1, 0x8011, QByteArray(kHolds, '\x5A')));
    // The memory is full to the byte, so one more packet is refused and counted once. The pieces
    // already held stay, and the download can still be brought to its end.
    EXPECT_FALSE(host.command(1, 0x8011, QByteArray(100, '\x5B')));
    const CardState s = card->snapshot();
    EXPECT_EQ(s.lastTransfers.at(0x8011).data.size(), kHolds);
    EXPECT_EQ(s.badFrames, 1);
    // The download goes on as far as the card can follow it.
    ASSERT_TRUE(host.command(1, 0x8013, {}));
    ASSERT_TRUE(host.command(1, 0x8014, QByteArray(10, '\x01')));
    ASSERT_TRUE(host.command(1, 0x8015, {}));
    EXPECT_EQ(card->snapshot().hzk16.size(), kHolds);
}

TEST(Kv1300, PacketsToAnUnselectedCardAreIgnored)
{
    Host host;
    auto a = host.add(0, Kv1300_I);
    auto b = host.add(1, Kv1300_I);
    ASSERT_FALSE(host.packet(1, 0x8001, kv1300Connect(0)).isEmpty());
    ASSERT_FALSE(host.packet(2, 0x8001, kv1300Connect(1)).isEmpty());
    EXPECT_EQ(host.packet(2, 0x801D).size(), 4);
    // Connecting the second card takes the session from the first. The power-off 0x801D that
    // follows must therefore leave the first card on.
    EXPECT_TRUE(a->snapshot().powerOn);
    EXPECT_FALSE(b->snapshot().powerOn);
}

TEST(CardSet, ChangeListenerAndSnapshotsFromAnotherThread)
{
    VirtualClock clock(0);
    VirtualCardSet set(clock, {{0, Kv1200_1, {}}});
    std::atomic<int> calls{0};
    set.cards()[0]->setChangeListener([&] { ++calls; });
    std::atomic<bool> stop{false};
    std::thread reader([&] {
        while (!stop)
            (void)set.state(0).brightness;
    });
    // The clock is never advanced: the card handles the bytes within hostWrite, so the last level
    // is in place when the loop ends.
    for (int level = 1; level <= 16; ++level) {
        set.line().hostWrite(bytes({0}), LineParity::Mark);
        set.line().hostWrite(bytes({0xC0, 0, level, 0xAA}), LineParity::Space);
    }
    // Must come before join, since the reader loops until it sees the flag.
    stop = true;
    reader.join();
    EXPECT_EQ(set.state(0).brightness, 16);
    // A lower bound, as the listener may also be told of changes other than the 16 new levels.
    EXPECT_GE(calls.load(), 16);
}

} // namespace
