#pragma once
#include "core/Clock.h"

#include <QByteArray>
#include <QMutex>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

namespace glint {

// The parity bit a byte carried on the line. Unknown: the transport cannot tell (a pty).
enum class LineParity : uint8_t { Space = 0, Mark = 1, None = 2, Unknown = 3 };

class VirtualLine;

// Something hanging on the line besides the PC: a virtual controller card.
class LineDevice {
public:
    virtual ~LineDevice() = default;
    // One byte the PC sent, with its parity. Called in the order bytes were written, from
    // the writing thread; the device answers with line.reply(). Must not block.
    virtual void onHostByte(uint8_t byte, LineParity parity, VirtualLine& line) = 0;
};

// An in-process serial line between the PC side (the link's bus port) and any number of
// devices. Timing comes from the injected clock: replies become readable at the time the
// device scheduled them, and waiting sleeps on the clock, so with a VirtualClock the
// link's timeouts run exactly and instantly, and with the real clock nothing spins.
class VirtualLine {
public:
    explicit VirtualLine(Clock& clock);

    Clock& clock() { return clock_; }
    void attach(std::shared_ptr<LineDevice> device);
    void detach(const LineDevice* device);
    void detachAll();

    // With a rate set, each byte takes 11 bit times on the line in both directions;
    // 0 (the default) makes the line instant.
    void setLineRate(int bitsPerSecond);
    int lineRate() const;

    // PC side.
    void hostWrite(const QByteArray& bytes, LineParity parity);
    qsizetype pending();           // bytes readable now
    QByteArray read();             // takes every readable byte
    bool waitReadable(int64_t ms); // true when a byte is readable, sleeping at most ms
    void flushInput();

    // Device side, valid inside onHostByte: the time the current byte arrived, and the
    // answer, readable after delayMs (plus its own line time).
    int64_t deviceNowMs() const { return deviceNow_; }
    void reply(const QByteArray& bytes, int64_t delayMs = 0);

    // For tests and benchmarks: the bytes the host has written.
    uint64_t bytesFromHost() const;

private:
    struct Arrival {
        int64_t at;
        uint8_t byte;
    };
    int64_t byteTimeUs() const;

    Clock& clock_;
    mutable QMutex mutex_;
    QMutex writeMutex_; // one writer at a time keeps device callbacks in line order
    std::vector<std::shared_ptr<LineDevice>> devices_;
    std::deque<Arrival> toHost_;
    int rate_ = 0;
    int64_t txFreeUs_ = 0; // when the PC→device direction is free again (µs)
    int64_t rxFreeUs_ = 0; // device→PC direction
    int64_t deviceNow_ = 0;
    uint64_t fromHostCount_ = 0;
};

} // namespace glint
