#pragma once
// How glintctl runs card work on screens: through the fleet runner, one worker per line,
// and how it reports. Without --json each text once on stdout: the status texts as the
// window shows them, a message box's text, and after several screens the names of those
// not done. With --json stdout carries only the results (FleetResults.h), nothing else: an
// array of one object per screen, or the one object of a verb that takes one screen only.
#include "cli/Cli.h"
#include "fleet/FleetRunner.h"
#include "link/PortMap.h"

#include <QJsonObject>
#include <functional>
#include <vector>

namespace glint::cli {

struct CardRun {
    std::vector<int> screens; // 0-based
    LineWork work;
    ProgramSource programs;
    GraphicTextSource graphicText;
    bool json = false;
    bool single = false;   // a verb of one screen by nature: --json prints its object alone
    bool send = false;     // the closing summary speaks of sending
    bool progress = false; // print the progress texts too (long transfers of commands)
    // Results whose texts go to stderr instead (a refusal of bad input).
    std::function<bool(const ScreenResult&)> elsewhere;
    // Extra fields of a screen's JSON object (hw read: the parameters).
    std::function<void(const ScreenResult&, QJsonObject&)> moreJson;
};

// Runs the work and prints what it did. The summary is returned for the exit code.
FleetSummary runCards(Context& ctx, const ScreenTable& table, CardRun run);

// 0 when every screen was done, else 1.
int exitFor(const FleetSummary& summary);

// The port map of this run: the user's configuration with the --port overrides.
PortMap portMapOf(Context& ctx);

} // namespace glint::cli
