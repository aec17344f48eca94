#pragma once
// Inside the fleet runner: a submitted job as its line workers share it, and the worker
// of one line with the link it drives.
#include "fleet/FleetRunner.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace glint {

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

    size_t positionOf(int screen) const;
};

// The share of one job on one line.
struct Part {
    std::shared_ptr<JobState> job;
    std::vector<int> screens;
};

// The result of a screen the job left ("cancelled", "not-done", "no-screen").
ScreenResult unfinished(int screen, const QString& code);

// A line's worker thread and everything it owns: the link over the line, its command set,
// its sender, and the queue of job shares waiting for it.
class LineRun {
public:
    LineRun(QString key, const PortFactory& factory, Clock& clock, bool routeNetwork);
    // Shares still queued run as cancelled; the running screen ends first.
    ~LineRun();

    const QString& key() const { return key_; }
    void post(Part part);
    bool idle();
    // Taken up before the next share: the link is the worker's alone.
    void setNetworkRouting(bool on);

    // ---- LineTools
    void begin(int screen);
    void finish(ScreenResult r);
    bool cancelled() const { return current_ && current_->cancelled; }

    // A screen's result into its job, once, and to the job's callback.
    static void record(JobState& job, const ScreenResult& r);
    // After the last share of a job: the summary, once.
    static void partDone(const std::shared_ptr<JobState>& job);

private:
    void loop();
    void run(Part& part, bool route);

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

} // namespace glint
