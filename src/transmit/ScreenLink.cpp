/*
 * Turns screen entries into what the link needs (targets, device-server addresses, parameter
 * blocks) and loads parameters into a card with them. One helper builds every target, so a lone
 * entry and a whole table get the same fields and the same rule check. A load passes the entry
 * rules first, then, for a KV1300, the question to its card, and only after both does the block go
 * out.
 */
#include "transmit/ScreenLink.h"

#include "core/Localize.h"
#include "link/PortMap.h"
#include "screens/ScreenRules.h"
#include "transmit/SendRefusal.h"

namespace glint {

QString screenNetworkDevice(const ScreenConfig& screen)
{
    return screen.commMethod == 1 ? networkDeviceUrl(screen.ipAddress, screen.netPort) : QString();
}

namespace {
// The position is separate from s.address because the refusal text numbers the screen by it: a
// table walk passes the index, while a lone entry has only its stored address.
LinkTarget targetAt(const ScreenConfig& s, int screen)
{
    return {s.address, s.model, {s.comPort, s.baudRate, s.serialInterface == 1, screenNetworkDevice(s)}, entryRefusal(s, screen)};
}
} // namespace

LinkTarget linkTargetOf(const ScreenConfig& s) { return targetAt(s, s.address); }

LinkTargets linkTargetsOf(const ScreenTable& table)
{
    LinkTargets out;
    out.reserve(size_t(table.size()));
    for (int i = 0; i < table.size(); ++i)
        out.push_back(targetAt(table.at(i), i));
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
    const LinkTarget target = linkTargetOf(entry);
    // An entry the rules refuse gets nothing, not even the question of its card's kind:
    // the command layer's refusal names the field.
    if (target.refusal) {
        // This assignment replaces the whole base part of out, the screen set above included, so
        // refused and message have to be set after it.
        static_cast<ControllerCommands::LoadResult&>(out) = commands.loadParameters(target, cardParametersOf(entry));
        out.refused = true;
        out.message = out.status;
        return out;
    }
    if (isKv1300(entry.model)) {
        const QString refusal = ScreenRules::kv1300CardRefusal(entry, commands.cardKind(entry.address));
        if (!refusal.isEmpty()) {
            out.refused = true;
            out.message = LocalizeUiText(refusal);
            out.error = LinkError::Refused;
            return out;
        }
    }
    static_cast<ControllerCommands::LoadResult&>(out) = commands.loadParameters(target, cardParametersOf(entry));
    return out;
}

} // namespace glint
