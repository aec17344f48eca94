#pragma once
#include "link/Commands.h"
#include "screens/ScreenConfig.h"

#include <optional>

namespace glint {

class ControllerLink;

// Nothing goes to the card of a screen whose entry the rules refuse
// (ScreenRules::entryProblem) until the entry is corrected; a run over several screens goes
// on with the others. The refusal of screen (0-based, where the entry stands in the table):
// the status that names the field, and the entry's problem text; empty for an entry that
// may be used. Every card command is refused with it (linkTargetOf puts it in the link's
// target), and the send below.
TargetRefusal entryRefusal(const ScreenConfig& entry, int screen);

// The send rule: the refusal as that screen's result (status and reason, error mark,
// LinkError::Refused), already shown on the link's status sink; nullopt when the screen may
// be sent.
std::optional<CommandResult> refuseInvalidScreen(const ControllerLink& link, const ScreenTable& screens, int screen);

} // namespace glint
