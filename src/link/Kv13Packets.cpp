/*
 * Cuts a command's payload into numbered packets and sends them one after another, each waiting
 * for its reply before the next goes out. Nothing is resent: the first packet that fails ends the
 * command, and the packets before it have already been sent.
 */
#include "link/Kv13Packets.h"

#include "link/WireFormats.h"

#include <algorithm>

namespace glint {

bool Kv13Packets::command(int address, uint16_t code, const QByteArray& payload)
{
    const qsizetype n = payload.size();
    if (n == 0)
        return packet(address, code, {});
    for (qsizetype o = 0; o < n; o += Kv13Packet::kMaxPayload) {
        const qsizetype len = std::min<qsizetype>(Kv13Packet::kMaxPayload, n - o);
        if (!packet(address, code, payload.mid(o, len)))
            return false;
        // These two texts are shown as the card's tools always showed them.
        if (n - o >= Kv13Packet::kMaxPayload) {
            // Counts the bytes before this packet: a payload of 250 bytes reports 0, 40 and then
            // 100 through the other branch.
            const int percent = static_cast<int>(100 * o / n);
            sinks_.advance(percent, QStringLiteral("状态：%1号显示屏 正在发送...%2%").arg(address).arg(percent));
        } else {
            sinks_.advance(100, QStringLiteral("状态：%1号显示屏 正在发送...100%").arg(address));
        }
    }
    return true;
}

bool Kv13Packets::packet(int address, uint16_t code, const QByteArray& payload)
{
    Clock& clock = port_.clock();
    const size_t b = static_cast<size_t>(address & 0xFF);
    // Advanced even when the packet then fails, so a number is not used again until the 16-bit
    // counter wraps. The first packet to an address carries 1.
    const uint16_t counter = ++counters_[b];
    const QByteArray bytes = Kv13Packet{code, payload, counter}.encode();
    if (!port_.isOpen()) {
        port_.failNotOpen();
        return false;
    }
    port_.flushInput();
    const int64_t t = clock.nowMs();
    if (!port_.write(bytes))
        return false;
    // Returns before the reply timer and the waits below; the payload still counts as
    // acknowledged.
    if (kv13ExpectsNoReply(code)) {
        acked_ += payload.size();
        return true;
    }
    port_.startReplyTimer(t, bytes.size());

    const bool acked = port_.awaitAnswer(kTimeoutMs, [&] {
        // An acknowledgement that does not match this code and counter is consumed and the wait
        // continues, while a data reply is accepted whatever it holds.
        if (!kv13ExpectsData(code))
            return isKv13Ack(port_.takeInput(), code, counter);
        // The reply comes in pieces; give the rest of it time to arrive.
        clock.sleepMs(30);
        lastDataReply_ = port_.takeInput();
        if (code == 0x801E) {
            // Cleared first, so a reply shorter than 12 bytes leaves zeros at the end instead of
            // bytes from an earlier one.
            readBack_.fill(0);
            std::copy_n(lastDataReply_.constData(), std::min<qsizetype>(12, lastDataReply_.size()),
                        reinterpret_cast<char*>(readBack_.data()));
        }
        return true;
    });
    if (!acked)
        port_.flushInput();
    else
        acked_ += payload.size();
    port_.setLastError(acked ? LinkError::None : port_.silence(LinkError::NoAcknowledgement));
    // The RS485 pause takes the place of the short wait; the two are not added together.
    if (port_.line().rs485)
        port_.pause();
    else if (shortWait_)
        clock.sleepMs(10);
    return acked;
}

} // namespace glint
