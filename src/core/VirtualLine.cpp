/*
 * Simulates a serial line between a host and attached devices, timed by the given clock.
 * hostWrite() passes each byte to the devices, which may answer through reply(); answers wait in a
 * queue with their arrival times until read() finds them due. writeMutex_ keeps whole writes
 * apart, while mutex_ guards the shared state and is held only briefly, so that a device can call
 * reply() while it is handling a byte.
 */
#include "core/VirtualLine.h"

#include <algorithm>

namespace glint {

VirtualLine::VirtualLine(Clock& clock) : clock_(clock) {}

void VirtualLine::attach(std::shared_ptr<LineDevice> device)
{
    QMutexLocker l(&mutex_);
    devices_.push_back(std::move(device));
}

void VirtualLine::detach(const LineDevice* device)
{
    QMutexLocker l(&mutex_);
    std::erase_if(devices_, [device](const std::shared_ptr<LineDevice>& d) { return d.get() == device; });
}

void VirtualLine::detachAll()
{
    QMutexLocker l(&mutex_);
    devices_.clear();
}

void VirtualLine::setLineRate(int bitsPerSecond)
{
    QMutexLocker l(&mutex_);
    rate_ = std::max(0, bitsPerSecond);
}

int VirtualLine::lineRate() const
{
    QMutexLocker l(&mutex_);
    return rate_;
}

int64_t VirtualLine::byteTimeUs() const
{
    // Start bit, 8 data bits, parity, stop bit.
    return rate_ > 0 ? (11LL * 1000000LL) / rate_ : 0;
}

void VirtualLine::hostWrite(const QByteArray& bytes, LineParity parity)
{
    QMutexLocker w(&writeMutex_);
    std::vector<std::shared_ptr<LineDevice>> devices;
    int64_t startUs;
    int64_t perByte;
    {
        QMutexLocker l(&mutex_);
        // Delivery runs on a copy: a device detached meanwhile stays alive and still receives the
        // rest of this write.
        devices = devices_;
        perByte = byteTimeUs();
        // A write begins now or when the previous one has left the line, whichever is later.
        startUs = std::max(clock_.nowMs() * 1000, txFreeUs_);
        txFreeUs_ = startUs + perByte * bytes.size();
        fromHostCount_ += static_cast<uint64_t>(bytes.size());
    }
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        {
            QMutexLocker l(&mutex_);
            // The time at which byte i has fully arrived, rounded up to whole milliseconds.
            // reply() counts its delay from here, so it is set before the devices see the byte.
            deviceNow_ = (startUs + perByte * (i + 1) + 999) / 1000;
        }
        for (auto& d : devices)
            d->onHostByte(static_cast<uint8_t>(bytes[i]), parity, *this);
    }
}

void VirtualLine::reply(const QByteArray& bytes, int64_t delayMs)
{
    QMutexLocker l(&mutex_);
    const int64_t perByte = byteTimeUs();
    // Starts after the delay, but not before earlier replies have ended. With deviceNow_ 10, a
    // delay of 5 and 9600 bits per second, an idle line starts at 15000 µs and the first byte is
    // due at 16145 µs, stored as 17 ms.
    int64_t t = std::max((deviceNow_ + std::max<int64_t>(0, delayMs)) * 1000, rxFreeUs_);
    for (char c : bytes) {
        t += perByte;
        toHost_.push_back({(t + 999) / 1000, static_cast<uint8_t>(c)});
    }
    rxFreeUs_ = t;
    // Replies scheduled by different devices may interleave; keep arrival order.
    std::stable_sort(toHost_.begin(), toHost_.end(), [](const Arrival& a, const Arrival& b) { return a.at < b.at; });
}

qsizetype VirtualLine::pending()
{
    const int64_t now = clock_.nowMs();
    QMutexLocker l(&mutex_);
    qsizetype n = 0;
    for (const auto& a : toHost_) {
        if (a.at > now)
            break;
        ++n;
    }
    return n;
}

QByteArray VirtualLine::read()
{
    const int64_t now = clock_.nowMs();
    QMutexLocker l(&mutex_);
    QByteArray out;
    while (!toHost_.empty() && toHost_.front().at <= now) {
        out.append(static_cast<char>(toHost_.front().byte));
        toHost_.pop_front();
    }
    return out;
}

// Returns at once if a byte is due, sleeps just until the next arrival if that falls within ms,
// and otherwise sleeps the full time. No lock is held while sleeping, so replies can still be
// queued; hence the last look at pending().
bool VirtualLine::waitReadable(int64_t ms)
{
    const int64_t now = clock_.nowMs();
    int64_t next = -1;
    {
        QMutexLocker l(&mutex_);
        if (!toHost_.empty())
            next = toHost_.front().at;
    }
    if (next >= 0 && next <= now)
        return true;
    if (next >= 0 && next - now <= ms) {
        clock_.sleepMs(next - now);
        return true;
    }
    clock_.sleepMs(ms);
    return pending() > 0;
}

// Drops only the bytes that have already arrived; replies due later stay queued.
void VirtualLine::flushInput() { read(); }

uint64_t VirtualLine::bytesFromHost() const
{
    QMutexLocker l(&mutex_);
    return fromHostCount_;
}

} // namespace glint
