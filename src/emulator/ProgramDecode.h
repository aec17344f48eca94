#pragma once
#include "core/Status.h"
#include "emulator/CardState.h"

#include <QByteArray>
#include <vector>

namespace glint::emu {

// The card's own readers of the program images it receives. They never trust a length
// field: a damaged image gives the pages read so far and a message saying where it broke.
struct DecodeResult {
    std::vector<DecodedPage> pages;
    QString error; // empty when the whole image was read
};

// KV1200-1 (model 0) / KV1200-2 (model 1) program (command 0x50): page records one after
// the other. Bitmap records carry width × rows dots; rows follows from screenWidth (16 or
// 32 rows), else from screenHeight (16 → 16 rows, else 32).
DecodeResult decodeStripProgram(const QByteArray& image, int model, int screenWidth, int screenHeight);

// KV1300-I program (commands 0x8016/0x8017): the 1024-byte header, then one chain of
// records (normal programs) or a table of page lists with one chain each (external buttons).
// Bitmap records are screenWidth × screenHeight dots, 1 byte (mono) or 2 bytes per 8 dots.
DecodeResult decodeKv1300Program(const QByteArray& image, int screenWidth, int screenHeight, int colorMode);

// KV1200-3 graphic-text area pages (command 0x50). The packing of each page follows from
// the screen height: above 64 the monochrome row packing, else by size.
DecodeResult decodeAreaProgram(const QByteArray& image, int screenWidth, int screenHeight);
// KV1200-3 single-line text part (0x57): one page per screen-wide segment.
DecodeResult decodeLineText(const QByteArray& data, int screenWidth);
// KV1200-3 time-temperature part (0x58): one page; content holds the k field entries.
DecodeResult decodeTimeTemp(const QByteArray& data);

// The KV1300 effect number a stored effect 0..14 becomes, and back (10 and 14 both
// become 2; back gives 10).
int kv1300EffectFromStored(int stored);
int storedEffectFromKv1300(int effect);

} // namespace glint::emu
