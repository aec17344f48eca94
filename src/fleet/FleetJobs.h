#pragma once
// The multi-screen work of the commands, as line work for the runner: each screen's own
// procedure with the gap its line needs between two screens.
#include "fleet/FleetRunner.h"

#include <vector>

namespace glint {

// The card commands that run on a set of screens.
enum class CardCommand { On, Off, Clock, Version, Reset, Fonts, LoadParameters, CableTest };

// 200 ms between two screens of a line for switching and the clock; none for the others.
int commandGapMs(CardCommand c);
// One screen's procedure. Load parameters checks the entry against its card first: a
// refused entry ends with code "refused" and the editor's text as its message. A screen
// whose entry the rules refuse gets nothing from any of them (code "invalid-settings").
ScreenWork commandWork(CardCommand c);
// Brightness level 1..16 as the card receives it.
ScreenWork brightnessWork(int level);

// Each screen's own program, 1000 ms apart on a line (the send to all).
LineWork sendEachWork();
// The program of screen source to each screen (a group send; 50 ms after a KV1200 screen,
// 300 ms after a KV1300 screen, as the group send waits).
LineWork groupSendWork(int source);

// A send's outcome for one screen as its result: the screen's own result, the refusal
// that kept the program back (its code and message box), or "not sent".
ScreenResult sendResultOf(const SendOutcome& out, int screen);

// Every screen of the table, in order; the screens a group send of source reaches (those
// of its model, in table order).
std::vector<int> allScreens(const ScreenTable& table);
std::vector<int> groupScreens(const ScreenTable& table, int source);

} // namespace glint
