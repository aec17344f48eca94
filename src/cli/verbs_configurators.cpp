// The two configurator programs' downloads, for scripted set-up: outdoor, address.
#include "cli/Cli.h"

#include "configurators/address/AddressConfig.h"
#include "configurators/address/AddressDownload.h"
#include "configurators/outdoor/OutdoorConfig.h"
#include "configurators/outdoor/OutdoorDownload.h"
#include "core/Clock.h"
#include "link/ControllerLink.h"
#include "link/PortMap.h"

namespace glint::cli {
namespace {

PortMap portMap(Context& ctx)
{
    PortMap m = PortMap::load();
    m.applyOverrides(ctx.portOverrides);
    return m;
}

// Prints each status text once, as the program's status line shows it.
void printStatus(Context& ctx, ControllerLink& link, QString& last)
{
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
        usageError(ctx, QStringLiteral("%1 must be one of %2").arg(opt, texts.join(QStringLiteral(", "))));
        return false;
    }
    index = i;
    return true;
}

bool takeRange(Context& ctx, Args& args, const char* name, int lo, int hi, int& value)
{
    const QString opt = QString::fromLatin1(name);
    const auto v = args.option(opt);
    if (!v)
        return true;
    bool ok = false;
    const int n = v->toInt(&ok);
    if (!ok || n < lo || n > hi) {
        usageError(ctx, QStringLiteral("%1 must lie in %2..%3").arg(opt).arg(lo).arg(hi));
        return false;
    }
    value = n;
    return true;
}

const QStringList kRates{QStringLiteral("9600"), QStringLiteral("19200"), QStringLiteral("57600")};
const QStringList kControllers{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")};

int outdoorVerb(Context& ctx, Args& args)
{
    using namespace outdoor;
    OutdoorSettings s;
    const bool dryRun = args.flag(QStringLiteral("--print"));
    s.reverse = args.flag(QStringLiteral("--reverse")) ? 1 : 0;
    int com = 1, address = 1;
    if (!takeChoice(ctx, args, "--controller", kControllers, s.controller) || !takeRange(ctx, args, "--com", 1, 16, com)
        || !takeChoice(ctx, args, "--rate", kRates, s.rate) || !takeRange(ctx, args, "--address", 1, 64, address)
        || !takeChoice(ctx, args, "--scan", {"1", "2", "4", "8", "16"}, s.scanMode)
        || !takeChoice(ctx, args, "--rows", {"1", "2", "4", "8", "16"}, s.scanOutput)
        || !takeRange(ctx, args, "--row-order", 0, 4, s.rowOrder)
        || !takeChoice(ctx, args, "--row-offset", {"+1", "-1", "normal"}, s.rowOffset))
        return BadUsage;
    if (!noExtras(ctx, args, QStringLiteral("outdoor")))
        return BadUsage;
    s.port = com - 1;
    s.address = address - 1;
    const QByteArray packet = buildPacket(s);
    if (dryRun) {
        ctx.out << packet.toHex(' ') << "\n";
        return Done;
    }
    ControllerLink link(makePortFactory(portMap(ctx), nullptr), SteadyClock::instance(), LinkParameters::outdoorConfigurator());
    QString last;
    printStatus(ctx, link, last);
    const DownloadResult r = download(link, s);
    if (!r.detail.isEmpty())
        ctx.err << "glintctl: " << r.detail << "\n";
    return r.ok ? Done : Failed;
}

int addressVerb(Context& ctx, Args& args)
{
    using namespace address;
    AddressSettings s;
    const bool dryRun = args.flag(QStringLiteral("--print"));
    int com = 1, newAddress = 0;
    if (!takeChoice(ctx, args, "--controller", kControllers, s.controller)
        || !takeRange(ctx, args, "--new-address", 1, 128, newAddress)
        || !takeRange(ctx, args, "--width", kMinWidth, kMaxWidth, s.width)
        || !takeRange(ctx, args, "--height", kMinHeight, kMaxHeight, s.height) || !takeRange(ctx, args, "--com", 1, 16, com)
        || !takeChoice(ctx, args, "--rate", kRates, s.rate))
        return BadUsage;
    if (!noExtras(ctx, args, QStringLiteral("address")))
        return BadUsage;
    if (newAddress == 0)
        return usageError(ctx, QStringLiteral("address: --new-address N (1..128) is required"));
    if (s.width % 16 != 0)
        return usageError(ctx, QStringLiteral("--width must be a multiple of 16 (the card receives width / 16)"));
    if (s.width > widthLimit(s.controller) || s.height > heightLimit(s.controller))
        return usageError(ctx, QStringLiteral("KV1200-%1 panels are at most %2 x %3 dots")
                                   .arg(QStringList{"I", "II", "III"}.value(s.controller))
                                   .arg(widthLimit(s.controller))
                                   .arg(heightLimit(s.controller)));
    s.newAddress = newAddress - 1;
    s.port = com - 1;
    if (dryRun) {
        ctx.out << buildFrameData(s).toHex(' ') << "\n";
        return Done;
    }
    ControllerLink link(makePortFactory(portMap(ctx), nullptr), SteadyClock::instance(), LinkParameters::addressConfigurator());
    QString last;
    printStatus(ctx, link, last);
    const DownloadResult r = download(link, s);
    if (!r.detail.isEmpty())
        ctx.err << "glintctl: " << r.detail << "\n";
    return r.ok ? Done : Failed;
}

const Verb kOutdoor("outdoor",
                    "outdoor [--com 1-16] [--rate 9600|19200|57600] [--address 1-64] [--scan 1|2|4|8|16] "
                    "[--rows 1|2|4|8|16] [--row-order 0-4] [--row-offset +1|-1|normal] [--reverse] [--controller 1|2|3] "
                    "[--print]   outdoor scan configuration of a KV1200 card",
                    outdoorVerb);
const Verb kAddress("address",
                    "address --new-address 1-128 [--controller 1|2|3] [--width W] [--height H] [--com 1-16] "
                    "[--rate 9600|19200|57600] [--print]   new address and size for the first KV1200 card found",
                    addressVerb);

} // namespace
} // namespace glint::cli
