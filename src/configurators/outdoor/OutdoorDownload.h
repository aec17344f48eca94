#pragma once
#include "configurators/outdoor/OutdoorConfig.h"

#include <QString>

namespace glint {
class ControllerLink;
}

namespace glint::outdoor {

struct DownloadResult {
    bool ok = false;
    QString status; // the status line text ("状态: 发送数据完成!")
    QString detail; // why the port could not be used, or why the settings were refused
    bool refused = false; // settings outside what the card takes: nothing was sent
};

// "下载配置": selects the card at the address item with model byte 0xC2 and sends the
// scan packet as one frame with command 0xF0. The link must run with the outdoor
// configurator's parameters. Status texts go to the link's sink as they happen.
DownloadResult download(ControllerLink& link, const OutdoorSettings& settings);

} // namespace glint::outdoor
