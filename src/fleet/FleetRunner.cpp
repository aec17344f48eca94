#include "fleet/FleetRunner.h"

#include "fleet/FleetResults.h"
#include "transmit/ScreenLink.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

namespace glint {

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

namespace {

// One submitted job, shared by the workers of its lines.
struct JobState {
    int id = 0;
    FleetJob job;
    std::shared_ptr<const ScreenTable> table;
    int64_t submittedMs = 0;
    std::atomic<bool> cancelled{false};

    std::mutex mutex;
    std::vector<std::optional<ScreenResult>> results; // by position in job.screens
    int partsLeft = 0;
    FleetSummary summary;

    size_t positionOf(int screen) const
    {
        for (size_t i = 0; i < job.screens.size(); ++i)
            if (job.screens[i] == screen)
                return i;
        return job.screens.size();
    }
};

// The share of one job on one line.
struct Part {
    std::shared_ptr<JobState> job;
    std::vector<int> screens;
};

ScreenResult unfinished(int screen, const QString& code)
{
    ScreenResult r;
    r.screen = screen;
    r.result.screen = screen;
    r.result.error = LinkError::Refused;
    r.code = code;
    r.result.status = resultText(r);
    return r;
}

} // namespace

// A line's worker thread and everything it owns: the link over the line, its command set,
// its sender, and the queue of job shares waiting for it.
class LineRun {
public:
    LineRun(QString key, const PortFactory& factory, Clock& clock, bool routeNetwork)
        : key_(std::move(key)), clock_(clock), link_(factory, clock), commands_(link_),
          sender_(link_,
                  [this](int screen) {
                      return current_ && current_->job.programs ? current_->job.programs(screen)
                                                                : std::vector<const StripPageSet*>{};
                  }),
          tools_(link_, commands_, sender_, *this)
    {
        link_.setNetworkRouting(routeNetwork);
        sender_.setGraphicTextSource([this](int screen) -> std::optional<GraphicTextProgram> {
            if (!current_ || !current_->job.graphicText)
                return std::nullopt;
            return current_->job.graphicText(screen);
        });
        link_.setStatusSink([this](const QString& text) {
            if (current_ && current_->job.callbacks.status)
                current_->job.callbacks.status(screen_, text);
        });
        link_.setProgressSink([this](int percent, const QString& text) {
            if (current_ && current_->job.callbacks.progress)
                current_->job.callbacks.progress(screen_, percent, text);
        });
        sender_.onMark([this](int screen, ScreenMark mark) {
            if (current_ && current_->job.callbacks.marked)
                current_->job.callbacks.marked(screen, mark);
        });
        thread_ = std::thread([this] { loop(); });
    }

    ~LineRun()
    {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        cv_.notify_all();
        thread_.join();
    }

    const QString& key() const { return key_; }

    void post(Part part)
    {
        {
            std::lock_guard lock(mutex_);
            queue_.push_back(std::move(part));
        }
        cv_.notify_all();
    }

    bool idle()
    {
        std::lock_guard lock(mutex_);
        return queue_.empty() && !running_;
    }

    void setNetworkRouting(bool on)
    {
        // Taken up before the next share: the link is the worker's alone.
        std::lock_guard lock(mutex_);
        routeNetwork_ = on;
    }

    // ---- LineTools
    void begin(int screen)
    {
        screen_ = screen;
        startMs_ = clock_.nowMs();
        startBytes_ = link_.bytesAcknowledged();
        if (current_->job.callbacks.started)
            current_->job.callbacks.started(screen);
    }

    void finish(ScreenResult r)
    {
        if (r.screen < 0)
            r.screen = screen_;
        r.result.screen = r.screen;
        r.line = key_;
        r.bytes = link_.bytesAcknowledged() - startBytes_;
        r.startedMs = startMs_ - current_->submittedMs;
        r.elapsedMs = clock_.nowMs() - startMs_;
        if (r.code.isEmpty() && !r.result.ok)
            r.code = errorCode(r.result.error == LinkError::None ? LinkError::NoAnswer : r.result.error);
        if (r.result.ok)
            r.code.clear();
        record(*current_, r);
    }

    bool cancelled() const { return current_ && current_->cancelled; }

    static void record(JobState& job, const ScreenResult& r)
    {
        {
            std::lock_guard lock(job.mutex);
            const size_t at = job.positionOf(r.screen);
            if (at >= job.results.size() || job.results[at])
                return;
            job.results[at] = r;
        }
        if (job.job.callbacks.screenDone)
            job.job.callbacks.screenDone(r);
    }

    // After the last share of a job: the summary, once.
    static void partDone(const std::shared_ptr<JobState>& job)
    {
        std::unique_lock lock(job->mutex);
        if (--job->partsLeft > 0)
            return;
        FleetSummary& s = job->summary;
        s.job = job->id;
        s.cancelled = job->cancelled;
        for (size_t i = 0; i < job->results.size(); ++i)
            s.results.push_back(job->results[i] ? *job->results[i]
                                                : unfinished(job->job.screens[i], job->cancelled ? QStringLiteral("cancelled")
                                                                                                 : QStringLiteral("not-done")));
        lock.unlock();
        if (job->job.callbacks.finished)
            job->job.callbacks.finished(s);
    }

private:
    void loop()
    {
        for (;;) {
            Part part;
            bool route = true;
            {
                std::unique_lock lock(mutex_);
                cv_.wait(lock, [this] { return stop_ || !queue_.empty(); });
                if (queue_.empty())
                    return;
                part = std::move(queue_.front());
                queue_.pop_front();
                running_ = true;
                route = routeNetwork_;
                if (stop_)
                    part.job->cancelled = true;
            }
            run(part, route);
            {
                std::lock_guard lock(mutex_);
                running_ = false;
            }
            // The line is free before the job hears that its share ended.
            partDone(part.job);
        }
    }

    void run(Part& part, bool route)
    {
        current_ = part.job.get();
        link_.setNetworkRouting(route);
        sender_.setScreens(*part.job->table);
        if (!part.job->cancelled && part.job->job.work)
            part.job->job.work(tools_, part.screens);
        // A script's run, a window's send-all: each ends with the line let go, so another
        // program (a configurator) or another worker can open it.
        link_.releasePort();
        // Screens the work never reached (cancelled, or left out) end here, named.
        for (int s : part.screens) {
            ScreenResult r = unfinished(s, part.job->cancelled ? QStringLiteral("cancelled") : QStringLiteral("not-done"));
            r.line = key_;
            record(*part.job, r);
        }
        current_ = nullptr;
        screen_ = -1;
    }

    QString key_;
    Clock& clock_;
    ControllerLink link_;
    ControllerCommands commands_;
    ProgramSender sender_;
    LineTools tools_;

    JobState* current_ = nullptr; // the worker's own
    int screen_ = -1;
    int64_t startMs_ = 0;
    qint64 startBytes_ = 0;

    std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<Part> queue_;
    bool running_ = false;
    bool stop_ = false;
    bool routeNetwork_ = true;
    std::thread thread_;
};

const QString& LineTools::line() const { return run_.key(); }
void LineTools::begin(int screen) { run_.begin(screen); }
void LineTools::finish(ScreenResult result) { run_.finish(std::move(result)); }
bool LineTools::cancelled() const { return run_.cancelled(); }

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
    std::shared_ptr<const ScreenTable> table = std::make_shared<ScreenTable>();
    bool routeNetwork = true;
    int nextJob = 1;
    std::map<int, std::weak_ptr<JobState>> jobs;
    std::vector<std::unique_ptr<LineRun>> lines; // made on first use, kept for the counters

    QString keyOf(const ScreenConfig& s) const
    {
        LinkTarget t = linkTargetOf(s);
        if (!routeNetwork)
            t.line.networkDevice.clear();
        return key ? key(t) : (t.line.networkDevice.isEmpty() ? QStringLiteral("COM%1").arg(t.line.comPort)
                                                              : t.line.networkDevice);
    }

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

void FleetRunner::setNetworkRouting(bool on)
{
    std::lock_guard lock(impl_->mutex);
    impl_->routeNetwork = on;
    for (auto& l : impl_->lines)
        l->setNetworkRouting(on);
}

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

void FleetRunner::cancel(int job)
{
    std::lock_guard lock(impl_->mutex);
    const auto it = impl_->jobs.find(job);
    if (it != impl_->jobs.end())
        if (auto state = it->second.lock())
            state->cancelled = true;
}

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

FleetRunner::LineKey lineKeyFromPortMap(std::function<QString(int comPort)> deviceFor)
{
    return [deviceFor = std::move(deviceFor)](const LinkTarget& t) {
        return !t.line.networkDevice.isEmpty() ? t.line.networkDevice
            : deviceFor                        ? deviceFor(t.line.comPort)
                                               : QStringLiteral("COM%1").arg(t.line.comPort);
    };
}

} // namespace glint
