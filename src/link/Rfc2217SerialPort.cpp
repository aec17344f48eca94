/*
 * Drives a serial port on a remote device server over one socket. open() connects, negotiates the
 * Telnet options and sends the port settings; then write() escapes data into the stream and read()
 * hands out what pump() collected in rx_. write() also estimates when its bytes will have left the
 * far port, and a settings change or a close waits for that moment. The first failure stays in
 * failure_ and stops further sending until the port is closed and opened again.
 */
#include "link/Rfc2217SerialPort.h"
#include "core/Localize.h"

#include <algorithm>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace glint {

using namespace telnet;
using rfc2217::msUntil;
using rfc2217::nowUs;

namespace {

ComParity comParity(char p)
{
    switch (p) {
    case 'M': return ComParity::Mark;
    case 'S': return ComParity::Space;
    case 'O': return ComParity::Odd;
    case 'E': return ComParity::Even;
    default: return ComParity::None;
    }
}

// A server answers sub-command c with c + 100, so the answer to SetBaudRate (1) arrives as 101.
constexpr uint8_t reply(ComPortCommand c) { return uint8_t(c) + kServerReplyOffset; }

QString hex(const QByteArray& b) { return QString::fromLatin1(b.toHex(' ')); }

} // namespace

Rfc2217SerialPort::Rfc2217SerialPort(int comPort, QString label, StreamConnector connect, Rfc2217Timing timing)
    : port_(comPort), label_(std::move(label)), connect_(std::move(connect)), timing_(timing)
{
}

Rfc2217SerialPort::Rfc2217SerialPort(int comPort, const NetworkEndpoint& endpoint, Rfc2217Timing timing)
    : Rfc2217SerialPort(comPort, rfc2217Url(endpoint), tcpConnector(endpoint), timing)
{
    lockLine_ = true;
}

Rfc2217SerialPort::~Rfc2217SerialPort() { close(); }

void Rfc2217SerialPort::setPort(int n)
{
    if (fd_ < 0)
        port_ = n;
}

QString Rfc2217SerialPort::prefix() const { return QStringLiteral("COM%1 (%2): ").arg(port_).arg(label_); }

// Keeps the first reason: later calls leave failure_ as it is, so callers may pass failure_ itself
// after a lost connection and get it back with the prefix.
Status Rfc2217SerialPort::fail(const QString& why)
{
    // A flood of data is often why an answer never came: say so with the failure.
    if (failure_.isEmpty())
        failure_ = LocalizeUiText(excessInput() > 0 ? why + QStringLiteral("; ") + floodedInputText(excessInput()) : why);
    return Status::failure(prefix() + failure_);
}

Status Rfc2217SerialPort::open()
{
    if (fd_ >= 0)
        return Status::success();
    // An old failure_ would block every send, and a leftover farSettings_ would make
    // handleNegotiation() report a loss while the options are still being settled. replyValue_ may
    // stay: it is read only after its counter in replies_ has moved.
    decoder_.reset();
    rx_.clear();
    failure_.clear();
    options_ = {};
    replies_ = {};
    farSettings_.reset();
    wroteSinceSettings_ = false;
    purgeUnanswered_ = false;
    sentUntilUs_ = 0;
    received_ = 0;
    queued_.clear();
    pumping_ = sending_ = false;
    if (!connect_)
        return Status::failure(prefix() + QStringLiteral("没有连接方式"));
    busy_ = false;
    // The lock comes before the connection, so a second program is turned away without reaching
    // the server. busy_ then selects PortBusy in lastErrorKind().
    if (lockLine_)
        if (const Status locked = lock_.acquire(label_, &busy_); !locked)
            return Status::failure(prefix() + locked.message);
    Result<int> c = connect_(timing_.connectTimeoutMs);
    if (!c) {
        lock_.release();
        return Status::failure(prefix() + c.error());
    }
    fd_ = c.value();
    const int flags = fcntl(fd_, F_GETFL);
    if (flags >= 0)
        fcntl(fd_, F_SETFL, flags | O_NONBLOCK);
    Status st = negotiate();
    // The far port may still hold another client's settings, so the first round is forced and
    // sends all four.
    if (st)
        st = sendSettings(settings_, true, timing_.negotiationTimeoutMs);
    // Hardware flow control would hold the card's line; a server without modem lines may
    // leave this unanswered, so nothing waits for it.
    if (st)
        st = sendRaw(setControl(ComControl::NoFlowControl));
    if (!st) {
        ::close(fd_);
        fd_ = -1;
        lock_.release();
        return st;
    }
    return Status::success();
}

// Can block for the rest of the line time plus the margin. Nothing written since the last settings
// change means no wait, because that change already waited for the earlier bytes.
void Rfc2217SerialPort::close()
{
    if (fd_ < 0)
        return;
    // The far port has no drain to call: let the last bytes reach its wire before the
    // server closes it (and reconfigures it for the next client).
    if (failure_.isEmpty() && wroteSinceSettings_)
        sleepUntil(farPortIdleUs());
    if (failure_.isEmpty())
        pump(); // unread input would turn the close into a reset
    ::close(fd_);
    fd_ = -1;
    lock_.release();
    farSettings_.reset();
    rx_.clear();
}

// Sends the changed items in one write and then waits for all the answers, so several changes cost
// one round trip. farSettings_ is updated only once each item was echoed with the value asked for.
Status Rfc2217SerialPort::sendSettings(const SerialSettings& s, bool force, int timeoutMs)
{
    struct Item {
        ComPortCommand command;
        QByteArray wire;
        QByteArray expect;
        QString what;
    };
    const auto& far = farSettings_;
    const bool all = force || !far;
    std::vector<Item> items;
    if (all || far->rate != s.rate) {
        // The value sits behind IAC, SB, the option and the sub-command, hence bytes 4 to 7; for
        // 9600 the server must echo 00 00 25 80.
        const QByteArray b = setBaudRate(uint32_t(s.rate));
        items.push_back({ComPortCommand::SetBaudRate, b, b.mid(4, 4), QStringLiteral("速率 %1").arg(s.rate)});
    }
    if (all || far->dataBits != s.dataBits)
        items.push_back({ComPortCommand::SetDataSize, setDataSize(uint8_t(s.dataBits)), QByteArray(1, char(s.dataBits)),
                         QStringLiteral("数据位 %1").arg(s.dataBits)});
    if (all || far->parity != s.parity)
        items.push_back({ComPortCommand::SetParity, setParity(comParity(s.parity)), QByteArray(1, char(comParity(s.parity))),
                         QStringLiteral("校验 %1").arg(QLatin1Char(s.parity))});
    if (all || far->stopBits != s.stopBits) {
        const ComStopSize stop = s.stopBits == 2 ? ComStopSize::Two : ComStopSize::One;
        items.push_back({ComPortCommand::SetStopSize, setStopSize(stop), QByteArray(1, char(stop)),
                         QStringLiteral("停止位 %1").arg(s.stopBits)});
    }
    if (items.empty())
        return Status::success();
    // The counters are noted before the send, because sendRaw() may already take in an answer
    // while it waits for room.
    QByteArray wire;
    std::vector<uint32_t> before;
    for (const Item& it : items) {
        wire += it.wire;
        before.push_back(replies_[reply(it.command)]);
    }
    if (Status st = sendRaw(wire); !st)
        return st;
    auto answered = [&] {
        for (size_t i = 0; i < items.size(); ++i)
            if (replies_[reply(items[i].command)] == before[i])
                return false;
        return true;
    };
    // waitUntil() returns true on a timeout as well, so the loop below finds the item that went
    // unanswered; false means the connection is gone.
    if (!waitUntil(nowUs() + int64_t(timeoutMs) * 1000, answered))
        return fail(failure_);
    for (size_t i = 0; i < items.size(); ++i) {
        const uint8_t code = reply(items[i].command);
        if (replies_[code] == before[i])
            return fail(QStringLiteral("服务器没有确认串口参数 (%1)").arg(items[i].what));
        if (replyValue_[code] != items[i].expect)
            return fail(QStringLiteral("服务器不接受串口参数 %1 (回答 %2)").arg(items[i].what, hex(replyValue_[code])));
    }
    farSettings_ = s;
    return Status::success();
}

Status Rfc2217SerialPort::applySettings(const QString& text)
{
    const auto s = parseSerialSettings(text);
    if (!s)
        return Status::failure(prefix() + QStringLiteral("串口参数错误 \"%1\"").arg(text));
    settings_ = *s;
    if (fd_ < 0 || (farSettings_ && *farSettings_ == *s))
        return Status::success();
    if (!failure_.isEmpty())
        return Status::failure(prefix() + failure_);
    // The server applies the change the moment it reads it, also to bytes it still holds
    // for the far port: wait until those are on the wire.
    if (wroteSinceSettings_)
        sleepUntil(farPortIdleUs());
    wroteSinceSettings_ = false;
    return sendSettings(*s, false, timing_.replyTimeoutMs);
}

// The leading 1 is the start bit: 8 data bits with mark parity and 1 stop bit make 1 + 8 + 1 + 1 =
// 11.
int64_t Rfc2217SerialPort::bitsPerByte() const
{
    const SerialSettings& s = farSettings_ ? *farSettings_ : settings_;
    return 1 + s.dataBits + (s.parity == 'N' ? 0 : 1) + s.stopBits;
}

int64_t Rfc2217SerialPort::farPortIdleUs() const { return sentUntilUs_ + int64_t(timing_.farPortMarginMs) * 1000; }

int Rfc2217SerialPort::pending()
{
    if (fd_ >= 0 && failure_.isEmpty())
        pump();
    return int(std::min<qsizetype>(rx_.size(), 1 << 30));
}

QByteArray Rfc2217SerialPort::read()
{
    if (fd_ >= 0 && failure_.isEmpty())
        pump();
    QByteArray out;
    out.swap(rx_);
    return out;
}

Status Rfc2217SerialPort::write(const QByteArray& bytes)
{
    if (fd_ < 0)
        return Status::failure(prefix() + QStringLiteral("串口未打开"));
    if (!failure_.isEmpty())
        return Status::failure(prefix() + failure_);
    if (observer_)
        observer_(WireWrite{bytes, farSettings_ ? farSettings_->parity : settings_.parity, 0});
    const int rate = farSettings_ ? farSettings_->rate : settings_.rate;
    // A write starts on the far wire where the previous one ends. Two writes of 96 bytes in a row
    // at 9600 baud and 11 bits take 110 ms each, so the second moves the mark to 220 ms after the
    // first began.
    sentUntilUs_ = std::max(nowUs(), sentUntilUs_) + int64_t(bytes.size()) * bitsPerByte() * 1000000 / std::max(rate, 1);
    wroteSinceSettings_ = true;
    return sendRaw(escapeData(bytes));
}

void Rfc2217SerialPort::waitSent()
{
    if (fd_ >= 0)
        sleepUntil(sentUntilUs_);
}

void Rfc2217SerialPort::setRts(bool on)
{
    // Answered by servers with modem lines, ignored by the rest: nothing waits for it.
    if (fd_ >= 0 && failure_.isEmpty())
        sendRaw(setControl(on ? ComControl::RtsOn : ComControl::RtsOff));
}

// Pumps before looking at the clock, so input that has already arrived is found even with ms at 0
// or below.
bool Rfc2217SerialPort::waitReadable(int64_t ms)
{
    const int64_t deadline = nowUs() + std::max<int64_t>(ms, 0) * 1000;
    if (fd_ >= 0 && failure_.isEmpty()) {
        pump();
        if (!rx_.isEmpty())
            return true;
        waitUntil(deadline, [this] { return !rx_.isEmpty(); });
        if (!rx_.isEmpty())
            return true;
    }
    // Closed or broken: the caller's timeout runs out as it would on a silent line.
    if (const int left = msUntil(deadline); left > 0)
        ::poll(nullptr, 0, left);
    return false;
}

// Uses the server's answer as a dividing line in the stream. If rx_ held 10 bytes when the answer
// came and 4 more followed, the first 10 go and the 4 stay. Without an answer all of rx_ goes.
Status Rfc2217SerialPort::purgeInput()
{
    if (fd_ < 0 || !failure_.isEmpty()) {
        rx_.clear();
        return fd_ < 0 ? Status::success() : Status::failure(prefix() + failure_);
    }
    pump();
    const uint8_t code = reply(ComPortCommand::PurgeData);
    const uint32_t before = replies_[code];
    purgeCut_ = -1;
    if (Status st = sendRaw(purgeData(ComPurge::Receive)); !st)
        return st;
    // After one ignored purge the request is still sent, but without the wait of replyTimeoutMs.
    if (!purgeUnanswered_) {
        waitUntil(nowUs() + int64_t(timing_.replyTimeoutMs) * 1000, [&] { return replies_[code] != before; });
        if (!failure_.isEmpty())
            return Status::failure(prefix() + failure_);
        // A server that ignores the purge is not waited for again.
        purgeUnanswered_ = replies_[code] == before;
    }
    // What came after the server's answer was received after the purge: keep it.
    if (purgeCut_ >= 0)
        rx_.remove(0, std::min(purgeCut_, rx_.size()));
    else
        rx_.clear();
    // Restarts the count behind excessInput(), so an earlier flood is not blamed for a later
    // failure.
    received_ = 0;
    return Status::success();
}

} // namespace glint
