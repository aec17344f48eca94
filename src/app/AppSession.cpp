/*
 * Translates a command id and a screen number into work for the link worker, and the results of
 * that work into what the window displays. A command for one screen becomes a job and one for
 * several screens a fleet run; an id that a lookup does not handle gets an empty answer there.
 * Jobs keep just the screen number and reach the sender and the card commands through the Tools
 * they run with.
 */
#include "app/AppSession.h"

#include "app/CommandIds.h"
#include "fleet/FleetJobs.h"
#include "core/Localize.h"
#include "screens/ScreenRules.h"

namespace glint {

LinkWorker::Job AppSession::jobFor(int command, int n)
{
    using T = LinkWorker::Tools;
    // Flattens a SendOutcome into the result list the other jobs return: the screens' results,
    // then the message box if there is one, then a closing status if it is still needed.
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
                // No message is set here, so this entry adds no further message box. If the last
                // screen ended on "A" and the summary is "B", "B" is appended; a refusal added
                // just above already has the summary's status, so nothing follows it.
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
    case cmd::SetClock:
    case cmd::ClockCurrent:
        return [n](T& t) { return std::vector<CommandResult>{t.commands.setClock(n)}; };
    case cmd::ScreenOnMenu:
    case cmd::OnCurrent:
        return [n](T& t) { return std::vector<CommandResult>{t.commands.switchScreen(n, true)}; };
    case cmd::ScreenOffMenu:
    case cmd::OffCurrent:
        return [n](T& t) { return std::vector<CommandResult>{t.commands.switchScreen(n, false)}; };
    case cmd::SendFonts:
        return [n](T& t) { return std::vector<CommandResult>{t.commands.downloadFonts(n)}; };
    case cmd::SystemVersion:
        return [n](T& t) { return std::vector<CommandResult>{t.commands.readVersion(n)}; };
    default:
        return {};
    }
}

std::optional<LinkWorker::FleetRun> AppSession::fleetRunFor(int command, int n, const ScreenTable& table)
{
    using Run = LinkWorker::FleetRun;
    auto commandRun = [&](CardCommand c) {
        return Run{allScreens(table), eachScreen(commandWork(c), commandGapMs(c)), false, Run::Visit::None};
    };
    switch (command) {
    case cmd::SendAll:
        // Each screen's node is selected as its send begins.
        return Run{allScreens(table), sendEachWork(), true, Run::Visit::OnStart};
    case cmd::GroupSend: {
        // The model of screen n decides below whether nodes get selected, so an n that is not in
        // the table gives no run at all.
        const ScreenConfig* cfg = table.find(n);
        if (!cfg)
            return std::nullopt;
        // A KV1300 or KV1200-3 target's node once its transfer ended.
        const bool selects = cfg->model == 2 || cfg->model == 3;
        return Run{groupScreens(table, n), groupSendWork(n), true, selects ? Run::Visit::OnDone : Run::Visit::None};
    }
    case cmd::ClockAll:
        return commandRun(CardCommand::Clock);
    case cmd::OnAll:
        return commandRun(CardCommand::On);
    case cmd::OffAll:
        return commandRun(CardCommand::Off);
    default:
        return std::nullopt;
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
    // The last status counts even when it is empty: "A" followed by "" leaves out.status empty,
    // and "A" is not brought back. Hence sendJob puts its closing status at the end of the list.
    if (!results.empty())
        out.status = results.back().status;
    return out;
}

QString AppSession::invalidEntriesStatus(const ScreenTable& table)
{
    const QStringList problems = ScreenRules::tableProblems(table);
    if (problems.isEmpty())
        return {};
    // The template is localized before the problems are filled in, so LocalizeUiText gets the same
    // fixed text whatever the table holds.
    return LocalizeUiText(QStringLiteral("状态: %1；修正前不会向这些显示屏发送")).arg(problems.join(QStringLiteral("；")));
}

} // namespace glint
