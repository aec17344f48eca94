#pragma once
#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <cstdint>
#include <map>
#include <vector>

namespace glint::emu {

// Models as the screen table numbers them.
enum CardModelNumber : int { Kv1200_1 = 0, Kv1200_2 = 1, Kv1200_3 = 2, Kv1300_I = 3 };

const char* cardModelName(int model); // "KV1200-1" … "KV1300-I", "?" outside 0..3
inline bool isKv1300Model(int model) { return model == Kv1300_I; }

// What the display does with a decoded page.
enum class PageKind : int {
    FontText,    // character codes drawn with the card's font library
    Bitmap,      // dot image as sent (graphics-mode text, pictures)
    Time,        // template filled from the card's clock
    Countdown,   // KV1300: time left to a target
    Temperature, // template filled from the card's sensor
    AreaPage,    // KV1200-3: a page of the graphic-text area
    LineText,    // KV1200-3: a segment of the single-line text part
    TimeTemp,    // KV1200-3: the time-temperature line
    Unknown,
};
const char* pageKindName(PageKind kind); // "text", "bitmap", "time", …

// One page of a program, read back out of the bytes the card received.
struct DecodedPage {
    PageKind kind = PageKind::Unknown;
    int list = 0;           // page list (KV1300 external-button programs), else 0
    uint16_t marker = 0;    // KV1200 record marker as received (0x5C5C, 0x4C4C, …); 0 on KV1300
    int type = -1;          // KV1300 record type 0..4; -1 elsewhere
    int count = 0;          // content units: 16-bit words (KV1200) or bytes (KV1300)
    QByteArray content;     // KV1200: count words, 2 bytes each little-endian; KV1300: count bytes
    bool hasImage = false;
    int imageSize = 0;      // the size field of a bitmap record (words on KV1200, bytes on KV1300)
    QByteArray bitmap;      // packed dot data as received
    int effect = 0;         // as the card received it (KV1300: the card's own effect numbers)
    int speed = 0;          // KV1200-3 area pages: bit 0x20 is the clear flag
    int dwell = 0;
    uint16_t tag = 0;       // 0xC5C5 in a well-formed KV1200 record
    int imageWidth = 0;     // size of the dot image the record carries, when known
    int imageHeight = 0;
};

// The KV1200 parameter block (command 0x55).
struct Kv1200Params {
    bool valid = false;
    int address = 0;
    int mono = 0;       // 1 = monochrome
    int width = 0;      // dots (the block carries width / 16)
    int height = 0;     // as sent (a KV1200-2 24-dot screen sends 32)
    int rowOrder = 0;
    QByteArray raw;
};

// The KV1300 parameter block (command 0x800D).
struct Kv1300Params {
    bool valid = false;
    int address = 0;
    int fixed3 = 0;     // the constant byte 3
    int rateCode = 0;   // 0 9600, 1 19200, 2 57600, 3 other
    int colorMode = 0;
    int width = 0;
    int height = 0;
    int startMode = 0;
    int oeLevel = 0;
    int programMode = 0;
    QByteArray raw;
};

// The outdoor configurator's scan packet (KV1200 command 0xF0).
struct OutdoorConfig {
    bool valid = false;
    int scanRatio = 0;     // B
    int rowsPerZone = 0;   // C
    int ratio = 0;         // R
    int outputMode = 0;    // O
    int reverse = 0;       // A
    int rowOffset = 0;     // F
    QByteArray raw;        // the 38 bytes
};

// The address configurator's frame (KV1200 command 0xF5).
struct AddressConfig {
    bool valid = false;
    int newAddress = 0; // 0-based
    int width = 0;      // dots
    int height = 0;
    QByteArray raw;
};

// One data transfer as it arrived: every frame (or packet) of one command, in order.
struct TransferRecord {
    int command = 0;       // KV1200 command byte, or KV1300 code
    QByteArray data;
    int pieces = 0;        // frames or packets
    bool complete = false; // closed by what followed it (trailer, next command, end packet)
};

// Everything a card holds, as one copyable value. VirtualCard::snapshot() returns it under
// the card's lock, so a window may read it while the link writes on another thread.
struct CardState {
    int address = 0;          // current bus address (0-based); the configurators can change it
    int initialAddress = 0;
    int model = 0;
    bool outdoor = false;
    bool selected = false;    // the last selection on the line was for this card

    int width = 0;            // what the card drives: from the parameters it received or its set-up
    int height = 0;
    int colorMode = 1;        // 0 mono, 1 bicolour

    bool powerOn = true;
    int brightness = 16;      // 1..16; last level received
    bool clockSet = false;
    QDateTime clock;          // as last set (local time, no zone)
    int clockWeekday = -1;    // the weekday number as received
    int64_t clockSetAtMs = 0; // line time when it was set
    int64_t lastByteAtMs = 0; // line time of the last byte received
    int temperature = 25;     // what the sensor reads

    Kv1200Params kv1200Params;
    Kv1300Params kv1300Params;
    QByteArray hardwareBlock; // KV1300 hardware block as received (0x801A)
    OutdoorConfig outdoorConfig;
    AddressConfig addressConfig;

    // Font library, as the font files were (the KV1200 bit reversal undone).
    QByteArray asc16;
    QByteArray hzk16;
    QByteArray en;            // KV1300 "EN.dat"
    bool fontComplete = false;
    int fontDownloads = 0;

    // The program as received and decoded.
    QByteArray programData;   // KV1200 0x50 block / KV1300 image (S bytes)
    std::vector<DecodedPage> pages;
    QString programError;     // why decoding stopped, empty when the program decoded
    int programs = 0;         // completed program transfers
    int partMask = -1;        // KV1200-3 part presence byte, -1 until received
    QByteArray lineTextData;  // KV1200-3 command 0x57
    QByteArray timeTempData;  // KV1200-3 command 0x58
    int64_t programAtMs = -1; // line time the program (or a part of it) last arrived

    // Link bookkeeping.
    int selections = 0;       // selection frames (or KV1300 connects) answered
    int framesAcked = 0;      // frames/packets acknowledged
    int badFrames = 0;        // frames/packets refused (checksum, length, contents)
    int acksDropped = 0;      // faults applied
    int acksCorrupted = 0;
    int trailers = 0;         // 55 AA 53 F0
    int resets = 0;
    int versionQueries = 0;
    int cableTests = 0;
    int lastCounter = -1;     // KV1300 packet counter of the last packet, -1 before the first
    int counterJumps = 0;     // packets whose counter was not the previous one + 1
    std::map<int, TransferRecord> lastTransfers; // by command
    uint64_t revision = 0;    // grows with every change
};

} // namespace glint::emu
