#pragma once
#include "core/Status.h"

#include <QByteArray>
#include <QStringList>
#include <cstdint>

namespace glint::address {

// What the address configurator sends: a KV1200 card's new bus address and panel size.
struct AddressSettings {
    int controller = 0;  // "KV1200-I", "KV1200-II", "KV1200-III": selection model byte
    int newAddress = 0;  // 0-based ("1" … "128" in the list)
    int width = 128;     // 16..1024
    int height = 16;     // 16..64
    int colorMode = 1;   // "单色", "双色": shown, not sent
    int port = 0;        // "COM1" … "COM16"
    int rate = 2;        // "9600", "19200", "57600"
};

QStringList controllerItems();
QStringList addressItems();
QStringList colorItems();
QStringList portItems();
QStringList rateItems();
int rateValue(int index); // 9600, 19200, 57600; anything else 9600

constexpr int kMinWidth = 16, kMaxWidth = 1024, kWidthStep = 16;
constexpr int kMinHeight = 16, kMaxHeight = 64, kHeightStep = 16;
constexpr uint8_t kCommand = 0xF5;

// The selection model byte of a controller item: 0xC0, 0xC2, 0xC3.
uint8_t modelByte(int controller);
// The height a spin may show for the controller (16, 32, 64), and the width (512 for
// KV1200-I, else the spin's own maximum).
int heightLimit(int controller);
int widthLimit(int controller);

// What the card can take: controller 0..2, new address 0..127, a width in steps of 16 up to
// the controller's limit, a height 16 up to its limit, port 0..15, a rate item. The
// failure names what is wrong; download() sends nothing then.
Status validate(const AddressSettings& s);

// The 5 data bytes of the address frame: 55, new address, 0, width / 16, height.
QByteArray buildFrameData(const AddressSettings& s);

} // namespace glint::address
