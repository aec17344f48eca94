/*
 * Sends a project's programs to one screen, to all screens, or from one screen to its group. The
 * handler checks the arguments, loads the table and the project, then fills a CardRun with the
 * target screens, the work to do and two callbacks that supply the programs. runCards does the
 * sending, and exitFor turns its result into the exit status.
 */
#include "cli/CardRun.h"

#include "fleet/FleetJobs.h"
#include "transmit/Sender.h"

namespace glint::cli {
namespace {

int send(Context& ctx, Args& args)
{
    const bool all = args.flag(QStringLiteral("--all"));
    const bool json = args.flag(QStringLiteral("--json"));
    bool ok = true;
    const auto group = args.intOption(QStringLiteral("--group"), &ok);
    const auto screenArg = args.option(QStringLiteral("--screen"));
    const QStringList rest = args.rest();
    if (!ok)
        return usageError(ctx, ui("--group 要一个显示屏序号"));
    if (rest.size() != 1 || !args.unknownOptions().isEmpty())
        return usageError(ctx, ui("用法：send FILE (--screen N | --all | --group N) [--json]"));
    // Counts the targets given, so both none and more than one are refused.
    if (int(all) + int(group.has_value()) + int(screenArg.has_value()) != 1)
        return usageError(ctx, ui("send：--screen N、--all、--group N 要给出其中一个，且只能一个"));

    const auto table = loadScreens(ctx);
    if (!table)
        return BadUsage;
    ProgramModel model;
    if (!openProject(ctx, rest.first(), *table, model))
        return BadUsage;

    int screen = 0;
    if (!all) {
        bool good = false;
        // A group number was already parsed by intOption, so good stays false for it and is tested
        // only for --screen. With 5 screens, 5 becomes index 4, while 0 and 6 are refused.
        const int n = group ? *group : screenArg->toInt(&good);
        if ((!group && !good) || n < 1 || n > table->size())
            return usageError(ctx, ui("%1 %2：屏参表有 %3 个显示屏，从 1 起编号")
                                       .arg(group ? QStringLiteral("--group") : QStringLiteral("--screen"),
                                            group ? QString::number(*group) : *screenArg)
                                       .arg(table->size()));
        screen = n - 1;
    }

    CardRun run;
    run.json = json;
    run.send = true;
    run.screens = all ? allScreens(*table) : group ? groupScreens(*table, screen) : std::vector<int>{screen};
    run.work = group ? groupSendWork(screen) : sendEachWork();
    // The project is read once and not changed while it is sent: the line workers read
    // the page sets and parts in place.
    run.programs = [&model](int s) {
        return s >= 0 && s < model.size() ? model.node(s).pageSets() : std::vector<const StripPageSet*>{};
    };
    run.graphicText = [&model](int s) -> std::optional<GraphicTextProgram> {
        if (s < 0 || s >= model.size())
            return std::nullopt;
        return graphicTextProgramOf(model.node(s));
    };
    return exitFor(runCards(ctx, *table, std::move(run)));
}

const Verb kSend("send", "FILE",
                 "发送节目：一个显示屏、所有显示屏（每条线路各自同时进行），或群发给同型号的显示屏",
                 {oneOf(kScreenOpt, 1), {"--all", "", "发送所有显示屏", 1},
                  {"--group", "N", "把第 N 屏的节目发给同型号（KV1200-3：同型号同尺寸）的所有显示屏", 1}, kJsonOpt},
                 send);

} // namespace
} // namespace glint::cli
