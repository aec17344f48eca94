// The two configurator programs' downloads, for scripted set-up: outdoor, address.
#include "cli/Cli.h"

#include "configurators/address/AddressConfig.h"
#include "configurators/address/AddressDownload.h"
#include "configurators/outdoor/OutdoorConfig.h"
#include "configurators/outdoor/OutdoorDownload.h"
#include "core/Clock.h"
#include "fleet/FleetResults.h"
#include "link/ControllerLink.h"
#include "link/PortMap.h"

#include <QJsonDocument>

namespace glint::cli {
namespace {

// Starts from the saved port assignments and lays the --port options of this run over them, so an
// override wins for its own COM number.
PortMap portMap(Context& ctx)
{
    PortMap m = PortMap::load();
    m.applyOverrides(ctx.portOverrides);
    return m;
}

// Prints each status text once, as the program's status line shows it.
void printStatus(Context& ctx, ControllerLink& link, QString& last)
{
    // The sink runs after printStatus has returned, which is why last belongs to the caller and is
    // held by reference. Only repeats in a row are dropped: A, A, B, A prints A, B, A. The flush
    // shows progress at once even when stdout is a pipe.
    link.setStatusSink([&ctx, &last](const QString& s) {
        if (s == last)
            return;
        last = s;
        ctx.out << s << "\n";
        ctx.out.flush();
    });
}

// An option whose value must be one of texts; sets index to its position.
bool takeChoice(Context& ctx, Args& args, const char* name, const QStringList& texts, int& index)
{
    const QString opt = QString::fromLatin1(name);
    const auto v = args.option(opt);
    if (!v)
        return true;
    const int i = texts.indexOf(*v);
    if (i < 0) {
        usageError(ctx, ui("%1 必须是 %2 之一").arg(opt, texts.join(QStringLiteral("、"))));
        return false;
    }
    index = i;
    return true;
}

// A number; its range is the configurator library's to judge.
bool takeNumber(Context& ctx, Args& args, const char* name, int& value)
{
    const QString opt = QString::fromLatin1(name);
    const auto v = args.option(opt);
    if (!v)
        return true;
    bool ok = false;
    const int n = v->toInt(&ok);
    if (!ok || n < -1000000 || n > 1000000) {
        usageError(ctx, ui("%1 要一个数字，不是 %2").arg(opt, *v));
        return false;
    }
    value = n;
    return true;
}

// The outcome of a download: with --json one object with the fields of a card command's
// result (no screen: a configurator addresses a card, not a screen of the table), else
// the reason the status line did not give, once, on stdout.
int report(Context& ctx, bool json, ControllerLink& link, int com, int64_t startMs, bool ok, bool refused,
           const QString& status, const QString& detail, const QString& last, const QJsonObject& extra = {})
{
    if (json) {
        ScreenResult r;
        r.result.ok = ok;
        r.result.status = status;
        r.result.detail = detail;
        r.result.error = ok ? LinkError::None : refused ? LinkError::Refused : link.lastError();
        r.code = ok ? QString() : errorCode(r.result.error == LinkError::None ? LinkError::NoAnswer : r.result.error);
        r.line = portMap(ctx).deviceFor(com);
        r.bytes = link.bytesAcknowledged();
        r.elapsedMs = link.clock().nowMs() - startMs;
        QJsonObject o = resultJson(r);
        o.remove(QStringLiteral("screen"));
        o.remove(QStringLiteral("started"));
        for (auto it = extra.begin(); it != extra.end(); ++it)
            o.insert(it.key(), it.value());
        ctx.out << QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Indented));
    } else {
        if (status != last && !status.isEmpty())
            ctx.out << status << "\n";
        if (!detail.isEmpty() && detail != status)
            ctx.out << detail << "\n";
    }
    ctx.out.flush();
    return ok ? Done : Failed;
}

// The order matters, because the settings hold the position in the list and not the rate itself.
// Reordering the entries would change what each option sends.
const QStringList kRates{QStringLiteral("9600"), QStringLiteral("19200"), QStringLiteral("57600")};
const QStringList kControllers{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")};

int outdoorVerb(Context& ctx, Args& args)
{
    using namespace outdoor;
    OutdoorSettings s;
    const bool dryRun = args.flag(QStringLiteral("--print"));
    const bool json = args.flag(QStringLiteral("--json"));
    s.reverse = args.flag(QStringLiteral("--reverse")) ? 1 : 0;
    int com = 1, address = 1;
    if (!takeChoice(ctx, args, "--controller", kControllers, s.controller) || !takeNumber(ctx, args, "--com", com)
        || !takeChoice(ctx, args, "--rate", kRates, s.rate) || !takeNumber(ctx, args, "--address", address)
        || !takeChoice(ctx, args, "--scan", {"1", "2", "4", "8", "16"}, s.scanMode)
        || !takeChoice(ctx, args, "--rows", {"1", "2", "4", "8", "16"}, s.scanOutput)
        || !takeNumber(ctx, args, "--row-order", s.rowOrder)
        || !takeChoice(ctx, args, "--row-offset", {"+1", "-1", "normal"}, s.rowOffset))
        return BadUsage;
    if (!noExtras(ctx, args, QStringLiteral("outdoor")))
        return BadUsage;
    s.port = com - 1;
    s.address = address - 1;
    if (const Status valid = validate(s); !valid)
        return usageError(ctx, ui("outdoor：") + valid.message);
    const QByteArray packet = buildPacket(s);
    if (dryRun) {
        ctx.out << packet.toHex(' ') << "\n";
        return Done;
    }
    ControllerLink link(makePortFactory(portMap(ctx), nullptr), SteadyClock::instance(), LinkParameters::outdoorConfigurator());
    QString last;
    if (!json)
        printStatus(ctx, link, last);
    const int64_t start = link.clock().nowMs();
    const DownloadResult r = download(link, s);
    link.releasePort();
    return report(ctx, json, link, com, start, r.ok, r.refused, r.status, r.detail, last);
}

int addressVerb(Context& ctx, Args& args)
{
    using namespace address;
    AddressSettings s;
    const bool dryRun = args.flag(QStringLiteral("--print"));
    const bool json = args.flag(QStringLiteral("--json"));
    int com = 1, newAddress = 0;
    const bool hasNewAddress = args.has(QStringLiteral("--new-address"));
    if (!takeChoice(ctx, args, "--controller", kControllers, s.controller)
        || !takeNumber(ctx, args, "--new-address", newAddress) || !takeNumber(ctx, args, "--width", s.width)
        || !takeNumber(ctx, args, "--height", s.height) || !takeNumber(ctx, args, "--com", com)
        || !takeChoice(ctx, args, "--rate", kRates, s.rate))
        return BadUsage;
    if (!noExtras(ctx, args, QStringLiteral("address")))
        return BadUsage;
    if (!hasNewAddress)
        return usageError(ctx, ui("address：缺少 --new-address N（1..128）"));
    s.newAddress = newAddress - 1;
    s.port = com - 1;
    if (const Status valid = validate(s); !valid)
        return usageError(ctx, ui("address：") + valid.message);
    if (dryRun) {
        ctx.out << buildFrameData(s).toHex(' ') << "\n";
        return Done;
    }
    ControllerLink link(makePortFactory(portMap(ctx), nullptr), SteadyClock::instance(), LinkParameters::addressConfigurator());
    QString last;
    if (!json)
        printStatus(ctx, link, last);
    const int64_t start = link.clock().nowMs();
    const DownloadResult r = download(link, s);
    link.releasePort();
    const QJsonObject found{{QStringLiteral("address"), r.foundAddress ? QJsonValue(*r.foundAddress + 1) : QJsonValue()}};
    return report(ctx, json, link, com, start, r.ok, r.refused, r.status, r.detail, last, found);
}

constexpr Opt kComOpt{"--com", "1-16", "串口 COMn（默认 COM1）"};
constexpr Opt kRateOpt{"--rate", "9600|19200|57600", "波特率（默认 57600）"};
constexpr Opt kControllerOpt{"--controller", "1|2|3", "控制卡型号：1、2 或 3"};

const Verb kOutdoor("outdoor", "", "室外配置：把扫描方式写入 KV1200 室外卡（38 字节的配置包）",
                    {kComOpt, kRateOpt, {"--address", "1-64", "卡的地址（默认 1）"},
                     {"--scan", "1|2|4|8|16", "扫描方式 1/N（默认 1/16）"}, {"--rows", "1|2|4|8|16", "输出行数（默认 16）"},
                     {"--row-order", "0-4", "行顺序"}, {"--row-offset", "+1|-1|normal", "行偏移"}, {"--reverse", "", "反向"},
                     kControllerOpt, kPrintOpt, kJsonOpt},
                    outdoorVerb);
const Verb kAddress("address", "", "硬件地址：在地址 1..64 上找到第一块 KV1200 卡，写入新地址和屏幕尺寸",
                    {{"--new-address", "1-128", "新的地址", Required}, kControllerOpt,
                     {"--width", "W", "宽度（点，16 的倍数，在控制卡的范围内）"}, {"--height", "H", "高度（点）"}, kComOpt, kRateOpt,
                     kPrintOpt, kJsonOpt},
                    addressVerb);

} // namespace
} // namespace glint::cli
