#include "link/ControllerLink.h"

#include "core/Localize.h"
#include "link/PortMap.h"

#include <algorithm>

namespace glint {

namespace {

void putU16(QByteArray& out, uint16_t v)
{
    out.append(static_cast<char>(v & 0xFF));
    out.append(static_cast<char>(v >> 8));
}

uint8_t u8(const QByteArray& b, qsizetype i) { return static_cast<uint8_t>(b[i]); }

uint8_t modelByteFor(int linkMode)
{
    switch (linkMode) {
    case 1: return 0xC2;
    case 2: return 0xC3;
    default: return 0xC0;
    }
}

QByteArray bytes(std::initializer_list<uint8_t> list)
{
    QByteArray out;
    for (uint8_t b : list)
        out.append(static_cast<char>(b));
    return out;
}

// A card answers its selection with 55 xx xx AA.
bool isSelectionAnswer(const QByteArray& r) { return r.size() >= 4 && u8(r, 0) == 0x55 && u8(r, 3) == 0xAA; }

} // namespace

// ---- Wire formats -----------------------------------------------------------------

uint16_t kv12Checksum(const QByteArray& data)
{
    uint32_t sum = 0;
    for (char c : data)
        sum += static_cast<uint8_t>(c);
    return static_cast<uint16_t>(sum & 0xFFFF);
}

QByteArray kv12Frame(uint8_t command, const QByteArray& data)
{
    QByteArray f;
    f.reserve(data.size() + 7);
    f.append('\x55');
    f.append('\xAA');
    f.append(static_cast<char>(command));
    putU16(f, static_cast<uint16_t>(data.size() + 2));
    f.append(data);
    putU16(f, kv12Checksum(data));
    return f;
}

bool isKv12Ack(const QByteArray& reply, bool checkChecksum, uint16_t checksum)
{
    if (reply.size() < 4 || u8(reply, 0) != 0x55 || u8(reply, 3) != 0xAA)
        return false;
    return !checkChecksum || u8(reply, 1) == (checksum & 0xFF);
}

uint16_t Kv13Packet::checksum(const QByteArray& p)
{
    uint32_t sum = 0;
    const qsizetype words = p.size() / 2;
    for (qsizetype i = 0; i < words; ++i)
        sum += static_cast<uint32_t>(u8(p, 2 * i)) | (static_cast<uint32_t>(u8(p, 2 * i + 1)) << 8);
    return static_cast<uint16_t>(sum & 0xFFFF);
}

QByteArray Kv13Packet::encode() const
{
    QByteArray p;
    p.reserve(payload.size() + 10);
    p.append('\x51');
    p.append('\x50');
    putU16(p, static_cast<uint16_t>(payload.size() + 4));
    putU16(p, code);
    p.append(payload);
    putU16(p, counter);
    putU16(p, checksum(p));
    return p;
}

bool isKv13Ack(const QByteArray& reply, uint16_t code, uint16_t counter)
{
    return reply.size() >= 4 && u8(reply, 0) == (code & 0xFF) && u8(reply, 1) == (code >> 8)
        && u8(reply, 2) == (counter & 0xFF) && u8(reply, 3) == (counter >> 8);
}

bool kv13ExpectsNoReply(uint16_t code)
{
    return code == 0x80F0 || code == 0x8018 || code == 0x800E || code == 0x801B;
}

bool kv13ExpectsData(uint16_t code) { return code == 0x80F2 || code == 0x801E; }

// ---- The link -----------------------------------------------------------------------

ControllerLink::ControllerLink(PortFactory factory, Clock& clock, LinkParameters params)
    : factory_(std::move(factory)), clock_(clock), params_(params)
{
}

ControllerLink::~ControllerLink() { releasePort(); }

void ControllerLink::updateScreen(const ScreenConfig& entry)
{
    if (entry.address >= 0 && entry.address < screens_.size())
        screens_.at(entry.address) = entry;
}

void ControllerLink::status(const QString& text) const
{
    if (sink_)
        sink_(text);
}

void ControllerLink::progress(int percent, const QString& text) const
{
    if (progressSink_)
        progressSink_(percent, text);
    else
        status(text);
}

void ControllerLink::chooseTarget(int a)
{
    if (a == kHardwareToolsAddress) {
        linkMode_ = 3;
        return;
    }
    if (const ScreenConfig* s = screens_.find(a)) {
        linkMode_ = s->model;
        currentPort_ = s->comPort;
        currentRate_ = s->baudRate;
        pauseFlag_ = s->serialInterface == 1;
        setNetDevice(screenNetworkDevice(*s));
    } else {
        linkMode_ = 0;
        currentPort_ = 1;
        currentRate_ = 115200;
        pauseFlag_ = false;
        netDevice_.clear();
    }
}

void ControllerLink::setCurrentPort(int comPort, int rate, bool pause, QString netDevice)
{
    currentPort_ = comPort;
    currentRate_ = rate;
    pauseFlag_ = pause;
    setNetDevice(std::move(netDevice));
}

void ControllerLink::setNetworkRouting(bool on)
{
    routeNetwork_ = on;
    if (!on)
        netDevice_.clear();
}

void ControllerLink::setNetDevice(QString device) { netDevice_ = routeNetwork_ ? std::move(device) : QString(); }

std::unique_ptr<SerialPort> ControllerLink::makePort()
{
    portDevice_ = netDevice_;
    std::unique_ptr<SerialPort> p = !netDevice_.isEmpty() ? makePortForDevice(currentPort_, netDevice_)
        : factory_                                         ? factory_(currentPort_)
                                                           : nullptr;
    if (p)
        p->setPort(currentPort_);
    return p;
}

bool ControllerLink::selectPort()
{
    // Two screens on one COM number may still be reached differently: one through the
    // port, the other through its device server.
    if (!port_ || port_->port() != currentPort_ || portDevice_ != netDevice_) {
        if (port_)
            port_->close();
        port_ = makePort();
        rx_.clear();
    }
    if (!port_) {
        portError_ = QStringLiteral("COM%1: 没有可用的串口").arg(currentPort_);
        lastError_ = LinkError::NoPort;
        return false;
    }
    if (!port_->isOpen()) {
        rx_.clear();
        const Status st = port_->open();
        if (!st) {
            portError_ = st.message;
            lastError_ = port_->lastErrorKind();
            return false;
        }
    }
    portError_.clear();
    lastError_ = LinkError::None;
    return true;
}

void ControllerLink::releasePort()
{
    if (port_ && port_->isOpen())
        port_->close();
    rx_.clear();
}

void ControllerLink::preparePort(int comPort, int rate, QString netDevice)
{
    releasePort();
    currentPort_ = comPort;
    currentRate_ = rate;
    setNetDevice(std::move(netDevice));
    if (!port_ || port_->port() != comPort || portDevice_ != netDevice_)
        port_ = makePort();
    if (port_)
        port_->applySettings(serialSettingsString(preparedRate(rate), 'S'));
}

bool ControllerLink::reopen()
{
    if (!port_)
        return false;
    port_->close();
    rx_.clear();
    const Status st = port_->open();
    if (!st) {
        portError_ = st.message;
        return false;
    }
    return true;
}

int ControllerLink::available()
{
    if (port_ && port_->isOpen() && port_->pending() > 0) {
        // Beyond the limit nothing is an answer; the port counts what came.
        const QByteArray in = port_->read();
        rx_.append(in.left(std::max<qsizetype>(0, SerialPort::kInputLimit - rx_.size())));
    }
    return static_cast<int>(rx_.size());
}

QByteArray ControllerLink::takeInput()
{
    available();
    QByteArray out;
    out.swap(rx_);
    return out;
}

void ControllerLink::flushInput()
{
    if (port_ && port_->isOpen())
        port_->flushInput();
    rx_.clear();
}

void ControllerLink::waitForInput(int64_t ms)
{
    if (ms <= 0)
        return;
    if (port_ && port_->isOpen())
        port_->waitReadable(ms);
    else
        clock_.sleepMs(ms);
}

bool ControllerLink::writeBytes(const QByteArray& b)
{
    if (!port_) {
        portError_ = QStringLiteral("COM%1: 串口未打开").arg(currentPort_);
        return false;
    }
    const Status st = port_->write(b);
    if (!st) {
        portError_ = st.message;
        lastError_ = LinkError::PortFailed;
        return false;
    }
    return true;
}

bool ControllerLink::applySettings(int rate, char parity)
{
    if (!port_)
        return false;
    const Status st = port_->applySettings(serialSettingsString(linkRate(rate), parity));
    if (!st) {
        portError_ = st.message;
        return false;
    }
    return true;
}

bool ControllerLink::writeEachByte(const QByteArray& b)
{
    for (char c : b)
        if (!writeBytes(QByteArray(1, c)))
            return false;
    return true;
}

int64_t ControllerLink::lineTimeMs(qsizetype bytes) const
{
    return port_ ? (port_->lineTimeUs(bytes) + 999) / 1000 : 0;
}

void ControllerLink::startReplyTimer(int64_t firstWriteMs, qsizetype bytes)
{
    replyTimerMs_ = std::max(clock_.nowMs(), firstWriteMs + lineTimeMs(bytes));
}

bool ControllerLink::awaitAnswer(int64_t timeoutMs, const std::function<bool()>& takeAndCheck)
{
    const int64_t start = replyTimerMs_;
    for (;;) {
        if (available() >= 4) {
            if (takeAndCheck())
                return true;
            // A line that never falls quiet must still time out.
            if (clock_.nowMs() - start <= timeoutMs)
                continue;
        }
        const int64_t elapsed = clock_.nowMs() - start;
        if (elapsed > timeoutMs) {
            noteLineFailure();
            return false;
        }
        waitForInput(timeoutMs - elapsed + 1);
    }
}

int ControllerLink::awaitWithResends(int64_t timeoutMs, int sends, const std::function<bool()>& resend,
                                     const std::function<bool(const QByteArray&)>& accept)
{
    int64_t start = replyTimerMs_;
    int timeouts = 0;
    for (;;) {
        const int64_t elapsed = clock_.nowMs() - start;
        if (elapsed > timeoutMs) {
            if (++timeouts == sends) {
                noteLineFailure();
                return timeouts;
            }
            if (!resend())
                return -1;
            start = replyTimerMs_;
            continue;
        }
        if (available() >= 4) {
            if (accept(takeInput()))
                return timeouts;
            continue;
        }
        waitForInput(timeoutMs - elapsed + 1);
    }
}

void ControllerLink::noteLineFailure()
{
    // A connection that broke while we waited says so, rather than "not acknowledged".
    if (port_ && portError_.isEmpty())
        portError_ = port_->failure();
    // Nothing the card could have said is that long: the line is flooded.
    if (port_ && portError_.isEmpty() && port_->excessInput() > 0)
        portError_ = QStringLiteral("COM%1: ").arg(currentPort_) + floodedInputText(port_->excessInput());
}

LinkError ControllerLink::silence(LinkError kind) const { return portError_.isEmpty() ? kind : LinkError::PortFailed; }

void ControllerLink::pause()
{
    if (pauseFlag_)
        clock_.sleepMs(kPauseMs);
}

void ControllerLink::framePause()
{
    if (params_.framePauseMs < 0)
        pause();
    else if (params_.framePauseMs > 0)
        clock_.sleepMs(params_.framePauseMs);
}

// ---- Selection ---------------------------------------------------------------------

bool ControllerLink::ConnectScreen(int a)
{
    chooseTarget(a);
    if (!selectPort())
        return false;
    if (linkMode_ == 3) {
        if (!applySettings(currentRate_, 'N'))
            return false;
        QByteArray tag("KV1300");
        tag.append(static_cast<char>((a + 1) & 0xFF));
        tag.append('\0');
        const bool ok = SendKv13Command(a + 1, 0x8001, tag);
        if (!ok) {
            if (lastError_ == LinkError::NoAcknowledgement)
                lastError_ = LinkError::NoAnswer;
            releasePort();
        }
        return ok;
    }
    return selectScreenKv12(a, modelByteFor(linkMode_));
}

bool ControllerLink::ConnectCard(int address, uint8_t modelByte)
{
    linkMode_ = modelByte == 0xC0 ? 0 : modelByte == 0xC2 ? 1 : 2;
    switch (params_.selection) {
    case SelectionRule::Outdoor:
        return selectOutdoor(address, modelByte);
    case SelectionRule::AddressSearch:
        return selectAddressSearch(address, modelByte);
    case SelectionRule::Screen:
        break;
    }
    if (!selectPort())
        return false;
    return selectScreenKv12(address, modelByte);
}

// The address byte with mark parity, then the line reopened with space parity.
bool ControllerLink::wakeUp(int a)
{
    if (!applySettings(currentRate_, 'M'))
        return false;
    if (!writeBytes(QByteArray(1, static_cast<char>(a & 0xFF))))
        return false;
    if (!reopen())
        return false;
    return applySettings(currentRate_, 'S');
}

bool ControllerLink::selectScreenKv12(int a, uint8_t modelByte)
{
    const QByteArray sel = bytes({modelByte, static_cast<uint8_t>(a & 0xFF), 0xAA, 0xAA});
    resends_ = 0;
    duplicate_ = false;
    auto sendSelection = [&] {
        const int64_t t = clock_.nowMs();
        if (!writeEachByte(sel))
            return false;
        startReplyTimer(t, sel.size());
        return true;
    };
    bool portOk = wakeUp(a);
    if (portOk) {
        clock_.sleepMs(10);
        // Stale bytes go before the selection, so nothing the card answers is lost.
        flushInput();
        portOk = sendSelection();
    }
    const int timeouts = portOk ? awaitWithResends(kSelectionTimeoutMs, kTries, sendSelection, isSelectionAnswer)
                                : -1;
    if (timeouts < 0) {
        releasePort();
        return false;
    }
    const bool ok = timeouts < kTries;
    lastError_ = ok ? LinkError::None : silence(LinkError::NoAnswer);
    clock_.sleepMs(30);
    if (!ok)
        releasePort();
    pause();
    return ok;
}

bool ControllerLink::selectOutdoor(int a, uint8_t modelByte)
{
    if (a < 0 || a >= 64)
        return false;
    const QByteArray sel = bytes({modelByte, static_cast<uint8_t>(a), 0xAA, 0xAA});
    constexpr int kTimeoutMs = 200;
    bool ok = false;
    for (int tries = 0; tries < kTries && !ok; ++tries) {
        releasePort();
        if (!selectPort() || !wakeUp(a))
            return releasePort(), false;
        port_->setRts(true);
        flushInput();
        const int64_t t = clock_.nowMs();
        if (!writeBytes(sel))
            return releasePort(), false;
        clock_.sleepMs(1);
        startReplyTimer(t, sel.size());
        ok = awaitAnswer(kTimeoutMs, [&] { return isSelectionAnswer(takeInput()); });
    }
    clock_.sleepMs(200);
    clock_.sleepMs(1);
    if (!ok)
        releasePort();
    return ok;
}

bool ControllerLink::selectAddressSearch(int a, uint8_t modelByte)
{
    constexpr int kStepMs = 10;
    releasePort();
    if (!selectPort() || !wakeUp(a))
        return releasePort(), false;
    flushInput();
    const int64_t t = clock_.nowMs();
    if (!writeEachByte(bytes({modelByte, static_cast<uint8_t>(a & 0xFF), 0xAA, 0xAA})))
        return releasePort(), false;
    startReplyTimer(t, 4);
    int64_t start = replyTimerMs_;
    int resends = 0;
    for (;;) {
        if (available() >= 4) {
            takeInput(); // any answer will do; its content is not looked at
            return true;
        }
        const int64_t elapsed = clock_.nowMs() - start;
        if (elapsed > kStepMs) {
            if (resends == 3)
                break;
            const int64_t w = clock_.nowMs();
            if (!writeBytes(QByteArray(1, static_cast<char>(modelByte))))
                break;
            ++resends;
            startReplyTimer(w, 1);
            start = replyTimerMs_;
            continue;
        }
        waitForInput(kStepMs - elapsed + 1);
    }
    releasePort();
    return false;
}

// ---- KV1200 frames -------------------------------------------------------------------

int ControllerLink::SendFrame(uint8_t command, const QByteArray& data)
{
    const uint16_t sum = kv12Checksum(data);
    QByteArray len;
    putU16(len, static_cast<uint16_t>(data.size() + 2));
    QByteArray chk;
    putU16(chk, sum);
    const qsizetype frameBytes = data.size() + 7;
    int copies = 0;
    int64_t copyDoneMs = 0; // when the card can have had the whole of the latest copy
    auto sendOnce = [&] {
        if (params_.frameFlushAndRts) {
            flushInput();
            port_->setRts(true);
        }
        const int64_t t = clock_.nowMs();
        if (copies++ > 0)
            ++resends_;
        if (!(writeBytes(QByteArray(1, '\x55')) && writeBytes(QByteArray(1, '\xAA'))
              && writeBytes(QByteArray(1, static_cast<char>(command))) && writeBytes(len)
              && (data.isEmpty() || writeBytes(data)) && writeBytes(chk)))
            return false;
        // The acknowledgement time counts from the frame's last byte: at 9600 bit/s a
        // 256-byte frame alone outlasts the 180 ms, and a resend of a frame the card
        // has already taken would be stored twice.
        port_->waitSent();
        startReplyTimer(t, frameBytes);
        copyDoneMs = t + lineTimeMs(frameBytes);
        return true;
    };
    const bool checkSum = params_.selection == SelectionRule::Screen && linkMode_ == 2;
    const int sends = std::max(1, params_.frameSends);
    const int timeout = params_.frameAckTimeoutMs;

    if (!port_ || !port_->isOpen()) {
        portError_ = QStringLiteral("COM%1: 串口未打开").arg(currentPort_);
        return sends;
    }
    // Anything waiting now came unasked; after a resend it may be the late answer to a
    // copy, and a card that answered twice holds the frame twice.
    if (resends_ > 0 && available() > 0 && strayAcks(rx_) > 0)
        duplicate_ = true;
    flushInput();
    auto accept = [&](const QByteArray& r) {
        if (!isKv12Ack(r, checkSum, sum))
            return false;
        lastAckMs_ = clock_.nowMs();
        // An answer before the resent copy can have reached the card belongs to an
        // earlier copy, and the resent one is stored as well.
        if (copies > 1 && lastAckMs_ < copyDoneMs)
            duplicate_ = true;
        return true;
    };
    const int timeouts = sendOnce() ? awaitWithResends(timeout, sends, sendOnce, accept) : -1;
    const int retries = timeouts < 0 ? sends : timeouts;
    if (timeouts >= 0)
        lastError_ = retries < sends ? LinkError::None : silence(LinkError::NoAcknowledgement);
    framePause();
    return retries;
}

int ControllerLink::strayAcks(const QByteArray& b)
{
    int n = 0;
    for (qsizetype i = 0; i + 3 < b.size(); ++i)
        if (u8(b, i) == 0x55 && u8(b, i + 3) == 0xAA) {
            ++n;
            i += 3;
        }
    return n;
}

void ControllerLink::collectLateAcks()
{
    // A copy's answer comes at most the retry span after the one taken.
    const int64_t span = int64_t(std::max(1, params_.frameSends)) * (params_.frameAckTimeoutMs + lineTimeMs(params_.frameDataMax + 7));
    const int64_t until = std::max(clock_.nowMs(), lastAckMs_) + span;
    for (;;) {
        if (available() >= 4 && strayAcks(rx_) > 0) {
            duplicate_ = true;
            return;
        }
        const int64_t left = until - clock_.nowMs();
        if (left <= 0)
            return;
        waitForInput(left);
    }
}

void ControllerLink::drainLine()
{
    constexpr int64_t kQuietMs = kSelectionTimeoutMs;
    constexpr int64_t kLimitMs = 10000;
    const int64_t start = clock_.nowMs();
    int64_t lastByte = start;
    while (clock_.nowMs() - lastByte < kQuietMs && clock_.nowMs() - start < kLimitMs) {
        if (available() > 0) {
            rx_.clear();
            lastByte = clock_.nowMs();
            continue;
        }
        waitForInput(kQuietMs - (clock_.nowMs() - lastByte));
    }
    flushInput();
}

int ControllerLink::SendBlocks(uint8_t command, const QByteArray& data)
{
    const qsizetype n = data.size();
    const qsizetype m = std::max(1, params_.frameDataMax);
    resends_ = 0;
    duplicate_ = false;
    for (qsizetype o = 0; o < n; o += m) {
        const qsizetype len = std::min(m, n - o);
        if (SendFrame(command, data.mid(o, len)) >= std::max(1, params_.frameSends)) {
            if (duplicate_)
                drainLine();
            releasePort();
            return -1;
        }
        const qsizetype end = o + len;
        if (len == m) {
            const int percent = static_cast<int>(100 * end / n);
            progress(percent, LocalizeUiText(QStringLiteral("状态: 正在发送......%1").arg(percent)) + QLatin1Char('%'));
        }
    }
    if (resends_ > 0 && !duplicate_)
        collectLateAcks();
    if (duplicate_) {
        lastError_ = LinkError::Duplicate;
        drainLine();
        releasePort();
        return -1;
    }
    if (n > 0)
        status(LocalizeUiText(QStringLiteral("状态: 发送完成")));
    return 0;
}

void ControllerLink::WriteRawBytes(const QByteArray& data)
{
    writeBytes(data);
    pause();
}

void ControllerLink::PostSendTrailer() { WriteRawBytes(bytes({0x55, 0xAA, 0x53, 0xF0})); }

// ---- KV1300 packets ------------------------------------------------------------------

bool ControllerLink::SendKv13Command(int address, uint16_t code, const QByteArray& payload)
{
    const qsizetype n = payload.size();
    if (n == 0)
        return sendKv13Packet(address, code, {});
    for (qsizetype o = 0; o < n; o += Kv13Packet::kMaxPayload) {
        const qsizetype len = std::min<qsizetype>(Kv13Packet::kMaxPayload, n - o);
        if (!sendKv13Packet(address, code, payload.mid(o, len)))
            return false;
        // These two texts are shown as the card's tools always showed them.
        if (n - o >= Kv13Packet::kMaxPayload) {
            const int percent = static_cast<int>(100 * o / n);
            progress(percent, QStringLiteral("状态：%1号显示屏 正在发送...%2%").arg(address).arg(percent));
        } else {
            progress(100, QStringLiteral("状态：%1号显示屏 正在发送...100%").arg(address));
        }
    }
    return true;
}

bool ControllerLink::sendKv13Packet(int address, uint16_t code, const QByteArray& payload)
{
    const size_t b = static_cast<size_t>(address & 0xFF);
    const uint16_t counter = ++counters_[b];
    const QByteArray packet = Kv13Packet{code, payload, counter}.encode();
    if (!port_ || !port_->isOpen()) {
        portError_ = QStringLiteral("COM%1: 串口未打开").arg(currentPort_);
        return false;
    }
    flushInput();
    const int64_t t = clock_.nowMs();
    if (!writeBytes(packet))
        return false;
    if (kv13ExpectsNoReply(code))
        return true;
    startReplyTimer(t, packet.size());

    const bool acked = awaitAnswer(kKv13TimeoutMs, [&] {
        if (!kv13ExpectsData(code))
            return isKv13Ack(takeInput(), code, counter);
        // The reply comes in pieces; give the rest of it time to arrive.
        clock_.sleepMs(30);
        lastDataReply_ = takeInput();
        if (code == 0x801E) {
            readBack_.fill(0);
            std::copy_n(lastDataReply_.constData(), std::min<qsizetype>(12, lastDataReply_.size()),
                        reinterpret_cast<char*>(readBack_.data()));
        }
        return true;
    });
    if (!acked)
        flushInput();
    lastError_ = acked ? LinkError::None : silence(LinkError::NoAcknowledgement);
    if (pauseFlag_)
        pause();
    else if (shortWait_)
        clock_.sleepMs(10);
    return acked;
}

} // namespace glint
