#pragma once
#include "core/Status.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <optional>

namespace glint::emu {

// What a card keeps through a power cut: its program, clock, brightness, power state,
// parameters and font library. Saved and restored so a virtual card comes back with what
// it held, as a real one does.
struct CardMemory {
    int screen = 0;        // the card's screen number (initial address + 1): the file's key
    int address = 0;       // current bus address
    int model = 0;
    int width = 0;
    int height = 0;
    int colorMode = 1;
    bool powerOn = true;
    int brightness = 16;
    bool clockSet = false;
    QDateTime clock;       // the card's clock when saved (local time, no zone)
    QDateTime savedAtUtc;  // wall time of the save: the clock ran on while the card was off
    int clockWeekday = -1;
    int temperature = 25;
    QByteArray programData; // 0x50 block or KV1300 image
    int programs = 0;
    int partMask = -1;
    QByteArray lineTextData;
    QByteArray timeTempData;
    QByteArray kv1200Params; // raw blocks as received
    QByteArray kv1300Params;
    QByteArray hardwareBlock;
    QByteArray asc16, hzk16, en;
    bool fontComplete = false;

    QJsonObject toJson() const;
    // Refuses a damaged or foreign file with a clear reason.
    static std::optional<CardMemory> fromJson(const QJsonObject& o, QString* error);
};

// "virtual-card-<screen>.json" in dir.
QString cardMemoryPath(const QString& dir, int screen);
// Written to a new file, flushed and synced, then renamed over the old one.
Status saveCardMemory(const QString& dir, const CardMemory& memory);
std::optional<CardMemory> loadCardMemory(const QString& path, QString* error);

} // namespace glint::emu
