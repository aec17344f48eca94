#include "configurators/address/AddressConfig.h"

#include <QString>

namespace glint::address {

QStringList controllerItems() { return {QStringLiteral("KV1200-I"), QStringLiteral("KV1200-II"), QStringLiteral("KV1200-III")}; }

QStringList addressItems()
{
    QStringList l;
    for (int i = 1; i <= 128; ++i)
        l << QString::number(i);
    return l;
}

QStringList colorItems() { return {QStringLiteral("单色"), QStringLiteral("双色")}; }

QStringList portItems()
{
    QStringList l;
    for (int i = 1; i <= 16; ++i)
        l << QStringLiteral("COM%1").arg(i);
    return l;
}

QStringList rateItems() { return {QStringLiteral("9600"), QStringLiteral("19200"), QStringLiteral("57600")}; }

int rateValue(int index)
{
    switch (index) {
    case 1: return 19200;
    case 2: return 57600;
    default: return 9600;
    }
}

uint8_t modelByte(int controller)
{
    switch (controller) {
    case 1: return 0xC2;
    case 2: return 0xC3;
    default: return 0xC0;
    }
}

int heightLimit(int controller)
{
    switch (controller) {
    case 0: return 16;
    case 1: return 32;
    default: return 64;
    }
}

int widthLimit(int controller) { return controller == 0 ? 512 : kMaxWidth; }

QByteArray buildFrameData(const AddressSettings& s)
{
    QByteArray d(5, '\0');
    d[0] = static_cast<char>(0x55);
    d[1] = static_cast<char>(s.newAddress & 0xFF);
    d[2] = 0;
    d[3] = static_cast<char>((s.width / 16) & 0xFF);
    d[4] = static_cast<char>(s.height & 0xFF);
    return d;
}

} // namespace glint::address
