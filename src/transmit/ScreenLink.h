#pragma once
#include "link/Commands.h"
#include "screens/ScreenConfig.h"

#include <QString>

namespace glint {

// How the link reaches a screen of the table: its address, its model's framing, its COM
// port, rate and interface, or its device server when it is set to the network; and, for an
// entry the rules refuse, the refusal every card command for it ends with (SendRefusal.h).
LinkTarget linkTargetOf(const ScreenConfig& screen);
LinkTargets linkTargetsOf(const ScreenTable& table);
// The device server a screen's commands go through when its commMethod is 1 (network),
// "rfc2217://a.b.c.d:port" from its stored ipAddress and netPort; empty for a screen on a
// COM port.
QString screenNetworkDevice(const ScreenConfig& screen);
// What the parameter-load command writes into the screen's card.
CardParameters cardParametersOf(const ScreenConfig& screen);

// The operation "载入参数" of the settings editor and glintctl: a KV1300-I entry is first
// checked against what its card takes (the card says whether it stands indoors or
// outdoors); a refused entry leaves nothing on the card, refused is set and message holds
// the editor's text. An entry the rules refuse is refused so too, before any question to
// its card: status and message hold the refusal's text. Then the parameter block goes to
// the card of the entry (the link's entry for its address is replaced by it).
struct LoadScreenResult : ControllerCommands::LoadResult {
    bool refused = false;
};
LoadScreenResult loadScreenParameters(ControllerCommands& commands, const ScreenConfig& entry);

} // namespace glint
