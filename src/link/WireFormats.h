#pragma once
#include <QByteArray>
#include <cstdint>
#include <initializer_list>

namespace glint {

// The additive checksum of a KV1200 frame: the sum of the data bytes, modulo 65536.
uint16_t kv12Checksum(const QByteArray& data);
// 55 AA C L(2) D C(2) with L = n + 2, for 0 ≤ n ≤ 256 (or the configurators' sizes).
QByteArray kv12Frame(uint8_t command, const QByteArray& data);
// A KV1200 acknowledgement: at least 4 bytes, 55 .. .. AA; with checkChecksum byte 1
// must also be the low byte of the frame checksum (KV1200-3 cards).
bool isKv12Ack(const QByteArray& reply, bool checkChecksum, uint16_t checksum);
// A card answers its selection with 55 xx xx AA.
bool isSelectionAnswer(const QByteArray& reply);
// The model byte of the KV1200 selection: C0, C2 or C3 for link modes 0, 1, 2.
uint8_t kv12ModelByte(int linkMode);

// One KV1300 packet: 51 50, L = n + 4, code, payload (≤ 100 bytes), counter, checksum.
struct Kv13Packet {
    static constexpr int kMaxPayload = 100;
    uint16_t code = 0;
    QByteArray payload;
    uint16_t counter = 0;

    QByteArray encode() const;
    // The sum of the little-endian words of the first L + 4 bytes (an odd last byte left
    // out), modulo 65536.
    static uint16_t checksum(const QByteArray& packetWithoutChecksum);
};
// The acknowledgement of an ordinary KV1300 command: code low, code high, counter (LE).
bool isKv13Ack(const QByteArray& reply, uint16_t code, uint16_t counter);

// KV1300 codes that expect no reply, and those that answer with data.
bool kv13ExpectsNoReply(uint16_t code);
bool kv13ExpectsData(uint16_t code);

// Little-endian 16-bit value appended to out.
void appendU16(QByteArray& out, uint16_t v);
// The bytes as written, one after the other.
QByteArray byteString(std::initializer_list<uint8_t> list);

// The KV1200 raw trailer written after transfers: 55 AA 53 F0.
QByteArray kv12Trailer();

} // namespace glint
