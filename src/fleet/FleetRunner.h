#pragma once
// Card work for many screens, one worker per line: every distinct line (a serial device, or
// a device server on the network) runs its share of a job at the same time as the others;
// screens of one line keep the job's order with the gap the shared bus needs between them.
// The window, glintctl and the sign service all run their multi-screen work here.
#include "core/Clock.h"
#include "link/Commands.h"
#include "screens/ScreenConfig.h"
#include "transmit/Sender.h"

#include <QString>
#include <functional>
#include <memory>
#include <vector>

namespace glint {

// What one screen's work left.
struct ScreenResult {
    int screen = -1;       // 0-based
    CommandResult result;  // ok, status (the text the window shows), mark, message, error
    QString code;          // stable error code, empty when ok (FleetResults.h lists them)
    QString line;          // the line it went over: a device path, "virtual", "rfc2217://…"
    qint64 bytes = 0;      // data bytes the card acknowledged
    int64_t startedMs = 0; // when its work began, from the job's submission (the runner's clock)
    int64_t elapsedMs = 0; // how long it took
};

// A finished job: one result per screen of the job, in the job's order.
struct FleetSummary {
    int job = 0;
    std::vector<ScreenResult> results;
    bool cancelled = false; // screens not yet begun were left (their code is "cancelled")

    bool allOk() const;
    // The screens that were not done, 0-based, in the job's order.
    std::vector<int> notDone() const;
};

class LineRun;

// What a line's worker hands the work of a job: the line's own link, command set and
// sender (its screens are the job's table), and where results go.
class LineTools {
public:
    ControllerLink& link;
    ControllerCommands& commands;
    ProgramSender& sender;
    const ScreenTable& screens() const { return sender.screens(); }
    const QString& line() const;

    // Before a screen's work: the callbacks hear of it and its time starts.
    void begin(int screen);
    // After it: the result goes to the callbacks (screen, bytes and times are filled in).
    void finish(ScreenResult result);
    // A cancelled job begins no further screen.
    bool cancelled() const;

private:
    friend class LineRun;
    LineTools(ControllerLink& l, ControllerCommands& c, ProgramSender& s, LineRun& run)
        : link(l), commands(c), sender(s), run_(run)
    {
    }
    LineRun& run_;
};

// Runs a line's screens of a job, in order, calling begin() and finish() for each.
using LineWork = std::function<void(LineTools& tools, const std::vector<int>& screens)>;
// The work of one screen (with the gap before every screen of a line but the first).
using ScreenWork = std::function<ScreenResult(LineTools& tools, int screen)>;
LineWork eachScreen(ScreenWork work, int gapMs);

// Called on the line workers: from any thread, several at once; they must not block long.
struct FleetCallbacks {
    std::function<void(int screen)> started;
    std::function<void(int screen, const QString& text)> status;
    std::function<void(int screen, int percent, const QString& text)> progress;
    std::function<void(int screen, ScreenMark mark)> marked;
    std::function<void(const ScreenResult& result)> screenDone;
    // Once, after the last screen of every line (on the worker that ran it).
    std::function<void(const FleetSummary& summary)> finished;
};

struct FleetJob {
    std::vector<int> screens; // 0-based; each line keeps this order
    LineWork work;
    // Read by the line workers while the job runs: must stay valid and unchanged until
    // finished (an immutable snapshot of the programs).
    ProgramSource programs;
    GraphicTextSource graphicText;
    FleetCallbacks callbacks;
};

class FleetRunner {
public:
    // The line a target goes over; targets with the same key share a worker and its link.
    using LineKey = std::function<QString(const LinkTarget& target)>;

    // factory makes the port of a COM number; it is called from the line workers.
    FleetRunner(PortFactory factory, Clock& clock, LineKey key);
    // Jobs not yet begun are cancelled; running screens end first.
    ~FleetRunner();
    FleetRunner(const FleetRunner&) = delete;
    FleetRunner& operator=(const FleetRunner&) = delete;

    // The table for the jobs submitted from now on.
    void setScreens(const ScreenTable& table);
    // Off: screens set to the network go over their COM port (every line's link, and the
    // keys, follow it).
    void setNetworkRouting(bool on);

    // Starts job on the workers of its lines (a line busy with an earlier job takes it
    // next) and returns its number. Screens not in the table end at once with code
    // "no-screen".
    int submit(FleetJob job);
    // Screens of the job not yet begun are left; running ones end first.
    void cancel(int job);
    // Submits job and waits for it on the calling thread (a script's or a service's
    // worker, never a window's thread).
    FleetSummary run(FleetJob job);
    // No job is queued or running.
    bool idle() const;
    // The lines the table's screens go over, in table order of their first screen.
    std::vector<QString> lines() const;

private:
    class Impl;
    std::unique_ptr<Impl> impl_;
};

// The line key of glintctl and the window: the screen's device server when it has one (and
// routing is on), else the device its COM port is mapped to.
FleetRunner::LineKey lineKeyFromPortMap(std::function<QString(int comPort)> deviceFor);

} // namespace glint
