/*
 * Runs one complete address download over the link: check the settings, open the port, look for a
 * card, send it the frame, release the port. The card's present address is not known, so it is
 * searched for by trying addresses in turn. Progress goes to the link's status sink, and the last
 * text also stays in the result.
 */
#include "configurators/address/AddressDownload.h"

#include "core/Localize.h"
#include "link/ControllerLink.h"

namespace glint::address {
namespace {

void say(ControllerLink& link, DownloadResult& r, const QString& text)
{
    r.status = LocalizeUiText(text);
    link.status(r.status);
}

} // namespace

DownloadResult download(ControllerLink& link, const AddressSettings& s)
{
    DownloadResult r;
    // Refusal comes before the port is touched, and leaves the status empty with the reason in
    // detail.
    if (const Status valid = validate(s); !valid) {
        r.refused = true;
        r.detail = valid.message;
        return r;
    }
    const int comPort = s.port + 1;
    const int rate = rateValue(s.rate);
    link.releasePort();
    link.setCurrentPort(comPort, rate, false);
    // The address frame's acknowledgement carries no checksum byte, whatever the controller.
    link.setLinkMode(0);
    // A port that cannot be opened would fail all 64 tries the same way: say so once.
    if (!link.selectPort()) {
        r.detail = link.portError();
        say(link, r, QStringLiteral("状态: 没有检测到MDX10系列控制系统!"));
        return r;
    }
    link.applySettings(rate, 'S');

    const uint8_t model = modelByte(s.controller);
    for (int a = 0; a < 64; ++a) {
        say(link, r, QStringLiteral("状态: 正在连接--%1号显示屏").arg(a + 1));
        if (link.ConnectCard(a, model)) {
            r.foundAddress = a;
            say(link, r, QStringLiteral("状态: 连接--%1号显示屏成功").arg(a + 1));
            // The search ends at the lowest address that answers, so with several cards on the
            // line only that one gets the new address.
            break;
        }
    }
    // This tests whether an address is present, not its value: 0 is a valid find.
    if (!r.foundAddress) {
        r.detail = link.portError();
        say(link, r, QStringLiteral("状态: 没有检测到MDX10系列控制系统!"));
        link.releasePort();
        return r;
    }
    const int a = *r.foundAddress;
    // A result that reaches the frameSends limit counts as failure; a lower one counts as success.
    if (link.SendFrame(kCommand, buildFrameData(s)) >= link.parameters().frameSends) {
        say(link, r, QStringLiteral("状态: %1号显示屏发送数据错误,请重试!").arg(a + 1));
    } else {
        r.ok = true;
        say(link, r, QStringLiteral("状态: %1号显示屏加载成功,当前地址为%2!").arg(a + 1).arg(s.newAddress + 1));
    }
    link.releasePort();
    return r;
}

} // namespace glint::address
