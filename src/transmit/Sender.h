#pragma once
#include "link/Commands.h"
#include "transmit/GraphicTextSender.h"
#include "transmit/ProgramImage.h"
#include "transmit/ScreenLink.h"

#include <functional>
#include <optional>
#include <vector>

namespace glint {

// A screen's program as the sender reads it: its page sets in tree order.
using ProgramSource = std::function<std::vector<const StripPageSet*>(int screen)>;
// A graphic-text screen's parts as the sender reads them; nullopt when the client holds no
// copy of that screen's program (the screen is then passed over, never cleared).
using GraphicTextSource = std::function<std::optional<GraphicTextProgram>(int screen)>;

// What one send left behind: per screen marks, the status shown last, and a text for a
// message box when the program was refused that way.
struct SendOutcome {
    bool ok = false;
    bool skipped = false; // a transmission was already running, or nothing to do
    QString status;
    QString messageBox;
    std::vector<CommandResult> screens; // one per target, in order
    std::vector<int> notSent;           // screens passed over or failed, in order (send all, group)
    ImageRefusal refusal = ImageRefusal::None; // the program was refused before any traffic
};

// Sends the programs of every model: strip (KV1200-1/-2) and KV1300 images, and the four
// transfers of a graphic-text screen (KV1200-3). Runs on the link's thread; reports through
// the link's status sink and the callbacks.
class ProgramSender {
public:
    using ScreenCallback = std::function<void(int screen)>;
    using MarkCallback = std::function<void(int screen, ScreenMark mark)>;

    static constexpr int kSendAllGapMs = 1000;

    ProgramSender(ControllerLink& link, ProgramSource source);

    // The screens to send to (a copy); the link is told how to reach each of them.
    void setScreens(const ScreenTable& table);
    const ScreenTable& screens() const { return screens_; }

    // The tree selects each target's node after its transfer.
    void onTargetDone(ScreenCallback cb) { targetDone_ = std::move(cb); }
    void onMark(MarkCallback cb) { mark_ = std::move(cb); }

    // The current screen (busy flag set for the whole send).
    SendOutcome sendCurrent(int screen);
    // One screen of a send to all: its send, or, for a screen this program cannot send,
    // a result that names it as not sent.
    SendOutcome sendScreen(int screen);
    // Every screen in order, 1000 ms apart; visit() runs before each (the tree selects it).
    SendOutcome sendAll(const ScreenCallback& visit = {});
    // The current screen's program to every screen of the same model (graphic-text: and
    // size; the others are named in the status).
    SendOutcome groupSend(int screen);
    // The same to the given screens of groupTargets(screen) only (one line's share).
    SendOutcome groupSend(int screen, const std::vector<int>& targets);
    // The screens a group send of screen reaches: those of its model, in table order.
    std::vector<int> groupTargets(int screen) const;

    // Where KV1200-3 screens take their parts from. Without it they are passed over.
    // The single line is rendered from its text just before it is sent unless the program
    // brings its own renderLineText: projects do not keep the line's pages.
    void setGraphicTextSource(GraphicTextSource s) { graphicText_ = std::move(s); }

    // Whether a screen's model is sent by this sender.
    static bool canSend(int model) { return model >= 0 && model <= 3; }

    // The status that names screens a send passed over or could not send, for screen
    // numbers counted from 0: "状态: 2号显示屏、4号显示屏未发送成功".
    static QString notSentStatus(const std::vector<int>& screens);

private:
    SendOutcome stripSend(int screen);
    SendOutcome kv13Send(int screen, const std::vector<int>& targets);
    SendOutcome graphicTextSend(int screen);
    SendOutcome graphicTextGroupSend(int screen, const std::vector<int>& targets);
    // The screen's parts with the single line rendered for its width; nullopt: no copy.
    std::optional<GraphicTextProgram> graphicTextProgram(int screen) const;
    SendOutcome passedOver(int screen);
    void endNamingNotSent(SendOutcome& out, size_t attempted);
    bool stripTransfer(int target, const QByteArray& image, CommandResult& r);
    void markTarget(CommandResult& r, ScreenMark mark);
    // A target whose entry the rules refuse gets its refusal in out (true); nothing is sent.
    bool refused(int target, SendOutcome& out);

    ControllerLink& link_;
    ScreenTable screens_;
    ProgramSource source_;
    ScreenCallback targetDone_;
    MarkCallback mark_;
    GraphicTextSource graphicText_;
};

} // namespace glint
