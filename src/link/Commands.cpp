#include "link/Commands.h"

#include "core/Localize.h"
#include "core/TextCodec.h"
#include "link/FontDownload.h"
#include "link/PortMap.h"

namespace glint {

namespace {

void putU16(QByteArray& out, int v)
{
    out.append(static_cast<char>(v & 0xFF));
    out.append(static_cast<char>((v >> 8) & 0xFF));
}

uint8_t bcd(int v)
{
    v = ((v % 100) + 100) % 100;
    return static_cast<uint8_t>(((v / 10) << 4) | (v % 10));
}

QByteArray raw(std::initializer_list<uint8_t> list)
{
    QByteArray out;
    for (uint8_t b : list)
        out.append(static_cast<char>(b));
    return out;
}

QString L(const QString& s) { return LocalizeUiText(s); }

// Sunday = 0 … Saturday = 6.
int weekdayFromSunday(const QDateTime& t) { return t.date().dayOfWeek() % 7; }

QByteArray cString(const QByteArray& b)
{
    const qsizetype nul = b.indexOf('\0');
    return nul < 0 ? b : b.left(nul);
}

} // namespace

// ---- Payloads -------------------------------------------------------------------------

QByteArray kv1200ClockPayload(const QDateTime& t, int linkMode)
{
    QByteArray p;
    const QTime tm = t.time();
    const QDate d = t.date();
    putU16(p, tm.second());
    putU16(p, tm.minute());
    putU16(p, tm.hour());
    putU16(p, d.day());
    putU16(p, d.month());
    putU16(p, weekdayFromSunday(t) + (linkMode == 2 ? 0 : 1));
    putU16(p, d.year());
    return p;
}

QByteArray kv1300ClockPayload(const QDateTime& t)
{
    const QTime tm = t.time();
    const QDate d = t.date();
    return raw({bcd(d.year() - 1970), bcd(weekdayFromSunday(t) + 1), bcd(d.month()), bcd(d.day()), bcd(tm.hour()),
                bcd(tm.minute()), bcd(tm.second()), 0});
}

QByteArray kv1200ParameterBlock(const ScreenConfig& s)
{
    const int height = s.model == 1 && s.height == 24 ? 32 : s.height;
    return raw({0x55, static_cast<uint8_t>(s.address), static_cast<uint8_t>(s.colorMode == 0 ? 1 : 0),
                static_cast<uint8_t>(s.width / 16), static_cast<uint8_t>(height), static_cast<uint8_t>(s.rowOrder), 0xAA});
}

QByteArray kv1300ParameterBlock(const ScreenConfig& s)
{
    const int rateCode = s.baudRate == 9600 ? 0 : s.baudRate == 19200 ? 1 : s.baudRate == 57600 ? 2 : 3;
    QByteArray p = raw({static_cast<uint8_t>(s.address), 3, static_cast<uint8_t>(rateCode), static_cast<uint8_t>(s.colorMode)});
    putU16(p, s.width);
    putU16(p, s.height);
    putU16(p, s.startMode);
    putU16(p, s.oeLevel);
    putU16(p, s.programMode);
    uint32_t sum = 0;
    for (int i = 0; i < 14; i += 2)
        sum += static_cast<uint8_t>(p[i]) | (static_cast<uint8_t>(p[i + 1]) << 8);
    putU16(p, static_cast<int>(sum & 0xFFFF));
    p.append(QByteArray(4, '\0'));
    return p;
}

QString kv1200VersionText(const QByteArray& reply)
{
    if (reply.size() < 12)
        return {};
    auto c = [&](int i) { return QString(QChar::fromLatin1(reply[i])); };
    const QString out = QStringLiteral("控制卡型号:") + c(0) + c(1) + c(2) + QStringLiteral("200-") + c(3)
        + QStringLiteral("\n扫描方式:1/") + c(4) + c(5) + QStringLiteral("\n更新日期:20") + c(6) + c(7)
        + QStringLiteral("年") + c(8) + c(9) + QStringLiteral("月") + c(10) + c(11) + QStringLiteral("日");
    return L(out);
}

QString kv1300VersionText(const QByteArray& reply)
{
    return QStringLiteral("KV1300版本号:") + fromGbk(cString(reply.left(18)));
}

CardKind cardKindFromVersion(const QByteArray& reply)
{
    const QByteArray text = cString(reply.left(18));
    const qsizetype open = text.indexOf('(');
    const qsizetype close = text.indexOf(')');
    if (open < 0 || close < open)
        return CardKind::Neither;
    const QByteArray part = text.mid(open, close - open + 1);
    if (part == toGbk(QStringLiteral("(室内)")))
        return CardKind::Indoor;
    if (part == toGbk(QStringLiteral("(室外)")))
        return CardKind::Outdoor;
    return CardKind::Neither;
}

// ---- Procedures -------------------------------------------------------------------

ControllerCommands::ControllerCommands(ControllerLink& link, TimeSource now) : link_(link), now_(std::move(now)) {}

QDateTime ControllerCommands::localTime() const { return now_ ? now_() : QDateTime::currentDateTime(); }

namespace {
void report(ControllerLink& link, CommandResult& r, const QString& text)
{
    r.status = text;
    link.status(text);
}

// A failure text with the port's reason when the line itself broke (a device server that
// went away while the card was being answered).
QString withReason(const ControllerLink& link, const QString& text)
{
    return link.portError().isEmpty() ? text : text + QStringLiteral(" (") + link.portError() + QLatin1Char(')');
}
} // namespace

template <typename R>
R ControllerCommands::done(R r) const
{
    if (r.skipped)
        r.error = LinkError::Busy;
    else if (r.ok)
        r.error = LinkError::None;
    else if (r.error == LinkError::None)
        r.error = link_.lastError() != LinkError::None ? link_.lastError()
            : r.portFailure                            ? LinkError::PortFailed
                                                       : LinkError::NoAnswer;
    return r;
}

CommandResult ControllerCommands::connectFailure(int n, const QString& text)
{
    CommandResult r;
    r.screen = n;
    r.mark = ScreenMark::Error;
    const QString portError = link_.portError();
    link_.releasePort();
    if (!portError.isEmpty()) {
        // The port itself is missing or busy: say so instead of blaming the card.
        r.portFailure = true;
        report(link_, r, portError);
    } else {
        report(link_, r, text);
    }
    return done(r);
}

CommandResult ControllerCommands::switchScreen(int n, bool on)
{
    if (!link_.ConnectScreen(n))
        return connectFailure(n, L(QStringLiteral("状态: 连接--%1号显示屏错误(代码01),请重试!").arg(n + 1)));
    CommandResult r;
    r.screen = n;
    const QString okText = on ? QStringLiteral("状态: 打开%1号显示屏成功!") : QStringLiteral("状态: 关闭%1号显示屏成功!");
    const QString failText = on ? QStringLiteral("状态: 打开%1号显示屏失败!") : QStringLiteral("状态: 关闭%1号显示屏失败!");
    if (link_.linkMode() == 3) {
        r.ok = link_.SendKv13Command(n + 1, on ? 0x801C : 0x801D, {});
        link_.releasePort();
    } else {
        r.ok = true;
        for (char c : raw({0x55, 0xAA, 0x52, static_cast<uint8_t>(on ? 0xF1 : 0xF0)}))
            r.ok = link_.writeBytes(QByteArray(1, c)) && r.ok;
        if (r.ok)
            link_.PostSendTrailer();
        link_.releasePort();
        if (!r.ok) {
            r.portFailure = true;
            r.mark = ScreenMark::Error;
            report(link_, r, link_.portError());
            return done(r);
        }
    }
    r.mark = r.ok ? ScreenMark::Success : ScreenMark::Error;
    report(link_, r, r.ok ? L(okText.arg(n + 1)) : withReason(link_, L(failText.arg(n + 1))));
    return done(r);
}

std::vector<CommandResult> ControllerCommands::switchAll(bool on, const ScreenVisitor& visit)
{
    std::vector<CommandResult> out;
    for (int n = 0; n < link_.screens().size(); ++n) {
        if (visit)
            visit(n);
        out.push_back(switchScreen(n, on));
        link_.sleepMs(kAllScreensPauseMs);
    }
    return out;
}

CommandResult ControllerCommands::setClock(int n)
{
    CommandResult r;
    r.screen = n;
    if (link_.busy()) {
        r.skipped = true;
        return done(r);
    }
    if (!link_.ConnectScreen(n))
        return connectFailure(n, L(QStringLiteral("状态: 连接--%1号显示屏错误(代码01),请重试!").arg(n + 1)));
    const QDateTime t = localTime();
    if (link_.linkMode() == 3) {
        r.ok = link_.SendKv13Command(n + 1, 0x800F, kv1300ClockPayload(t));
        if (r.ok)
            link_.SendKv13Command(n + 1, 0x80F0, {});
        // The KV1300 card keeps the port open after its clock is set.
    } else {
        link_.sleepMs(30);
        // An unacknowledged clock frame is a failure, not a success.
        r.ok = link_.SendFrame(0x51, kv1200ClockPayload(t, link_.linkMode())) < link_.parameters().frameSends;
        if (link_.portIsOpen())
            link_.PostSendTrailer();
        link_.releasePort();
    }
    r.mark = r.ok ? ScreenMark::Success : ScreenMark::Error;
    report(link_, r,
           r.ok ? L(QStringLiteral("状态: %1号显示屏校正时间成功!").arg(n + 1))
                : withReason(link_, L(QStringLiteral("状态: %1号显示屏建立通讯失败！!").arg(n + 1))));
    return done(r);
}

std::vector<CommandResult> ControllerCommands::setClockAll(const ScreenVisitor& visit)
{
    std::vector<CommandResult> out;
    for (int n = 0; n < link_.screens().size(); ++n) {
        if (visit)
            visit(n);
        out.push_back(setClock(n));
        link_.sleepMs(kAllScreensPauseMs);
    }
    return out;
}

CommandResult ControllerCommands::setBrightness(int n, int level)
{
    CommandResult r;
    r.screen = n;
    // The brightness dialog shows these two texts itself.
    const QString okText = QStringLiteral("状态: 调节亮度成功!");
    const QString failText = QStringLiteral("状态: 通讯失败，请检查串口连线!");
    r.status = failText;
    link_.chooseTarget(n);
    if (link_.linkMode() == 3 || !isBrightnessLevel(level))
        return done(r); // KV1300 cards have no brightness command; nothing is sent
    if (!link_.selectPort()) {
        r.portFailure = true;
        r.status = link_.portError();
        return done(r);
    }
    const uint8_t model = link_.linkMode() == 1 ? 0xC2 : link_.linkMode() == 2 ? 0xC3 : 0xC0;
    bool portOk = link_.applySettings(link_.currentRate(), 'M')
        && link_.writeBytes(QByteArray(1, static_cast<char>(n & 0xFF)));
    if (portOk) {
        link_.releasePort();
        portOk = link_.selectPort() && link_.applySettings(link_.currentRate(), 'S');
    }
    if (portOk) {
        link_.sleepMs(10);
        link_.flushInput(); // an old byte must not pass for the card's answer
        for (char c : raw({model, static_cast<uint8_t>(n & 0xFF), static_cast<uint8_t>(level), 0xAA}))
            portOk = portOk && link_.writeBytes(QByteArray(1, c));
    }
    if (!portOk) {
        r.portFailure = true;
        r.status = link_.portError();
        link_.releasePort();
        return done(r);
    }
    link_.sleepMs(20);
    if (link_.available() >= 3) {
        link_.takeInput();
        r.ok = true;
    }
    link_.WriteRawBytes(raw({0x55, 0xAA, 0x53, 0xF0}));
    r.status = r.ok ? okText : failText;
    return done(r);
}

CommandResult ControllerCommands::readVersion(int n)
{
    if (!link_.ConnectScreen(n))
        return connectFailure(n, QStringLiteral("状态: %1号显示屏通讯错误").arg(n + 1));
    CommandResult r;
    r.screen = n;
    if (link_.linkMode() == 3) {
        r.ok = link_.SendKv13Command(n + 1, 0x80F2, {});
        if (r.ok)
            r.message = kv1300VersionText(link_.lastDataReply());
        link_.releasePort();
        report(link_, r,
               r.ok ? QStringLiteral("状态: %1号显示屏 读取系统版本完成！").arg(n + 1)
                    : QStringLiteral("状态: %1号显示屏 读取系统版本失败！").arg(n + 1));
        return done(r);
    }
    const QByteArray ask = raw({0x55, 0xAA, 0xCD, 0xDC});
    SerialPort* port = link_.port();
    port->setRts(false);
    link_.flushInput();
    port->setRts(true);
    link_.WriteRawBytes(ask);
    constexpr int kTimeoutMs = 180;
    int64_t start = link_.clock().nowMs();
    int retries = 0;
    bool portOk = link_.portError().isEmpty();
    while (portOk) {
        const int64_t elapsed = link_.clock().nowMs() - start;
        if (elapsed > kTimeoutMs) {
            if (++retries == ControllerLink::kTries)
                break;
            link_.flushInput();
            port->setRts(true);
            portOk = link_.writeBytes(ask);
            start = link_.clock().nowMs();
            continue;
        }
        if (link_.available() >= 12) {
            const QByteArray reply = link_.takeInput();
            r.message = kv1200VersionText(reply);
            r.ok = true;
            if (reply.startsWith("KV1"))
                break;
            continue;
        }
        link_.waitForInput(kTimeoutMs - elapsed + 1);
    }
    if (!portOk) {
        r.portFailure = true;
        r.mark = ScreenMark::Error;
        report(link_, r, link_.portError());
        link_.releasePort();
        return done(r);
    }
    link_.sleepMs(20);
    port->setRts(true);
    link_.WriteRawBytes(raw({0x55, 0xAA, 0x53, 0xF0}));
    link_.releasePort();
    // No answer at all: say so rather than leave the operator waiting for a message box.
    if (!r.ok)
        report(link_, r, QStringLiteral("状态: %1号显示屏 读取系统版本失败！").arg(n + 1));
    return done(r);
}

CommandResult ControllerCommands::reset(const ScreenConfig& entry)
{
    link_.updateScreen(entry);
    CommandResult r;
    r.screen = entry.address;
    if (link_.ConnectScreen(entry.address)) {
        if (link_.linkMode() == 3) {
            r.ok = link_.SendKv13Command(entry.address + 1, 0x80F1, {});
        } else {
            link_.sleepMs(20);
            r.ok = true;
            for (char c : raw({0x55, 0xAA, 0x56, 0xF0}))
                r.ok = link_.writeBytes(QByteArray(1, c)) && r.ok;
        }
    }
    r.portFailure = !link_.portError().isEmpty();
    if (r.portFailure)
        r.status = link_.portError();
    link_.releasePort();
    return done(r);
}

ControllerCommands::LoadResult ControllerCommands::loadParameters(const ScreenConfig& entry)
{
    link_.updateScreen(entry);
    const int a = entry.address;
    LoadResult r;
    r.screen = a;
    auto fail = [&](int code, const QString& text) {
        r.code = code;
        r.mark = ScreenMark::Error;
        const QString portError = link_.portError();
        link_.releasePort();
        r.portFailure = !portError.isEmpty();
        report(link_, r, r.portFailure ? portError : text);
        return done(r);
    };
    const QString noConnection = L(QStringLiteral("状态: 连接--%1号显示屏错误(代码01),请重试!").arg(a + 1));
    if (entry.model == 3) {
        report(link_, r, QStringLiteral("状态：正在建立通讯..."));
        if (!link_.ConnectScreen(a))
            return fail(1, noConnection);
        report(link_, r, QStringLiteral("状态：正在发送数据..."));
        if (!link_.SendKv13Command(a + 1, 0x800C, {}))
            return fail(2, QStringLiteral("状态：设置参数失败！"));
        if (!link_.SendKv13Command(a + 1, 0x800D, kv1300ParameterBlock(entry)))
            return fail(3, QStringLiteral("状态：设置参数数据错误！"));
        link_.SendKv13Command(a + 1, 0x800E, {});
        link_.releasePort();
        r.ok = true;
        r.code = 0;
        r.mark = ScreenMark::Success;
        report(link_, r, QStringLiteral("状态：设置参数成功！"));
        return done(r);
    }
    if (!link_.ConnectScreen(a))
        return fail(1, noConnection);
    link_.sleepMs(20);
    if (link_.SendBlocks(0x55, kv1200ParameterBlock(entry)) != 0)
        return fail(2, L(QStringLiteral("状态: %1号显示屏发送数据错误,请重试!").arg(a + 1)));
    link_.sleepMs(20);
    for (char c : raw({0x55, 0xAA, 0x53, 0xF0}))
        link_.writeBytes(QByteArray(1, c));
    link_.sleepMs(100);
    link_.releasePort();
    r.ok = true;
    r.code = 0;
    r.mark = ScreenMark::Success;
    r.status = L(QStringLiteral("状态: 发送完成"));
    return done(r);
}

ControllerCommands::LoadScreenResult ControllerCommands::loadScreenParameters(const ScreenConfig& entry)
{
    LoadScreenResult out;
    out.screen = entry.address;
    if (isKv1300(entry.model)) {
        const QString refusal = ScreenRules::kv1300CardRefusal(entry, cardKind(entry.address));
        if (!refusal.isEmpty()) {
            out.refused = true;
            out.message = L(refusal);
            out.error = LinkError::Refused;
            return out;
        }
    }
    static_cast<LoadResult&>(out) = loadParameters(entry);
    return out;
}

CommandResult ControllerCommands::cableTest(const ScreenConfig& entry)
{
    CommandResult r;
    r.screen = entry.address;
    link_.releasePort();
    link_.preparePort(entry.comPort, entry.baudRate, screenNetworkDevice(entry));
    auto failed = [&] {
        r.message = L(QStringLiteral("串口线连接错误，请仔细检查串口连线!"));
        return done(r);
    };
    if (!link_.selectPort()) {
        r.portFailure = true;
        r.status = link_.portError();
        return failed();
    }
    const QByteArray probe = raw({0x55, 0xAA, 0x05, 0x0A, 0x50, 0xA0});
    auto send = [&] {
        link_.flushInput();
        link_.port()->setRts(true);
        return link_.writeBytes(probe);
    };
    constexpr int kTimeoutMs = 100;
    int writes = 1;
    bool portOk = send();
    bool echoed = false;
    int64_t start = link_.clock().nowMs();
    while (portOk) {
        if (link_.available() > 5) {
            if (link_.takeInput().left(6) == probe) {
                echoed = true;
                break;
            }
            continue;
        }
        const int64_t elapsed = link_.clock().nowMs() - start;
        if (elapsed > kTimeoutMs) {
            if (writes == 4)
                break;
            portOk = send();
            ++writes;
            start = link_.clock().nowMs();
            continue;
        }
        link_.waitForInput(kTimeoutMs - elapsed + 1);
    }
    if (!portOk) {
        r.portFailure = true;
        r.status = link_.portError();
        return failed();
    }
    // The port stays open; an echo that needed the fourth write counts as a failure.
    r.ok = echoed && writes <= 3;
    if (!r.ok)
        return failed();
    r.message = L(QStringLiteral("串口线连接正常!"));
    return done(r);
}

ControllerCommands::FindResult ControllerCommands::findAddress()
{
    FindResult r;
    for (int a = 0; a < 64; ++a) {
        report(link_, r, L(QStringLiteral("状态: 正在连接--%1号显示屏").arg(a + 1)));
        if (link_.ConnectScreen(a)) {
            report(link_, r, L(QStringLiteral("状态: 连接--%1号显示屏成功").arg(a + 1)));
            r.ok = true;
            r.address = a;
            r.screen = a;
            break;
        }
        if (!link_.portError().isEmpty()) {
            // A missing or busy port ends the search: no card can answer through it.
            r.portFailure = true;
            report(link_, r, link_.portError());
            link_.releasePort();
            return done(r);
        }
    }
    if (!r.ok)
        report(link_, r, L(QStringLiteral("状态: 没有检测到MDX10系列控制系统!")));
    link_.releasePort();
    return done(r);
}

CardKind ControllerCommands::cardKind(int n)
{
    if (!link_.ConnectScreen(n)) {
        link_.releasePort();
        return CardKind::Neither;
    }
    CardKind kind = CardKind::Neither;
    if (link_.linkMode() == 3 && link_.SendKv13Command(n + 1, 0x80F2, {}))
        kind = cardKindFromVersion(link_.lastDataReply());
    link_.releasePort();
    return kind;
}

namespace {
// Connects to the hardware-tools address on the port of screen n; on failure r says why.
bool connectHardwareTools(ControllerLink& link, int n, CommandResult& r)
{
    const ScreenConfig* s = link.screens().find(n);
    link.setCurrentPort(s ? s->comPort : 1, s ? s->baudRate : 115200, false, s ? screenNetworkDevice(*s) : QString());
    if (!link.ConnectScreen(ControllerLink::kHardwareToolsAddress)) {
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

ControllerCommands::ReadBackResult ControllerCommands::hardwareReadBack(int n)
{
    ReadBackResult r;
    r.screen = n;
    if (!connectHardwareTools(link_, n, r))
        return done(r);
    const int b = ControllerLink::kHardwareToolsAddress + 1;
    // A reply shorter than the 12 parameter bytes would leave garbage in the read-back.
    r.ok = link_.SendKv13Command(b, 0x801E, {}) && link_.lastDataReply().size() >= 12;
    link_.releasePort();
    if (r.ok)
        r.bytes = link_.readBack();
    else
        report(link_, r, QStringLiteral("状态：回读硬件参数失败！"));
    return done(r);
}

CommandResult ControllerCommands::hardwareWrite(int n, const QByteArray& block)
{
    CommandResult r;
    r.screen = n;
    report(link_, r, QStringLiteral("状态：正在建立通讯..."));
    if (!connectHardwareTools(link_, n, r))
        return done(r);
    const int b = ControllerLink::kHardwareToolsAddress + 1;
    bool ok = link_.SendKv13Command(b, 0x8019, {});
    if (ok) {
        link_.sleepMs(100);
        ok = link_.SendKv13Command(b, 0x801A, block);
    }
    if (!ok) {
        link_.releasePort();
        report(link_, r, QStringLiteral("状态：发送数据错误！"));
        return done(r);
    }
    link_.SendKv13Command(b, 0x801B, {});
    link_.releasePort();
    r.ok = true;
    report(link_, r, QStringLiteral("状态：发送完成！"));
    return done(r);
}

CommandResult ControllerCommands::downloadFonts(int n) { return done(downloadFontLibrary(link_, n)); }

} // namespace glint
