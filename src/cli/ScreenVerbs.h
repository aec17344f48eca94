#pragma once
#include "screens/ScreenConfig.h"

#include <QString>

namespace glint::cli {

// One entry as "glintctl screens" lists it.
QString screenLine(const ScreenConfig& c);

} // namespace glint::cli
