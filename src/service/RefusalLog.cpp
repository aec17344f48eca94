/*
 * Limits log lines per time window; log_ is called with mutex_ held, so it must not call back into
 * refused().
 */
#include "service/RefusalLog.h"

namespace glint::service {
namespace {

// Without this a line break in the text could start a log line of its own.
QString printable(QString s)
{
    for (QChar& c : s)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            c = QLatin1Char('?');
    return s;
}

} // namespace

RefusalLog::RefusalLog(std::function<void(const QString&)> log, int perWindow, std::chrono::seconds window, Clock now)
    : log_(std::move(log)), perWindow_(perWindow), window_(window),
      now_(now ? std::move(now) : Clock([] { return std::chrono::steady_clock::now(); }))
{
    windowStart_ = now_();
}

RefusalLog::~RefusalLog()
{
    std::lock_guard lock(mutex_);
    tellCounted();
}

void RefusalLog::tellCounted()
{
    if (counted_ > 0 && log_)
        log_(QStringLiteral("另有%1个被拒绝的请求未逐一记录").arg(counted_));
    counted_ = 0;
}

void RefusalLog::refused(const QString& line)
{
    std::lock_guard lock(mutex_);
    const auto now = now_();
    // Windows turn over only when a refusal arrives, so a count may be told late. By default, 25
    // refusals in one window give 20 lines and a count of 5.
    if (now - windowStart_ >= window_) {
        tellCounted();
        windowStart_ = now;
        told_ = 0;
    }
    if (told_ < perWindow_) {
        ++told_;
        if (log_)
            log_(printable(line));
    } else {
        ++counted_;
    }
}

} // namespace glint::service
