/*
 * Runs card work away from the window's thread and brings its outcome back as signals. Single jobs
 * are queued to an object living on a worker thread, which owns the link, its commands and the
 * sender; work for many screens goes to the fleet runner instead. Screens, page sets and graphic
 * text are handed to both sides, and queueing keeps them in order with the jobs. One busy flag
 * covers both routes: it is set when work is accepted and cleared when the posted end of the work
 * arrives.
 */
#include "app/LinkWorker.h"

#include "fleet/FleetResults.h"

#include <QPointer>
#include <algorithm>

namespace glint {

// Lives on the worker thread with the link it drives.
class LinkWorker::Inner : public QObject {
public:
    Inner(PortFactory factory, Clock& clock)
        : link(std::move(factory), clock), commands(link),
          sender(link, [this](int screen) {
              // The pointers lead into the shared programs and stay valid while that vector is
              // held. It is replaced only by a call queued to this same thread. A screen number
              // out of range yields an empty list.
              std::vector<const StripPageSet*> sets;
              if (programs && screen >= 0 && static_cast<size_t>(screen) < programs->size())
                  for (const StripPageSet& s : (*programs)[static_cast<size_t>(screen)])
                      sets.push_back(&s);
              return sets;
          })
    {
        sender.setGraphicTextSource([this](int screen) -> std::optional<GraphicTextProgram> {
            if (!graphicText || screen < 0 || size_t(screen) >= graphicText->size())
                return std::nullopt;
            return (*graphicText)[size_t(screen)].program();
        });
    }
    // Declared first because commands and sender are both constructed from it.
    ControllerLink link;
    ControllerCommands commands;
    ProgramSender sender;
    std::shared_ptr<const std::vector<std::vector<StripPageSet>>> programs;
    std::shared_ptr<const std::vector<GraphicTextCopy>> graphicText;
};

// May be called from any thread. Functions posted from one thread run in the order posted, so a
// job's texts and marks arrive before its end.
template <typename F>
void LinkWorker::post(F f)
{
    QMetaObject::invokeMethod(this, std::move(f), Qt::QueuedConnection);
}

// The fleet runner gets a copy of the factory in the initialiser list; only afterwards is the
// factory moved into the worker's own link.
LinkWorker::LinkWorker(PortFactory factory, Clock& clock, FleetRunner::LineKey lineKey, QObject* parent)
    : QObject(parent), fleet_(std::make_unique<FleetRunner>(factory, clock, std::move(lineKey)))
{
    qRegisterMetaType<std::vector<glint::CommandResult>>("std::vector<glint::CommandResult>");
    // Created without a parent, since an object with a parent cannot be moved to another thread.
    inner_ = new Inner(std::move(factory), clock);
    inner_->moveToThread(&thread_);
    // The sinks are called during card work, so each one only posts. All are set before the thread
    // starts, so no job can run without them.
    inner_->link.setStatusSink([this](const QString& text) { post([this, text] { Q_EMIT statusText(text); }); });
    inner_->link.setProgressSink(
        [this](int percent, const QString& text) { post([this, percent, text] { Q_EMIT progress(percent, text); }); });
    inner_->sender.onTargetDone([this](int screen) { post([this, screen] { Q_EMIT screenVisited(screen); }); });
    inner_->sender.onMark(
        [this](int screen, ScreenMark mark) { post([this, screen, mark] { Q_EMIT screenMarked(screen, int(mark)); }); });
    // Inner is deleted as its own thread winds down, not from the window's thread.
    connect(&thread_, &QThread::finished, inner_, &QObject::deleteLater);
    thread_.start();
}

LinkWorker::~LinkWorker()
{
    // A running job finishes first: the card must not be left in the middle of a frame.
    thread_.quit();
    thread_.wait();
    // Only after the wait, because a call queued by startFleet holds a bare pointer to the runner.
    // Doing it here also means its callbacks can still post to a complete object.
    fleet_.reset();
}

void LinkWorker::setScreens(const ScreenTable& table)
{
    fleet_->setScreens(table);
    // Queued rather than called directly, so the sender's table never changes under a running job
    // and is in place before a job started later.
    QMetaObject::invokeMethod(inner_, [in = inner_, table] { in->sender.setScreens(table); }, Qt::QueuedConnection);
}

void LinkWorker::setPrograms(std::vector<std::vector<StripPageSet>> programs)
{
    // A new vector replaces the old one; a fleet run that captured the earlier pointer keeps
    // reading the earlier pages.
    programs_ = std::make_shared<const std::vector<std::vector<StripPageSet>>>(std::move(programs));
    QMetaObject::invokeMethod(inner_, [in = inner_, p = programs_] { in->programs = p; }, Qt::QueuedConnection);
}

void LinkWorker::setGraphicText(std::vector<GraphicTextCopy> copies)
{
    graphicText_ = std::make_shared<const std::vector<GraphicTextCopy>>(std::move(copies));
    QMetaObject::invokeMethod(inner_, [in = inner_, g = graphicText_] { in->graphicText = g; }, Qt::QueuedConnection);
}

void LinkWorker::setNetworkRouting(bool on)
{
    fleet_->setNetworkRouting(on);
    QMetaObject::invokeMethod(inner_, [in = inner_, on] { in->link.setNetworkRouting(on); }, Qt::QueuedConnection);
}

// Both kinds of work end here, posted to the window's thread, so busy_ is only touched there and
// needs no lock.
void LinkWorker::finish(std::vector<CommandResult> results, const Done& done)
{
    busy_ = false;
    if (done)
        done(results);
    Q_EMIT busyChanged(false);
    Q_EMIT jobFinished(results);
}

// To be called on the window's thread, where busy_ lives. The flag is set before the job is
// queued, so a second call is refused even if the worker has not begun.
bool LinkWorker::start(Job job, Done done)
{
    if (busy_ || !job)
        return false;
    busy_ = true;
    Q_EMIT busyChanged(true);
    QMetaObject::invokeMethod(
        inner_,
        [this, in = inner_, job = std::move(job), done = std::move(done)] {
            // Lives only for the length of the call, so a job must not keep a reference to it.
            Tools tools{in->link, in->commands, in->sender,
                        [this](int screen) { post([this, screen] { Q_EMIT screenVisited(screen); }); }};
            std::vector<CommandResult> results = job(tools);
            post([this, results = std::move(results), done] { finish(results, done); });
        },
        Qt::QueuedConnection);
    return true;
}

namespace {

// What a finished run leaves for the window: each screen's result, and after several
// screens that were not all done, the status that names them. A message box the screens
// share (a group's refused program) is shown once.
std::vector<CommandResult> windowResults(const FleetSummary& s, bool send)
{
    std::vector<CommandResult> out;
    std::vector<QString> messages;
    for (const ScreenResult& r : s.results) {
        CommandResult c = r.result;
        c.screen = r.screen;
        if (c.status.isEmpty())
            c.status = resultText(r);
        // A failed screen always carries a mark, even if the work set none.
        if (!c.ok && c.mark == ScreenMark::None)
            c.mark = ScreenMark::Error;
        if (!c.message.isEmpty()) {
            // If two screens report the same message, the first keeps it and the second has it
            // cleared; both results stay in the list.
            if (std::find(messages.begin(), messages.end(), c.message) != messages.end())
                c.message.clear();
            else
                messages.push_back(c.message);
        }
        out.push_back(c);
    }
    // Three screens with one failure give four entries, the last being the closing status. A
    // single screen needs none, as its own status says it.
    if (s.results.size() > 1 && !s.allOk()) {
        CommandResult end;
        end.status = notDoneText(s, send);
        out.push_back(end);
    }
    return out;
}

} // namespace

bool LinkWorker::startFleet(FleetRun run)
{
    if (busy_ || !run.work)
        return false;
    busy_ = true;
    Q_EMIT busyChanged(true);

    FleetJob job;
    job.screens = run.screens;
    job.work = std::move(run.work);
    // Captures the shared pointer, not this, so line workers read a fixed snapshot without
    // touching members of the window's thread.
    job.programs = [p = programs_](int screen) {
        std::vector<const StripPageSet*> sets;
        if (p && screen >= 0 && size_t(screen) < p->size())
            for (const StripPageSet& s : (*p)[size_t(screen)])
                sets.push_back(&s);
        return sets;
    };
    job.graphicText = [g = graphicText_](int screen) -> std::optional<GraphicTextProgram> {
        if (!g || screen < 0 || size_t(screen) >= g->size())
            return std::nullopt;
        return (*g)[size_t(screen)].program();
    };
    // At least 1, so the percentage below never divides by zero.
    const auto total = std::max<size_t>(1, run.screens.size());
    // Atomic because lines finish screens side by side, and shared because the callbacks outlive
    // this function.
    auto done = std::make_shared<std::atomic<size_t>>(0);
    // Refers into job, so every callback has to be set before job is moved into the queued call at
    // the end.
    FleetCallbacks& cb = job.callbacks;
    cb.status = [this](int, const QString& text) {
        post([this, text] {
            // Written and read only in posted functions, so it stays on the window's thread.
            lastStatus_ = text;
            Q_EMIT statusText(text);
        });
    };
    // The bar shows the share of screens done: the lines' own percentages run side by side.
    cb.screenDone = [this, done, total, visit = run.visit](const ScreenResult& r) {
        // With three screens the bar goes to 33, 66 and 100.
        const int percent = int(100 * ++*done / total);
        const int screen = r.screen;
        post([this, percent, screen, visit] {
            Q_EMIT progress(percent, lastStatus_);
            if (visit == FleetRun::Visit::OnDone)
                Q_EMIT screenVisited(screen);
        });
    };
    if (run.visit == FleetRun::Visit::OnStart)
        cb.started = [this](int screen) { post([this, screen] { Q_EMIT screenVisited(screen); }); };
    cb.marked = [this](int screen, ScreenMark mark) { post([this, screen, mark] { Q_EMIT screenMarked(screen, int(mark)); }); };
    cb.finished = [this, send = run.send](const FleetSummary& s) {
        // The summary is turned into results before posting, since s is only a reference for the
        // length of the callback.
        post([this, results = windowResults(s, send)] { finish(results, {}); });
    };
    // The worker's link lets go of its port first: a line is one program's at a time.
    QMetaObject::invokeMethod(
        inner_,
        [in = inner_, fleet = fleet_.get(), job = std::move(job)]() mutable {
            in->link.releasePort();
            fleet->submit(std::move(job));
        },
        Qt::QueuedConnection);
    return true;
}

} // namespace glint
