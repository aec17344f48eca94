#pragma once
#include "hwtools/HardwareParams.h"
#include "link/Commands.h"

namespace glint {

// "回读检查": the card's hardware parameters read back and checked, for the hardware
// dialog and glintctl alike.
struct HardwareReadBackOutcome {
    enum class Kind { NoAnswer, Corrupt, Read };
    Kind kind = Kind::NoAnswer;
    CommandResult command;   // the card command (its status texts)
    HardwareParams params;   // Read: what the card holds, the RAM text kept from base
    int ramTextLength = 0;   // Read: the length of the RAM text on the card
    QByteArray raw;          // the 12 bytes of the reply
    QString message;         // the text the operator sees (localised)
    bool ok() const { return kind == Kind::Read; }
};
HardwareReadBackOutcome readBackHardware(ControllerCommands& commands, int screen, const HardwareParams& base = {});

} // namespace glint
