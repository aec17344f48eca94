/*
 * Tests serial ports by opening device nodes and querying their terminal settings. The
 * machine-wide check stops at the first usable device and skips probing altogether when the port
 * map has overrides.
 */
#include "link/SerialProbe.h"

#include "link/PortMap.h"

#include <QFile>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace glint {

bool serialDeviceUsable(const QString& path)
{
    // O_NONBLOCK keeps the open from waiting for a carrier signal; O_NOCTTY keeps the device from
    // becoming this process's controlling terminal.
    const int fd = ::open(path.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return false;
    termios t{};
    bool ok = tcgetattr(fd, &t) == 0;
    ::close(fd);
    if (ok && path.startsWith(QLatin1String("/dev/ttyS"))) {
        // A ttyS without a UART reads back an unknown port type through its uart_type
        // sysfs entry.
        QFile type(QStringLiteral("/sys/class/tty/%1/type").arg(path.mid(5)));
        if (type.open(QIODevice::ReadOnly))
            ok = type.readAll().trimmed() != "0";
    }
    return ok;
}

bool serialHardwarePresent(const PortMap& map)
{
    if (!map.overrides().isEmpty())
        return true;
    for (const QString& dev : listSystemSerialDevices())
        if (serialDeviceUsable(dev))
            return true;
    return false;
}

} // namespace glint
