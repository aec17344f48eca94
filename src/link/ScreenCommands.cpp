/*
 * Runs operator commands on one screen's control card and packs the outcome into a CommandResult.
 * The link holds the shared state: the port, the link mode, the target and the last port error.
 * Mode 3 goes through SendKv13Command(), while the other modes send their own bytes or frames.
 * Apart from brightness, which addresses the card itself, a command starts with ConnectScreen().
 * Screen numbers start at 0 and are shown to the operator plus one.
 */
#include "link/CommandProcedures.h"

#include "core/Localize.h"

namespace glint::procedures {

namespace {
QByteArray raw(std::initializer_list<uint8_t> list) { return byteString(list); }
} // namespace

void report(ControllerLink& link, CommandResult& r, const QString& text)
{
    r.status = text;
    link.status(text);
}

QString withReason(const ControllerLink& link, const QString& text)
{
    return link.portError().isEmpty() ? text : text + QStringLiteral(" (") + link.portError() + QLatin1Char(')');
}

// The port error is copied before releasePort(), so the message does not depend on what the
// release does to it. Such an error outranks the caller's text about the card.
CommandResult connectFailure(ControllerLink& link, int n, const QString& text)
{
    CommandResult r;
    r.screen = n;
    r.mark = ScreenMark::Error;
    const QString portError = link.portError();
    link.releasePort();
    if (!portError.isEmpty()) {
        // The port itself is missing or busy: say so instead of blaming the card.
        r.portFailure = true;
        report(link, r, portError);
    } else {
        report(link, r, text);
    }
    return r;
}

CommandResult switchScreen(ControllerLink& link, int n, bool on)
{
    if (!link.ConnectScreen(n))
        return connectFailure(link, n, LocalizeUiText(QStringLiteral("状态: 连接--%1号显示屏错误(代码01),请重试!").arg(n + 1)));
    CommandResult r;
    r.screen = n;
    const QString okText = on ? QStringLiteral("状态: 打开%1号显示屏成功!") : QStringLiteral("状态: 关闭%1号显示屏成功!");
    const QString failText = on ? QStringLiteral("状态: 打开%1号显示屏失败!") : QStringLiteral("状态: 关闭%1号显示屏失败!");
    if (link.linkMode() == 3) {
        r.ok = link.SendKv13Command(n + 1, on ? 0x801C : 0x801D, {});
        link.releasePort();
    } else {
        r.ok = true;
        // writeBytes() stands first in the condition, so the remaining bytes are still tried after
        // a failed one while r.ok stays false. Success here means that all four writes went
        // through.
        for (char c : raw({0x55, 0xAA, 0x52, static_cast<uint8_t>(on ? 0xF1 : 0xF0)}))
            r.ok = link.writeBytes(QByteArray(1, c)) && r.ok;
        if (r.ok)
            link.PostSendTrailer();
        link.releasePort();
        if (!r.ok) {
            r.portFailure = true;
            r.mark = ScreenMark::Error;
            report(link, r, link.portError());
            return r;
        }
    }
    r.mark = r.ok ? ScreenMark::Success : ScreenMark::Error;
    report(link, r, r.ok ? LocalizeUiText(okText.arg(n + 1)) : withReason(link, LocalizeUiText(failText.arg(n + 1))));
    return r;
}

// A busy link gives skipped with no status text. The time is taken after the connection stands, so
// the time spent connecting does not make the clock late.
CommandResult setClock(ControllerLink& link, int n, const std::function<QDateTime()>& now)
{
    CommandResult r;
    r.screen = n;
    if (link.busy()) {
        r.skipped = true;
        return r;
    }
    if (!link.ConnectScreen(n))
        return connectFailure(link, n, LocalizeUiText(QStringLiteral("状态: 连接--%1号显示屏错误(代码01),请重试!").arg(n + 1)));
    const QDateTime t = now();
    if (link.linkMode() == 3) {
        r.ok = link.SendKv13Command(n + 1, 0x800F, kv1300ClockPayload(t));
        if (r.ok)
            link.SendKv13Command(n + 1, 0x80F0, {});
        // The KV1300 card keeps the port open after its clock is set.
    } else {
        // SendFrame() below returns a count: with frameSends at 3, results 0 to 2 mean success and
        // 3 means that no acknowledgement came.
        link.sleepMs(30);
        // An unacknowledged clock frame is a failure, not a success.
        r.ok = link.SendFrame(0x51, kv1200ClockPayload(t, link.linkMode())) < link.parameters().frameSends;
        if (link.portIsOpen())
            link.PostSendTrailer();
        link.releasePort();
    }
    r.mark = r.ok ? ScreenMark::Success : ScreenMark::Error;
    report(link, r,
           r.ok ? LocalizeUiText(QStringLiteral("状态: %1号显示屏校正时间成功!").arg(n + 1))
                : withReason(link, LocalizeUiText(QStringLiteral("状态: %1号显示屏建立通讯失败！!").arg(n + 1))));
    return r;
}

// Sends the screen number with mark parity and the rest with space parity, so the parity bit sets
// the address byte apart from the data. Both refusals come before selectPort() and open nothing.
CommandResult setBrightness(ControllerLink& link, int n, int level)
{
    CommandResult r;
    r.screen = n;
    // The brightness dialog shows these two texts itself.
    const QString okText = QStringLiteral("状态: 调节亮度成功!");
    const QString failText = QStringLiteral("状态: 通讯失败，请检查串口连线!");
    r.status = failText;
    link.chooseTarget(n);
    if (link.linkMode() == 3 || !ControllerCommands::isBrightnessLevel(level)) {
        // KV1300 cards have no brightness command; nothing is sent.
        r.error = LinkError::Refused;
        r.detail = link.linkMode() == 3 ? LocalizeUiText(QStringLiteral("KV1300-I 控制卡没有调节亮度的命令，没有发送"))
                                        : QString();
        return r;
    }
    if (!link.selectPort()) {
        r.portFailure = true;
        r.status = link.portError();
        return r;
    }
    const uint8_t model = kv12ModelByte(link.linkMode());
    bool portOk = link.applySettings(link.currentRate(), 'M')
        && link.writeBytes(QByteArray(1, static_cast<char>(n & 0xFF)));
    if (portOk) {
        link.releasePort();
        portOk = link.selectPort() && link.applySettings(link.currentRate(), 'S');
    }
    if (portOk) {
        link.sleepMs(10);
        link.flushInput(); // an old byte must not pass for the card's answer
        for (char c : raw({model, static_cast<uint8_t>(n & 0xFF), static_cast<uint8_t>(level), 0xAA}))
            portOk = portOk && link.writeBytes(QByteArray(1, c));
    }
    if (!portOk) {
        r.portFailure = true;
        r.status = link.portError();
        link.releasePort();
        return r;
    }
    link.sleepMs(20);
    // Three bytes or more count as the card's answer, whatever they hold; with fewer the failure
    // text stands. The trailer goes out in both cases.
    if (link.available() >= 3) {
        link.takeInput();
        r.ok = true;
    }
    link.WriteRawBytes(kv12Trailer());
    r.status = r.ok ? okText : failText;
    return r;
}

// In mode 3 one command brings the version. Otherwise the request is repeated until a reply starts
// with KV1 or the tries are used up; the text goes into r.message, and success in that branch
// reports no status.
CommandResult readVersion(ControllerLink& link, int n)
{
    if (!link.ConnectScreen(n))
        return connectFailure(link, n, QStringLiteral("状态: %1号显示屏通讯错误").arg(n + 1));
    CommandResult r;
    r.screen = n;
    if (link.linkMode() == 3) {
        r.ok = link.SendKv13Command(n + 1, 0x80F2, {});
        if (r.ok)
            r.message = kv1300VersionText(link.lastDataReply());
        link.releasePort();
        report(link, r,
               r.ok ? QStringLiteral("状态: %1号显示屏 读取系统版本完成！").arg(n + 1)
                    : QStringLiteral("状态: %1号显示屏 读取系统版本失败！").arg(n + 1));
        return r;
    }
    const QByteArray ask = raw({0x55, 0xAA, 0xCD, 0xDC});
    SerialPort* port = link.port();
    port->setRts(false);
    link.flushInput();
    port->setRts(true);
    link.WriteRawBytes(ask);
    constexpr int kTimeoutMs = 180;
    int64_t start = link.clock().nowMs();
    int retries = 0;
    // The result of WriteRawBytes() is not looked at, so the port error tells whether the request
    // went out.
    bool portOk = link.portError().isEmpty();
    while (portOk) {
        const int64_t elapsed = link.clock().nowMs() - start;
        if (elapsed > kTimeoutMs) {
            // The first request counts as a try: the loop ends on timeout number kTries, after
            // kTries - 1 repeats.
            if (++retries == ControllerLink::kTries)
                break;
            link.flushInput();
            port->setRts(true);
            portOk = link.writeBytes(ask);
            start = link.clock().nowMs();
            continue;
        }
        if (link.available() >= 12) {
            const QByteArray reply = link.takeInput();
            r.message = kv1200VersionText(reply);
            r.ok = true;
            // A reply without this start is kept as the message, but the loop listens on and a
            // later one may replace it.
            if (reply.startsWith("KV1"))
                break;
            continue;
        }
        // The extra millisecond carries the clock past the strict comparison: at 100 ms elapsed it
        // waits up to 81, which makes 181.
        link.waitForInput(kTimeoutMs - elapsed + 1);
    }
    if (!portOk) {
        r.portFailure = true;
        r.mark = ScreenMark::Error;
        report(link, r, link.portError());
        link.releasePort();
        return r;
    }
    link.sleepMs(20);
    port->setRts(true);
    link.WriteRawBytes(kv12Trailer());
    link.releasePort();
    // No answer at all: say so rather than leave the operator waiting for a message box.
    if (!r.ok)
        report(link, r, QStringLiteral("状态: %1号显示屏 读取系统版本失败！").arg(n + 1));
    return r;
}

// Fills r.status only from a port error, which is read before releasePort() and covers a failed
// connection as well as a failed write.
CommandResult reset(ControllerLink& link, const LinkTarget& target)
{
    link.setTarget(target);
    CommandResult r;
    r.screen = target.address;
    if (link.ConnectScreen(target.address)) {
        if (link.linkMode() == 3) {
            r.ok = link.SendKv13Command(target.address + 1, 0x80F1, {});
        } else {
            link.sleepMs(20);
            r.ok = true;
            for (char c : raw({0x55, 0xAA, 0x56, 0xF0}))
                r.ok = link.writeBytes(QByteArray(1, c)) && r.ok;
        }
    }
    r.portFailure = !link.portError().isEmpty();
    if (r.portFailure)
        r.status = link.portError();
    link.releasePort();
    return r;
}

} // namespace glint::procedures
