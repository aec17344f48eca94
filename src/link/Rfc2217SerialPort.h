#pragma once
#include "core/Status.h"
#include "link/Rfc2217Endpoint.h"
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
    uint64_t excessInput() const override
    {
        return received_ > uint64_t(kInputLimit) ? received_ - uint64_t(kInputLimit) : 0;
    }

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
    // Reads what the socket holds without blocking, at most kPumpBytes a call (a server
    // that never stops sending must not keep a caller from its deadline); false once the
    // connection is gone. Data past kInputLimit unread is dropped.
    bool pump();
    bool receive();
    // Waits for input until deadline (steady µs), handling what comes; false on a lost
    // connection. stop() ends the wait early.
    bool waitUntil(int64_t deadlineUs, const std::function<bool()>& stop);
    void sleepUntil(int64_t deadlineUs);
    void handle(const telnet::Event& e);
    void handleNegotiation(uint8_t verb, uint8_t option);
    void handleComPort(const QByteArray& payload);
    // Sends bytes of the Telnet stream. Called while the server's bytes are being handled
    // or while another send waits for room, it queues them behind that send instead.
    Status sendRaw(const QByteArray& bytes);
    Status transmit(const QByteArray& bytes);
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
    uint64_t received_ = 0;  // data bytes since the open or the last purge
    bool pumping_ = false;   // inside pump(): answers are queued, not sent
    bool sending_ = false;   // inside transmit(): other bytes wait behind it
    QByteArray queued_;      // answers to the server waiting for the send in progress

    static constexpr qsizetype kPumpBytes = 64 * 1024;
    // Our answers to its negotiations that a server leaves unread; a real server reads them.
    static constexpr qsizetype kMaxQueued = 64 * 1024;
};

} // namespace glint
