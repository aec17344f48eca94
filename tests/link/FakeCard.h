/*
 * Plays the far end of the serial line in memory, so the link and its commands run without
 * hardware or real waiting. Bench wires it up: the link asks the factory for a port,
 * LoggingBusPort notes the traffic and passes it to the VirtualLine, and the line hands the bytes
 * to FakeCard::onHostByte(). The card gathers them in a buffer until a command is complete,
 * records it and answers through line.reply(). One VirtualClock serves both line and link. A test
 * attaches its cards and sets their switches before it runs a command.
 */
#pragma once
// A small scripted controller card for the in-process line: it answers selections,
// frames and packets the way a card must, and records what it saw and when.
#include "core/VirtualLine.h"
#include "link/ControllerLink.h"

#include <QByteArray>
#include <QStringList>
#include <functional>
#include <vector>

namespace glint::test {

// A byte as it arrived, with its parity and the line's time in milliseconds.
struct SeenByte {
    uint8_t byte;
    LineParity parity;
    int64_t at;
};

// The data comes without the checksum, but the length is the one sent, which counts the two
// checksum bytes: 14 data bytes give length 16.
struct SeenFrame {
    uint8_t command;
    QByteArray data;
    uint16_t length;
    uint16_t checksum;
    int64_t at;
};

// The length is the one sent and counts code, payload and counter but not the checksum: a payload
// of 8 gives 12.
struct SeenPacket {
    uint16_t code;
    QByteArray payload;
    uint16_t length;
    uint16_t counter;
    uint16_t checksum;
    int64_t at;
};

class FakeCard : public LineDevice {
public:
    // KV1200 card (model byte 0xC0/0xC2/0xC3) or KV1300 card (kv13) at address a (0-based).
    FakeCard(int a, uint8_t modelByte) : address(a), model(modelByte) {}
    // The model byte stays 0 because the KV1300 parser does not look at it.
    static std::shared_ptr<FakeCard> kv1300(int a)
    {
        auto c = std::make_shared<FakeCard>(a, 0);
        c->kv13 = true;
        return c;
    }

    int address;
    uint8_t model;
    bool kv13 = false;
    bool silent = false;       // answers nothing
    int dropSelections = 0;    // ignore the first N selections
    // For a KV1300 card the selection packet counts among them, as it needs an acknowledgement
    // too.
    int dropAcks = 0;          // leave the first N frames / packets unacknowledged
    int replyDelayMs = 1;
    bool wrongAckByte1 = false; // acknowledge with a byte 1 that is not the checksum
    QByteArray kv12Version = "KV1A4C1610315"; // 12+ bytes after 55 AA CD DC
    QByteArray kv13Version;                 // data reply to 0x80F2
    QByteArray kv13ReadBack;                // data reply to 0x801E
    std::function<bool(uint16_t code)> refuse; // KV1300 codes left unacknowledged

    std::vector<SeenByte> bytes;
    std::vector<int64_t> selections;  // times a complete selection arrived
    std::vector<int64_t> wakeUps;     // times our wake-up byte arrived with mark parity
    std::vector<SeenFrame> frames;
    std::vector<SeenPacket> packets;
    std::vector<QByteArray> raws;     // 55 AA xx yy raw commands
    std::vector<QByteArray> brightness;

    void onHostByte(uint8_t b, LineParity parity, VirtualLine& line) override
    {
        // Recorded before parsing, so bytes meant for other cards are in the list as well.
        bytes.push_back({b, parity, line.deviceNowMs()});
        if (kv13)
            kv13Byte(b, line);
        else
            kv12Byte(b, parity, line);
    }

    // Packets with one code, in order.
    std::vector<SeenPacket> packetsOf(uint16_t code) const
    {
        std::vector<SeenPacket> out;
        for (const auto& p : packets)
            if (p.code == code)
                out.push_back(p);
        return out;
    }

private:
    // Set by the last byte with mark parity: true if it was this card's address, false if it was
    // another's.
    bool awake_ = false;
    bool selected13_ = false;
    // Bytes of a command still incomplete. Both parsers use it, but kv13 decides which one a card
    // runs.
    QByteArray buf_;

    void answer(VirtualLine& line, const QByteArray& b)
    {
        // Silence is applied at the very end, so a silent card still records what it gets and
        // still uses up its drop counters.
        if (!silent)
            line.reply(b, replyDelayMs);
    }

    static bool isFrameCommand(uint8_t c)
    {
        // These commands carry a length. The three left out of the range (0x52, 0x53, 0x56) come
        // as raw commands of four bytes.
        return (c >= 0x50 && c <= 0x59 && c != 0x52 && c != 0x53 && c != 0x56) || c == 0xF0 || c == 0xF5;
    }

    void kv12Byte(uint8_t b, LineParity parity, VirtualLine& line)
    {
        // Mark parity sets an address byte apart from data. It also clears the buffer, so half a
        // command from before cannot mix with the next one.
        if (parity == LineParity::Mark) {
            awake_ = b == address;
            if (awake_)
                wakeUps.push_back(line.deviceNowMs());
            buf_.clear();
            return;
        }
        buf_.append(static_cast<char>(b));
        // Reads the buffer as it is at the moment of the call, without sign, so bytes from 0x80 up
        // compare correctly.
        const auto u = [&](int i) { return static_cast<uint8_t>(buf_[i]); };
        // Goes on until more bytes are needed: dropping a false start can leave a command behind
        // it that is already there.
        for (;;) {
            if (buf_.isEmpty())
                return;
            if (u(0) == 0x55) {
                if (buf_.size() < 3)
                    return;
                if (u(1) != 0xAA) {
                    // Drops just the 0x55, as the byte after it may begin a real command.
                    buf_.remove(0, 1);
                    continue;
                }
                const uint8_t cmd = u(2);
                if (isFrameCommand(cmd)) {
                    if (buf_.size() < 5)
                        return;
                    // Low byte first. The length counts data and checksum, so a frame takes 5 +
                    // len bytes: 21 for a clock frame of length 16.
                    const int len = u(3) | (u(4) << 8);
                    if (buf_.size() < 5 + len)
                        return;
                    // Has to be built before the removal below, as u() reads from the front of the
                    // buffer.
                    SeenFrame f{cmd, buf_.mid(5, len - 2), static_cast<uint16_t>(len),
                                static_cast<uint16_t>(u(3 + len) | (u(4 + len) << 8)), line.deviceNowMs()};
                    buf_.remove(0, 5 + len);
                    frames.push_back(f);
                    // A frame for another card is recorded but gets no answer.
                    if (!awake_)
                        continue;
                    if (dropAcks > 0) {
                        --dropAcks;
                        continue;
                    }
                    // The card works out the checksum from the data it received and returns the
                    // low byte. The XOR with a value other than zero is sure to make it differ.
                    const uint8_t b1 = static_cast<uint8_t>(kv12Checksum(f.data) & 0xFF) ^ (wrongAckByte1 ? 0x5A : 0);
                    answer(line, QByteArray::fromHex("55") + QByteArray(1, static_cast<char>(b1)) + QByteArray::fromHex("00AA"));
                    continue;
                }
                const int rawLen = cmd == 0x05 ? 6 : 4;
                if (buf_.size() < rawLen)
                    return;
                const QByteArray r = buf_.left(rawLen);
                buf_.remove(0, rawLen);
                raws.push_back(r);
                // Of the raw commands just 0xCD is answered; the switch commands and the trailer
                // are not.
                if (awake_ && cmd == 0xCD)
                    answer(line, kv12Version);
                continue;
            }
            if (u(0) == model) {
                if (buf_.size() < 4)
                    return;
                const QByteArray sel = buf_.left(4);
                buf_.remove(0, 4);
                // Takes both: the wake-up byte before it and the same address again inside the
                // command.
                if (!awake_ || static_cast<uint8_t>(sel[1]) != address)
                    continue;
                if (static_cast<uint8_t>(sel[2]) == 0xAA && static_cast<uint8_t>(sel[3]) == 0xAA) {
                    // Noted before the drop test, so ignored selections are counted too.
                    selections.push_back(line.deviceNowMs());
                    if (dropSelections > 0) {
                        --dropSelections;
                        continue;
                    }
                    answer(line, QByteArray::fromHex("55") + QByteArray(1, static_cast<char>(address)) + QByteArray::fromHex("00AA"));
                } else {
                    // A third and fourth byte other than AA AA make it a brightness command, as C2
                    // 02 10 AA for level 16.
                    brightness.push_back(sel);
                    answer(line, QByteArray::fromHex("5501AA"));
                }
                continue;
            }
            // No command starts with this byte; skip it and look at the next.
            buf_.remove(0, 1);
        }
    }

    void kv13Byte(uint8_t b, VirtualLine& line)
    {
        buf_.append(static_cast<char>(b));
        const auto u = [&](int i) { return static_cast<uint8_t>(buf_[i]); };
        for (;;) {
            if (buf_.size() < 2)
                return;
            if (u(0) != 0x51 || u(1) != 0x50) {
                buf_.remove(0, 1);
                continue;
            }
            if (buf_.size() < 4)
                return;
            const int len = u(2) | (u(3) << 8);
            if (buf_.size() < len + 6)
                return;
            // The payload starts at 6 and is len - 4 long, the counter follows at len + 2 and the
            // checksum at len + 4. A selection with 8 payload bytes has len 12 and takes 18 bytes
            // in all.
            SeenPacket p{static_cast<uint16_t>(u(4) | (u(5) << 8)), buf_.mid(6, len - 4), static_cast<uint16_t>(len),
                         static_cast<uint16_t>(u(len + 2) | (u(len + 3) << 8)),
                         static_cast<uint16_t>(u(len + 4) | (u(len + 5) << 8)), line.deviceNowMs()};
            buf_.remove(0, len + 6);
            packets.push_back(p);
            // The payload names the card counted from 1. A selection for another card therefore
            // switches this one off.
            if (p.code == 0x8001)
                selected13_ = p.payload.size() == 8 && static_cast<uint8_t>(p.payload[6]) == address + 1;
            // Packets that expect no reply leave here, before they could use up dropAcks.
            if (!selected13_ || kv13ExpectsNoReply(p.code))
                continue;
            if (dropAcks > 0) {
                --dropAcks;
                continue;
            }
            if (refuse && refuse(p.code))
                continue;
            // For this code and the next one the data itself is the answer, in place of an
            // acknowledgement.
            if (p.code == 0x80F2) {
                answer(line, kv13Version);
                continue;
            }
            if (p.code == 0x801E) {
                answer(line, kv13ReadBack);
                continue;
            }
            // Code and counter come back low byte first: 0x801C with counter 1 gives 1C 80 01 00.
            QByteArray ack;
            ack.append(static_cast<char>(p.code & 0xFF)).append(static_cast<char>(p.code >> 8));
            ack.append(static_cast<char>(p.counter & 0xFF)).append(static_cast<char>(p.counter >> 8));
            answer(line, ack);
        }
    }
};

// The wire as the port saw it: each write with its parity and whether the port was open.
struct WireLog {
    std::vector<WireWrite> writes;
    QStringList settings;  // every settings string applied
    int opens = 0;
    int closes = 0;
    std::vector<int> portsMade; // COM numbers the factory was asked for
};

// A bus port that reports its settings, opens and closes into a log.
class LoggingBusPort final : public SerialPort {
public:
    LoggingBusPort(int n, VirtualLine& line, WireLog& log) : inner_(n, line), log_(log)
    {
        // Writes are logged by the observer on the line, so write() below just forwards. The
        // lambda holds this, so the port must not move.
        inner_.setWireObserver([this](const WireWrite& w) { log_.writes.push_back(w); });
    }
    void setPort(int n) override { inner_.setPort(n); }
    int port() const override { return inner_.port(); }
    Status open() override
    {
        // Counts the tries, also those that fail.
        ++log_.opens;
        return inner_.open();
    }
    void close() override
    {
        // Closing a closed port is not counted.
        if (inner_.isOpen())
            ++log_.closes;
        inner_.close();
    }
    bool isOpen() const override { return inner_.isOpen(); }
    Status applySettings(const QString& s) override
    {
        log_.settings << s;
        return inner_.applySettings(s);
    }
    int pending() override { return inner_.pending(); }
    QByteArray read() override { return inner_.read(); }
    Status write(const QByteArray& b) override { return inner_.write(b); }
    void waitSent() override { inner_.waitSent(); }
    int64_t lineTimeUs(qsizetype n) const override { return inner_.lineTimeUs(n); }
    void setRts(bool on) override { inner_.setRts(on); }
    bool waitReadable(int64_t ms) override { return inner_.waitReadable(ms); }

private:
    BusSerialPort inner_;
    WireLog& log_;
};

// A line, a virtual clock, a link and its command set, wired together.
struct Bench {
    // Order matters: the link is declared after the clock, line and log its ports use, so it is
    // destroyed before them. Time starts at 1000, which tests subtract.
    VirtualClock clock{1000};
    VirtualLine line{clock};
    WireLog log;
    ControllerLink link;
    QStringList statuses;

    explicit Bench(LinkParameters params = LinkParameters::mainProgram())
        : link(
              [this](int n) {
                  // Makes a new port for each request. The lambda holds the address of the Bench,
                  // so a Bench must not be copied or moved.
                  log.portsMade.push_back(n);
                  return std::make_unique<LoggingBusPort>(n, line, log);
              },
              clock, params)
    {
        link.setStatusSink([this](const QString& s) { statuses << s; });
    }

    // n screens of one model on COM1 at 9600.
    void screens(int n, int model, int rate = 9600, int iface = 0)
    {
        // Screen i has address i on the shared port. A second call replaces the screens set
        // before.
        LinkTargets t;
        for (int i = 0; i < n; ++i)
            t.push_back({i, model, {1, rate, iface == 1, {}}, {}});
        link.setTargets(t);
    }

    // All bytes written, in order.
    QByteArray wire() const
    {
        QByteArray all;
        for (const auto& w : log.writes)
            all.append(w.bytes);
        return all;
    }
};

} // namespace glint::test
