#pragma once
#include "core/Status.h"
#include "link/SerialPort.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>

namespace glint {

class VirtualLine;

// Which device each COM number stands for. Files keep COM numbers (COM1..COM20); this
// map, kept in the user's configuration under [ports], turns them into device nodes.
// Default COMn → /dev/ttyS<n-1>; the value "virtual" means the in-process virtual line,
// "rfc2217://HOST:PORT" a serial device server on the network.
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
    // Why device cannot stand for a port ("rfc2217://host" without a port, ...); empty
    // when it can. Device paths are only checked when opened.
    static QString deviceProblem(const QString& device);
    const QMap<int, QString>& overrides() const { return devices_; }

    bool operator==(const PortMap&) const = default;

private:
    QMap<int, QString> devices_;
};

// The serial devices present on this machine, for the port list of the settings editor:
// /dev/serial/by-id/*, /dev/ttyUSB*, /dev/ttyACM*, /dev/ttyS*.
QStringList listSystemSerialDevices();

// One entry of the port chooser: the device path, and for a stable by-id link the node
// it points at now ("/dev/ttyUSB0"), for a node the by-id names that point at it.
struct SerialDeviceEntry {
    QString path;
    QStringList sameDevice;
    // "/dev/serial/by-id/usb-FTDI_FT232R-if00-port0 (/dev/ttyUSB0)" or "/dev/ttyS0".
    QString label() const;
};
// As listSystemSerialDevices(), below the given directories (tests use their own).
QList<SerialDeviceEntry> listSerialDeviceEntries(const QString& byIdDir = QStringLiteral("/dev/serial/by-id"),
                                                 const QString& devDir = QStringLiteral("/dev"));

// "rfc2217://a.b.c.d:port" for a device server at ip (first octet first) and port. An
// address 0.0.0.0 or a port outside 1..65535 still gives the URL, and opening it says what
// is wrong.
QString networkDeviceUrl(const std::array<uint8_t, 4>& ip, int port);
// "192.168.1.20" as the record stores it (first octet first); nullopt unless it is four
// decimal numbers 0..255 separated by dots.
std::optional<std::array<uint8_t, 4>> parseIpv4(const QString& text);

// A port for one device value of the map: a device path, "virtual" (on virtualLine) or
// "rfc2217://HOST:PORT". Not yet open.
std::unique_ptr<SerialPort> makePortForDevice(int comPort, const QString& device, VirtualLine* virtualLine = nullptr);

// The standard factory: a TermiosSerialPort on the mapped device, an Rfc2217SerialPort for
// ports mapped to "rfc2217://HOST:PORT", or a BusSerialPort on virtualLine for ports mapped
// to "virtual". With virtualLine null such a port fails to
// open with a message saying that no virtual cards are attached.
PortFactory makePortFactory(PortMap map, VirtualLine* virtualLine = nullptr);

} // namespace glint
