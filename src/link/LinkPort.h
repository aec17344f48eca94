#pragma once
#include "core/Clock.h"
#include "link/LinkTarget.h"
#include "link/SerialPort.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

namespace glint {

// The port under the link and the line of the card it addresses: making, reusing and
// releasing the port, the receive buffer, writes and settings, and the reply waits with
// their timers. The reason of the last failure is kept as the port's text and as a kind.
// Part of ControllerLink; not thread-safe.
class LinkPort {
public:
    static constexpr int kPauseMs = 30; // RS485 line turn-around

    LinkPort(PortFactory factory, Clock& clock);
    ~LinkPort();
    LinkPort(const LinkPort&) = delete;
    LinkPort& operator=(const LinkPort&) = delete;

    Clock& clock() { return clock_; }

    // ---- the line of the addressed card
    void setLine(const LineSettings& line);
    const LineSettings& line() const { return line_; }
    // Off: cards set to the network are reached through their COM port like the rest.
    void setNetworkRouting(bool on);

    // ---- the port
    // Opens the current port (reusing an open one on the same COM number and device).
    // False when it cannot be opened; error() then says why.
    bool select();
    void release();
    // Closes and configures port comPort (or the device server networkDevice) for rate
    // with space parity (9600 unless 19200, 57600 or 115200); it stays closed. The RS485
    // pause stays as it was.
    void prepare(int comPort, int rate, QString networkDevice);
    // Closes and opens the port again (no new selection).
    bool reopen();
    SerialPort* port() { return port_.get(); }
    bool isOpen() const { return port_ && port_->isOpen(); }

    const QString& error() const { return error_; }
    void setError(QString text) { error_ = std::move(text); }
    // "COM3: 串口未打开" for a write or exchange on a port that is not open.
    void failNotOpen();
    LinkError lastError() const { return lastError_; }
    void setLastError(LinkError e) { lastError_ = e; }

    // ---- bytes
    // Received bytes, with the ones already taken off the port but not yet consumed.
    int available();
    QByteArray takeInput();
    const QByteArray& buffered() const { return rx_; }
    void dropBuffered() { rx_.clear(); }
    void flushInput();
    // Waits at most ms for more input than available() holds now.
    void waitForInput(int64_t ms);
    bool write(const QByteArray& bytes);
    // One write per byte, as the selection bytes have always gone out.
    bool writeEachByte(const QByteArray& bytes);
    bool applySettings(int rate, char parity);
    // Waits 30 ms when the line is RS485.
    void pause();

    // ---- replies
    int64_t lineTimeMs(qsizetype bytes) const;
    // The reply timer of bytes whose first one was written at firstWriteMs starts once they
    // can all have crossed the line at its rate, however early the port said they left.
    void startReplyTimer(int64_t firstWriteMs, qsizetype bytes);
    int64_t replyTimerMs() const { return replyTimerMs_; }
    // Waits up to timeoutMs from the reply timer's start for four or more bytes;
    // takeAndCheck() takes them and says whether they are the answer. Any other reply is
    // dropped and the wait goes on.
    bool awaitAnswer(int64_t timeoutMs, const std::function<bool()>& takeAndCheck);
    // The same with resend() (which restarts the reply timer) after each silent timeoutMs,
    // `sends` sends in all. Returns the timeouts before accept() took an answer, `sends`
    // when none came, -1 when a resend failed.
    int awaitWithResends(int64_t timeoutMs, int sends, const std::function<bool()>& resend,
                         const std::function<bool(const QByteArray&)>& accept);
    // After a wait that ended without an answer: the port's reason when its line broke.
    void noteLineFailure();
    // kind, or PortFailed when the line itself broke.
    LinkError silence(LinkError kind) const;

private:
    // A port for the current COM number, or the card's device server when it has one.
    std::unique_ptr<SerialPort> makePort();
    void setNetworkDevice(QString device);

    PortFactory factory_;
    Clock& clock_;
    LineSettings line_;
    bool routeNetwork_ = true;
    std::unique_ptr<SerialPort> port_;
    QString portDevice_; // the network device when port_ was made
    QByteArray rx_; // at most SerialPort::kInputLimit bytes
    QString error_;
    LinkError lastError_ = LinkError::None;
    int64_t replyTimerMs_ = 0;
};

} // namespace glint
