/*
 * Supplies millisecond time, either from the monotonic steady clock or from a mutex-guarded
 * counter that moves only through advance().
 */
#include "core/Clock.h"

#include <chrono>
#include <thread>

namespace glint {

int64_t SteadyClock::nowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void SteadyClock::sleepMs(int64_t ms)
{
    if (ms > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

SteadyClock& SteadyClock::instance()
{
    static SteadyClock c;
    return c;
}

int64_t VirtualClock::nowMs()
{
    QMutexLocker l(&mutex_);
    return now_;
}

void VirtualClock::advance(int64_t ms)
{
    // Zero and negative steps are ignored, so now_ is not moved back.
    if (ms <= 0)
        return;
    QMutexLocker l(&mutex_);
    now_ += ms;
}

} // namespace glint
