#pragma once
#include "core/LedColours.h"

#include <vector>

class QComboBox;

namespace glint {

// One entry of a colour list: the value the record stores for it, its name (source text,
// localised when shown) and the LEDs it lights ("无" and "黑色" light none).
struct ColourEntry {
    int code;
    const char* name;
    LedColour::Led led;
};
using ColourEntries = std::vector<ColourEntry>;

// The colour lists of the editors offer what the screen can show (LedColour::screenShows),
// in the entries' order; each item carries its code, so a shorter list still stores the
// record's values. Refilling keeps the code selected when the screen still shows it.
void fillColourList(QComboBox* list, const ColourEntries& entries, int colorMode);
// Selects the item of code. A code the screen cannot show selects the colour the screen
// shows for it (red on a mono screen); a code of no entry the first item. Returns the code
// now selected (-1 for an empty list).
int selectColour(QComboBox* list, const ColourEntries& entries, int code, int colorMode);
// The list of the graphic-text screen's strips (single-line text, time-temperature line):
// "黄色", "红色", "绿色", codes 0..2 (core/PartColours.h).
const ColourEntries& partColours();

// The code to store: the one selected, except that a stored colour the screen cannot show
// stays while the colour standing in for it is selected (looking at a record does not
// rewrite it; on the card both look the same).
int chosenColour(const QComboBox* list);

// The code of an item, -1 when there is none.
int colourCode(const QComboBox* list, int index);
int currentColourCode(const QComboBox* list);
// The code of the entry that lights c, -1 when none does.
int codeOf(const ColourEntries& entries, LedColour::Led c);
// The LEDs an entry's code lights (Dark for a code of no entry).
LedColour::Led ledOf(const ColourEntries& entries, int code);

} // namespace glint
