#include "service/JobQueue.h"

#include <algorithm>
#include <thread>

namespace glint::service {

// ---- ThreadPerLineRunner ---------------------------------------------------------------

struct ThreadPerLineRunner::Line {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void()>> queue;
    bool stopping = false;
    std::thread thread;

    void loop()
    {
        for (;;) {
            std::function<void()> work;
            {
                std::unique_lock lock(mutex);
                wake.wait(lock, [this] { return stopping || !queue.empty(); });
                if (queue.empty())
                    return; // stopping, and nothing left to run
                work = std::move(queue.front());
                queue.pop_front();
            }
            work();
        }
    }
};

ThreadPerLineRunner::ThreadPerLineRunner() = default;

ThreadPerLineRunner::~ThreadPerLineRunner()
{
    std::lock_guard guard(mutex_);
    for (auto& [name, line] : lines_) {
        {
            std::lock_guard lock(line->mutex);
            line->stopping = true;
        }
        line->wake.notify_all();
    }
    for (auto& [name, line] : lines_)
        if (line->thread.joinable())
            line->thread.join();
}

void ThreadPerLineRunner::post(const QString& lineName, std::function<void()> work)
{
    std::lock_guard guard(mutex_);
    std::unique_ptr<Line>& line = lines_[lineName];
    if (!line) {
        line = std::make_unique<Line>();
        line->thread = std::thread([l = line.get()] { l->loop(); });
    }
    {
        std::lock_guard lock(line->mutex);
        line->queue.push_back(std::move(work));
    }
    line->wake.notify_one();
}

// ---- JobQueue ----------------------------------------------------------------------------

QString jobStateName(JobState s)
{
    switch (s) {
    case JobState::Queued: return QStringLiteral("queued");
    case JobState::Running: return QStringLiteral("running");
    case JobState::Done: return QStringLiteral("done");
    case JobState::Failed: return QStringLiteral("failed");
    }
    return {};
}

class JobQueue::Reporter final : public JobReporter {
public:
    Reporter(JobQueue& q, uint64_t id) : q_(q), id_(id) {}
    void status(const QString& text) override
    {
        q_.change(id_, [&](JobInfo& j) { j.status = text; });
    }
    void progress(int percent, const QString& text) override
    {
        q_.change(id_, [&](JobInfo& j) {
            j.percent = std::clamp(percent, 0, 100);
            if (!text.isEmpty())
                j.status = text;
        });
    }
    void screenDone(const CommandResult& r) override
    {
        JobInfo snapshot;
        q_.change(id_, [&](JobInfo& j) {
            j.results.push_back(r);
            snapshot = j;
        });
        if (q_.screenDone_)
            q_.screenDone_(snapshot, r);
    }

private:
    JobQueue& q_;
    uint64_t id_;
};

JobQueue::JobQueue(std::unique_ptr<LineRunner> runner) : runner_(std::move(runner)) {}

JobQueue::~JobQueue()
{
    runner_.reset(); // every queued job runs to its end first
}

template <typename F>
void JobQueue::change(uint64_t id, F&& f)
{
    {
        std::lock_guard lock(mutex_);
        auto it = jobs_.find(id);
        if (it == jobs_.end())
            return;
        f(it->second);
        ++it->second.version;
    }
    changed_.notify_all();
}

uint64_t JobQueue::submit(JobInfo description, JobWork work)
{
    uint64_t id = 0;
    {
        std::lock_guard lock(mutex_);
        id = nextId_++;
        description.id = id;
        description.state = JobState::Queued;
        description.percent = 0;
        description.results.clear();
        description.queuedAt = QDateTime::currentDateTimeUtc();
        description.version = 1;
        jobs_[id] = std::move(description);
    }
    changed_.notify_all();
    const QString line = lineOf(id);
    runner_->post(line, [this, id, work = std::move(work)] { run(id, work); });
    return id;
}

QString JobQueue::lineOf(uint64_t id) const
{
    std::lock_guard lock(mutex_);
    auto it = jobs_.find(id);
    return it == jobs_.end() ? QString() : it->second.line;
}

void JobQueue::run(uint64_t id, const JobWork& work)
{
    change(id, [](JobInfo& j) {
        j.state = JobState::Running;
        j.startedAt = QDateTime::currentDateTimeUtc();
    });
    Reporter reporter(*this, id);
    // No exception crosses the line's thread: a job that throws has failed.
    std::vector<CommandResult> results;
    bool threw = false;
    try {
        results = work(reporter);
    } catch (...) {
        threw = true;
    }
    // The end is computed first and told to the callback before readers see it, so
    // whoever sees a finished job also sees what the callback recorded (last results).
    JobInfo snapshot;
    {
        std::lock_guard lock(mutex_);
        auto it = jobs_.find(id);
        if (it == jobs_.end())
            return;
        snapshot = it->second;
    }
    // Results reported on the way stay; the final list is the work's own when it has one.
    if (!results.empty())
        snapshot.results = std::move(results);
    const bool allOk = !threw && !snapshot.results.empty()
        && std::all_of(snapshot.results.begin(), snapshot.results.end(), [](const CommandResult& r) { return r.ok; });
    snapshot.state = allOk ? JobState::Done : JobState::Failed;
    if (allOk)
        snapshot.percent = 100;
    snapshot.finishedAt = QDateTime::currentDateTimeUtc();
    if (finished_)
        finished_(snapshot);
    change(id, [&](JobInfo& j) {
        const uint64_t v = j.version;
        j = snapshot;
        j.version = v;
    });
    {
        std::lock_guard lock(mutex_);
        finishedOrder_.push_back(id);
        while (finishedOrder_.size() > kMaxKept) {
            jobs_.erase(finishedOrder_.front());
            finishedOrder_.pop_front();
        }
    }
    changed_.notify_all();
}

std::optional<JobInfo> JobQueue::job(uint64_t id) const
{
    std::lock_guard lock(mutex_);
    auto it = jobs_.find(id);
    if (it == jobs_.end())
        return std::nullopt;
    return it->second;
}

std::vector<JobInfo> JobQueue::recent(size_t count) const
{
    std::lock_guard lock(mutex_);
    std::vector<JobInfo> out;
    for (auto it = jobs_.rbegin(); it != jobs_.rend() && out.size() < count; ++it)
        out.push_back(it->second);
    return out;
}

std::optional<JobInfo> JobQueue::waitForChange(uint64_t id, uint64_t seen, std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(mutex_);
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        auto it = jobs_.find(id);
        if (it == jobs_.end())
            return std::nullopt;
        if (it->second.version > seen)
            return it->second;
        if (changed_.wait_until(lock, deadline) == std::cv_status::timeout) {
            it = jobs_.find(id);
            if (it == jobs_.end())
                return std::nullopt;
            return it->second;
        }
    }
}

void JobQueue::waitIdle() const
{
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] {
        return std::all_of(jobs_.begin(), jobs_.end(), [](const auto& p) { return p.second.finished(); });
    });
}

} // namespace glint::service
