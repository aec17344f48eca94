#pragma once
#include "link/LinkParameters.h"
#include "link/LinkPort.h"

#include <QByteArray>
#include <array>
#include <cstdint>

namespace glint {

// KV1300 commands as counted, checksummed packets of at most 100 payload bytes, each
// acknowledged (or answered with data) within 2 s. The per-address counters outlive every
// command. Part of ControllerLink.
class Kv13Packets {
public:
    static constexpr int kTimeoutMs = 2000;

    Kv13Packets(LinkPort& port, const LinkSinks& sinks) : port_(port), sinks_(sinks) {}

    // The payload cut into packets; the first one not acknowledged ends it with false.
    bool command(int address, uint16_t code, const QByteArray& payload);
    // One packet; true when acknowledged (or when the code expects no reply).
    bool packet(int address, uint16_t code, const QByteArray& payload);

    uint16_t counter(int address) const { return counters_[static_cast<size_t>(address & 0xFF)]; }
    // The 10 ms wait after each packet; the font download switches it off.
    void setShortWait(bool on) { shortWait_ = on; }
    bool shortWait() const { return shortWait_; }
    const std::array<uint8_t, 12>& readBack() const { return readBack_; }
    const QByteArray& lastDataReply() const { return lastDataReply_; }
    // Payload bytes of every packet acknowledged (or answered) so far.
    qint64 bytesAcknowledged() const { return acked_; }

private:
    LinkPort& port_;
    const LinkSinks& sinks_;
    bool shortWait_ = true;
    std::array<uint16_t, 256> counters_{};
    std::array<uint8_t, 12> readBack_{};
    QByteArray lastDataReply_;
    qint64 acked_ = 0;
};

} // namespace glint
