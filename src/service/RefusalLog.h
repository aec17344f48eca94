#pragma once
// Refused requests in the log, within bounds. Every request without a valid token is logged,
// but a flood of them must not grow the log (the journal, or the file stderr goes to)
// without end: the first few of each window are told one by one, the rest are counted and
// told as one line once the window is over (or when the service stops).
#include <QString>

#include <chrono>
#include <functional>
#include <mutex>

namespace glint::service {

class RefusalLog {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    explicit RefusalLog(std::function<void(const QString&)> log, int perWindow = 20,
                        std::chrono::seconds window = std::chrono::seconds(60), Clock now = {});
    ~RefusalLog();
    RefusalLog(const RefusalLog&) = delete;
    RefusalLog& operator=(const RefusalLog&) = delete;

    // One refused request; its text shows no control characters (a header's bytes are the
    // client's).
    void refused(const QString& line);

private:
    void tellCounted(); // mutex_ held

    std::function<void(const QString&)> log_;
    int perWindow_;
    std::chrono::seconds window_;
    Clock now_;
    std::mutex mutex_;
    std::chrono::steady_clock::time_point windowStart_{};
    int told_ = 0;
    long long counted_ = 0;
};

} // namespace glint::service
