/*
 * Splits a job's screens over the lines they hang on and lets one LineRun per line work its share,
 * so different lines need not wait for each other. submit() takes a snapshot of the table, groups
 * the screens by line key, posts a Part to each line and returns the job's id; run() does the same
 * and waits for the finished callback. A JobState shared by the parts collects the results and
 * counts the parts left. The mutex in Impl guards the table, the job list and the line list.
 */
#include "fleet/FleetRunner.h"

#include "fleet/FleetResults.h"
#include "fleet/LineRun.h"
#include "transmit/ScreenLink.h"

#include <algorithm>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>

namespace glint {

// A summary without results counts as ok.
bool FleetSummary::allOk() const
{
    for (const ScreenResult& r : results)
        if (!r.result.ok)
            return false;
    return true;
}

std::vector<int> FleetSummary::notDone() const
{
    std::vector<int> out;
    for (const ScreenResult& r : results)
        if (!r.result.ok)
            out.push_back(r.screen);
    return out;
}

const QString& LineTools::line() const { return run_.key(); }
void LineTools::begin(int screen) { run_.begin(screen); }
void LineTools::finish(ScreenResult result) { run_.finish(std::move(result)); }
bool LineTools::cancelled() const { return run_.cancelled(); }

// Pauses between screens, not before the first: three screens with a gap of 200 ms wait 400 ms in
// all. The cancel flag is read again after the pause, so a job cancelled during it does not start
// another screen.
LineWork eachScreen(ScreenWork work, int gapMs)
{
    return [work = std::move(work), gapMs](LineTools& t, const std::vector<int>& screens) {
        bool first = true;
        for (int s : screens) {
            if (t.cancelled())
                return;
            if (!first && gapMs > 0)
                t.link.sleepMs(gapMs);
            first = false;
            if (t.cancelled())
                return;
            t.begin(s);
            t.finish(work(t, s));
        }
    };
}

class FleetRunner::Impl {
public:
    Impl(PortFactory f, Clock& c, LineKey k) : factory(std::move(f)), clock(c), key(std::move(k)) {}

    PortFactory factory;
    Clock& clock;
    LineKey key;

    mutable std::mutex mutex;
    // Replaced whole, never changed in place, so a job can go on reading the table it was
    // submitted with.
    std::shared_ptr<const ScreenTable> table = std::make_shared<ScreenTable>();
    bool routeNetwork = true;
    int nextJob = 1;
    // Weak, so the list does not keep a finished job and its results alive.
    std::map<int, std::weak_ptr<JobState>> jobs;
    std::vector<std::unique_ptr<LineRun>> lines; // made on first use, kept for the counters

    // Screens with equal keys share a line. With network routing off the device is cleared first,
    // so the COM port decides, for a custom key function too.
    QString keyOf(const ScreenConfig& s) const
    {
        LinkTarget t = linkTargetOf(s);
        if (!routeNetwork)
            t.line.networkDevice.clear();
        return key ? key(t) : (t.line.networkDevice.isEmpty() ? QStringLiteral("COM%1").arg(t.line.comPort)
                                                              : t.line.networkDevice);
    }

    // Call with the mutex held. The lines sit behind unique_ptr, so the reference stays good when
    // the vector grows; submit() keeps such pointers while it adds more lines.
    LineRun& lineFor(const QString& k)
    {
        for (auto& l : lines)
            if (l->key() == k)
                return *l;
        lines.push_back(std::make_unique<LineRun>(k, factory, clock, routeNetwork));
        return *lines.back();
    }
};

FleetRunner::FleetRunner(PortFactory factory, Clock& clock, LineKey key)
    : impl_(std::make_unique<Impl>(std::move(factory), clock, std::move(key)))
{
}

// The jobs are marked cancelled before the lines go, so that workers being ended see the flag.
FleetRunner::~FleetRunner()
{
    {
        std::lock_guard lock(impl_->mutex);
        for (auto& [id, weak] : impl_->jobs)
            if (auto job = weak.lock())
                job->cancelled = true;
    }
    impl_->lines.clear(); // each worker ends its running screen, then leaves
}

void FleetRunner::setScreens(const ScreenTable& table)
{
    std::lock_guard lock(impl_->mutex);
    impl_->table = std::make_shared<ScreenTable>(table);
}

// Lines that exist are told here; later ones get the setting from lineFor().
void FleetRunner::setNetworkRouting(bool on)
{
    std::lock_guard lock(impl_->mutex);
    impl_->routeNetwork = on;
    for (auto& l : impl_->lines)
        l->setNetworkRouting(on);
}

// Screens 2, 0, 2, 9 with 2 on COM3, 0 on COM1 and 9 not in the table become 2, 0, 9: two shares,
// one screen recorded as "no-screen", and partsLeft starting at 3.
int FleetRunner::submit(FleetJob job)
{
    auto state = std::make_shared<JobState>();
    {
        std::lock_guard lock(impl_->mutex);
        state->id = impl_->nextJob++;
        state->table = impl_->table;
        state->submittedMs = impl_->clock.nowMs();
        // A screen named twice is worked once.
        std::vector<int> screens;
        for (int s : job.screens)
            if (std::find(screens.begin(), screens.end(), s) == screens.end())
                screens.push_back(s);
        job.screens = std::move(screens);
        state->results.resize(job.screens.size());
        state->job = std::move(job);

        // Shares per line, each in the job's order; screens the table lacks end at once.
        std::vector<std::pair<LineRun*, std::vector<int>>> shares;
        std::vector<int> missing;
        for (int s : state->job.screens) {
            const ScreenConfig* cfg = state->table->find(s);
            if (!cfg) {
                missing.push_back(s);
                continue;
            }
            LineRun* line = &impl_->lineFor(impl_->keyOf(*cfg));
            auto it = std::find_if(shares.begin(), shares.end(), [&](const auto& p) { return p.first == line; });
            if (it == shares.end())
                shares.push_back({line, {s}});
            else
                it->second.push_back(s);
        }
        // Set before anything is posted, as a line may finish its part while others are still
        // being handed out. The extra one keeps the job open until partDone() below.
        state->partsLeft = int(shares.size()) + 1; // + this submission, let go below
        for (int s : missing)
            LineRun::record(*state, unfinished(s, QStringLiteral("no-screen")));
        for (auto& [line, screens] : shares)
            line->post(Part{state, std::move(screens)});
        for (auto it = impl_->jobs.begin(); it != impl_->jobs.end();)
            it = it->second.expired() ? impl_->jobs.erase(it) : std::next(it);
        impl_->jobs[state->id] = state;
    }
    // Outside the lock: with no line to wait for, the job ends here and its callback may
    // submit the next.
    LineRun::partDone(state);
    return state->id;
}

// Only sets the flag and does not wait. An id that is unknown or whose job is gone does nothing.
void FleetRunner::cancel(int job)
{
    std::lock_guard lock(impl_->mutex);
    const auto it = impl_->jobs.find(job);
    if (it != impl_->jobs.end())
        if (auto state = it->second.lock())
            state->cancelled = true;
}

// Blocks until the job has ended; the caller's own finished callback runs before the wait is
// released. The result and the condition variable are shared with the callback, which may still be
// inside notify_all() when this function has returned.
FleetSummary FleetRunner::run(FleetJob job)
{
    auto result = std::make_shared<std::pair<std::mutex, std::optional<FleetSummary>>>();
    auto cv = std::make_shared<std::condition_variable>();
    auto finished = std::move(job.callbacks.finished);
    job.callbacks.finished = [result, cv, finished](const FleetSummary& s) {
        if (finished)
            finished(s);
        std::lock_guard lock(result->first);
        result->second = s;
        cv->notify_all();
    };
    submit(std::move(job));
    std::unique_lock lock(result->first);
    // With no line to wait for, the callback has already run inside submit(); the predicate then
    // holds at once and no wake-up is missed.
    cv->wait(lock, [&] { return result->second.has_value(); });
    return *result->second;
}

bool FleetRunner::idle() const
{
    std::lock_guard lock(impl_->mutex);
    for (const auto& l : impl_->lines)
        if (!l->idle())
            return false;
    return true;
}

// Derived from the current table, so it can name lines no job has used yet; each key appears once,
// in table order.
std::vector<QString> FleetRunner::lines() const
{
    std::lock_guard lock(impl_->mutex);
    std::vector<QString> out;
    for (const ScreenConfig& s : impl_->table->entries()) {
        const QString k = impl_->keyOf(s);
        if (std::find(out.begin(), out.end(), k) == out.end())
            out.push_back(k);
    }
    return out;
}

// Two COM ports mapped to the same device give the same key and so share one line. A network
// device goes before the map, and without a map the key is "COM3" for port 3, as in keyOf().
FleetRunner::LineKey lineKeyFromPortMap(std::function<QString(int comPort)> deviceFor)
{
    return [deviceFor = std::move(deviceFor)](const LinkTarget& t) {
        return !t.line.networkDevice.isEmpty() ? t.line.networkDevice
            : deviceFor                        ? deviceFor(t.line.comPort)
                                               : QStringLiteral("COM%1").arg(t.line.comPort);
    };
}

} // namespace glint
