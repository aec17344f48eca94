/*
 * Holds the choices and limits of the address configurator and turns its settings into the frame's
 * data bytes. Settings store list positions, so the item lists and the functions that translate a
 * position must keep the same order. validate has to pass before buildFrameData is used, because
 * the latter checks nothing and keeps just the low byte of each value.
 */
#include "configurators/address/AddressConfig.h"
#include "core/Localize.h"

#include <QString>

namespace glint::address {

QStringList controllerItems() { return {QStringLiteral("KV1200-I"), QStringLiteral("KV1200-II"), QStringLiteral("KV1200-III")}; }

QStringList addressItems()
{
    // Position 0 is shown as 1 and position 127 as 128, matching the 0-based newAddress.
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
    // Any other number gets the largest limit, so validate checks the controller before it asks
    // for a height.
    switch (controller) {
    case 0: return 16;
    case 1: return 32;
    default: return 64;
    }
}

int widthLimit(int controller) { return controller == 0 ? 512 : kMaxWidth; }

Status validate(const AddressSettings& s)
{
    if (s.controller < 0 || s.controller > 2)
        return Status::failure(LocalizeUiText(QStringLiteral("控制卡型号必须是 1..3")));
    if (s.newAddress < 0 || s.newAddress > 127)
        return Status::failure(LocalizeUiText(QStringLiteral("新地址 %1：必须是 1..128")).arg(s.newAddress + 1));
    if (s.width < kMinWidth || s.width > kMaxWidth || s.height < kMinHeight || s.height > kMaxHeight)
        return Status::failure(LocalizeUiText(QStringLiteral("屏幕尺寸 %1 x %2：宽度必须在 %3..%4 之间，高度在 %5..%6 之间"))
                                   .arg(s.width).arg(s.height).arg(kMinWidth).arg(kMaxWidth).arg(kMinHeight).arg(kMaxHeight));
    // 200 leaves a remainder of 8 and is refused; 208 is 13 steps and passes.
    if (s.width % kWidthStep != 0)
        return Status::failure(LocalizeUiText(QStringLiteral("宽度 %1：必须是 16 的倍数（控制卡收到的是宽度 / 16）")).arg(s.width));
    // The general bounds are checked above and this one is per card: 1024 x 64 passes there but
    // fails for KV1200-I, which ends at 512 x 16.
    if (s.width > widthLimit(s.controller) || s.height > heightLimit(s.controller))
        return Status::failure(LocalizeUiText(QStringLiteral("KV1200-%1 的屏幕最大 %2 x %3 点"))
                                   .arg(QStringList{"I", "II", "III"}.value(s.controller))
                                   .arg(widthLimit(s.controller))
                                   .arg(heightLimit(s.controller)));
    if (s.port < 0 || s.port > 15)
        return Status::failure(LocalizeUiText(QStringLiteral("串口 COM%1：必须是 COM1..COM16")).arg(s.port + 1));
    if (s.rate < 0 || s.rate > 2)
        return Status::failure(LocalizeUiText(QStringLiteral("波特率必须是 9600、19200 或 57600")));
    return Status::success();
}

QByteArray buildFrameData(const AddressSettings& s)
{
    // A newAddress of 4 with a 128 x 32 panel gives 55 04 00 08 20 in hex, as 128 / 16 is 8.
    QByteArray d(5, '\0');
    d[0] = static_cast<char>(0x55);
    d[1] = static_cast<char>(s.newAddress & 0xFF);
    d[2] = 0;
    d[3] = static_cast<char>((s.width / 16) & 0xFF);
    d[4] = static_cast<char>(s.height & 0xFF);
    return d;
}

} // namespace glint::address
