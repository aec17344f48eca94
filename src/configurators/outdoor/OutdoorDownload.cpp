/*
 * Sends the outdoor scan packet to one card at a known address, so unlike the address download it
 * does not search. Once the settings are accepted, every outcome passes through finish(), which
 * releases the port, reports the text to the link's sink and builds the result.
 */
#include "configurators/outdoor/OutdoorDownload.h"

#include "core/Localize.h"
#include "link/ControllerLink.h"

namespace glint::outdoor {
namespace {

DownloadResult finish(ControllerLink& link, bool ok, const QString& text, const QString& detail = {})
{
    link.releasePort();
    DownloadResult r{ok, LocalizeUiText(text), detail};
    link.status(r.status);
    return r;
}

} // namespace

DownloadResult download(ControllerLink& link, const OutdoorSettings& s)
{
    if (const Status valid = validate(s); !valid) {
        DownloadResult r;
        r.refused = true;
        r.detail = valid.message;
        return r;
    }
    const int comPort = s.port + 1;
    const int rate = rateValue(s.rate);
    // Whatever port the link still holds is let go before the new number and rate are set.
    link.releasePort();
    link.setCurrentPort(comPort, rate, false);
    link.setLinkMode(1);
    if (!link.selectPort())
        return finish(link, false, QStringLiteral("状态: 与控制卡通讯错误!"), link.portError());
    link.applySettings(rate, 'S');
    const QByteArray packet = buildPacket(s);

    // The chosen controller model plays no part here; the model byte is fixed.
    if (s.address < 0 || s.address >= 64 || !link.ConnectCard(s.address, 0xC2))
        return finish(link, false, QStringLiteral("状态: 与控制卡通讯错误!"), link.portError());

    link.status(LocalizeUiText(QStringLiteral("状态: 正在发送数据....")));
    link.sleepMs(20);
    // Reaching the frameSends limit counts as failure, and detail stays empty in that case.
    if (link.SendFrame(kCommand, packet) >= link.parameters().frameSends)
        return finish(link, false, QStringLiteral("状态: 发送数据错误!"));
    return finish(link, true, QStringLiteral("状态: 发送数据完成!"));
}

} // namespace glint::outdoor
