/*
 * Turns card commands and program sends into the closures a FleetRunner runs on its lines. A
 * ScreenWork handles one screen through the LineTools it is given, and eachScreen() makes the work
 * of a whole line from it. What the commands and the sender report is folded into one ScreenResult
 * per screen. The closures hold their parameters by value, so they can run after the function that
 * made them has returned.
 */
#include "fleet/FleetJobs.h"

#include "fleet/FleetResults.h"
#include "transmit/ScreenLink.h"

#include <algorithm>

namespace glint {

int commandGapMs(CardCommand c)
{
    switch (c) {
    case CardCommand::On:
    case CardCommand::Off:
    case CardCommand::Clock:
        return ControllerCommands::kAllScreensPauseMs;
    default:
        return 0;
    }
}

namespace {
// Fills only screen and result; the other fields keep their defaults.
ScreenResult of(const CommandResult& r)
{
    ScreenResult out;
    out.screen = r.screen;
    out.result = r;
    return out;
}
} // namespace

ScreenWork commandWork(CardCommand c)
{
    return [c](LineTools& t, int n) -> ScreenResult {
        const ScreenConfig& e = t.screens().at(n);
        switch (c) {
        case CardCommand::On: return of(t.commands.switchScreen(n, true));
        case CardCommand::Off: return of(t.commands.switchScreen(n, false));
        case CardCommand::Clock: return of(t.commands.setClock(n));
        case CardCommand::Version: return of(t.commands.readVersion(n));
        case CardCommand::Reset: return of(t.commands.reset(linkTargetOf(e)));
        case CardCommand::Fonts: return of(t.commands.downloadFonts(n));
        case CardCommand::LoadParameters: {
            LoadScreenResult load = loadScreenParameters(t.commands, e);
            // of() takes just the CommandResult part of load, so the refusal text has to be copied
            // over by hand before load goes away.
            ScreenResult r = of(load);
            r.screen = n;
            if (load.refused)
                r.result.status = load.message; // the editor's own words
            return r;
        }
        case CardCommand::CableTest: return of(t.commands.cableTest(linkTargetOf(e)));
        }
        return of(CommandResult{});
    };
}

ScreenWork brightnessWork(int level)
{
    return [level](LineTools& t, int n) { return of(t.commands.setBrightness(n, level)); };
}

// Searches from the end, so the last result for the screen wins: with results for screens 1, 0, 1
// the third one is taken for screen 1. Without any, the outcome's own status stands, as Busy when
// the send was skipped and Refused otherwise.
ScreenResult sendResultOf(const SendOutcome& out, int screen)
{
    ScreenResult r;
    r.screen = screen;
    const auto own = std::find_if(out.screens.rbegin(), out.screens.rend(),
                                  [screen](const CommandResult& c) { return c.screen == screen; });
    if (own != out.screens.rend()) {
        r.result = *own;
    } else {
        r.result.screen = screen;
        r.result.status = out.status;
        r.result.error = out.skipped ? LinkError::Busy : LinkError::Refused;
    }
    if (!out.messageBox.isEmpty())
        r.result.message = out.messageBox;
    // Comes last, so a refused program counts as failed whatever result was found above.
    if (out.refusal != ImageRefusal::None) {
        r.result.ok = false;
        r.code = refusalCode(out.refusal);
    }
    return r;
}

LineWork sendEachWork()
{
    return eachScreen([](LineTools& t, int n) { return sendResultOf(t.sender.sendScreen(n), n); }, ProgramSender::kSendAllGapMs);
}

LineWork groupSendWork(int source)
{
    // One target at a time through the group send itself, so each screen's result comes
    // as it ends.
    return eachScreen(
        [source](LineTools& t, int n) { return sendResultOf(t.sender.groupSend(source, {n}), n); }, 0);
}

// A table of three entries gives 0, 1, 2: screens count from 0 here.
std::vector<int> allScreens(const ScreenTable& table)
{
    std::vector<int> out;
    for (int i = 0; i < table.size(); ++i)
        out.push_back(i);
    return out;
}

// The model test does not leave source itself out. A source the table lacks gives an empty list.
std::vector<int> groupScreens(const ScreenTable& table, int source)
{
    std::vector<int> out;
    const ScreenConfig* cfg = table.find(source);
    if (!cfg)
        return out;
    for (const ScreenConfig& c : table.entries())
        if (c.model == cfg->model)
            out.push_back(c.address);
    return out;
}

} // namespace glint
