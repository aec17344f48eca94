// The Telnet / RFC 2217 reader under hostile bytes: whatever a device server sends, the
// decoder gives the same data and commands however the stream is cut, and the port opens
// or refuses, reads, purges and closes without crashing, hanging or keeping more unread
// data than its input limit. Input byte 0 bit 0 puts a valid server start in front of the
// rest, so the fuzzer also reaches what comes after the start.
#include "link/Rfc2217SerialPort.h"
#include "link/TelnetCodec.h"

#include <QByteArray>
#include <cstdint>
#include <sys/socket.h>
#include <unistd.h>

using namespace glint;
using namespace glint::telnet;

namespace {

// What a willing server answers to our offer and to the first settings (9600, N, 8, 1).
QByteArray serverStart()
{
    QByteArray b = negotiation(DO, OptComPort) + negotiation(DO, OptBinary) + negotiation(WILL, OptBinary)
        + negotiation(DO, OptSuppressGoAhead) + negotiation(WILL, OptSuppressGoAhead);
    b += comPortCommand(ComPortCommand(101), QByteArray("\x00\x00\x25\x80", 4));
    b += comPortCommand(ComPortCommand(102), QByteArray(1, '\x08'));
    b += comPortCommand(ComPortCommand(103), QByteArray(1, '\x01'));
    b += comPortCommand(ComPortCommand(104), QByteArray(1, '\x01'));
    return b;
}

bool sameEvents(const std::vector<Event>& a, const std::vector<Event>& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].kind != b[i].kind || a[i].verb != b[i].verb || a[i].option != b[i].option
            || a[i].payload != b[i].payload || a[i].dataAt != b[i].dataAt)
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const QByteArray body(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));

    // The decoder: one feed, or one byte at a time, is the same stream.
    QByteArray whole, pieces;
    std::vector<Event> wholeEvents, pieceEvents;
    Decoder a, b;
    a.feed(body, whole, wholeEvents);
    for (char c : body)
        b.feed(&c, 1, pieces, pieceEvents);
    if (whole != pieces || !sameEvents(wholeEvents, pieceEvents) || whole.size() > body.size())
        __builtin_trap();
    for (const Event& e : wholeEvents)
        if (e.payload.size() > Decoder::kMaxSubnegotiation || e.dataAt > whole.size())
            __builtin_trap();

    // The port, with the input waiting in the socket as the server's whole stream.
    const QByteArray stream = (data[0] & 1) ? serverStart() + body : body;
    int sv[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0)
        return 0;
    const int bufSize = 1 << 20;
    setsockopt(sv[1], SOL_SOCKET, SO_SNDBUF, &bufSize, sizeof bufSize);
    (void)!::send(sv[1], stream.constData(), size_t(stream.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (data[0] & 2)
        ::shutdown(sv[1], SHUT_WR); // the server hangs up after its bytes
    Rfc2217Timing timing;
    timing.connectTimeoutMs = 5;
    timing.negotiationTimeoutMs = 5;
    timing.replyTimeoutMs = 2;
    timing.writeTimeoutMs = 5;
    timing.farPortMarginMs = 0;
    bool handedOver = false;
    {
        Rfc2217SerialPort port(1, QStringLiteral("rfc2217://fuzz:1"),
                               [&](int) -> Result<int> {
                                   handedOver = true;
                                   return sv[0];
                               },
                               timing);
        if (port.open()) {
            for (int round = 0; round < 3; ++round) {
                if (port.pending() > SerialPort::kInputLimit)
                    __builtin_trap();
                if (port.read().size() > SerialPort::kInputLimit)
                    __builtin_trap();
                (void)port.write(QByteArray("\x55\xAA\xFF", 3));
                (void)port.applySettings(round & 1 ? QStringLiteral("9600,M,8,1") : QStringLiteral("9600,S,8,1"));
                port.flushInput();
                (void)port.waitReadable(0);
            }
        }
        port.close();
    }
    // The port owns (and closed) its end once it was handed over.
    if (!handedOver)
        ::close(sv[0]);
    ::close(sv[1]);
    return 0;
}
