#pragma once
#include "core/Status.h"

#include <QByteArray>
#include <QHash>

namespace glint {

// The KV1200 font library made from GNU Unifont's bitmaps, so a fresh install can load a
// card without font files of the user's own. The layouts are the classic 16-dot ones:
// ASC16 holds 256 cells of 8 × 16 dots (16 bytes, one per row), HZK16 the GB2312 chart in
// zone and position order, cell (zone − 1) × 94 + (position − 1), 16 × 16 dots (32 bytes,
// two per row); the leftmost dot is the high bit.

// One Unifont glyph: 16 rows, each the row's dots with the leftmost as the high bit of a
// width-bit number.
struct UnifontGlyph {
    int width = 8; // 8 or 16
    uint16_t rows[16] = {};
};

// unifont.hex: one glyph a line, "CODE:BITMAP" with CODE 4–6 hex digits and BITMAP 32
// (8 wide) or 64 (16 wide) hex digits. A damaged line is an error naming its number.
Result<QHash<char32_t, UnifontGlyph>> parseUnifontHex(const QByteArray& text);

// 4096 bytes: the printable ASCII cells from the glyphs; control codes, DEL and the bytes
// from 0x80 up (on the card those start a GB2312 pair) stay blank.
QByteArray makeAsc16(const QHash<char32_t, UnifontGlyph>& glyphs);

// kHzk16Bytes: zones 1 to 89, which hold every character GB2312 assigns (zone 87 is its
// last). Unassigned cells and characters the glyphs lack stay blank; a glyph 8 dots wide
// is centred in its 16-dot cell.
QByteArray makeHzk16(const QHash<char32_t, UnifontGlyph>& glyphs);

} // namespace glint
