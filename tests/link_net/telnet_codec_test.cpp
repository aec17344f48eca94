// The Telnet layer byte for byte: escaping, negotiations, the RFC 2217 sub-negotiations
// and a decoder that may be fed the stream cut anywhere.
#include "link/TelnetCodec.h"

#include <gtest/gtest.h>

using namespace glint;
using namespace glint::telnet;

namespace {

// Takes ints because a braced 0xFF would be a narrowing error for a signed char; the cast keeps
// the low eight bits, so 0xFF becomes the byte FF.
QByteArray bytes(std::initializer_list<int> v)
{
    QByteArray b;
    for (int x : v)
        b.append(char(x));
    return b;
}

} // namespace

// The rows cover empty input, a lone FF, two in a row and one at the end. F0, FA and FE mean
// something only after an FF, so as plain data they pass unchanged.
TEST(TelnetEscape, DoublesEveryFFAndNothingElse)
{
    const struct {
        QByteArray in, out;
    } cases[] = {
        {{}, {}},
        {bytes({0x55, 0xAA, 0x00}), bytes({0x55, 0xAA, 0x00})},
        {bytes({0xFF}), bytes({0xFF, 0xFF})},
        {bytes({0xFF, 0xFF, 0x0D, 0x0A, 0xFF}), bytes({0xFF, 0xFF, 0xFF, 0xFF, 0x0D, 0x0A, 0xFF, 0xFF})},
        {bytes({0x00, 0xF0, 0xFA, 0xFE}), bytes({0x00, 0xF0, 0xFA, 0xFE})},
    };
    for (const auto& c : cases)
        EXPECT_EQ(escapeData(c.in).toHex(' '), c.out.toHex(' '));
}

// A sub-negotiation reads FF FA, option 2C, command, value, FF F0. The baud rate is four bytes,
// high byte first: 57600 is 0xE100 and goes out as 00 00 E1 00, 115200 is 0x1C200 and goes out as
// 00 01 C2 00.
TEST(TelnetCommands, EachComPortCommandOnTheWire)
{
    const struct {
        QByteArray got, want;
    } cases[] = {
        {negotiation(WILL, OptComPort), bytes({0xFF, 0xFB, 0x2C})},
        {negotiation(DO, OptBinary), bytes({0xFF, 0xFD, 0x00})},
        {negotiation(DONT, OptEcho), bytes({0xFF, 0xFE, 0x01})},
        {negotiation(WONT, OptSuppressGoAhead), bytes({0xFF, 0xFC, 0x03})},
        {setBaudRate(57600), bytes({0xFF, 0xFA, 0x2C, 0x01, 0x00, 0x00, 0xE1, 0x00, 0xFF, 0xF0})},
        {setBaudRate(115200), bytes({0xFF, 0xFA, 0x2C, 0x01, 0x00, 0x01, 0xC2, 0x00, 0xFF, 0xF0})},
        // A value byte 0xFF is doubled inside the sub-negotiation as well.
        {setBaudRate(0x0000FFFF), bytes({0xFF, 0xFA, 0x2C, 0x01, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xF0})},
        {setDataSize(8), bytes({0xFF, 0xFA, 0x2C, 0x02, 0x08, 0xFF, 0xF0})},
        {setParity(ComParity::None), bytes({0xFF, 0xFA, 0x2C, 0x03, 0x01, 0xFF, 0xF0})},
        {setParity(ComParity::Mark), bytes({0xFF, 0xFA, 0x2C, 0x03, 0x04, 0xFF, 0xF0})},
        {setParity(ComParity::Space), bytes({0xFF, 0xFA, 0x2C, 0x03, 0x05, 0xFF, 0xF0})},
        {setStopSize(ComStopSize::One), bytes({0xFF, 0xFA, 0x2C, 0x04, 0x01, 0xFF, 0xF0})},
        {setStopSize(ComStopSize::Two), bytes({0xFF, 0xFA, 0x2C, 0x04, 0x02, 0xFF, 0xF0})},
        {setControl(ComControl::NoFlowControl), bytes({0xFF, 0xFA, 0x2C, 0x05, 0x01, 0xFF, 0xF0})},
        {setControl(ComControl::RtsOn), bytes({0xFF, 0xFA, 0x2C, 0x05, 0x0B, 0xFF, 0xF0})},
        {setControl(ComControl::RtsOff), bytes({0xFF, 0xFA, 0x2C, 0x05, 0x0C, 0xFF, 0xF0})},
        {purgeData(ComPurge::Receive), bytes({0xFF, 0xFA, 0x2C, 0x0C, 0x01, 0xFF, 0xF0})},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.got.toHex(' '), c.want.toHex(' '));
}

namespace {

struct Decoded {
    QByteArray data;
    std::vector<Event> events;
};

// One decoder sees the whole stream, so a sequence cut between two calls is finished from the
// state it kept, and both outputs collect across calls. The last piece may be shorter, since mid()
// stops at the end. The piece size must be above zero or the loop does not advance.
Decoded decodeInPieces(const QByteArray& stream, qsizetype piece)
{
    Decoder d;
    Decoded out;
    for (qsizetype i = 0; i < stream.size(); i += piece)
        d.feed(stream.mid(i, piece), out.data, out.events);
    return out;
}

} // namespace

TEST(TelnetDecoder, SeparatesDataFromCommandsWhereverTheStreamIsCut)
{
    // Data with an escaped FF, a negotiation, NOP, a server answer whose value holds an
    // escaped FF, a notification, more data.
    const QByteArray stream = bytes({0x55, 0xFF, 0xFF, 0xAA, 0xFF, 0xFB, 0x00, 0x01, 0xFF, 0xF1, 0x02, 0xFF, 0xFA, 0x2C,
                                     0x65, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xF0, 0x03, 0xFF, 0xFA, 0x2C, 0x6B,
                                     0x30, 0xFF, 0xF0, 0xFF, 0xFF});
    const QByteArray wantData = bytes({0x55, 0xFF, 0xAA, 0x01, 0x02, 0x03, 0xFF});
    // Piece sizes run from 1 to the full 33 bytes, so the two-byte sequences are split in some
    // rounds and whole in others.
    for (qsizetype piece = 1; piece <= stream.size(); ++piece) {
        SCOPED_TRACE(piece);
        const Decoded d = decodeInPieces(stream, piece);
        EXPECT_EQ(d.data.toHex(' '), wantData.toHex(' '));
        ASSERT_EQ(d.events.size(), 3u);
        EXPECT_EQ(d.events[0].kind, Event::Negotiation);
        EXPECT_EQ(d.events[0].verb, WILL);
        EXPECT_EQ(d.events[0].option, OptBinary);
        // dataAt counts the decoded data bytes that came before the event: here 55 FF AA, the
        // doubled FF counting once. The next two values add 01 and 02 for 5, then 03 for 6.
        EXPECT_EQ(d.events[0].dataAt, 3);
        EXPECT_EQ(d.events[1].kind, Event::Subnegotiation);
        EXPECT_EQ(d.events[1].option, OptComPort);
        // payload leaves out the option byte. Five FFs precede F0 on the wire: four fold into two
        // value bytes and the fifth starts the end mark.
        EXPECT_EQ(d.events[1].payload.toHex(' '), bytes({0x65, 0x00, 0x00, 0xFF, 0xFF}).toHex(' '));
        EXPECT_EQ(d.events[1].dataAt, 5);
        EXPECT_EQ(d.events[2].payload.toHex(' '), bytes({0x6B, 0x30}).toHex(' '));
        EXPECT_EQ(d.events[2].dataAt, 6);
    }
}

TEST(TelnetDecoder, OwnEncodingRoundTrips)
{
    QByteArray all;
    for (int i = 0; i < 256; ++i)
        all.append(char(i));
    // escapeData makes 257 bytes of the 256, so the parity command starts at offset 257. Pieces of
    // 7 cut at 259, between its FF FA and the option byte.
    const QByteArray stream = escapeData(all) + setParity(ComParity::Mark) + escapeData(all);
    const Decoded d = decodeInPieces(stream, 7);
    EXPECT_EQ(d.data, all + all);
    ASSERT_EQ(d.events.size(), 1u);
    EXPECT_EQ(d.events[0].payload, bytes({0x03, 0x04}));
    EXPECT_EQ(d.events[0].dataAt, 256);
}

TEST(TelnetDecoder, BrokenAndOversizedSubnegotiationsDoNotSwallowTheStream)
{
    // IAC SB with a stray IAC WILL inside: the sub-negotiation is dropped and the
    // negotiation and the data after it still come through.
    Decoded d = decodeInPieces(bytes({0xFF, 0xFA, 0x2C, 0x01, 0xFF, 0xFB, 0x03, 0x41}), 1);
    EXPECT_EQ(d.data, QByteArray("A"));
    ASSERT_EQ(d.events.size(), 1u);
    EXPECT_EQ(d.events[0].verb, WILL);
    EXPECT_EQ(d.events[0].option, OptSuppressGoAhead);

    // A sub-negotiation without end is capped, not grown without limit.
    QByteArray huge = bytes({0xFF, 0xFA, 0x2C});
    huge.append(QByteArray(100000, 'x'));
    huge.append(bytes({0xFF, 0xF0, 0x42}));
    // The 100006 bytes go in as 25 pieces, so the cap has to hold across calls. The end mark is
    // still recognised past it: the 0x42 behind it comes out as data and the capped payload is
    // reported as an event.
    d = decodeInPieces(huge, 4096);
    EXPECT_EQ(d.data, QByteArray("B"));
    ASSERT_EQ(d.events.size(), 1u);
    EXPECT_EQ(d.events[0].payload.size(), Decoder::kMaxSubnegotiation);
}
