#pragma once
#include <QMutex>
#include <QWaitCondition>
#include <cstdint>

namespace glint {

// Millisecond time for the link's timeouts and pauses. The link never reads the system
// clock itself: tests run it on a VirtualClock, where sleeping advances time instantly.
class Clock {
public:
    virtual ~Clock() = default;
    virtual int64_t nowMs() = 0;
    virtual void sleepMs(int64_t ms) = 0;
};

// The monotonic system clock; sleeping really sleeps.
class SteadyClock final : public Clock {
public:
    int64_t nowMs() override;
    void sleepMs(int64_t ms) override;
    static SteadyClock& instance();
};

// Time that moves only when someone sleeps (or advance() is called). Thread-safe.
class VirtualClock final : public Clock {
public:
    explicit VirtualClock(int64_t startMs = 0) : now_(startMs) {}
    int64_t nowMs() override;
    void sleepMs(int64_t ms) override { advance(ms); }
    void advance(int64_t ms);

private:
    QMutex mutex_;
    int64_t now_;
};

} // namespace glint
