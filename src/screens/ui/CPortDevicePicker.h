#pragma once
#include "link/PortMap.h"

#include <QComboBox>

namespace glint {

// The device behind a COM number (the Linux port map): its default, the serial devices
// found (by-id names with the node they point at) and the virtual line. A choice is saved
// in the user's configuration at once; the settings file does not change.
class CPortDevicePicker : public QComboBox {
    Q_OBJECT
public:
    explicit CPortDevicePicker(QWidget* parent = nullptr);

    // The COM number whose device is shown.
    void setComPort(int com);
    int comPort() const { return com_; }

private:
    void refresh();
    void choose(int index);

    PortMap map_;
    int com_ = 1;
};

} // namespace glint
