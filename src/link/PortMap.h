#pragma once
#include "core/Status.h"
#include "link/SerialPort.h"

#include <QMap>
#include <QString>
#include <QStringList>

namespace glint {

class VirtualLine;

// Which device each COM number stands for. Files keep COM numbers (COM1..COM20); this
// map, kept in the user's configuration under [ports], turns them into device nodes.
// Default COMn → /dev/ttyS<n-1>; the value "virtual" means the in-process virtual line.
class PortMap {
public:
    static constexpr int kMaxPort = 20;
    static QString defaultDevice(int n);          // "/dev/ttyS<n-1>"
    static QString virtualDevice() { return QStringLiteral("virtual"); }

    // Reads [ports] COM1..COM20 of file (default: UserConfigFile()). Missing file or
    // keys leave the defaults; empty values are ignored.
    static PortMap load(const QString& file = QString());
    // Writes the overridden entries back, leaving the file's other sections alone.
    Status save(const QString& file = QString()) const;

    QString deviceFor(int n) const;
    bool isVirtual(int n) const { return deviceFor(n) == virtualDevice(); }
    bool isOverridden(int n) const { return devices_.contains(n); }
    // An empty device (or the default one) removes the override. Numbers outside
    // 1..kMaxPort are ignored.
    void setDevice(int n, const QString& device);
    // Overrides of the command line (--port COMn=DEVICE) on top of the stored ones.
    void applyOverrides(const QMap<int, QString>& overrides);
    const QMap<int, QString>& overrides() const { return devices_; }

    bool operator==(const PortMap&) const = default;

private:
    QMap<int, QString> devices_;
};

// The serial devices present on this machine, for the port list of the settings editor:
// /dev/serial/by-id/*, /dev/ttyUSB*, /dev/ttyACM*, /dev/ttyS*.
QStringList listSystemSerialDevices();

// The standard factory: a TermiosSerialPort on the mapped device, or a BusSerialPort on
// virtualLine for ports mapped to "virtual". With virtualLine null such a port fails to
// open with a message saying that no virtual cards are attached.
PortFactory makePortFactory(PortMap map, VirtualLine* virtualLine = nullptr);

} // namespace glint
