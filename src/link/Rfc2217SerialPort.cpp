#include "link/Rfc2217SerialPort.h"
#include "core/ErrorText.h"
#include "core/Localize.h"

#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace glint {

using namespace telnet;

namespace {

int64_t nowUs()
{
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

int msUntil(int64_t deadlineUs)
{
    const int64_t left = deadlineUs - nowUs();
    return left <= 0 ? 0 : int(std::min<int64_t>((left + 999) / 1000, 1 << 30));
}


QString connectErrorText(int e, int timeoutMs)
{
    switch (e) {
    case ECONNREFUSED:
        return QStringLiteral("连接被拒绝 (服务器没有在此端口等待连接)");
    case ETIMEDOUT:
        return QStringLiteral("连接超时 (%1 秒内没有回应)").arg(timeoutMs / 1000.0);
    case EHOSTUNREACH:
    case ENETUNREACH:
        return QStringLiteral("网络不可达");
    default:
        return errnoText(e);
    }
}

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

constexpr uint8_t reply(ComPortCommand c) { return uint8_t(c) + kServerReplyOffset; }

bool weSupport(uint8_t option)
{
    return option == OptComPort || option == OptBinary || option == OptSuppressGoAhead;
}

bool serverMaySupport(uint8_t option) { return option == OptBinary || option == OptSuppressGoAhead; }

QString hex(const QByteArray& b) { return QString::fromLatin1(b.toHex(' ')); }

} // namespace

// ---- addresses ------------------------------------------------------------------------

std::optional<NetworkEndpoint> parseRfc2217Url(const QString& text)
{
    static const QRegularExpression re(
        QStringLiteral(R"(^rfc2217://(\[[0-9A-Fa-f:.]+\]|[A-Za-z0-9](?:[A-Za-z0-9.-]*[A-Za-z0-9])?):([0-9]{1,5})/?$)"),
        QRegularExpression::CaseInsensitiveOption);
    const auto m = re.match(text.trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    const int port = m.captured(2).toInt();
    if (port < 1 || port > 65535)
        return std::nullopt;
    QString host = m.captured(1);
    if (host.startsWith(QLatin1Char('[')))
        host = host.mid(1, host.size() - 2);
    return NetworkEndpoint{host, uint16_t(port)};
}

QString rfc2217Url(const NetworkEndpoint& e)
{
    const QString host = e.host.contains(QLatin1Char(':')) ? QStringLiteral("[%1]").arg(e.host) : e.host;
    return QStringLiteral("rfc2217://%1:%2").arg(host).arg(e.port);
}

bool isRfc2217Url(const QString& text) { return text.trimmed().startsWith(QLatin1String("rfc2217://"), Qt::CaseInsensitive); }

StreamConnector tcpConnector(NetworkEndpoint endpoint)
{
    return [endpoint](int timeoutMs) -> Result<int> {
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        hints.ai_flags = AI_NUMERICSERV;
        addrinfo* list = nullptr;
        const QByteArray host = endpoint.host.toUtf8();
        const QByteArray service = QByteArray::number(endpoint.port);
        const int g = getaddrinfo(host.constData(), service.constData(), &hints, &list);
        if (g != 0)
            return Status::failure(LocalizeUiText(QStringLiteral("无法解析服务器地址 %1 (%2)")).arg(endpoint.host, resolverErrorText(g)));
        const int64_t deadline = nowUs() + int64_t(timeoutMs) * 1000;
        int lastError = ETIMEDOUT;
        int fd = -1;
        for (addrinfo* a = list; a && fd < 0; a = a->ai_next) {
            const int s = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
            if (s < 0) {
                lastError = errno;
                continue;
            }
            int r = ::connect(s, a->ai_addr, a->ai_addrlen);
            if (r != 0 && errno == EINPROGRESS) {
                pollfd p{s, POLLOUT, 0};
                do {
                    r = ::poll(&p, 1, msUntil(deadline));
                } while (r < 0 && errno == EINTR);
                if (r == 0) {
                    errno = ETIMEDOUT;
                    r = -1;
                } else if (r > 0) {
                    int err = 0;
                    socklen_t len = sizeof err;
                    getsockopt(s, SOL_SOCKET, SO_ERROR, &err, &len);
                    errno = err;
                    r = err == 0 ? 0 : -1;
                }
            }
            if (r == 0) {
                fd = s;
            } else {
                lastError = errno;
                ::close(s);
                if (lastError == ETIMEDOUT)
                    break; // the time is used up for every other address too
            }
        }
        freeaddrinfo(list);
        if (fd < 0)
            return Status::failure(connectErrorText(lastError, timeoutMs));
        // Each selection byte is its own write and must not wait for the next one.
        const int one = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        return fd;
    };
}

// ---- the port ---------------------------------------------------------------------------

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

Status Rfc2217SerialPort::fail(const QString& why)
{
    if (failure_.isEmpty())
        failure_ = why;
    return Status::failure(prefix() + failure_);
}

Status Rfc2217SerialPort::open()
{
    if (fd_ >= 0)
        return Status::success();
    decoder_.reset();
    rx_.clear();
    failure_.clear();
    options_ = {};
    replies_ = {};
    farSettings_.reset();
    wroteSinceSettings_ = false;
    purgeUnanswered_ = false;
    sentUntilUs_ = 0;
    if (!connect_)
        return Status::failure(prefix() + QStringLiteral("没有连接方式"));
    busy_ = false;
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

Status Rfc2217SerialPort::negotiate()
{
    QByteArray offer;
    for (uint8_t opt : {OptComPort, OptBinary, OptSuppressGoAhead}) {
        offer += negotiation(WILL, opt);
        options_[opt].us = Q::WantYes;
    }
    for (uint8_t opt : {OptBinary, OptSuppressGoAhead}) {
        offer += negotiation(DO, opt);
        options_[opt].him = Q::WantYes;
    }
    if (Status st = sendRaw(offer); !st)
        return st;
    auto settled = [this] {
        const OptionState& cp = options_[OptComPort];
        const OptionState& bin = options_[OptBinary];
        return cp.us != Q::WantYes && bin.us != Q::WantYes && bin.him != Q::WantYes;
    };
    const bool alive = waitUntil(nowUs() + int64_t(timing_.negotiationTimeoutMs) * 1000, settled);
    if (!alive)
        return fail(failure_);
    const OptionState& cp = options_[OptComPort];
    const OptionState& bin = options_[OptBinary];
    if (cp.us == Q::No)
        return fail(QStringLiteral("服务器不支持 RFC 2217 串口控制 (拒绝了 COM-PORT-OPTION)"));
    if (cp.us != Q::Yes)
        return fail(QStringLiteral("服务器没有在 %1 秒内接受 RFC 2217 串口控制 (这个端口是 telnet(rfc2217) 吗?)")
                        .arg(timing_.negotiationTimeoutMs / 1000.0));
    // Without binary mode in both directions a CR would be followed by an added NUL.
    if (bin.us != Q::Yes || bin.him != Q::Yes)
        return fail(QStringLiteral("服务器不接受二进制传输 (TRANSMIT-BINARY)"));
    return Status::success();
}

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
    return Status::success();
}

// ---- socket ---------------------------------------------------------------------------

Status Rfc2217SerialPort::sendRaw(const QByteArray& bytes)
{
    if (fd_ < 0)
        return Status::failure(prefix() + QStringLiteral("串口未打开"));
    const int64_t deadline = nowUs() + int64_t(timing_.writeTimeoutMs) * 1000;
    const char* p = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::send(fd_, p, size_t(left), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            p += n;
            left -= n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (msUntil(deadline) == 0)
                return fail(QStringLiteral("发送超时 (服务器 %1 秒内没有接收数据)").arg(timing_.writeTimeoutMs / 1000.0));
            // Keep taking the server's answers while it cannot take ours.
            pollfd pfd{fd_, POLLOUT | POLLIN, 0};
            const int r = ::poll(&pfd, 1, msUntil(deadline));
            if (r > 0 && (pfd.revents & (POLLIN | POLLHUP | POLLERR)) && !pump())
                return fail(failure_);
            continue;
        }
        const int e = n < 0 ? errno : EPIPE;
        return fail(e == EPIPE || e == ECONNRESET ? LocalizeUiText(QStringLiteral("连接已断开")) : errnoText(e));
    }
    return Status::success();
}

bool Rfc2217SerialPort::pump()
{
    if (fd_ < 0)
        return false;
    if (!failure_.isEmpty())
        return false;
    char buf[4096];
    std::vector<Event> events;
    for (;;) {
        const ssize_t n = ::recv(fd_, buf, sizeof buf, MSG_DONTWAIT);
        if (n > 0) {
            // A server that leaves Nagle on holds its next answer until we acknowledge the
            // last one: with the usual delayed acknowledgement that costs 40 ms.
            const int one = 1;
            setsockopt(fd_, IPPROTO_TCP, TCP_QUICKACK, &one, sizeof one);
            events.clear();
            decoder_.feed(buf, n, rx_, events);
            for (const Event& e : events)
                handle(e);
            if (!failure_.isEmpty())
                return false;
            continue;
        }
        if (n == 0) {
            failure_ = QStringLiteral("连接已断开 (服务器关闭了连接)");
            return false;
        }
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return true;
        failure_ = errno == ECONNRESET ? LocalizeUiText(QStringLiteral("连接已断开 (连接被重置)"))
                                       : LocalizeUiText(QStringLiteral("连接已断开 (%1)")).arg(errnoText(errno));
        return false;
    }
}

bool Rfc2217SerialPort::waitUntil(int64_t deadlineUs, const std::function<bool()>& stop)
{
    for (;;) {
        if (!pump())
            return false;
        if (stop())
            return true;
        const int left = msUntil(deadlineUs);
        if (left == 0)
            return true;
        pollfd pfd{fd_, POLLIN, 0};
        const int r = ::poll(&pfd, 1, left);
        if (r < 0 && errno != EINTR)
            return fail(errnoText(errno)), false;
    }
}

void Rfc2217SerialPort::sleepUntil(int64_t deadlineUs)
{
    if (!waitUntil(deadlineUs, [] { return false; }))
        if (const int left = msUntil(deadlineUs); left > 0)
            ::poll(nullptr, 0, left);
}

void Rfc2217SerialPort::handle(const Event& e)
{
    if (e.kind == Event::Negotiation) {
        handleNegotiation(e.verb, e.option);
    } else if (e.option == OptComPort && !e.payload.isEmpty()) {
        const uint8_t code = uint8_t(e.payload[0]);
        if (code == reply(ComPortCommand::PurgeData))
            purgeCut_ = e.dataAt;
        handleComPort(e.payload);
    }
}

void Rfc2217SerialPort::handleNegotiation(uint8_t verb, uint8_t option)
{
    OptionState& st = options_[option];
    QByteArray answer;
    switch (verb) {
    case DO:
        if (st.us == Q::No)
            answer = negotiation(weSupport(option) ? WILL : WONT, option);
        if (st.us != Q::Yes && weSupport(option))
            st.us = Q::Yes;
        break;
    case DONT:
        if (st.us == Q::Yes)
            answer = negotiation(WONT, option);
        st.us = Q::No;
        break;
    case WILL:
        if (st.him == Q::No)
            answer = negotiation(serverMaySupport(option) ? DO : DONT, option);
        if (st.him != Q::Yes && serverMaySupport(option))
            st.him = Q::Yes;
        break;
    case WONT:
        if (st.him == Q::Yes)
            answer = negotiation(DONT, option);
        st.him = Q::No;
        break;
    default:
        break;
    }
    if (!answer.isEmpty())
        sendRaw(answer);
    // Losing the port control or binary mode after the start breaks the line's framing.
    if (fd_ >= 0 && farSettings_ && (options_[OptComPort].us != Q::Yes || options_[OptBinary].us != Q::Yes
                                     || options_[OptBinary].him != Q::Yes))
        failure_ = QStringLiteral("服务器中途关闭了 RFC 2217 串口控制或二进制传输");
}

void Rfc2217SerialPort::handleComPort(const QByteArray& payload)
{
    const uint8_t code = uint8_t(payload[0]);
    if (code == reply(ComPortCommand::Signature) && payload.size() == 1) {
        // The server asks who we are.
        sendRaw(comPortCommand(ComPortCommand::Signature, QByteArrayLiteral("Glintboard")));
        return;
    }
    if (code < kServerReplyOffset)
        return;
    ++replies_[code];
    replyValue_[code] = payload.mid(1);
}

} // namespace glint
