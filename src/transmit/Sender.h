#pragma once
#include "link/Commands.h"
#include "transmit/ProgramImage.h"

#include <functional>
#include <vector>

namespace glint {

// A screen's program as the sender reads it: its page sets in tree order.
using ProgramSource = std::function<std::vector<const StripPageSet*>(int screen)>;

// What one send left behind: per screen marks, the status shown last, and a text for a
// message box when the program was refused that way.
struct SendOutcome {
    bool ok = false;
    bool skipped = false; // a transmission was already running, or nothing to do
    QString status;
    QString messageBox;
    std::vector<CommandResult> screens; // one per target, in order
};

// Sends strip and KV1300 programs. Graphic-text screens (KV1200-3) are not sent here.
// Runs on the link's thread; reports through the link's status sink and the callbacks.
class ProgramSender {
public:
    using ScreenCallback = std::function<void(int screen)>;
    using MarkCallback = std::function<void(int screen, ScreenMark mark)>;

    static constexpr int kSendAllGapMs = 1000;

    ProgramSender(ControllerLink& link, ProgramSource source);

    // The tree selects each target's node after its transfer.
    void onTargetDone(ScreenCallback cb) { targetDone_ = std::move(cb); }
    void onMark(MarkCallback cb) { mark_ = std::move(cb); }

    // The current screen (busy flag set for the whole send).
    SendOutcome sendCurrent(int screen);
    // Every screen in order, 1000 ms apart; visit() runs before each (the tree selects it).
    SendOutcome sendAll(const ScreenCallback& visit = {});
    // The current screen's program to every screen of the same model.
    SendOutcome groupSend(int screen);

    // Whether a screen's model is sent by this sender.
    static bool canSend(int model) { return model == 0 || model == 1 || model == 3; }

private:
    SendOutcome stripSend(int screen);
    SendOutcome kv13Send(int screen, const std::vector<int>& targets);
    bool stripTransfer(int target, const QByteArray& image, CommandResult& r);
    void markTarget(CommandResult& r, ScreenMark mark);

    ControllerLink& link_;
    ProgramSource source_;
    ScreenCallback targetDone_;
    MarkCallback mark_;
};

} // namespace glint
