// Card commands: on, off, clock, version, reset, fonts, load-params, cable-test,
// brightness, find-address.
#include "cli/CardRun.h"

#include "core/Clock.h"
#include "core/Localize.h"
#include "fleet/FleetJobs.h"
#include "fleet/FleetResults.h"
#include "link/Commands.h"
#include "link/PortMap.h"
#include "transmit/ScreenLink.h"

#include <QJsonDocument>

namespace glint::cli {
namespace {

// --screen N or --all: the 0-based screens to run on, or nullopt after a usage error.
std::optional<std::vector<int>> targets(Context& ctx, Args& args, const ScreenTable& table, const QString& verb)
{
    const bool all = args.flag(QStringLiteral("--all"));
    // --screen is refused beside --all instead of being ignored, so a command meant for one screen
    // does not reach all of them.
    if (all) {
        if (args.has(QStringLiteral("--screen"))) {
            usageError(ctx, ui("%1：--screen N 和 --all 只能给出一个").arg(verb));
            return std::nullopt;
        }
        return allScreens(table);
    }
    const auto n = screenIndex(ctx, args, table, InvalidEntry::Allow);
    if (!n)
        return std::nullopt;
    return std::vector<int>{*n};
}

// Shared body of the verbs made with GLINT_LINK_VERB: they differ only in the command and in the
// word used for error messages. Nothing is sent until the table, the targets and leftover
// arguments have been checked.
int run(Context& ctx, Args& args, CardCommand command, const QString& verb)
{
    const bool json = args.flag(QStringLiteral("--json"));
    const auto table = loadScreens(ctx);
    if (!table)
        return BadUsage;
    const auto screens = targets(ctx, args, *table, verb);
    if (!screens || !noExtras(ctx, args, verb))
        return BadUsage;
    // Only --all can lead here, since --screen yields exactly one index. An empty table is
    // reported as bad input rather than as a run that trivially succeeded.
    if (screens->empty()) {
        ctx.err << "glintctl: " << LocalizeUiText(QStringLiteral("显示屏表是空的")) << "\n";
        return BadUsage;
    }
    CardRun run;
    run.screens = *screens;
    run.work = eachScreen(commandWork(command), commandGapMs(command));
    run.json = json;
    run.progress = true;
    // An entry the editor would refuse is a settings problem: its text goes where bad
    // input goes, and the run ends with 2.
    const bool load = command == CardCommand::LoadParameters;
    if (load)
        run.elsewhere = [](const ScreenResult& r) { return r.code == QLatin1String("refused"); };
    const FleetSummary sum = runCards(ctx, *table, std::move(run));
    // One refused entry decides the exit code even when other screens were loaded: with results
    // ok, refused, ok the command returns BadUsage. Results without a refusal go through exitFor
    // as for the other commands.
    if (load)
        for (const ScreenResult& r : sum.results)
            if (r.code == QLatin1String("refused"))
                return BadUsage;
    return exitFor(sum);
}

int brightness(Context& ctx, Args& args)
{
    const bool json = args.flag(QStringLiteral("--json"));
    const auto table = loadScreens(ctx);
    if (!table)
        return BadUsage;
    const auto n = screenIndex(ctx, args, *table, InvalidEntry::Allow);
    if (!n || !noExtras(ctx, args, QStringLiteral("brightness"), 1))
        return BadUsage;
    // noExtras was told to accept one positional argument, so what remains to be caught here is a
    // missing LEVEL.
    if (args.rest().size() != 1)
        return usageError(ctx, ui("brightness LEVEL --screen N：缺少亮度 LEVEL（%1..%2）")
                                   .arg(ControllerCommands::kMinBrightness)
                                   .arg(ControllerCommands::kMaxBrightness));
    bool ok = false;
    const int level = args.rest().first().toInt(&ok);
    // ok must be tested as well as the range, because toInt returns 0 for text such as "abc" or
    // "8.5". The level is settled before a run is set up.
    if (!ok || !ControllerCommands::isBrightnessLevel(level))
        return usageError(ctx, ui("brightness：亮度 LEVEL 必须在 %1..%2 之间，不是 %3")
                                   .arg(ControllerCommands::kMinBrightness)
                                   .arg(ControllerCommands::kMaxBrightness)
                                   .arg(args.rest().first()));
    CardRun run;
    run.screens = {*n};
    run.work = eachScreen(brightnessWork(level), 0);
    run.json = json;
    run.single = true;
    return exitFor(runCards(ctx, *table, std::move(run)));
}

// Searches for a card without needing a screen number, so it drives a ControllerLink directly
// instead of going through runCards, and builds a ScreenResult by hand to reuse the JSON format.
int findAddress(Context& ctx, Args& args)
{
    const bool json = args.flag(QStringLiteral("--json"));
    const auto table = loadScreens(ctx);
    if (!table)
        return BadUsage;
    if (!noExtras(ctx, args, QStringLiteral("find-address")))
        return BadUsage;
    // The search walks the addresses of every line of the table: one link, one address at
    // a time, as the settings editor searches.
    const PortMap map = portMapOf(ctx);
    ControllerLink link(makePortFactory(map, nullptr), SteadyClock::instance());
    link.setTargets(linkTargetsOf(*table));
    QString last;
    // With --json no sink is set, so progress lines do not mix with the JSON document. Otherwise
    // repeats are dropped, so A, A, B prints two lines, and each line is flushed so that progress
    // shows at once even through a pipe.
    if (!json)
        link.setStatusSink([&](const QString& s) {
            if (s == last)
                return;
            last = s;
            ctx.out << s << "\n";
            ctx.out.flush();
        });
    const int64_t start = link.clock().nowMs();
    const auto found = ControllerCommands(link).findAddress();
    // The port is given up as soon as the search ends, before any result is printed. elapsedMs is
    // taken after this call and so includes it.
    link.releasePort();
    ScreenResult r;
    // Addresses are 0-based inside and printed with + 1, so 0 is shown as address 1; -1 marks that
    // nothing was found.
    r.screen = found.address ? *found.address : -1;
    r.result = found;
    // A failed search that names no link error is reported as no answer, so a failure does not
    // carry the code of LinkError::None.
    r.code = found.ok ? QString() : errorCode(found.error == LinkError::None ? LinkError::NoAnswer : found.error);
    r.elapsedMs = link.clock().nowMs() - start;
    if (json) {
        QJsonObject o = resultJson(r);
        // A default QJsonValue is null, so the address key is present even when no card was found.
        // The keys removed next describe a screen's run, whereas r.screen holds an address here.
        o.insert(QStringLiteral("address"), found.address ? QJsonValue(*found.address + 1) : QJsonValue());
        o.remove(QStringLiteral("screen"));
        o.remove(QStringLiteral("line"));
        o.remove(QStringLiteral("started"));
        ctx.out << QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Indented));
    } else if (found.status != last) {
        ctx.out << found.status << "\n";
    }
    if (found.address && !json)
        ctx.out << "address " << *found.address + 1 << "\n";
    return found.address ? Done : Failed;
}

// --screen and --all carry the same number to mark them as alternatives; targets does the actual
// check when the command runs.
constexpr std::initializer_list<Opt> kScreenOrAll{oneOf(kScreenOpt, 1), {"--all", "", "所有显示屏（每条线路各自同时进行）", 1}, kJsonOpt};

// word must be a string literal because it is also passed to QStringLiteral. The command is pasted
// into the lambda's body, so the lambda captures nothing and can serve as a plain function
// pointer.
#define GLINT_LINK_VERB(name, word, command, help)                                                                     \
    const Verb name(word, "", help, kScreenOrAll,                                                                      \
                    [](Context& c, Args& a) { return run(c, a, command, QStringLiteral(word)); })

GLINT_LINK_VERB(kOn, "on", CardCommand::On, "打开显示屏");
GLINT_LINK_VERB(kOff, "off", CardCommand::Off, "关闭显示屏");
GLINT_LINK_VERB(kClock, "clock", CardCommand::Clock, "按本机的本地时间校准控制卡的时钟");
GLINT_LINK_VERB(kVersion, "version", CardCommand::Version, "读出控制卡的版本");
GLINT_LINK_VERB(kReset, "reset", CardCommand::Reset, "复位控制卡");
GLINT_LINK_VERB(kFonts, "fonts", CardCommand::Fonts, "发送字库（KV1200：ASC16 和 HZK16；KV1300：HZK16 和 EN.dat）");
GLINT_LINK_VERB(kLoadParams, "load-params", CardCommand::LoadParameters, "把屏参文件中的屏参载入控制卡");
GLINT_LINK_VERB(kCableTest, "cable-test", CardCommand::CableTest, "串口线的回送测试");

const Verb kBrightness("brightness", "LEVEL", "调节亮度：LEVEL 1..16 原样发给控制卡（仅 KV1200）", {kScreenOpt, kJsonOpt},
                       brightness);
const Verb kFindAddress("find-address", "", "在地址 1..64 上查找，打印第一块应答的控制卡", {kJsonOpt}, findAddress);

} // namespace
} // namespace glint::cli
