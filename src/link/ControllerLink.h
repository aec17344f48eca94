#pragma once
#include "core/Clock.h"
#include "link/Kv12Frames.h"
#include "link/Kv12Selection.h"
#include "link/Kv13Packets.h"
#include "link/LinkParameters.h"
#include "link/LinkPort.h"
#include "link/LinkTarget.h"
#include "link/SerialPort.h"
#include "link/WireFormats.h"

#include <QByteArray>
#include <QString>
#include <array>
#include <cstdint>
#include <memory>

namespace glint {

// Card selection, KV1200 frames and KV1300 packets with every timeout, retry and reply
// check, over the port of the addressed card's line (LinkPort, Kv12Selection, Kv12Frames,
// Kv13Packets do the work). Time comes from the injected clock and waiting is
// SerialPort::waitReadable, so the CPU idles while a card thinks. The caller says how each
// address is reached (setTargets). Not thread-safe: one job at a time, on any thread.
class ControllerLink {
public:
    static constexpr int kPauseMs = LinkPort::kPauseMs;
    static constexpr int kHardwareToolsAddress = 0xC7; // KV1300 hardware tools (byte 200)
    static constexpr int kSelectionTimeoutMs = kv12::kSelectionTimeoutMs;
    static constexpr int kKv13TimeoutMs = Kv13Packets::kTimeoutMs;
    static constexpr int kTries = kv12::kTries;

    ControllerLink(PortFactory factory, Clock& clock, LinkParameters params = LinkParameters::mainProgram());
    ~ControllerLink();
    ControllerLink(const ControllerLink&) = delete;
    ControllerLink& operator=(const ControllerLink&) = delete;

    // ---- the cards the link can address (a copy), entry i for address i
    void setTargets(LinkTargets targets) { targets_ = std::move(targets); }
    // Replaces the entry of target.address when there is one (the settings editor works on
    // its own copy and hands the edited entry over).
    void setTarget(const LinkTarget& target);
    const LinkTarget* target(int address) const;
    int targetCount() const { return static_cast<int>(targets_.size()); }

    void setStatusSink(StatusSink sink) { sinks_.status = std::move(sink); }
    // Sends a text to the sink (may run on a worker thread).
    void status(const QString& text) const { sinks_.say(text); }
    // Progress goes to the progress sink when one is set, else to the status sink.
    void setProgressSink(ProgressSink sink) { sinks_.progress = std::move(sink); }
    void progress(int percent, const QString& text) const { sinks_.advance(percent, text); }

    const LinkParameters& parameters() const { return params_; }
    Clock& clock() { return port_.clock(); }

    // ---- link state
    // Port, rate, link mode and pause for address a (COM1, 115200, mode 0 and no pause
    // when there is no target a; address 0xC7 keeps the current line and sets link mode 3).
    void chooseTarget(int a);
    // For the hardware tools and the configurators, which pick port and rate themselves.
    // netDevice: the card's own device server, empty for its COM port.
    void setCurrentPort(int comPort, int rate, bool pause, QString netDevice = {});
    // "rfc2217://a.b.c.d:port" while the addressed card is reached over the network,
    // empty while it is reached through its COM port.
    const QString& networkDevice() const { return port_.line().networkDevice; }
    // Off: cards set to the network are reached through their COM port like the rest
    // (the window's virtual mode, where every COM port is the line to the virtual cards).
    void setNetworkRouting(bool on) { port_.setNetworkRouting(on); }
    void setLinkMode(int mode) { linkMode_ = mode; }
    int currentPort() const { return port_.line().comPort; }
    int currentRate() const { return port_.line().rate; }
    int linkMode() const { return linkMode_; }

    // ---- port
    // Opens the current port (reusing an open one on the same COM number). False when it
    // cannot be opened; portError() then says why.
    bool selectPort() { return port_.select(); }
    // Closes the port if it is open.
    void releasePort() { port_.release(); }
    // Closes and configures port p (or the card's device server netDevice) for rate r
    // with space parity (9600 unless 19200, 57600 or 115200); the port stays closed.
    void preparePort(int comPort, int rate, QString netDevice = {}) { port_.prepare(comPort, rate, std::move(netDevice)); }
    SerialPort* port() { return port_.port(); }
    bool portIsOpen() const { return port_.isOpen(); }
    // The error of the last open or write that failed; cleared by a successful selectPort.
    const QString& portError() const { return port_.error(); }
    // The kind of the last failure of a link operation (selection, frame, packet, port);
    // None after one that succeeded.
    LinkError lastError() const { return port_.lastError(); }

    // Received bytes, with the ones already taken off the port but not yet consumed.
    int available() { return port_.available(); }
    QByteArray takeInput() { return port_.takeInput(); }
    void flushInput() { port_.flushInput(); }
    // Waits at most ms for more input than available() holds now.
    void waitForInput(int64_t ms) { port_.waitForInput(ms); }
    bool writeBytes(const QByteArray& bytes) { return port_.write(bytes); }
    bool applySettings(int rate, char parity) { return port_.applySettings(rate, parity); }

    // ---- link operations
    bool ConnectScreen(int a);
    // Configurator selection of the card at address with the given model byte, on the
    // current port and rate.
    bool ConnectCard(int address, uint8_t modelByte);
    // Retries needed (0..frameSends-1), or frameSends when no acknowledgement came.
    int SendFrame(uint8_t command, const QByteArray& data) { return frames_.send(command, data, checksumInAck()); }
    // 0, or -1 when a frame was not acknowledged (the port is then closed).
    int SendBlocks(uint8_t command, const QByteArray& data) { return frames_.sendBlocks(command, data, checksumInAck()); }
    void WriteRawBytes(const QByteArray& data);
    void PostSendTrailer() { WriteRawBytes(kv12Trailer()); }
    bool SendKv13Command(int address, uint16_t code, const QByteArray& payload) { return packets_.command(address, code, payload); }
    // One packet; true when acknowledged (or when the code expects no reply).
    bool sendKv13Packet(int address, uint16_t code, const QByteArray& payload) { return packets_.packet(address, code, payload); }
    // Waits 30 ms when the line is RS485.
    void pause() { port_.pause(); }
    void sleepMs(int64_t ms) { port_.clock().sleepMs(ms); }

    // ---- state that outlives a procedure
    uint16_t counter(int address) const { return packets_.counter(address); }
    // The KV1300 10 ms wait after each packet; the font download switches it off.
    void setShortWait(bool on) { packets_.setShortWait(on); }
    bool shortWait() const { return packets_.shortWait(); }
    // The first 12 bytes of the last hardware read-back reply.
    const std::array<uint8_t, 12>& readBack() const { return packets_.readBack(); }
    // The whole data reply of the last 0x80F2 / 0x801E packet.
    const QByteArray& lastDataReply() const { return packets_.lastDataReply(); }
    // A transmission of the current screen is running; setting a clock is refused.
    void setBusy(bool busy) { busy_ = busy; }
    bool busy() const { return busy_; }
    // The last SendBlocks failed because a frame may be stored twice on the card: an
    // acknowledgement came for a copy that had already been resent, or more came than
    // frames were sent.
    bool duplicateSuspected() const { return frames_.duplicateSuspected(); }
    // Data bytes of the frames and packets the cards acknowledged since the link was made.
    qint64 bytesAcknowledged() const { return frames_.bytesAcknowledged() + packets_.bytesAcknowledged(); }

private:
    // KV1200-3 cards echo the checksum's low byte in their acknowledgement.
    bool checksumInAck() const { return params_.selection == SelectionRule::Screen && linkMode_ == 2; }
    bool selectKv12Screen(int a, uint8_t modelByte);

    LinkParameters params_;
    LinkSinks sinks_;
    LinkPort port_;
    Kv12Frames frames_;
    Kv13Packets packets_;
    LinkTargets targets_;
    int linkMode_ = 0;
    bool busy_ = false;
};

} // namespace glint
