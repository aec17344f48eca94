// KV1300 hardware parameters: hw read, hw write.
#include "cli/CardRun.h"

#include "core/Clock.h"
#include "core/Localize.h"
#include "core/TextCodec.h"
#include "fleet/FleetResults.h"
#include "hwtools/HardwareTools.h"
#include "link/Commands.h"
#include "link/PortMap.h"
#include "transmit/ScreenLink.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

namespace glint::cli {
namespace {

// The scan-mode profile beside the settings file given with --settings, else in the
// program directory; --profile names another.
QString profilePath(Context& ctx, Args& args)
{
    // --profile is tried first, so it wins even when --settings is given too. With settings at
    // conf/a.ini and no --profile, the directory conf is made absolute and the profile's own file
    // name is appended to it.
    if (auto p = args.option(QStringLiteral("--profile")))
        return *p;
    if (!ctx.settingsPath.isEmpty())
        return QFileInfo(ctx.settingsPath).absolutePath() + QLatin1Char('/') + QLatin1String(ScanModeProfile::kFileName);
    return ScanModeProfile::defaultPath();
}

// An integer option limited to [lo, hi], or to the values listed in allowed.
bool takeInt(Context& ctx, Args& args, const char* name, int lo, int hi, int& target, std::initializer_list<int> allowed = {})
{
    bool ok = true;
    const QString opt = QString::fromLatin1(name);
    const auto v = args.intOption(opt, &ok);
    if (!ok) {
        usageError(ctx, ui("%1 要一个数字").arg(opt));
        return false;
    }
    // An absent option leaves target as it was and still counts as success; hwWrite relies on this
    // to keep the stored value for everything not given.
    if (!v)
        return true;
    const bool listed = allowed.size() == 0 || std::find(allowed.begin(), allowed.end(), *v) != allowed.end();
    // With a list, both tests must pass: --scan 3 lies within 1..16 but is not in {16, 8, 4, 2,
    // 1}, so it is refused, and the message names the list instead of the range. An empty list
    // makes listed true, which leaves only the range to check.
    if (*v < lo || *v > hi || !listed) {
        QStringList values;
        for (int a : allowed)
            values << QString::number(a);
        usageError(ctx, values.isEmpty() ? ui("%1 必须在 %2..%3 之间").arg(opt).arg(lo).arg(hi)
                                         : ui("%1 必须是 %2 之一").arg(opt, values.join(QStringLiteral("、"))));
        return false;
    }
    target = *v;
    return true;
}

// The text length and the raw reply come in as separate arguments because HardwareParams is not
// where hwRead gets them from. raw becomes spaced hex, so a parsed value can be compared with the
// bytes behind it.
QJsonObject toJson(const HardwareParams& p, int textLength, const QByteArray& raw)
{
    QJsonObject o;
    o[QStringLiteral("address")] = p.newAddress;
    o[QStringLiteral("specialFunction")] = p.specialFunction;
    o[QStringLiteral("dataDirection")] = p.dataDirection;
    o[QStringLiteral("pageInterval")] = p.pageInterval;
    o[QStringLiteral("scanMode")] = p.scanMode;
    o[QStringLiteral("scanOutput")] = p.scanOutput;
    o[QStringLiteral("rowOrder")] = p.rowOrder;
    o[QStringLiteral("columnOrder")] = p.columnOrder;
    o[QStringLiteral("foldPoints")] = p.foldPoints;
    o[QStringLiteral("ramTextLength")] = textLength;
    o[QStringLiteral("loopMode")] = p.loopMode;
    o[QStringLiteral("loopValue")] = p.loopValue;
    o[QStringLiteral("raw")] = QString::fromLatin1(raw.toHex(' '));
    return o;
}

// Reads one screen's parameters. The read-back outcome holds more than a ScreenResult can carry,
// so it travels beside the run in a shared object, while the exit code still comes from the run's
// summary.
int hwRead(Context& ctx, Args& args)
{
    const bool json = args.flag(QStringLiteral("--json"));
    const auto table = loadScreens(ctx);
    if (!table)
        return BadUsage;
    const auto n = screenIndex(ctx, args, *table, InvalidEntry::Allow);
    if (!n || !noExtras(ctx, args, QStringLiteral("hw read")))
        return BadUsage;
    // Shared ownership lets the work fill the outcome while moreJson and the code after runCards
    // read the same object, although run itself is moved away. One object is enough because
    // run.screens holds a single screen.
    auto back = std::make_shared<HardwareReadBackOutcome>();
    CardRun run;
    run.screens = {*n};
    run.json = json;
    run.single = true;
    run.work = eachScreen(
        [back](LineTools& t, int screen) {
            *back = readBackHardware(t.commands, screen);
            ScreenResult r;
            // The command's result is copied first, then ok and status are replaced by the verdict
            // on the whole read-back; in the other order the copy would overwrite them. A Corrupt
            // outcome is also given the bad-reply code explicitly.
            r.result = back->command;
            r.result.ok = back->ok();
            r.result.status = back->message;
            if (back->kind == HardwareReadBackOutcome::Kind::Corrupt)
                r.code = errorCode(LinkError::BadReply);
            return r;
        },
        0);
    run.moreJson = [back](const ScreenResult&, QJsonObject& o) {
        // Parameters are written only for a Read outcome. For other kinds, bytes that did arrive
        // still go out as raw, and with no bytes the key is absent.
        if (back->kind == HardwareReadBackOutcome::Kind::Read)
        {
            const QJsonObject params = toJson(back->params, back->ramTextLength, back->raw);
            for (auto it = params.begin(); it != params.end(); ++it)
                o.insert(it.key(), it.value());
        }
        else if (!back->raw.isEmpty())
            o.insert(QStringLiteral("raw"), QString::fromLatin1(back->raw.toHex(' ')));
    };
    const FleetSummary sum = runCards(ctx, *table, std::move(run));
    // JSON takes its extra keys from moreJson, and NoAnswer leaves nothing to show, so both stop
    // here. Past this point an outcome other than Read skips the parameter line but still gets its
    // raw bytes printed.
    if (json || back->kind == HardwareReadBackOutcome::Kind::NoAnswer)
        return exitFor(sum);
    const QByteArray& raw = back->raw;
    if (back->kind == HardwareReadBackOutcome::Kind::Read) {
        const HardwareParams& p = back->params;
        ctx.out << QStringLiteral("address=%1 special=%2 direction=%3 interval=%4 scan=%5 rows=%6 rowOrder=%7 "
                                  "columnOrder=%8 fold=%9")
                       .arg(p.newAddress)
                       .arg(p.specialFunction)
                       .arg(p.dataDirection)
                       .arg(p.pageInterval)
                       .arg(p.scanMode)
                       .arg(p.scanOutput)
                       .arg(p.rowOrder)
                       .arg(p.columnOrder)
                       .arg(p.foldPoints)
                << QStringLiteral(" textLength=%1 loopMode=%2 loopValue=%3\n")
                       .arg(back->ramTextLength)
                       .arg(p.loopMode)
                       .arg(p.loopValue);
    }
    ctx.out << ui("原始字节 ") << raw.toHex(' ') << "\n";
    return exitFor(sum);
}

// Lays the options over the stored profile, checks and packs the result, sends it, and stores the
// profile last. Bad input is settled before runCards, so a usage error sends nothing to the card.
int hwWrite(Context& ctx, Args& args)
{
    const bool dryRun = args.flag(QStringLiteral("--print"));
    const bool json = args.flag(QStringLiteral("--json"));
    const QString profile = profilePath(ctx, args);
    const auto table = loadScreens(ctx);
    if (!table)
        return BadUsage;
    const auto n = screenIndex(ctx, args, *table, InvalidEntry::Allow);
    if (!n)
        return BadUsage;

    // Start from what was last sent to this card, as the dialog does.
    auto stored = ScanModeProfile::load(profile, *n + 1);
    // Screens are 0-based in the program and looked up 1-based in the profile, hence the + 1
    // above. If the load fails there are no values to fill in for missing options, so the command
    // ends instead of sending a partly chosen block.
    if (!stored) {
        ctx.err << "glintctl: " << stored.error() << "\n";
        return BadUsage;
    }
    HardwareParams p = stored.value();
    // Each call overwrites its field only when its option is present, and the || chain stops at
    // the first refusal, so later options are not examined after an error.
    if (!takeInt(ctx, args, "--address", 1, 128, p.newAddress) || !takeInt(ctx, args, "--special", 0, 3, p.specialFunction)
        || !takeInt(ctx, args, "--loop-mode", 0, 2, p.loopMode) || !takeInt(ctx, args, "--loop-value", 1, 255, p.loopValue)
        || !takeInt(ctx, args, "--interval", 0, 255, p.pageInterval) || !takeInt(ctx, args, "--direction", 0, 1, p.dataDirection)
        || !takeInt(ctx, args, "--scan", 1, 16, p.scanMode, {16, 8, 4, 2, 1})
        || !takeInt(ctx, args, "--rows", 1, 16, p.scanOutput, {16, 8, 4, 2, 1})
        || !takeInt(ctx, args, "--row-order", 0, 1, p.rowOrder) || !takeInt(ctx, args, "--column-order", 0, 1, p.columnOrder))
        return BadUsage;
    if (auto text = args.option(QStringLiteral("--ram-text")))
        p.ramText = toGbk(*text);
    if (!noExtras(ctx, args, QStringLiteral("hw write")))
        return BadUsage;
    // The check runs on the merged values, so a stored value can clash with a given one: with 8
    // rows stored, --scan 16 alone is refused because 8 < 16. With --scan 8, rows of 8 and 16 pass
    // and 4 does not.
    if (p.scanOutput < p.scanMode)
        return usageError(ctx, ui("扫描方式 1/%2 不提供 --rows %1（行数从 16 到 %2）")
                                   .arg(p.scanOutput)
                                   .arg(p.scanMode));
    const auto block = HardwareBlock::build(p);
    if (!block)
        return usageError(ctx, block.error());
    // --print shows the packed block and leaves before the run, so neither the card nor the
    // profile changes. The screen table and the profile are still needed, since the block is built
    // from stored values.
    if (dryRun) {
        ctx.out << block.value().toHex(' ') << "\n";
        return Done;
    }
    CardRun run;
    run.screens = {*n};
    run.json = json;
    run.single = true;
    // The work holds its own copy of the block, so it does not depend on the local variable.
    run.work = eachScreen(
        [bytes = block.value()](LineTools& t, int screen) {
            ScreenResult r;
            r.result = t.commands.hardwareWrite(screen, bytes);
            // A refusal keeps its own reason.
            if (r.result.error != LinkError::Refused)
                r.result.status = LocalizeUiText(r.result.ok ? QStringLiteral("状态：设置参数成功！")
                                                             : QStringLiteral("状态：设置参数失败！"));
            return r;
        },
        0);
    const FleetSummary sum = runCards(ctx, *table, std::move(run));
    // The profile is stored only after the card took the block; otherwise the next hw write would
    // start from values that were never set.
    if (!sum.allOk())
        return Failed;
    // A failure here is reported although the card already has the new parameters: only the record
    // is behind.
    const Status saved = ScanModeProfile::store(profile, p);
    if (!saved.ok) {
        ctx.err << "glintctl: " << saved.message << "\n";
        return Failed;
    }
    return Done;
}

const Verb kHwRead("hw read", "", "经工具地址 200 读回 KV1300 卡的硬件参数", {kScreenOpt, kJsonOpt}, hwRead);
// The ranges and value lists here repeat the limits hwWrite passes to takeInt, so a change to one
// has to be made in the other as well.
const Verb kHwWrite("hw write", "",
                    "写入 KV1300 卡的硬件参数；没给出的值取自该屏在 KV1300ScanMode.ini 中的记录，成功后写回记录",
                    {kScreenOpt, {"--address", "1-128", "新的地址"}, {"--special", "0-3", "特殊功能"},
                     {"--loop-mode", "0-2", "循环方式"}, {"--loop-value", "1-255", "循环值"},
                     {"--ram-text", "T", "存入卡内存的文字"}, {"--interval", "0-255", "页间隔"},
                     {"--direction", "0|1", "数据方向"}, {"--scan", "16|8|4|2|1", "扫描方式 1/N"},
                     {"--rows", "16|8|4|2|1", "输出行数（不少于扫描方式的 N）"}, {"--row-order", "0|1", "行顺序"},
                     {"--column-order", "0|1", "列顺序"}, {"--profile", "FILE", "改用此扫描方式记录文件"}, kPrintOpt,
                     kJsonOpt},
                    hwWrite);

} // namespace
} // namespace glint::cli
