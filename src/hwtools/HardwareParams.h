#pragma once
#include "core/Status.h"
#include "hwtools/ProfileFile.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>

namespace glint {

// The KV1300 hardware parameters of one card, as the hardware dialog edits them and the
// card receives them (command 0x801A) or reports them (command 0x801E).
struct HardwareParams {
    int newAddress = 1;       // 1-based: the address the card answers at afterwards
    int specialFunction = 0;  // 0 无, 1 GSM, 2 GPRS, 3 外接按钮
    int dataDirection = 0;    // 0 正常, 1 反向
    int pageInterval = 2;     // RAM page interval, seconds
    int scanMode = 16;        // 16, 8, 4, 2, 1 (1/16 … static)
    int scanOutput = 16;      // rows per zone: 16, 8, 4, 2, 1
    int rowOrder = 0;
    int columnOrder = 0;
    int foldPoints = 8;
    QByteArray ramText = "RAM"; // GBK bytes, at most 255
    int loopMode = 0;         // 0 无限循环, 1 次数, 2 时间
    int loopValue = 1;        // 1..255

    bool operator==(const HardwareParams&) const = default;
};

namespace HardwareBlock {

constexpr int kMaxRamText = 255;
constexpr int kReadBackSize = 12;

// Sum of the six little-endian 16-bit words of the first 12 bytes, modulo 65536.
uint16_t checksum(const uint8_t* first12);
// Bytes on the wire for a text of n bytes: (n + 17) with the two lowest bits cleared.
int blockLength(int textBytes);
// What the card can take: a text of at most 255 bytes, a loop value in 1..255, a page
// interval in 0..255, an address from 1 and every other field in one byte. The message
// (localised) tells the operator the range.
Status check(const HardwareParams& p);
// The block sent with 0x801A; refuses (and nothing may be sent) what check() refuses.
Result<QByteArray> build(const HardwareParams& p);

// The first 12 bytes of a read-back reply. A reply with address 0 or loop value 0 (or one
// shorter than 12 bytes) is corrupt. The RAM text is not part of the reply: ramText stays
// as in `base`.
struct ReadBack {
    bool valid = false;
    HardwareParams params;
    int ramTextLength = 0; // byte 9: the length of the RAM text the card holds
};
ReadBack parseReadBack(const QByteArray& reply, const HardwareParams& base = {});

} // namespace HardwareBlock

// The scan-mode list: item k means 16 >> k ("1/16扫描" … "静态扫描").
namespace ScanModes {
QStringList scanModeItems();
// Index of a scan mode value; anything but 16, 8, 4, 2, 1 gives the first item.
int scanModeIndex(int value);
int scanModeValue(int index); // 16 >> index, 16 outside 0..4
// The rows-per-zone items offered for a scan mode item: "每区16行" down to 16 >> k.
QStringList scanOutputItems(int scanModeIndex);
// The item of rows in that list, or 0 when the list has no such item.
int scanOutputIndex(int scanModeIndex, int rows);
} // namespace ScanModes

// The per-card profile "KV1300ScanMode.ini": one section "地址%d" (1-based address) with
// eleven decimal keys in GBK.
namespace ScanModeProfile {

inline const char* kFileName = "KV1300ScanMode.ini";
QString defaultPath(); // ProgramDirectory()/KV1300ScanMode.ini
QByteArray sectionName(int address1);

// The section of address1, with the defaults for missing keys; newAddress = address1.
// List values outside their lists fall back to the first item.
HardwareParams read(const ProfileFile& profile, int address1);
// Writes the eleven keys into the section of p.newAddress.
void write(ProfileFile& profile, const HardwareParams& p);

// File forms: a missing file reads as defaults; a damaged one is reported.
Result<HardwareParams> load(const QString& path, int address1);
Status store(const QString& path, const HardwareParams& p);

} // namespace ScanModeProfile

} // namespace glint
