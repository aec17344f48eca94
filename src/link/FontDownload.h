#pragma once
#include "link/Commands.h"

#include <QByteArray>
#include <QString>

namespace glint {

inline constexpr int kAsc16Bytes = 4096;
inline constexpr int kHzk16Bytes = 267616;
inline constexpr int kKv1200FontImageBytes = kAsc16Bytes + kHzk16Bytes; // 271712
// Larger font files are refused rather than read into memory.
inline constexpr qint64 kMaxFontFileBytes = 16 * 1024 * 1024;

// Bit 0 becomes bit 7, bit 1 bit 6, …
uint8_t reverseBits(uint8_t b);
// The first 4096 bytes of ASC16 and the first 267616 of HZK16, each zero-padded to its
// size, every byte bit-reversed.
QByteArray kv1200FontImage(const QByteArray& asc16, const QByteArray& hzk16);

// Reads a font file found with findDataFile(name): the user's own beside the settings file,
// else the library installed with the program (ASC16 and HZK16, made from GNU Unifont; no
// EN.dat is installed). A clear error when it is missing, unreadable or too large.
Result<QByteArray> readFontFile(const QString& name);

// Loads the card of screen n with its font library: ASC16 + HZK16 (KV1200, command
// 0x54) or HZK16 + EN.dat (KV1300, commands 0x8010…0x8015, 0x80F0). A missing file is
// named in the status, with the directory it belongs in.
CommandResult downloadFontLibrary(ControllerLink& link, int n);

} // namespace glint
