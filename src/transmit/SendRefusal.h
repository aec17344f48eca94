#pragma once
#include "link/Commands.h"
#include "screens/ScreenConfig.h"

#include <optional>

namespace glint {

class ControllerLink;

// The send rule for a screen whose entry the rules refuse (ScreenRules::entryProblem):
// nothing goes to its card until the entry is corrected. The refusal is that screen's
// result (status and reason, error mark, LinkError::Refused), already shown on the link's
// status sink; nullopt when the screen may be sent. A run over several screens goes on
// with the others.
std::optional<CommandResult> refuseInvalidScreen(const ControllerLink& link, const ScreenTable& screens, int screen);

} // namespace glint
