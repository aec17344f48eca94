#include "app/AppSession.h"

#include "app/CommandIds.h"
#include "core/Localize.h"
#include "screens/ScreenRules.h"

namespace glint {

LinkWorker::Job AppSession::jobFor(int command, int n)
{
    using T = LinkWorker::Tools;
    auto sendJob = [](std::function<SendOutcome(LinkWorker::Tools&)> f) {
        return [f](LinkWorker::Tools& t) {
            const SendOutcome o = f(t);
            std::vector<CommandResult> r = o.screens;
            if (!o.messageBox.isEmpty()) {
                CommandResult refused; // a warning, whichever screens went before
                refused.message = o.messageBox;
                refused.status = o.status;
                r.push_back(refused);
            }
            // The window shows the last result's status: a run that passed screens over or
            // failed on some ends on the sender's summary, not on the last screen's success.
            if (!o.status.isEmpty() && (r.empty() || r.back().status != o.status)) {
                CommandResult end;
                end.ok = o.ok;
                end.status = o.status;
                r.push_back(end);
            }
            return r;
        };
    };
    switch (command) {
    case cmd::SendData:
    case cmd::SendCurrent:
        return sendJob([n](T& t) { return t.sender.sendCurrent(n); });
    case cmd::SendAll:
        return sendJob([](T& t) { return t.sender.sendAll(t.visit); });
    case cmd::GroupSend:
        return sendJob([n](T& t) { return t.sender.groupSend(n); });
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

std::vector<GraphicTextCopy> AppSession::graphicTextSnapshot(const ProgramModel& model)
{
    std::vector<GraphicTextCopy> out;
    out.reserve(size_t(model.size()));
    for (int i = 0; i < model.size(); ++i)
        out.push_back(GraphicTextCopy::of(model.node(i)));
    return out;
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

QString AppSession::invalidEntriesStatus(const ScreenTable& table)
{
    const QStringList problems = ScreenRules::tableProblems(table);
    if (problems.isEmpty())
        return {};
    return LocalizeUiText(QStringLiteral("状态: %1；修正前不会向这些显示屏发送")).arg(problems.join(QStringLiteral("；")));
}

} // namespace glint
