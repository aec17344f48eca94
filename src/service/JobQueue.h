#pragma once
#include "fleet/FleetRunner.h"

#include <QDateTime>
#include <QString>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

namespace glint::service {

enum class JobState { Queued, Running, Done, Failed };
QString jobStateName(JobState s);

// What a job is and how far it got. A snapshot is a copy: readers never see it change.
struct JobInfo {
    uint64_t id = 0;
    QString kind;             // "send", "on", "off", "clock", "brightness"
    QString line;             // the line its screens are on
    std::vector<int> screens; // 0-based, in the order they are worked on
    QString who;              // the token's name, "local" on a loopback listener
    JobState state = JobState::Queued;
    int percent = 0;          // over all its screens
    QString status;           // the last status text
    std::vector<ScreenResult> results;
    QDateTime queuedAt, startedAt, finishedAt;
    uint64_t version = 0;     // grows with every change

    bool finished() const { return state == JobState::Done || state == JobState::Failed; }
};

// The jobs of the service as their readers see them: the fleet's line workers run them and
// report here; requests read snapshots and wait for changes (the progress streams).
// Finished jobs are kept (the newest kMaxKept). Safe from any thread.
class JobQueue {
public:
    static constexpr size_t kMaxKept = 500;

    // A queued job; description gives kind, line, screens and who.
    uint64_t add(JobInfo description);

    // From the line workers, as the fleet's callbacks come.
    void screenStarted(uint64_t id, int screen);
    void status(uint64_t id, const QString& text);
    void progress(uint64_t id, int screen, int percent, const QString& text);
    void screenDone(uint64_t id, const ScreenResult& r);
    // The end: done when every screen was, else failed. The callback hears of it before
    // any reader can see it, so whoever sees a finished job also sees what it recorded.
    void finish(uint64_t id, const FleetSummary& summary);

    std::optional<JobInfo> job(uint64_t id) const;
    // Jobs queued or running.
    size_t unfinished() const;
    // The newest first.
    std::vector<JobInfo> recent(size_t count) const;
    // The job once its version is above seen, or as it is when timeout passes first;
    // nullopt for an unknown job.
    std::optional<JobInfo> waitForChange(uint64_t id, uint64_t seen, std::chrono::milliseconds timeout) const;
    // Waits until every job added so far has finished.
    void waitIdle() const;

    void onScreenDone(std::function<void(const JobInfo&, const ScreenResult&)> cb) { screenDone_ = std::move(cb); }
    void onFinished(std::function<void(const JobInfo&)> cb) { finished_ = std::move(cb); }

private:
    template <typename F>
    bool change(uint64_t id, F&& f);

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::map<uint64_t, JobInfo> jobs_;
    std::deque<uint64_t> finishedOrder_;
    uint64_t nextId_ = 1;
    std::function<void(const JobInfo&, const ScreenResult&)> screenDone_;
    std::function<void(const JobInfo&)> finished_;
};

} // namespace glint::service
