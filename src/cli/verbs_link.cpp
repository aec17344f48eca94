// Card commands: on, off, clock, version, reset, fonts, load-params, cable-test,
// brightness, find-address.
#include "cli/Cli.h"

#include "core/Clock.h"
#include "link/Commands.h"
#include "link/PortMap.h"
#include "transmit/ScreenLink.h"

namespace glint::cli {
namespace {

// One link for the run of a verb, printing status texts as the status bar shows them.
struct Session {
    ControllerLink link;
    ControllerCommands commands;
    QString last;

    Session(Context& ctx, const ScreenTable& table)
        : link(makePortFactory(portMap(ctx), nullptr), SteadyClock::instance()), commands(link)
    {
        link.setTargets(linkTargetsOf(table));
        link.setStatusSink([this, &ctx](const QString& s) { print(ctx, s); });
        // Progress repeats the same percentage for many frames; one line each.
        link.setProgressSink([this, &ctx](int, const QString& s) { print(ctx, s); });
    }

    void print(Context& ctx, const QString& s)
    {
        if (s == last)
            return;
        last = s;
        ctx.out << s << "\n";
        ctx.out.flush();
    }

    static PortMap portMap(Context& ctx)
    {
        PortMap m = PortMap::load();
        m.applyOverrides(ctx.portOverrides);
        return m;
    }

    // Prints what the sink did not: a result's own text, message and detail.
    void show(Context& ctx, const CommandResult& r)
    {
        if (!r.status.isEmpty() && r.status != last) {
            ctx.out << r.status << "\n";
            last = r.status;
        }
        if (!r.message.isEmpty())
            ctx.out << r.message << "\n";
        if (!r.detail.isEmpty())
            ctx.err << "glintctl: " << r.detail << "\n";
        // A port that cannot be used (missing, busy, no permission) is a problem of this
        // machine, not of the card: say it where scripts look for errors too.
        else if (!r.ok && r.portFailure && !r.status.isEmpty())
            ctx.err << "glintctl: " << r.status << "\n";
        ctx.out.flush();
        ctx.err.flush();
    }
};

// --screen N or --all: the 0-based screens to run on, or nullopt after a usage error.
std::optional<std::vector<int>> targets(Context& ctx, Args& args, const ScreenTable& table, const QString& verb)
{
    const bool all = args.flag(QStringLiteral("--all"));
    std::vector<int> out;
    if (all) {
        if (args.has(QStringLiteral("--screen"))) {
            usageError(ctx, QStringLiteral("%1: give either --screen N or --all").arg(verb));
            return std::nullopt;
        }
        for (int i = 0; i < table.size(); ++i)
            out.push_back(i);
        return out;
    }
    const auto n = screenIndex(ctx, args, table);
    if (!n)
        return std::nullopt;
    out.push_back(*n);
    return out;
}

enum class Op { On, Off, Clock, Version, Reset, Fonts, LoadParams, CableTest };

int run(Context& ctx, Args& args, Op op, const QString& verb)
{
    const auto table = loadScreens(ctx);
    if (!table)
        return BadUsage;
    const auto screens = targets(ctx, args, *table, verb);
    if (!screens || !noExtras(ctx, args, verb))
        return BadUsage;
    if (screens->empty()) {
        ctx.err << "glintctl: the screen table is empty\n";
        return BadUsage;
    }
    Session s(ctx, *table);
    bool allOk = true;
    for (size_t i = 0; i < screens->size(); ++i) {
        const int n = (*screens)[i];
        const ScreenConfig& e = table->at(n);
        CommandResult r;
        switch (op) {
        case Op::On: r = s.commands.switchScreen(n, true); break;
        case Op::Off: r = s.commands.switchScreen(n, false); break;
        case Op::Clock: r = s.commands.setClock(n); break;
        case Op::Version: r = s.commands.readVersion(n); break;
        case Op::Reset: r = s.commands.reset(linkTargetOf(e)); break;
        case Op::Fonts: r = s.commands.downloadFonts(n); break;
        case Op::LoadParams: {
            const auto load = loadScreenParameters(s.commands, e);
            if (load.refused) {
                // The editor refuses the same entry with the same text; nothing was loaded.
                ctx.err << load.message << "\n";
                ctx.err.flush();
                return BadUsage;
            }
            r = load;
            break;
        }
        case Op::CableTest: r = s.commands.cableTest(linkTargetOf(e)); break;
        }
        // The link leaves some ports open for the card; a script's run ends here.
        s.link.releasePort();
        s.show(ctx, r);
        // A reset reports nothing of its own; a failed run must not end in silence.
        if (!r.ok && r.status.isEmpty() && r.message.isEmpty() && r.detail.isEmpty()) {
            ctx.err << "glintctl: " << verb << ": screen " << n + 1 << ": "
                    << linkErrorText(r.error == LinkError::None ? LinkError::NoAnswer : r.error) << "\n";
            ctx.err.flush();
        }
        allOk = allOk && r.ok;
        if (r.portFailure)
            break; // the next screens would meet the same missing or busy port
        const bool pauses = op == Op::On || op == Op::Off || op == Op::Clock;
        if (pauses && i + 1 < screens->size())
            s.link.sleepMs(ControllerCommands::kAllScreensPauseMs);
    }
    return allOk ? Done : Failed;
}

int brightness(Context& ctx, Args& args)
{
    const auto table = loadScreens(ctx);
    if (!table)
        return BadUsage;
    const auto n = screenIndex(ctx, args, *table);
    if (!n || !noExtras(ctx, args, QStringLiteral("brightness"), 1))
        return BadUsage;
    if (args.rest().size() != 1)
        return usageError(ctx, QStringLiteral("brightness LEVEL --screen N: LEVEL %1..%2 is missing")
                                   .arg(ControllerCommands::kMinBrightness)
                                   .arg(ControllerCommands::kMaxBrightness));
    bool ok = false;
    const int level = args.rest().first().toInt(&ok);
    if (!ok || !ControllerCommands::isBrightnessLevel(level))
        return usageError(ctx, QStringLiteral("brightness: LEVEL must be %1..%2, not %3")
                                   .arg(ControllerCommands::kMinBrightness)
                                   .arg(ControllerCommands::kMaxBrightness)
                                   .arg(args.rest().first()));
    if (isKv1300(table->at(*n).model)) {
        ctx.err << "glintctl: KV1300-I cards have no brightness command; nothing was sent\n";
        ctx.out << QStringLiteral("状态: 通讯失败，请检查串口连线!") << "\n";
        return Failed;
    }
    Session s(ctx, *table);
    const CommandResult r = s.commands.setBrightness(*n, level);
    s.link.releasePort();
    s.show(ctx, r);
    return r.ok ? Done : Failed;
}

int findAddress(Context& ctx, Args& args)
{
    const auto table = loadScreens(ctx);
    if (!table)
        return BadUsage;
    if (!noExtras(ctx, args, QStringLiteral("find-address")))
        return BadUsage;
    Session s(ctx, *table);
    const auto r = s.commands.findAddress();
    s.show(ctx, r);
    if (r.address)
        ctx.out << "address " << *r.address + 1 << "\n";
    return r.address ? Done : Failed;
}

constexpr std::initializer_list<Opt> kScreenOrAll{oneOf(kScreenOpt, 1), {"--all", "", "依次对所有显示屏", 1}};

#define GLINT_LINK_VERB(name, word, op, help)                                                                          \
    const Verb name(word, "", help, kScreenOrAll, [](Context& c, Args& a) { return run(c, a, op, QStringLiteral(word)); })

GLINT_LINK_VERB(kOn, "on", Op::On, "打开显示屏");
GLINT_LINK_VERB(kOff, "off", Op::Off, "关闭显示屏");
GLINT_LINK_VERB(kClock, "clock", Op::Clock, "按本机的本地时间校准控制卡的时钟");
GLINT_LINK_VERB(kVersion, "version", Op::Version, "读出控制卡的版本");
GLINT_LINK_VERB(kReset, "reset", Op::Reset, "复位控制卡");
GLINT_LINK_VERB(kFonts, "fonts", Op::Fonts, "发送字库（KV1200：ASC16 和 HZK16；KV1300：HZK16 和 EN.dat）");
GLINT_LINK_VERB(kLoadParams, "load-params", Op::LoadParams, "把屏参文件中的屏参载入控制卡");
GLINT_LINK_VERB(kCableTest, "cable-test", Op::CableTest, "串口线的回送测试");

const Verb kBrightness("brightness", "LEVEL", "调节亮度：LEVEL 1..16 原样发给控制卡（仅 KV1200）", {kScreenOpt}, brightness);
const Verb kFindAddress("find-address", "", "在地址 1..64 上查找，打印第一块应答的控制卡", {}, findAddress);

} // namespace
} // namespace glint::cli
