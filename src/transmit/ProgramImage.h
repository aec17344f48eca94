#pragma once
#include "core/Status.h"
#include "strip/StripPageSet.h"

#include <QByteArray>
#include <QString>
#include <vector>

namespace glint {

// The program images strip and KV1300 cards receive, built from a screen's page sets in
// tree order. Pure functions: the senders in Sender.h put them on the wire.

constexpr int kStripImageCapacity = 262144;
constexpr int kKv13ImageCapacity = 233472;
constexpr int kKv13HeaderSize = 1024;
constexpr int kKv13MaxButtonPageSets = 170;

// Why an image could not be built; each reason has its own text and way of showing.
enum class ImageRefusal {
    None,
    NoContent,         // "状态：当前显示屏没有节目内容！" (status text)
    TooManyPageSets,   // "页面数超过最大值，170个页面！" (message box)
    TooLarge,          // "发送内容过大！" (message box)
};

struct ProgramImage {
    QByteArray bytes;
    ImageRefusal refusal = ImageRefusal::None;
    bool ok() const { return refusal == ImageRefusal::None; }
};

// The user-visible text of a refusal.
QString refusalText(ImageRefusal r);
// True when the refusal is shown in a message box rather than in the status bar.
bool refusalIsMessageBox(ImageRefusal r);

// Strip program image (command 0x50) of a KV1200-1 (model 0: 64 content words per
// record) or KV1200-2 (model 1: 256 words) screen. Larger than 262144 bytes: refused
// (TooLarge), never truncated.
ProgramImage buildStripProgramImage(int model, const std::vector<const StripPageSet*>& sets);
// One record of that image, as the card reads it.
QByteArray stripRecordBytes(int model, const StripPage& page);

// KV1300 effect numbers for the stored effect 0..14; effect 14 also forces dwell 0.
int kv13Effect(int storedEffect);

// KV1300 program image (commands 0x8016/0x8017): the 1024-byte header, the record area,
// zero-filled and padded so its size S (stored at offset 1020) is a multiple of 4.
// programMode 0: one chain of all records; 1: one block per page set (external buttons).
ProgramImage buildKv13ProgramImage(int programMode, const std::vector<const StripPageSet*>& sets);
// The first payload of a KV1300 transfer: two bytes, both S / 4096 + 1.
QByteArray kv13SizePayload(int imageSize);

} // namespace glint
