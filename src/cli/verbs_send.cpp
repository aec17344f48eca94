#include "cli/Cli.h"

#include "link/PortMap.h"
#include "transmit/Sender.h"

namespace glint::cli {
namespace {

int send(Context& ctx, Args& args)
{
    const bool all = args.flag(QStringLiteral("--all"));
    bool ok = true;
    const auto group = args.intOption(QStringLiteral("--group"), &ok);
    const auto screenArg = args.option(QStringLiteral("--screen"));
    const QStringList rest = args.rest();
    if (!ok)
        return usageError(ctx, QStringLiteral("--group wants a screen number"));
    if (rest.size() != 1 || !args.unknownOptions().isEmpty())
        return usageError(ctx, QStringLiteral("usage: send FILE (--screen N | --all | --group N)"));
    if (int(all) + int(group.has_value()) + int(screenArg.has_value()) != 1)
        return usageError(ctx, QStringLiteral("send wants exactly one of --screen N, --all, --group N"));

    const auto table = loadScreens(ctx);
    if (!table)
        return BadUsage;
    ProgramModel model;
    if (!openProject(ctx, rest.first(), *table, model))
        return BadUsage;

    int screen = 0;
    if (!all) {
        bool good = false;
        const int n = group ? *group : screenArg->toInt(&good);
        if ((!group && !good) || n < 1 || n > table->size())
            return usageError(ctx, QStringLiteral("screen %1: the table has %2 screen(s), numbered from 1")
                                       .arg(group ? QString::number(*group) : *screenArg)
                                       .arg(table->size()));
        screen = n - 1;
    }

    PortMap ports = PortMap::load();
    ports.applyOverrides(ctx.portOverrides);
    ControllerLink link(makePortFactory(ports), SteadyClock::instance());
    link.setStatusSink([&](const QString& s) {
        ctx.out << s << "\n";
        ctx.out.flush();
    });
    // Progress repeats for every frame; a script reads the outcome texts only.
    link.setProgressSink([](int, const QString&) {});
    ProgramSender sender(link, [&](int s) { return model.node(s).pageSets(); });
    sender.setScreens(*table);
    // The project is read once and not changed while it is sent: the parts are read in place.
    sender.setGraphicTextSource([&](int s) -> std::optional<GraphicTextProgram> {
        if (s < 0 || s >= model.size())
            return std::nullopt;
        return graphicTextProgramOf(model.node(s));
    });

    SendOutcome out;
    if (all)
        out = sender.sendAll();
    else if (group)
        out = sender.groupSend(screen);
    else
        out = sender.sendCurrent(screen);
    if (!out.messageBox.isEmpty())
        ctx.err << out.messageBox << "\n";
    for (const CommandResult& r : out.screens)
        if (!r.detail.isEmpty())
            ctx.err << r.detail << "\n";
    if (out.skipped && out.screens.empty()) {
        ctx.err << "glintctl: nothing was sent\n";
        return Failed;
    }
    // A run over several screens names each one it did not send, and why.
    if (all || group) {
        for (int s : out.notSent) {
            LinkError why = LinkError::None;
            for (const CommandResult& r : out.screens)
                if (r.screen == s && !r.ok)
                    why = r.error;
            ctx.err << QStringLiteral("glintctl: screen %1 was not sent").arg(s + 1);
            if (why != LinkError::None)
                ctx.err << ": " << linkErrorText(why);
            ctx.err << "\n";
        }
    }
    return out.ok ? Done : Failed;
}

const Verb kSend("send", "FILE", "发送节目：一个显示屏、依次所有显示屏，或群发给同型号的显示屏",
                 {oneOf(kScreenOpt, 1), {"--all", "", "依次发送所有显示屏", 1},
                  {"--group", "N", "把第 N 屏的节目发给同型号（KV1200-3：同型号同尺寸）的所有显示屏", 1}},
                 send);

} // namespace
} // namespace glint::cli
