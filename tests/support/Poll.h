#pragma once
// Waiting for what another process does (a file it writes) without a fixed sleep: the wait
// ends as soon as the condition holds, and kMustArriveMs is as long as a busy machine may
// take for something that must come.
#include <QDeadlineTimer>
#include <QThread>

namespace glint::test {

inline constexpr int kMustArriveMs = 30000;

// True once done() holds; false when timeoutMs passed first. done() is asked at least once.
template <typename Done>
bool pollUntil(Done&& done, int timeoutMs = kMustArriveMs, int stepMs = 20)
{
    for (QDeadlineTimer deadline(timeoutMs);; QThread::msleep(static_cast<unsigned long>(stepMs))) {
        if (done())
            return true;
        if (deadline.hasExpired())
            return false;
    }
}

} // namespace glint::test
