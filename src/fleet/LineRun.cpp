/*
 * Runs the shares of submitted jobs that fall to one line, on a thread of its own. post() queues a
 * share, loop() takes the shares in order, and run() points the link and sender at the job and
 * calls its work function. That work brackets each screen with begin() and finish(), and the
 * results land in the JobState shared with the workers of other lines. The queue and its flags are
 * guarded by the worker's mutex, the results by the job's, while current_ and the link belong to
 * the worker thread.
 */
#include "fleet/LineRun.h"

#include "fleet/FleetResults.h"
#include "screens/ScreenRules.h"

namespace glint {

size_t JobState::positionOf(int screen) const
{
    for (size_t i = 0; i < job.screens.size(); ++i)
        if (job.screens[i] == screen)
            return i;
    // The size stands for "not in this job"; record() then finds the position past the end of
    // results and drops the result.
    return job.screens.size();
}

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

// The sender and sinks are set up once, but their lambdas read current_ at each call, so the same
// objects serve whichever job is running and do nothing between jobs.
LineRun::LineRun(QString key, const PortFactory& factory, Clock& clock, bool routeNetwork)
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
    // Started last, because loop() uses the link, the sender and the sinks set above.
    thread_ = std::thread([this] { loop(); });
}

LineRun::~LineRun()
{
    {
        std::lock_guard lock(mutex_);
        // Stopping doesn't empty the queue: loop() still takes each waiting share, so every job
        // gets its results and its partDone() before join() returns.
        stop_ = true;
    }
    cv_.notify_all();
    thread_.join();
}

void LineRun::post(Part part)
{
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(part));
    }
    cv_.notify_all();
}

bool LineRun::idle()
{
    std::lock_guard lock(mutex_);
    return queue_.empty() && !running_;
}

void LineRun::setNetworkRouting(bool on)
{
    std::lock_guard lock(mutex_);
    // Only noted here; loop() copies it under the mutex with the next share, so the route never
    // changes under a running one.
    routeNetwork_ = on;
}

void LineRun::begin(int screen)
{
    screen_ = screen;
    startMs_ = clock_.nowMs();
    // The link's counter runs on across screens, so finish() subtracts this start: 1000 now and
    // 1450 then gives 450 bytes.
    startBytes_ = link_.bytesAcknowledged();
    if (current_->job.callbacks.started)
        current_->job.callbacks.started(screen);
}

void LineRun::finish(ScreenResult r)
{
    if (r.screen < 0)
        r.screen = screen_;
    r.result.screen = r.screen;
    r.line = key_;
    r.bytes = link_.bytesAcknowledged() - startBytes_;
    r.startedMs = startMs_ - current_->submittedMs;
    r.elapsedMs = clock_.nowMs() - startMs_;
    // Every command for a screen whose entry the rules refuse is refused (the command
    // layer and the send say why): its code says so.
    const ScreenConfig* entry = current_->table->find(r.screen);
    // Must come before the general mapping below, which fills in a code only when none is set.
    if (!r.result.ok && r.result.error == LinkError::Refused && entry && ScreenRules::entryProblem(*entry))
        r.code = QStringLiteral("invalid-settings");
    // A failure that carries no link error is reported as no answer, so a failed screen doesn't
    // end with the code of LinkError::None.
    if (r.code.isEmpty() && !r.result.ok)
        r.code = errorCode(r.result.error == LinkError::None ? LinkError::NoAnswer : r.result.error);
    if (r.result.ok)
        r.code.clear();
    record(*current_, r);
}

void LineRun::record(JobState& job, const ScreenResult& r)
{
    {
        std::lock_guard lock(job.mutex);
        const size_t at = job.positionOf(r.screen);
        // The first result for a screen stands; run() relies on this when it offers an unfinished
        // result for every screen of the share.
        if (at >= job.results.size() || job.results[at])
            return;
        job.results[at] = r;
    }
    // Called with the job's mutex released, so a slow callback doesn't stop other lines from
    // recording.
    if (job.job.callbacks.screenDone)
        job.job.callbacks.screenDone(r);
}

void LineRun::partDone(const std::shared_ptr<JobState>& job)
{
    std::unique_lock lock(job->mutex);
    // Each share counts down once; only the one that reaches zero goes on to build the summary.
    if (--job->partsLeft > 0)
        return;
    FleetSummary& s = job->summary;
    s.job = job->id;
    s.cancelled = job->cancelled;
    const QString left = job->cancelled ? QStringLiteral("cancelled") : QStringLiteral("not-done");
    for (size_t i = 0; i < job->results.size(); ++i)
        s.results.push_back(job->results[i] ? *job->results[i] : unfinished(job->job.screens[i], left));
    lock.unlock();
    if (job->job.callbacks.finished)
        job->job.callbacks.finished(s);
}

void LineRun::loop()
{
    for (;;) {
        Part part;
        bool route = true;
        {
            std::unique_lock lock(mutex_);
            cv_.wait(lock, [this] { return stop_ || !queue_.empty(); });
            // Reached empty only when stopping, since the wait ends on stop_ or a filled queue.
            if (queue_.empty())
                return;
            part = std::move(queue_.front());
            queue_.pop_front();
            running_ = true;
            route = routeNetwork_;
            // Sets the flag on the shared job, so its shares on other lines stop beginning screens
            // too.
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

void LineRun::run(Part& part, bool route)
{
    // A plain pointer is enough: part holds the shared_ptr until loop() is done with the job.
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
    // From here the sinks find no job and stay silent until the next share.
    current_ = nullptr;
    screen_ = -1;
}

} // namespace glint
