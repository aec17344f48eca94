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
    // This run puts every port on one device whatever the map says (the window's
    // --virtual line): the list shows that device alone, and nothing can be chosen.
    void setRunDevice(const QString& device);

private:
    void refresh();
    void choose(int index);

    PortMap map_;
    int com_ = 1;
    QString runDevice_;
};

} // namespace glint
