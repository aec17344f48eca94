#pragma once
// The editor's rules live with the screen table, where glintctl applies them too.
#include "screens/ScreenRules.h"

namespace glint {
namespace ScreenEditRules = ScreenRules;
}
