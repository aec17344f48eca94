#pragma once
#include "link/Commands.h"
#include "link/ControllerLink.h"
#include "transmit/Sender.h"

#include <QObject>
#include <QThread>
#include <functional>
#include <memory>
#include <vector>

namespace glint {

// Owns the link of the main window and runs its jobs, one at a time, on a worker thread,
// so the window keeps painting and answering while a card is busy. Status texts and the
// end of a job come back to the window's thread as signals.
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

    LinkWorker(PortFactory factory, Clock& clock, QObject* parent = nullptr);
    ~LinkWorker() override;

    // Both take effect before the next job starts.
    void setScreens(const ScreenTable& table);
    // Page sets copied on the window's thread when a send starts (see snapshotPrograms).
    void setPrograms(std::vector<std::vector<StripPageSet>> programs);
    // The graphic-text parts of every screen, copied on the window's thread when a send
    // starts (AppSession::graphicTextSnapshot). A KV1200-3 screen without a copy here is
    // passed over by the send and named in its status.
    void setGraphicText(std::vector<GraphicTextCopy> copies);

    bool busy() const { return busy_; }
    // Starts job on the worker; false (nothing started) while another runs.
    bool start(Job job);
    // Starts job and waits for it with a local event loop (the windows keep painting;
    // user input waits). For modal dialogs that need the answer.
    std::vector<CommandResult> runAndWait(Job job);

    // Lends the worker's link to a modal dialog of the window (screen settings, hardware
    // parameters), whose card work runs on threads of its own: while lent, no job starts and
    // busy() is true, and everything queued for the worker before has run, so the link is
    // never used from two threads at once. nullptr while a job runs or the link is lent.
    ControllerLink* lendLink();
    void takeLinkBack();
    bool linkLent() const { return lent_; }

Q_SIGNALS:
    void statusText(const QString& text);
    void progress(int percent, const QString& text);
    void busyChanged(bool busy);
    void screenVisited(int screen);
    void screenMarked(int screen, int mark); // ScreenMark as int
    void jobFinished(const std::vector<glint::CommandResult>& results);

private:
    class Inner;
    QThread thread_;
    Inner* inner_ = nullptr;
    bool busy_ = false;
    bool lent_ = false;
};

} // namespace glint
