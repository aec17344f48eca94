#pragma once
#include "core/Status.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace glint::outdoor {

// What the outdoor configurator's lists and boxes hold, as list indexes (the order of
// the settings file "outdoor.ini").
struct OutdoorSettings {
    int controller = 0;  // "KV1200-I", "KV1200-II", "KV1200-III" (shown, not sent)
    int address = 0;     // "1" … "64"
    int port = 0;        // "COM1" … "COM16"
    int rate = 2;        // "9600", "19200", "57600"
    int scanMode = 4;    // "静态扫描方式" … "1/16扫描方式": B = 2^index
    int scanOutput = 4;  // "每区1行" … "每区16行": C = 2^index
    int rowOrder = 0;    // "正常输出", "每8行反相", "每4行反相", "每2行反相", "全部反相"
    int rowOffset = 2;   // "+1", "-1", "正常"
    int hidden2 = 0;     // the never-shown boxes "2", "4", "8": kept from the file
    int hidden4 = 0;
    int hidden8 = 0;
    int reverse = 0;     // "反相" (column reversal)
    int fold = 1;        // never shown: 0 "4列打折", 1 "8列打折"

    bool operator==(const OutdoorSettings&) const = default;
};

// What the card can take: every choice within its list, address 0..63, port 0..15. The
// failure names what is wrong; download() sends nothing then.
Status validate(const OutdoorSettings& s);

QStringList controllerItems();
QStringList addressItems();
QStringList portItems();
QStringList rateItems();
QStringList scanModeItems();
QStringList scanOutputItems();
QStringList rowOrderItems();
QStringList rowOffsetItems();

int rateValue(int index); // 9600, 19200, 57600; anything else 9600

constexpr int kPacketSize = 38;
constexpr uint8_t kCommand = 0xF0;

// The 38-byte scan configuration sent as the data of one frame with command 0xF0.
QByteArray buildPacket(const OutdoorSettings& s);

// "outdoor.ini": twelve little-endian int32 values.
inline const char* kFileName = "outdoor.ini";
QByteArray encodeSettings(const OutdoorSettings& s);
struct SettingsLoad {
    OutdoorSettings settings;
    bool found = false;  // the file was there
    QString problem;     // set when the file was damaged; the affected values keep their defaults
};
SettingsLoad decodeSettings(const QByteArray& bytes);
SettingsLoad loadSettings(const QString& path);
Status saveSettings(const OutdoorSettings& s, const QString& path);

// Where the program keeps outdoor.ini: beside the executable when that directory is
// writable (the layout of the older program), else the user's configuration directory.
QString settingsPath();

} // namespace glint::outdoor
