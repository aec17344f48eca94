#pragma once
#include "emulator/CardState.h"

#include <QJsonObject>

namespace glint::emu {

// What a card holds, for files and scripts: see the field list in README (glintsim).
QJsonObject cardStateToJson(const CardState& state);

} // namespace glint::emu
