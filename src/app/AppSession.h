#pragma once
#include "app/LinkWorker.h"
#include "link/Commands.h"
#include "project/ProgramModel.h"
#include "screens/ScreenConfig.h"

#include <QString>
#include <optional>
#include <vector>

namespace glint {

// What the main window works on, without a widget: the screen table and the card jobs
// of its commands with what their results mean for the window. The window gathers the
// user's choice, asks the session for the job, runs it on the link worker and shows the
// outcome the session reads from the results.
class AppSession {
public:
    ScreenTable& screens() { return screens_; }
    const ScreenTable& screens() const { return screens_; }
    // The settings editor works on a copy of the table and hands the edited one back here.
    void replaceScreens(const ScreenTable& edited) { screens_ = edited; }

    // The card job of a command (the command ids of app/CommandIds.h) for screen n; an
    // empty job for a command that has none or runs on many screens (fleetRunFor).
    static LinkWorker::Job jobFor(int command, int n);
    // The work of a command on many screens (send all, group send of screen n, the "all"
    // forms of on, off and clock): each line at once; nullopt for the other commands.
    static std::optional<LinkWorker::FleetRun> fleetRunFor(int command, int n, const ScreenTable& table);

    // Whether the send commands can send this screen's program (every model can).
    static bool canSend(const ScreenConfig& screen) { return ProgramSender::canSend(screen.model); }
    // The graphic-text parts of every screen of the model, in screen order, for the link
    // worker (LinkWorker::setGraphicText): the editors go on changing the originals while a
    // send runs.
    static std::vector<GraphicTextCopy> graphicTextSnapshot(const ProgramModel& model);

    // What a finished job leaves on the window.
    struct Outcome {
        struct Mark {
            int screen;
            ScreenMark mark;
        };
        struct Message {
            QString text;
            bool ok;
        };
        std::vector<Mark> marks;       // tree node images, in order
        std::vector<Message> messages; // message boxes, in order
        QString status;                // the status text left at the end; empty: unchanged
    };
    static Outcome outcomeOf(const std::vector<CommandResult>& results);

    // The status text naming the entries the rules refuse ("状态: 第2项（…）：…；…"), empty when
    // every entry can be used.
    static QString invalidEntriesStatus(const ScreenTable& table);

private:
    ScreenTable screens_;
};

} // namespace glint
