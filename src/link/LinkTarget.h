#pragma once
#include <QString>
#include <vector>

namespace glint {

// The line a card hangs on: a COM number (the port map turns it into a device) at a rate,
// or the screen's own serial device server on the network.
struct LineSettings {
    int comPort = 1;
    int rate = 115200;
    bool rs485 = false;    // the line turns around: a pause after each exchange
    QString networkDevice; // "rfc2217://a.b.c.d:port"; empty: the COM port

    bool operator==(const LineSettings&) const = default;
};

// Set by the caller when its record of a card holds values its rules refuse (an impossible
// model, size or rate): no command addresses that card, and each ends with these texts.
struct TargetRefusal {
    QString status; // the status text of the refused command
    QString detail; // the record and the field it names
    explicit operator bool() const { return !status.isEmpty(); }
    bool operator==(const TargetRefusal&) const = default;
};

// How the link reaches one card: its bus address, the framing it speaks and its line.
// The caller fills these from its own records; the link knows nothing else of a screen.
struct LinkTarget {
    int address = 0;  // the screen number, which is the card's bus address
    int linkMode = 0; // 0, 1, 2: KV1200 framing (model byte C0, C2, C3); 3: KV1300
    LineSettings line;
    TargetRefusal refusal; // empty: the card may be addressed

    bool operator==(const LinkTarget&) const = default;
};

// The cards the link can address, in address order (entry i has address i).
using LinkTargets = std::vector<LinkTarget>;

// What the parameter-load command writes into a card: the screen's size, colour and
// options as the card's parameter block carries them.
struct CardParameters {
    int address = 0;
    int model = 0;
    int width = 128;
    int height = 16;
    int colorMode = 0;
    int rowOrder = 2;
    int rate = 9600;
    int startMode = 1;
    int oeLevel = 0;
    int programMode = 0;

    bool operator==(const CardParameters&) const = default;
};

} // namespace glint
