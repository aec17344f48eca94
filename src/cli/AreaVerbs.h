#pragma once
// What the area verbs share (verbs_area*.cpp).
#include "cli/Cli.h"

#include "project/ProgramModel.h"

namespace glint::cli::area {

// Page attributes as the area editor's controls give them; effect numbered from 1 as listed.
struct AttributeOptions {
    std::optional<int> effect, speed, dwell, clear;
    bool any() const { return effect || speed || dwell || clear; }
};
AttributeOptions attributeOptions(Context& ctx, Args& args, bool* ok);

// The area of a graphic-text screen; the "图文区" part is added when the screen has none yet
// and create is set. Reported, null, when the screen has no area.
AreaContent* areaOf(Context& ctx, ProgramModel& model, int screen, bool create, bool* added = nullptr);
// The part mask of the screen's entry (an area alone when it has none yet).
uint32_t maskOf(const ScreenNode& node);
// "glintctl: message" on stderr; Failed.
int fail(Context& ctx, const QString& message);
// Says on stderr, as the area editor shows it, when the card cannot show the screen's area.
void warnIfAreaLeftOut(Context& ctx, const ScreenNode& node);

inline constexpr Opt kClearOpt{"--clear", "0|1", "播放时清场：1 是，0 否"};
inline constexpr Opt kAreaDwellOpt{"--dwell", "D", "停留时间，单位 0.1 秒（0..65535）"};

} // namespace glint::cli::area
