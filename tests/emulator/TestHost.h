#pragma once
// A minimal PC side for the tests, written from the byte layouts of the wire, so the
// card is checked against an independent sender rather than against the link library.
#include "core/Clock.h"
#include "core/VirtualLine.h"
#include "emulator/VirtualCard.h"

#include <QByteArray>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <vector>

namespace glint::emu::test {

inline QByteArray bytes(std::initializer_list<int> list)
{
    QByteArray b;
    for (int v : list)
        b.append(static_cast<char>(v));
    return b;
}

inline void putU16(QByteArray& b, int v)
{
    b.append(static_cast<char>(v & 0xFF));
    b.append(static_cast<char>((v >> 8) & 0xFF));
}

inline void putU32(QByteArray& b, uint32_t v)
{
    putU16(b, static_cast<int>(v & 0xFFFF));
    putU16(b, static_cast<int>(v >> 16));
}

inline uint16_t byteSum(const QByteArray& d)
{
    uint16_t s = 0;
    for (char c : d)
        s = static_cast<uint16_t>(s + static_cast<uint8_t>(c));
    return s;
}

// 55 AA C, L = n + 2, data, additive checksum.
inline QByteArray kv1200Frame(int command, const QByteArray& data)
{
    QByteArray f = bytes({0x55, 0xAA, command});
    putU16(f, static_cast<int>(data.size()) + 2);
    f.append(data);
    putU16(f, byteSum(data));
    return f;
}

// 51 50, L = n + 4, K, P, S, checksum of the 16-bit words of the first L + 4 bytes
// (an odd last byte left out).
inline QByteArray kv1300Packet(int code, const QByteArray& payload, int counter)
{
    QByteArray p = bytes({0x51, 0x50});
    const int length = static_cast<int>(payload.size()) + 4;
    putU16(p, length);
    putU16(p, code);
    p.append(payload);
    putU16(p, counter);
    uint32_t sum = 0;
    for (int i = 0; i + 1 < length + 4; i += 2)
        sum += static_cast<uint8_t>(p[i]) | (static_cast<uint8_t>(p[i + 1]) << 8);
    putU16(p, static_cast<int>(sum & 0xFFFF));
    return p;
}

inline QByteArray kv1300Connect(int address)
{
    QByteArray t("KV1300");
    t.append(static_cast<char>(address + 1));
    t.append('\0');
    return t;
}

// Card options of a given size and colour, the rest as a new card has them.
inline CardOptions sized(int width, int height, int colorMode)
{
    CardOptions o;
    o.width = width;
    o.height = height;
    o.colorMode = colorMode;
    return o;
}

struct Host {
    VirtualClock clock{1000};
    VirtualLine line{clock};
    std::map<int, int> counters; // per KV1300 address

    std::shared_ptr<VirtualCard> add(int address, int model, CardOptions options = {})
    {
        auto c = std::make_shared<VirtualCard>(address, model, options);
        line.attach(c);
        return c;
    }

    // Writes, lets the line run for waitMs and returns what came back.
    QByteArray exchange(const QByteArray& out, LineParity parity = LineParity::Space, int waitMs = 50)
    {
        line.flushInput();
        line.hostWrite(out, parity);
        clock.advance(waitMs);
        return line.read();
    }

    void wake(int address, LineParity parity = LineParity::Mark)
    {
        line.hostWrite(bytes({address}), parity);
        clock.advance(10);
    }

    QByteArray select(int address, int modelByte = 0xC0, LineParity wakeParity = LineParity::Mark)
    {
        wake(address, wakeParity);
        const LineParity rest = wakeParity == LineParity::Unknown ? LineParity::Unknown : LineParity::Space;
        return exchange(bytes({modelByte, address, 0xAA, 0xAA}), rest);
    }

    QByteArray frame(int command, const QByteArray& data) { return exchange(kv1200Frame(command, data)); }

    // As a sender does: up to four sends, 180 ms apart. Returns the sends it took, 0 if none
    // was acknowledged.
    int frameWithRetries(int command, const QByteArray& data)
    {
        const QByteArray f = kv1200Frame(command, data);
        line.flushInput();
        for (int send = 1; send <= 4; ++send) {
            line.hostWrite(f, LineParity::Space);
            clock.advance(180);
            const QByteArray r = line.read();
            if (r.size() >= 4 && static_cast<uint8_t>(r[0]) == 0x55 && static_cast<uint8_t>(r[3]) == 0xAA)
                return send;
        }
        return 0;
    }

    // A data block cut into frames of 256 bytes, each acknowledged; false on the first miss.
    bool block(int command, const QByteArray& data)
    {
        for (qsizetype at = 0; at < data.size(); at += 256) {
            const QByteArray r = frame(command, data.mid(at, 256));
            if (r.size() < 4 || static_cast<uint8_t>(r[0]) != 0x55)
                return false;
        }
        return true;
    }

    void raw(std::initializer_list<int> list) { exchange(bytes(list)); }

    // One KV1300 packet to address b (counter of b incremented first).
    QByteArray packet(int address, int code, const QByteArray& payload = {}, int waitMs = 100)
    {
        const int counter = ++counters[address];
        return exchange(kv1300Packet(code, payload, counter), LineParity::None, waitMs);
    }

    // A KV1300 command cut into packets of 100 payload bytes; false on the first miss.
    bool command(int address, int code, const QByteArray& payload)
    {
        for (qsizetype at = 0; at < std::max<qsizetype>(payload.size(), 1); at += 100) {
            const QByteArray r = packet(address, code, payload.mid(at, 100));
            if (r.size() < 4 || static_cast<uint8_t>(r[0]) != (code & 0xFF))
                return false;
        }
        return true;
    }
};

} // namespace glint::emu::test
