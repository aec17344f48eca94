#include "transmit/SendRefusal.h"

#include "core/Localize.h"
#include "link/ControllerLink.h"
#include "screens/ScreenRules.h"

namespace glint {

std::optional<CommandResult> refuseInvalidScreen(const ControllerLink& link, const ScreenTable& screens, int screen)
{
    const ScreenConfig* cfg = screens.find(screen);
    if (!cfg)
        return std::nullopt;
    const QString problem = ScreenRules::entryProblemText(*cfg, screen);
    if (problem.isEmpty())
        return std::nullopt;
    CommandResult r;
    r.screen = screen;
    r.error = LinkError::Refused;
    r.mark = ScreenMark::Error;
    r.detail = problem;
    r.status = LocalizeUiText(QStringLiteral("状态: %1号显示屏的参数有误，未发送（%2），请在“设置屏参”中修正")
                                  .arg(screen + 1)
                                  .arg(ScreenRules::entryProblem(*cfg).text));
    link.status(r.status);
    return r;
}

} // namespace glint
