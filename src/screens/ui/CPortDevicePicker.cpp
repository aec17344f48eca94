/*
 * Shows which serial device stands behind one COM number and lets the operator pick another.
 * Setting the COM number, setting the run device and picking a row all end in refresh(), which
 * rebuilds rows, current row and tooltip from the port map. Each row carries its device path as
 * item data, and that data, not the label, goes into the map. While a run device is set, the list
 * holds that one row and picks are ignored.
 */
#include "screens/ui/CPortDevicePicker.h"

#include "core/Localize.h"
#include "widgets/MessageSink.h"

#include <QSignalBlocker>
#include <algorithm>

namespace glint {

CPortDevicePicker::CPortDevicePicker(QWidget* parent) : QComboBox(parent), map_(PortMap::load())
{
    setToolTip(LocalizeUiText(QStringLiteral("此串口号使用的串口设备")));
    connect(this, &QComboBox::activated, this, &CPortDevicePicker::choose);
    refresh();
}

void CPortDevicePicker::setComPort(int com)
{
    com_ = com;
    refresh();
}

void CPortDevicePicker::setRunDevice(const QString& device)
{
    runDevice_ = device;
    refresh();
}

void CPortDevicePicker::refresh()
{
    const QString device = map_.deviceFor(com_);
    // Rebuilding moves the current index several times; listeners of this box must not take that
    // for a choice.
    QSignalBlocker b(this);
    clear();
    if (!runDevice_.isEmpty()) {
        const bool virtualLine = runDevice_ == PortMap::virtualDevice();
        addItem(virtualLine ? LocalizeUiText(QStringLiteral("虚拟线路（本次运行）")) : runDevice_, runDevice_);
        setToolTip(LocalizeUiText(QStringLiteral("本次运行所有串口都接到程序内的虚拟控制卡线路；"
                                                 "不带 --virtual 启动时使用保存的串口设备 (COM%1 → %2)"))
                       .arg(com_)
                       .arg(device));
        return;
    }
    // Row 0 carries an empty string, so choosing it hands setDevice() no path.
    addItem(LocalizeUiText(QStringLiteral("默认 (%1)")).arg(PortMap::defaultDevice(com_)), QString());
    // By-id names next to the node they point at: "…/usb-FTDI_…-port0 (/dev/ttyUSB0)".
    QList<SerialDeviceEntry> devices = listSerialDeviceEntries();
    const bool listed =
        std::any_of(devices.begin(), devices.end(), [&](const SerialDeviceEntry& d) { return d.path == device; });
    // A saved device that is not found now, such as an unplugged adapter, still gets a row;
    // otherwise findData() below could not select it.
    if (map_.isOverridden(com_) && device != PortMap::virtualDevice() && !listed)
        devices.prepend({device, {}});
    for (const SerialDeviceEntry& d : devices)
        if (d.path != PortMap::defaultDevice(com_))
            addItem(d.label(), d.path);
    addItem(LocalizeUiText(QStringLiteral("虚拟")), PortMap::virtualDevice());
    // findData() returns -1 for a path without a row, as for an override equal to the default
    // path, which the loop skips; max() then lands on row 0.
    setCurrentIndex(map_.isOverridden(com_) ? std::max(0, findData(device)) : 0);
    setToolTip(QStringLiteral("COM%1 → %2").arg(com_).arg(device));
}

void CPortDevicePicker::choose(int index)
{
    if (!runDevice_.isEmpty())
        return;
    map_.setDevice(com_, itemData(index).toString());
    if (const Status saved = map_.save(); !saved.ok)
        showMessage(this, saved.message, MessageKind::Warning);
    // Runs after a failed save too, so the list shows the map as it stands in memory.
    refresh();
}

} // namespace glint
