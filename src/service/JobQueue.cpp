/*
 * Keeps the jobs in one map under mutex_ and wakes waiting readers through changed_ after each
 * change. A job enters through add(), is updated through change(), which raises its version, and
 * is closed by finish(). Readers get copies and follow a job by handing waitForChange() the last
 * version they saw. The callbacks run with the mutex released, so they can look up jobs; they are
 * also read without it, so set them before jobs run.
 */
#include "service/JobQueue.h"

#include <algorithm>

namespace glint::service {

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

// f runs with mutex_ held, so it must not call the queue. An unknown or finished job is left as it
// is and gives false.
template <typename F>
bool JobQueue::change(uint64_t id, F&& f)
{
    {
        std::lock_guard lock(mutex_);
        auto it = jobs_.find(id);
        if (it == jobs_.end() || it->second.finished())
            return false;
        f(it->second);
        ++it->second.version;
    }
    changed_.notify_all();
    return true;
}

uint64_t JobQueue::add(JobInfo description)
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
        // Version 1 lets a reader who starts with seen 0 get the job at once.
        description.version = 1;
        jobs_[id] = std::move(description);
    }
    changed_.notify_all();
    return id;
}

void JobQueue::screenStarted(uint64_t id, int)
{
    // Only the first screen moves the job to running; later ones still raise the version.
    change(id, [](JobInfo& j) {
        if (j.state == JobState::Queued) {
            j.state = JobState::Running;
            j.startedAt = QDateTime::currentDateTimeUtc();
        }
    });
}

void JobQueue::status(uint64_t id, const QString& text)
{
    change(id, [&](JobInfo& j) { j.status = text; });
}

void JobQueue::progress(uint64_t id, int screen, int percent, const QString& text)
{
    change(id, [&](JobInfo& j) {
        // The bar runs once over every screen of the job.
        const size_t n = std::max<size_t>(1, j.screens.size());
        const size_t done = j.results.size();
        (void)screen;
        // With 4 screens, 1 done and the next at 50: (100 + 50) / 4 = 37. Capping done at n - 1
        // keeps a late report after the last screen from passing 100.
        j.percent = int((std::min(done, n - 1) * 100 + size_t(std::clamp(percent, 0, 100))) / n);
        if (!text.isEmpty())
            j.status = text;
    });
}

void JobQueue::screenDone(uint64_t id, const ScreenResult& r)
{
    JobInfo snapshot;
    const bool known = change(id, [&](JobInfo& j) {
        j.results.push_back(r);
        j.percent = int(j.results.size() * 100 / std::max<size_t>(1, j.screens.size()));
        if (!r.result.status.isEmpty())
            j.status = r.result.status;
        snapshot = j;
    });
    if (known && screenDone_)
        screenDone_(snapshot, r);
}

void JobQueue::finish(uint64_t id, const FleetSummary& summary)
{
    JobInfo snapshot;
    {
        std::lock_guard lock(mutex_);
        auto it = jobs_.find(id);
        if (it == jobs_.end() || it->second.finished())
            return;
        snapshot = it->second;
    }
    snapshot.results = summary.results;
    // A summary with no results counts as failed.
    const bool allOk = !summary.results.empty() && summary.allOk();
    snapshot.state = allOk ? JobState::Done : JobState::Failed;
    if (allOk)
        snapshot.percent = 100;
    // A job that ended before any screen started still gets a start time.
    if (!snapshot.startedAt.isValid())
        snapshot.startedAt = QDateTime::currentDateTimeUtc();
    snapshot.finishedAt = QDateTime::currentDateTimeUtc();
    if (finished_)
        finished_(snapshot);
    {
        std::lock_guard lock(mutex_);
        auto it = jobs_.find(id);
        if (it != jobs_.end()) {
            // Changes during the callback may have raised the stored version: copied at 7, now 8,
            // it is stored as 9, so a reader who has seen 8 still wakes.
            snapshot.version = it->second.version + 1;
            it->second = snapshot;
        }
        finishedOrder_.push_back(id);
        // Dropped in the order they finished, not by id; unfinished jobs are not in this list.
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

size_t JobQueue::unfinished() const
{
    std::lock_guard lock(mutex_);
    return size_t(std::count_if(jobs_.begin(), jobs_.end(), [](const auto& p) { return !p.second.finished(); }));
}

std::vector<JobInfo> JobQueue::recent(size_t count) const
{
    std::lock_guard lock(mutex_);
    std::vector<JobInfo> out;
    // Ids only grow, so the map's end holds the newest jobs.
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
        // Changes to other jobs wake this too; the fixed deadline keeps them from stretching the
        // wait. The lock is released meanwhile, so the job may be gone and is looked up again.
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
    // True at once for an empty queue; jobs added during the wait prolong it.
    changed_.wait(lock, [this] {
        return std::all_of(jobs_.begin(), jobs_.end(), [](const auto& p) { return p.second.finished(); });
    });
}

} // namespace glint::service
