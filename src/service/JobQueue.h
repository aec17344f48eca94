#pragma once
#include "link/Commands.h"

#include <QDateTime>
#include <QString>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace glint::service {

// Runs pieces of work for lines: one after the other on one line, lines at the same time.
// The job queue stands on this and nothing else, so the fleet's per-line workers can take
// its place.
class LineRunner {
public:
    virtual ~LineRunner() = default;
    virtual void post(const QString& line, std::function<void()> work) = 0;
};

// One thread per line, started with the line's first work; the destructor lets every
// queued piece run, then joins.
class ThreadPerLineRunner final : public LineRunner {
public:
    ThreadPerLineRunner();
    ~ThreadPerLineRunner() override;
    void post(const QString& line, std::function<void()> work) override;

private:
    struct Line;
    std::mutex mutex_;
    std::map<QString, std::unique_ptr<Line>> lines_;
};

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
    int percent = 0;
    QString status;           // the last status text
    std::vector<CommandResult> results;
    QDateTime queuedAt, startedAt, finishedAt;
    uint64_t version = 0;     // grows with every change

    bool finished() const { return state == JobState::Done || state == JobState::Failed; }
};

// Handed to a running job: its status texts and progress reach the job's readers.
class JobReporter {
public:
    virtual ~JobReporter() = default;
    virtual void status(const QString& text) = 0;
    virtual void progress(int percent, const QString& text) = 0;
    // A screen's result as soon as it is known (before the job ends).
    virtual void screenDone(const CommandResult& r) = 0;
};

// The work of a job: every screen's result, in order.
using JobWork = std::function<std::vector<CommandResult>(JobReporter&)>;

// Jobs on lines. submit() returns at once; the work runs on the job's line after the jobs
// submitted there before it. Finished jobs are kept (the newest kMaxKept) for reading.
class JobQueue {
public:
    static constexpr size_t kMaxKept = 500;

    explicit JobQueue(std::unique_ptr<LineRunner> runner = std::make_unique<ThreadPerLineRunner>());
    ~JobQueue();
    JobQueue(const JobQueue&) = delete;
    JobQueue& operator=(const JobQueue&) = delete;

    // description gives kind, line, screens and who; the rest is the queue's.
    uint64_t submit(JobInfo description, JobWork work);

    std::optional<JobInfo> job(uint64_t id) const;
    // The newest first.
    std::vector<JobInfo> recent(size_t count) const;
    // The job once its version is above seen, or as it is when timeout passes first;
    // nullopt for an unknown job.
    std::optional<JobInfo> waitForChange(uint64_t id, uint64_t seen, std::chrono::milliseconds timeout) const;
    // Waits until every job submitted so far has finished (tests, shutdown).
    void waitIdle() const;

    // Runs on the job's line thread for every screen result and when a job ends.
    void onScreenDone(std::function<void(const JobInfo&, const CommandResult&)> cb) { screenDone_ = std::move(cb); }
    void onFinished(std::function<void(const JobInfo&)> cb) { finished_ = std::move(cb); }

private:
    class Reporter;
    void run(uint64_t id, const JobWork& work);
    QString lineOf(uint64_t id) const;
    template <typename F>
    void change(uint64_t id, F&& f);

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::map<uint64_t, JobInfo> jobs_;
    std::deque<uint64_t> finishedOrder_;
    uint64_t nextId_ = 1;
    std::function<void(const JobInfo&, const CommandResult&)> screenDone_;
    std::function<void(const JobInfo&)> finished_;
    std::unique_ptr<LineRunner> runner_; // last: its threads end before the jobs go
};

} // namespace glint::service
