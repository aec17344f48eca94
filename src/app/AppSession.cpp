#include "app/AppSession.h"

#include "app/CommandIds.h"

namespace glint {

LinkWorker::Job AppSession::jobFor(int command, int n)
{
    auto sendJob = [](std::function<SendOutcome(ProgramSender&)> f) {
        return [f](LinkWorker::Tools& t) {
            SendOutcome o = f(t.sender);
            std::vector<CommandResult> r = o.screens;
            if (!o.messageBox.isEmpty()) {
                if (r.empty())
                    r.push_back(CommandResult{});
                r.front().message = o.messageBox;
            }
            return r;
        };
    };
    using T = LinkWorker::Tools;
    switch (command) {
    case cmd::SendData:
    case cmd::SendCurrent:
        return sendJob([n](ProgramSender& s) { return s.sendCurrent(n); });
    case cmd::SendAll:
        return [](LinkWorker::Tools& t) {
            SendOutcome o = t.sender.sendAll(t.visit);
            std::vector<CommandResult> r = o.screens;
            if (!o.messageBox.isEmpty()) {
                r.push_back(CommandResult{});
                r.back().message = o.messageBox;
                r.back().status = o.status;
            }
            return r;
        };
    case cmd::GroupSend:
        return sendJob([n](ProgramSender& s) { return s.groupSend(n); });
    case cmd::SetClock:
    case cmd::ClockCurrent:
        return [n](T& t) { return std::vector<CommandResult>{t.commands.setClock(n)}; };
    case cmd::ClockAll:
        return [](T& t) { return t.commands.setClockAll(); };
    case cmd::ScreenOnMenu:
    case cmd::OnCurrent:
        return [n](T& t) { return std::vector<CommandResult>{t.commands.switchScreen(n, true)}; };
    case cmd::ScreenOffMenu:
    case cmd::OffCurrent:
        return [n](T& t) { return std::vector<CommandResult>{t.commands.switchScreen(n, false)}; };
    case cmd::OnAll:
        return [](T& t) { return t.commands.switchAll(true); };
    case cmd::OffAll:
        return [](T& t) { return t.commands.switchAll(false); };
    case cmd::SendFonts:
        return [n](T& t) { return std::vector<CommandResult>{t.commands.downloadFonts(n)}; };
    case cmd::SystemVersion:
        return [n](T& t) { return std::vector<CommandResult>{t.commands.readVersion(n)}; };
    default:
        return {};
    }
}

AppSession::Outcome AppSession::outcomeOf(const std::vector<CommandResult>& results)
{
    Outcome out;
    for (const CommandResult& r : results) {
        if (r.screen >= 0 && r.mark != ScreenMark::None)
            out.marks.push_back({r.screen, r.mark});
        if (!r.message.isEmpty())
            out.messages.push_back({r.message, r.ok});
    }
    if (!results.empty())
        out.status = results.back().status;
    return out;
}

} // namespace glint
