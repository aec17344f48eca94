#pragma once
#include "fleet/FleetRunner.h"
#include "link/Commands.h"
#include "link/ControllerLink.h"
#include "transmit/Sender.h"

#include <QObject>
#include <QThread>
#include <functional>
#include <memory>
#include <vector>

namespace glint {

// The card work of the main window, off its thread, so the window keeps painting and
// answering while a card is busy. One link on a worker thread runs the jobs of one screen
// and the dialogs' card work, one at a time; the work of many screens (send all, group
// send, the "all" commands) goes to a fleet runner that drives every line at once. One
// thing runs at a time either way; texts, marks and the end of a job come back to the
// window's thread as signals.
class LinkWorker : public QObject {
    Q_OBJECT
public:
    struct Tools {
        ControllerLink& link;
        ControllerCommands& commands;
        ProgramSender& sender;
        // Asks the window to select a screen's node (before each screen of a send to all).
        std::function<void(int screen)> visit;
    };
    using Job = std::function<std::vector<CommandResult>(Tools&)>;
    // Runs on the window's thread once a job has ended, before jobFinished.
    using Done = std::function<void(const std::vector<CommandResult>&)>;

    // Work for many screens: each line at once, screens of a line in order.
    struct FleetRun {
        enum class Visit { None, OnStart, OnDone }; // when a screen's node is selected
        std::vector<int> screens;
        LineWork work;
        bool send = false; // the closing status speaks of sending
        Visit visit = Visit::None;
    };

    // lineKey: which line a screen goes over (lineKeyFromPortMap); empty: its COM number
    // or device server.
    LinkWorker(PortFactory factory, Clock& clock, FleetRunner::LineKey lineKey = {}, QObject* parent = nullptr);
    ~LinkWorker() override;

    // Each takes effect before the next job starts.
    void setScreens(const ScreenTable& table);
    // Page sets copied on the window's thread when a send starts (see snapshotPrograms).
    void setPrograms(std::vector<std::vector<StripPageSet>> programs);
    // The graphic-text parts of every screen, copied on the window's thread when a send
    // starts (AppSession::graphicTextSnapshot). A KV1200-3 screen without a copy here is
    // passed over by the send and named in its status.
    void setGraphicText(std::vector<GraphicTextCopy> copies);
    // Off: screens set to the network are reached through their COM port (the window's
    // virtual mode, where every COM port is the line to the virtual cards).
    void setNetworkRouting(bool on);

    bool busy() const { return busy_; }
    // Starts job on the worker; false (nothing started) while another runs or for no job.
    bool start(Job job, Done done = {});
    // Starts the work of many screens on the fleet runner, once the worker's own link has
    // let go of its port; false while another job runs.
    bool startFleet(FleetRun run);

Q_SIGNALS:
    void statusText(const QString& text);
    void progress(int percent, const QString& text);
    void busyChanged(bool busy);
    void screenVisited(int screen);
    void screenMarked(int screen, int mark); // ScreenMark as int
    void jobFinished(const std::vector<glint::CommandResult>& results);

private:
    class Inner;
    void finish(std::vector<CommandResult> results, const Done& done);
    // Queued to this object's thread.
    template <typename F>
    void post(F f);

    QThread thread_;
    Inner* inner_ = nullptr;
    std::unique_ptr<FleetRunner> fleet_;
    bool busy_ = false;
    QString lastStatus_; // of the fleet run, which the bar's texts repeat
    // What the fleet's line workers read while a run goes on (never changed in place).
    std::shared_ptr<const std::vector<std::vector<StripPageSet>>> programs_;
    std::shared_ptr<const std::vector<GraphicTextCopy>> graphicText_;
};

} // namespace glint
