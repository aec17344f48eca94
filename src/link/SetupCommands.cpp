/*
 * Runs the set-up conversations with a controller card: loading parameters, testing the cable,
 * finding an address, telling the card kind, and reading or writing hardware parameters. Each
 * function drives the given ControllerLink through a fixed sequence of connecting and sending, and
 * gathers the outcome in a result struct, passing progress texts to report() on the way. The card
 * conversations release the port on success and failure alike; the cable test instead releases it
 * before starting and does not release it afterwards.
 */
#include "link/CommandProcedures.h"

#include "core/Localize.h"

namespace glint::procedures {

namespace {
QByteArray raw(std::initializer_list<uint8_t> list) { return byteString(list); }

// Connects to the hardware-tools address on the port of screen n; on failure r says why.
bool connectHardwareTools(ControllerLink& link, int n, CommandResult& r)
{
    // Screen n only chooses the port here, since the connection itself goes to the tools address.
    // Without a target for n, COM 1 at 115200 with no network device is used.
    const LinkTarget* t = link.target(n);
    link.setCurrentPort(t ? t->line.comPort : 1, t ? t->line.rate : 115200, false, t ? t->line.networkDevice : QString());
    if (!link.ConnectScreen(ControllerLink::kHardwareToolsAddress)) {
        // Taken before the release, so the text belongs to the failed connection. An empty text
        // means the port itself reported nothing, and the general message is shown.
        const QString portError = link.portError();
        link.releasePort();
        r.portFailure = !portError.isEmpty();
        report(link, r, r.portFailure ? portError : QStringLiteral("状态：建立通讯错误！"));
        return false;
    }
    report(link, r, QStringLiteral("状态：正在发送数据..."));
    return true;
}
} // namespace

ControllerCommands::LoadResult loadParameters(ControllerLink& link, const LinkTarget& target, const CardParameters& card)
{
    link.setTarget(target);
    const int a = target.address;
    ControllerCommands::LoadResult r;
    r.screen = a;
    // Shared exit for a failed step: it releases the port and lets a port error replace the step's
    // own text. The code still tells how far the load got: 1 for connecting, 2 for the first send,
    // 3 for the parameter data.
    auto fail = [&](int code, const QString& text) {
        r.code = code;
        r.mark = ScreenMark::Error;
        const QString portError = link.portError();
        link.releasePort();
        r.portFailure = !portError.isEmpty();
        report(link, r, r.portFailure ? portError : text);
        return r;
    };
    const QString noConnection = LocalizeUiText(QStringLiteral("状态: 连接--%1号显示屏错误(代码01),请重试!").arg(a + 1));
    // Model 3 takes its parameters as a command sequence, with the block carried by 0x800D between
    // 0x800C and 0x800E. Other models get one block followed by a trailer.
    if (card.model == 3) {
        report(link, r, QStringLiteral("状态：正在建立通讯..."));
        if (!link.ConnectScreen(a))
            return fail(1, noConnection);
        report(link, r, QStringLiteral("状态：正在发送数据..."));
        if (!link.SendKv13Command(a + 1, 0x800C, {}))
            return fail(2, QStringLiteral("状态：设置参数失败！"));
        if (!link.SendKv13Command(a + 1, 0x800D, kv1300ParameterBlock(card)))
            return fail(3, QStringLiteral("状态：设置参数数据错误！"));
        link.SendKv13Command(a + 1, 0x800E, {});
        link.releasePort();
        r.ok = true;
        r.code = 0;
        r.mark = ScreenMark::Success;
        report(link, r, QStringLiteral("状态：设置参数成功！"));
        return r;
    }
    if (!link.ConnectScreen(a))
        return fail(1, noConnection);
    link.sleepMs(20);
    if (link.SendBlocks(0x55, kv1200ParameterBlock(card)) != 0)
        return fail(2, LocalizeUiText(QStringLiteral("状态: %1号显示屏发送数据错误,请重试!").arg(a + 1)));
    link.sleepMs(20);
    // The trailer goes out as one write per byte, and the pause after it comes before the port is
    // released.
    for (char c : kv12Trailer())
        link.writeBytes(QByteArray(1, c));
    link.sleepMs(100);
    link.releasePort();
    r.ok = true;
    r.code = 0;
    r.mark = ScreenMark::Success;
    r.status = LocalizeUiText(QStringLiteral("状态: 发送完成"));
    return r;
}

// Sends a six-byte probe and expects the same bytes back, as a loop in the cable would return
// them. Up to four probes are written, each with its own timeout.
CommandResult cableTest(ControllerLink& link, const LinkTarget& target)
{
    CommandResult r;
    r.screen = target.address;
    link.releasePort();
    link.preparePort(target.line.comPort, target.line.rate, target.line.networkDevice);
    auto failed = [&] {
        r.message = LocalizeUiText(QStringLiteral("串口线连接错误，请仔细检查串口连线!"));
        return r;
    };
    if (!link.selectPort()) {
        r.portFailure = true;
        r.status = link.portError();
        return failed();
    }
    const QByteArray probe = raw({0x55, 0xAA, 0x05, 0x0A, 0x50, 0xA0});
    // Old input is dropped before each probe because only the first six bytes taken are compared;
    // a leftover byte would shift the echo and spoil the match.
    auto send = [&] {
        link.flushInput();
        link.port()->setRts(true);
        return link.writeBytes(probe);
    };
    constexpr int kTimeoutMs = 100;
    int writes = 1;
    bool portOk = send();
    bool echoed = false;
    int64_t start = link.clock().nowMs();
    while (portOk) {
        if (link.available() > 5) {
            if (link.takeInput().left(6) == probe) {
                echoed = true;
                break;
            }
            // A line that never falls quiet must still time out.
            if (link.clock().nowMs() - start <= kTimeoutMs)
                continue;
        }
        const int64_t elapsed = link.clock().nowMs() - start;
        if (elapsed > kTimeoutMs) {
            // writes counts the probes already sent, so the fourth one still gets its full wait
            // before the loop ends.
            if (writes == 4)
                break;
            portOk = send();
            ++writes;
            start = link.clock().nowMs();
            continue;
        }
        // The extra millisecond carries the wait past the strict comparison above: after 40 ms it
        // waits 61, reaching 101, which counts as a timeout.
        link.waitForInput(kTimeoutMs - elapsed + 1);
    }
    if (!portOk) {
        r.portFailure = true;
        r.status = link.portError();
        return failed();
    }
    // The port stays open; an echo that needed the fourth write counts as a failure.
    r.ok = echoed && writes <= 3;
    if (!r.ok)
        return failed();
    r.message = LocalizeUiText(QStringLiteral("串口线连接正常!"));
    return r;
}

// Tries addresses 0 to 63 in order and stops at the first that connects. A failed connection
// without a port error just moves on to the next address. Texts show the address plus one, while
// the result keeps the zero-based value.
ControllerCommands::FindResult findAddress(ControllerLink& link)
{
    ControllerCommands::FindResult r;
    for (int a = 0; a < 64; ++a) {
        // The selection of an address goes out with its record's model byte, rate and port:
        // a refused record's may be impossible (a port that ends the search), so its
        // address is passed over.
        if (const LinkTarget* t = link.target(a); t && t->refusal)
            continue;
        report(link, r, LocalizeUiText(QStringLiteral("状态: 正在连接--%1号显示屏").arg(a + 1)));
        if (link.ConnectScreen(a)) {
            report(link, r, LocalizeUiText(QStringLiteral("状态: 连接--%1号显示屏成功").arg(a + 1)));
            r.ok = true;
            r.address = a;
            r.screen = a;
            break;
        }
        if (!link.portError().isEmpty()) {
            // A missing or busy port ends the search: no card can answer through it.
            r.portFailure = true;
            report(link, r, link.portError());
            link.releasePort();
            return r;
        }
    }
    if (!r.ok)
        report(link, r, LocalizeUiText(QStringLiteral("状态: 没有检测到MDX10系列控制系统!")));
    link.releasePort();
    return r;
}

// Neither covers several cases: no connection, a link mode other than 3, or a failed version
// query. A caller cannot tell them apart from the result.
CardKind cardKind(ControllerLink& link, int n)
{
    if (!link.ConnectScreen(n)) {
        link.releasePort();
        return CardKind::Neither;
    }
    CardKind kind = CardKind::Neither;
    // The mode is checked first, so the version query is sent only in mode 3.
    if (link.linkMode() == 3 && link.SendKv13Command(n + 1, 0x80F2, {}))
        kind = cardKindFromVersion(link.lastDataReply());
    link.releasePort();
    return kind;
}

ControllerCommands::ReadBackResult hardwareReadBack(ControllerLink& link, int n)
{
    ControllerCommands::ReadBackResult r;
    r.screen = n;
    if (!connectHardwareTools(link, n, r))
        return r;
    // Commands take the address plus one, whereas ConnectScreen takes the address itself.
    const int b = ControllerLink::kHardwareToolsAddress + 1;
    // A reply shorter than the 12 parameter bytes would leave garbage in the read-back.
    r.ok = link.SendKv13Command(b, 0x801E, {}) && link.lastDataReply().size() >= 12;
    link.releasePort();
    if (r.ok)
        r.bytes = link.readBack();
    else
        report(link, r, QStringLiteral("状态：回读硬件参数失败！"));
    return r;
}

CommandResult hardwareWrite(ControllerLink& link, int n, const QByteArray& block)
{
    CommandResult r;
    r.screen = n;
    report(link, r, QStringLiteral("状态：正在建立通讯..."));
    if (!connectHardwareTools(link, n, r))
        return r;
    const int b = ControllerLink::kHardwareToolsAddress + 1;
    // The block is sent only if 0x8019 succeeds, and after a 100 ms pause. A failure of either
    // skips the closing 0x801B.
    bool ok = link.SendKv13Command(b, 0x8019, {});
    if (ok) {
        link.sleepMs(100);
        ok = link.SendKv13Command(b, 0x801A, block);
    }
    if (!ok) {
        link.releasePort();
        report(link, r, QStringLiteral("状态：发送数据错误！"));
        return r;
    }
    link.SendKv13Command(b, 0x801B, {});
    link.releasePort();
    r.ok = true;
    report(link, r, QStringLiteral("状态：发送完成！"));
    return r;
}

} // namespace glint::procedures
