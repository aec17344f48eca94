#include "transmit/ScreenLink.h"

#include "core/Localize.h"
#include "link/PortMap.h"
#include "screens/ScreenRules.h"

namespace glint {

QString screenNetworkDevice(const ScreenConfig& screen)
{
    return screen.commMethod == 1 ? networkDeviceUrl(screen.ipAddress, screen.netPort) : QString();
}

LinkTarget linkTargetOf(const ScreenConfig& s)
{
    return {s.address, s.model, {s.comPort, s.baudRate, s.serialInterface == 1, screenNetworkDevice(s)}};
}

LinkTargets linkTargetsOf(const ScreenTable& table)
{
    LinkTargets out;
    out.reserve(size_t(table.size()));
    for (const ScreenConfig& s : table.entries())
        out.push_back(linkTargetOf(s));
    return out;
}

CardParameters cardParametersOf(const ScreenConfig& s)
{
    return {s.address, s.model,   s.width,     s.height,  s.colorMode,
            s.rowOrder, s.baudRate, s.startMode, s.oeLevel, s.programMode};
}

LoadScreenResult loadScreenParameters(ControllerCommands& commands, const ScreenConfig& entry)
{
    LoadScreenResult out;
    out.screen = entry.address;
    if (isKv1300(entry.model)) {
        const QString refusal = ScreenRules::kv1300CardRefusal(entry, commands.cardKind(entry.address));
        if (!refusal.isEmpty()) {
            out.refused = true;
            out.message = LocalizeUiText(refusal);
            out.error = LinkError::Refused;
            return out;
        }
    }
    // An entry the rules refuse gets no parameters until it is corrected (the card's own
    // limit above names a KV1300-I size more exactly).
    if (const ScreenRules::EntryProblem p = ScreenRules::entryProblem(entry)) {
        out.refused = true;
        out.message = p.text;
        out.error = LinkError::Refused;
        return out;
    }
    static_cast<ControllerCommands::LoadResult&>(out) = commands.loadParameters(linkTargetOf(entry), cardParametersOf(entry));
    return out;
}

} // namespace glint
