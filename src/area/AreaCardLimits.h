#pragma once
#include <QString>
#include <cstdint>

namespace glint {

// What a KV1200-3 card can hold of a graphic-text area and its single line. The editors and
// glintctl keep values inside these limits; the send says what it had to change or leave
// out of a value stored beyond them.

// A page's (and the single line's) dwell goes to the card in two bytes: tenths of a second.
constexpr int kMaxCardDwell = 65535;
// What the card receives for a stored dwell: 0..kMaxCardDwell, a larger value as the largest.
int cardDwell(int dwell);
// The editors' refusal of a dwell outside 0..kMaxCardDwell.
QString dwellRangeText();
// The send's note for n area pages whose dwell went as the largest the card holds.
QString areaDwellCutText(int n);
// The send's note for a single line whose dwell went as the largest.
QString lineDwellCutText();

// Rows the time line (at the top) and the single line (at the bottom) take from the area.
int areaExtraRows(uint32_t partMask);
// Whether the card shows area pages h dots high beside e rows of the other parts: any
// height on a screen taller than 64 dots, else only 16, 32, 48 or 64.
bool cardShowsAreaHeight(int h, int e);
// Why the pages of an area h dots high are left out (the editor and the send say it);
// empty when the card shows them.
QString areaLeftOutText(int h, int e);

} // namespace glint
