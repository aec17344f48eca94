// The Telnet side of the RFC 2217 port: the option negotiation, sending into the stream
// and taking the server's bytes apart into data and commands, each bounded in time and in
// memory whatever the server sends.
#include "link/Rfc2217SerialPort.h"
#include "core/ErrorText.h"
#include "core/Localize.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace glint {

using namespace telnet;
using rfc2217::msUntil;
using rfc2217::nowUs;

namespace {

constexpr uint8_t reply(ComPortCommand c) { return uint8_t(c) + kServerReplyOffset; }

bool weSupport(uint8_t option)
{
    return option == OptComPort || option == OptBinary || option == OptSuppressGoAhead;
}

// The port control is left out because our side performs it, so a server that offers it gets DONT.
bool serverMaySupport(uint8_t option) { return option == OptBinary || option == OptSuppressGoAhead; }

} // namespace

// Makes all offers in one send and lets handleNegotiation() settle the states as answers arrive.
// WantYes marks an offer under way: the server's agreement is then taken as the answer and not
// answered again, which could go round forever.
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
    // Go-ahead suppression is asked for, but nothing here waits for it or requires it. A refusal
    // settles an option too, so the states are checked after the wait.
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

// Success can mean queued rather than sent. A Telnet sequence must not land in the middle of
// another one, so during a send or a pump() the bytes wait in queued_; past kMaxQueued the line is
// given up.
Status Rfc2217SerialPort::sendRaw(const QByteArray& bytes)
{
    if (fd_ < 0)
        return Status::failure(prefix() + QStringLiteral("串口未打开"));
    if (!failure_.isEmpty())
        return Status::failure(prefix() + failure_);
    if (pumping_ || sending_) {
        if (queued_.size() + bytes.size() > kMaxQueued)
            return fail(QStringLiteral("服务器不停地发送选项协商, 却不读取回答"));
        queued_ += bytes;
        return Status::success();
    }
    sending_ = true;
    Status st = bytes.isEmpty() ? Status::success() : transmit(bytes);
    // transmit() may pump, and that can queue new answers, so the queue is swapped out and looked
    // at again until it is empty.
    while (st && !queued_.isEmpty()) {
        QByteArray next;
        next.swap(queued_);
        st = transmit(next);
    }
    sending_ = false;
    return st;
}

Status Rfc2217SerialPort::transmit(const QByteArray& bytes)
{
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
            // If the server is itself stuck sending, both sides would wait for each other; reading
            // here lets it move on.
            const int r = ::poll(&pfd, 1, msUntil(deadline));
            if (r > 0 && (pfd.revents & (POLLIN | POLLHUP | POLLERR)) && !pump())
                return fail(failure_);
            continue;
        }
        // MSG_NOSIGNAL turns a closed peer into EPIPE instead of a signal that would end the
        // process; a send of 0 bytes is treated the same way.
        const int e = n < 0 ? errno : EPIPE;
        return fail(e == EPIPE || e == ECONNRESET ? LocalizeUiText(QStringLiteral("连接已断开")) : errnoText(e));
    }
    return Status::success();
}

bool Rfc2217SerialPort::pump()
{
    if (fd_ < 0 || !failure_.isEmpty())
        return false;
    if (pumping_)
        return true;
    // While this is set, sendRaw() queues what the handlers answer, so no send starts in the
    // middle of a received chunk. When pump() runs inside transmit(), the queue is left to the
    // loop in sendRaw().
    pumping_ = true;
    const bool alive = receive();
    pumping_ = false;
    // The answers to what the server said go out once its bytes are handled.
    if (alive && !sending_ && !queued_.isEmpty())
        sendRaw({});
    return alive && failure_.isEmpty();
}

bool Rfc2217SerialPort::receive()
{
    char buf[4096];
    std::vector<Event> events;
    QByteArray data;
    // Sixteen full reads of 4096 bytes use up the 64 KiB budget. Stopping there still returns
    // true, and the rest is left in the socket for the next pump().
    for (qsizetype taken = 0; taken < kPumpBytes;) {
        const ssize_t n = ::recv(fd_, buf, sizeof buf, MSG_DONTWAIT);
        if (n > 0) {
            taken += n;
            // A server that leaves Nagle on holds its next answer until we acknowledge the
            // last one: with the usual delayed acknowledgement that costs 40 ms.
            const int one = 1;
            setsockopt(fd_, IPPROTO_TCP, TCP_QUICKACK, &one, sizeof one);
            events.clear();
            data.clear();
            decoder_.feed(buf, n, data, events);
            const qsizetype base = rx_.size();
            const qsizetype kept = std::min<qsizetype>(data.size(), std::max<qsizetype>(0, kInputLimit - base));
            rx_.append(data.constData(), kept);
            received_ += uint64_t(data.size());
            for (Event& e : events) {
                // Positions in the stream as far as it was kept.
                e.dataAt = base + std::min(e.dataAt, kept);
                handle(e);
            }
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
    return true;
}

// True means that stop() was satisfied or that time ran out, so callers check their own condition
// afterwards. Pumping comes before both tests, so input that has arrived counts even when the
// deadline has passed.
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

// Waits for a condition that never holds, so input is still collected in rx_ and negotiations are
// answered meanwhile. On a broken line the remaining time is slept out without the socket.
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

// Answers only where the state calls for it: a DO at No gets WILL or WONT, while a DO at WantYes
// just confirms our offer. An unsupported option stays at No, so each repeated request is refused
// again.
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
    // An empty signature is a request for ours; one with text is the server's own and is counted
    // below.
    if (code == reply(ComPortCommand::Signature) && payload.size() == 1) {
        // The server asks who we are.
        sendRaw(comPortCommand(ComPortCommand::Signature, QByteArrayLiteral("Glintboard")));
        return;
    }
    if (code < kServerReplyOffset)
        return;
    // A waiter compares this counter with the value it noted before sending, so an earlier answer
    // is not mistaken for the new one.
    ++replies_[code];
    replyValue_[code] = payload.mid(1);
}

} // namespace glint
