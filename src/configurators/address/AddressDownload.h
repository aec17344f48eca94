#pragma once
#include "configurators/address/AddressConfig.h"

#include <QString>
#include <optional>

namespace glint {
class ControllerLink;
}

namespace glint::address {

struct DownloadResult {
    bool ok = false;
    std::optional<int> foundAddress; // 0-based address of the card that answered
    QString status;
    QString detail; // why the port could not be used, or why the settings were refused
    bool refused = false; // settings outside what the card takes: nothing was sent
};

// "下载配置": finds the first card that answers on addresses 0..63 and sends it the
// address frame (command 0xF5). The link must run with the address configurator's
// parameters. Status texts go to the link's sink as they happen.
DownloadResult download(ControllerLink& link, const AddressSettings& settings);

} // namespace glint::address
