// The outdoor configurator's "outdoor.ini" (twelve int32 values) under hostile input: any
// bytes load, values out of their lists are reported, and what loads builds its packet.
#include "configurators/outdoor/OutdoorConfig.h"

#include <QByteArray>
#include <cstdint>

using namespace glint;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const outdoor::SettingsLoad load = outdoor::decodeSettings(bytes);
    const QByteArray packet = outdoor::buildPacket(load.settings);
    if (packet.size() != outdoor::kPacketSize)
        __builtin_trap();
    const outdoor::SettingsLoad again = outdoor::decodeSettings(outdoor::encodeSettings(load.settings));
    if (!again.problem.isEmpty() || !(again.settings == load.settings))
        __builtin_trap();
    return 0;
}
