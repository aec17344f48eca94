/*
 * Turns a broken rule in a screen's entry into refusal texts, and for the program senders into a
 * finished result that is also shown on the link.
 */
#include "transmit/SendRefusal.h"

#include "core/Localize.h"
#include "link/ControllerLink.h"
#include "screens/ScreenRules.h"

namespace glint {

TargetRefusal entryRefusal(const ScreenConfig& entry, int screen)
{
    const ScreenRules::EntryProblem problem = ScreenRules::entryProblem(entry);
    if (!problem)
        return {};
    // Positions count from 0 and the text from 1, so position 2 reads 3号.
    return {LocalizeUiText(QStringLiteral("状态: %1号显示屏的参数有误，未发送（%2），请在“设置屏参”中修正").arg(screen + 1).arg(problem.text)),
            ScreenRules::entryProblemText(entry, screen)};
}

std::optional<CommandResult> refuseInvalidScreen(const ControllerLink& link, const ScreenTable& screens, int screen)
{
    // A number the table doesn't hold also gives nullopt, so a caller must look the screen up
    // itself before using it.
    const ScreenConfig* cfg = screens.find(screen);
    if (!cfg)
        return std::nullopt;
    const TargetRefusal refusal = entryRefusal(*cfg, screen);
    if (!refusal)
        return std::nullopt;
    CommandResult r;
    r.screen = screen;
    r.error = LinkError::Refused;
    r.mark = ScreenMark::Error;
    r.detail = refusal.detail;
    r.status = refusal.status;
    link.status(r.status);
    return r;
}

} // namespace glint
