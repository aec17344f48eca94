/*
 * Builds the byte frames for KV1200 and KV1300 cards and tests the cards' replies. Frames are
 * assembled front to back, and appendU16 fixes the low-byte-first order of the 16-bit fields. The
 * two families sum differently: KV1200 adds the single data bytes, KV1300 adds 16-bit words over
 * the packet built so far. No function here keeps state between calls.
 */
#include "link/WireFormats.h"

namespace glint {

namespace {
// The cast matters because plain char may be signed: 0xAA would read as -86 and fail the
// comparisons below. Callers check the size first.
uint8_t u8(const QByteArray& b, qsizetype i) { return static_cast<uint8_t>(b[i]); }
} // namespace

void appendU16(QByteArray& out, uint16_t v)
{
    out.append(static_cast<char>(v & 0xFF));
    out.append(static_cast<char>(v >> 8));
}

QByteArray byteString(std::initializer_list<uint8_t> list)
{
    QByteArray out;
    for (uint8_t b : list)
        out.append(static_cast<char>(b));
    return out;
}

QByteArray kv12Trailer() { return byteString({0x55, 0xAA, 0x53, 0xF0}); }

uint8_t kv12ModelByte(int linkMode)
{
    switch (linkMode) {
    case 1: return 0xC2;
    case 2: return 0xC3;
    default: return 0xC0;
    }
}

bool isSelectionAnswer(const QByteArray& r) { return r.size() >= 4 && u8(r, 0) == 0x55 && u8(r, 3) == 0xAA; }

uint16_t kv12Checksum(const QByteArray& data)
{
    uint32_t sum = 0;
    for (char c : data)
        sum += static_cast<uint8_t>(c);
    return static_cast<uint16_t>(sum & 0xFFFF);
}

QByteArray kv12Frame(uint8_t command, const QByteArray& data)
{
    QByteArray f;
    f.reserve(data.size() + 7);
    f.append('\x55');
    f.append('\xAA');
    f.append(static_cast<char>(command));
    // L counts the data and the two checksum bytes: 3 data bytes give L = 5 in a 10-byte frame.
    appendU16(f, static_cast<uint16_t>(data.size() + 2));
    f.append(data);
    appendU16(f, kv12Checksum(data));
    return f;
}

bool isKv12Ack(const QByteArray& reply, bool checkChecksum, uint16_t checksum)
{
    if (reply.size() < 4 || u8(reply, 0) != 0x55 || u8(reply, 3) != 0xAA)
        return false;
    return !checkChecksum || u8(reply, 1) == (checksum & 0xFF);
}

uint16_t Kv13Packet::checksum(const QByteArray& p)
{
    uint32_t sum = 0;
    // With a 1-byte payload the 9 bytes make 4 words, so the counter's high byte is not summed.
    const qsizetype words = p.size() / 2;
    for (qsizetype i = 0; i < words; ++i)
        sum += static_cast<uint32_t>(u8(p, 2 * i)) | (static_cast<uint32_t>(u8(p, 2 * i + 1)) << 8);
    return static_cast<uint16_t>(sum & 0xFFFF);
}

QByteArray Kv13Packet::encode() const
{
    QByteArray p;
    p.reserve(payload.size() + 10);
    p.append('\x51');
    p.append('\x50');
    appendU16(p, static_cast<uint16_t>(payload.size() + 4));
    appendU16(p, code);
    p.append(payload);
    appendU16(p, counter);
    // The sum is taken before its own bytes are appended, so it runs from 0x51 to the counter.
    appendU16(p, checksum(p));
    return p;
}

bool isKv13Ack(const QByteArray& reply, uint16_t code, uint16_t counter)
{
    return reply.size() >= 4 && u8(reply, 0) == (code & 0xFF) && u8(reply, 1) == (code >> 8)
        && u8(reply, 2) == (counter & 0xFF) && u8(reply, 3) == (counter >> 8);
}

bool kv13ExpectsNoReply(uint16_t code)
{
    return code == 0x80F0 || code == 0x8018 || code == 0x800E || code == 0x801B;
}

bool kv13ExpectsData(uint16_t code) { return code == 0x80F2 || code == 0x801E; }

} // namespace glint
