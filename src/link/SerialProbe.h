#pragma once
#include <QString>

namespace glint {

class PortMap;

// Whether path answers as a serial port: it opens, takes the terminal calls, and for a
// /dev/ttyS* node the kernel found a UART behind it (those nodes exist on most machines
// whether or not one is there).
bool serialDeviceUsable(const QString& path);

// Whether there is hardware to talk to: a port the user mapped, or a usable serial
// device of this machine.
bool serialHardwarePresent(const PortMap& map);

} // namespace glint
