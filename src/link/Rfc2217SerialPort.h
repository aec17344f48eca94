#pragma once
#include "core/Status.h"
#include "link/PortLock.h"
#include "link/SerialPort.h"
#include "link/TelnetCodec.h"

#include <QByteArray>
#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>

namespace glint {

// "rfc2217://HOST:PORT" (HOST a name, an IPv4 address or [IPv6]); nullopt for anything else.
struct NetworkEndpoint {
    QString host;
    uint16_t port = 0;
    bool operator==(const NetworkEndpoint&) const = default;
};
std::optional<NetworkEndpoint> parseRfc2217Url(const QString& text);
QString rfc2217Url(const NetworkEndpoint& endpoint);
bool isRfc2217Url(const QString& text);

struct Rfc2217Timing {
    int connectTimeoutMs = 3000;     // TCP connect
    int negotiationTimeoutMs = 3000; // Telnet options and the first port settings
    int replyTimeoutMs = 2000;       // the server's answer to a later setting or purge
    int writeTimeoutMs = 5000;       // a server that stops reading
    // Added to the computed line time before a parity change or a close: the time a byte
    // needs from our socket to the far port's wire (network, server, device). Measured
    // against ser2net on loopback as well under 1 ms (bench/link_net); the rest is room
    // for a LAN and a slow device server.
    int farPortMarginMs = 25;
};

// Opens the byte stream to the server within timeoutMs: a connected socket (owned by the
// caller afterwards) or the reason there is none.
using StreamConnector = std::function<Result<int>(int timeoutMs)>;
// A TCP connection to endpoint (Nagle off: the selection goes out one byte per write).
StreamConnector tcpConnector(NetworkEndpoint endpoint);

// A serial port behind a device server, through Telnet with the Com Port Control option
// (RFC 2217). The far port's rate, data size, parity (mark and space included) and stop
// bits are set from inside the stream before any data, each setting is confirmed by the
// server, and a parity change waits until the bytes sent before it have left the far
// port. Waiting is poll() on the socket. Not thread-safe, like every SerialPort.
class Rfc2217SerialPort final : public SerialPort {
public:
    // label names the server in messages ("rfc2217://10.0.0.5:4001").
    Rfc2217SerialPort(int comPort, QString label, StreamConnector connect, Rfc2217Timing timing = {});
    Rfc2217SerialPort(int comPort, const NetworkEndpoint& endpoint, Rfc2217Timing timing = {});
    ~Rfc2217SerialPort() override;

    void setPort(int n) override;
    int port() const override { return port_; }
    Status open() override;
    void close() override;
    bool isOpen() const override { return fd_ >= 0; }
    Status applySettings(const QString& settings) override;
    int pending() override;
    QByteArray read() override;
    Status write(const QByteArray& bytes) override;
    void waitSent() override;
    void setRts(bool on) override;
    bool waitReadable(int64_t ms) override;

    // Empties the far port's receive buffer as well as ours: everything the server sent
    // before it confirmed the purge is dropped.
    Status purgeInput();
    // The link's input flush: purges the far port too.
    void flushInput() override { purgeInput(); }

    const QString& label() const { return label_; }
    LinkError lastErrorKind() const override { return busy_ ? LinkError::PortBusy : LinkError::PortFailed; }
    // Why the line is broken ("COM1 (rfc2217://…): 连接已断开 (服务器关闭了连接)") once the
    // connection broke or the server misbehaved; empty while all is well.
    QString failure() const override { return failure_.isEmpty() ? QString() : prefix() + failure_; }
    void setWireObserver(WireObserver observer) { observer_ = std::move(observer); }

private:
    enum class Q : uint8_t { No, WantYes, Yes };
    struct OptionState {
        Q us = Q::No;   // we perform the option (WILL)
        Q him = Q::No;  // the server performs it (DO)
    };

    QString prefix() const;
    Status fail(const QString& why);
    // Reads what the socket holds without blocking; false once the connection is gone.
    bool pump();
    // Waits for input until deadline (steady µs), handling what comes; false on a lost
    // connection. stop() ends the wait early.
    bool waitUntil(int64_t deadlineUs, const std::function<bool()>& stop);
    void sleepUntil(int64_t deadlineUs);
    void handle(const telnet::Event& e);
    void handleNegotiation(uint8_t verb, uint8_t option);
    void handleComPort(const QByteArray& payload);
    Status sendRaw(const QByteArray& bytes);
    Status negotiate();
    // Sends the settings that differ from what the far port has (all when force) and
    // waits until the server confirmed each one.
    Status sendSettings(const SerialSettings& s, bool force, int timeoutMs);
    int64_t bitsPerByte() const;
    int64_t farPortIdleUs() const;

    int port_;
    QString label_;
    bool lockLine_ = false; // a real server: one program at a time holds its host:port
    bool busy_ = false;
    PortLock lock_;
    StreamConnector connect_;
    Rfc2217Timing timing_;
    int fd_ = -1;
    telnet::Decoder decoder_;
    QByteArray rx_;
    QString failure_;
    std::array<OptionState, 256> options_{};
    // Server answers by sub-command (value + 100): how many came and the last value.
    std::array<uint32_t, 256> replies_{};
    std::array<QByteArray, 256> replyValue_{};
    SerialSettings settings_;
    std::optional<SerialSettings> farSettings_; // what the server confirmed
    int64_t sentUntilUs_ = 0; // when the far port has put the last byte written on the wire
    bool wroteSinceSettings_ = false;
    qsizetype purgeCut_ = -1;      // rx_ size when the server confirmed the last purge
    bool purgeUnanswered_ = false; // a server that ignores purges is not waited for again
    WireObserver observer_;
};

} // namespace glint
