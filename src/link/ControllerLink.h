#pragma once
#include "core/Clock.h"
#include "link/SerialPort.h"
#include "screens/ScreenConfig.h"

#include <QByteArray>
#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>

namespace glint {

// ---- Wire formats -------------------------------------------------------------------

// The additive checksum of a KV1200 frame: the sum of the data bytes, modulo 65536.
uint16_t kv12Checksum(const QByteArray& data);
// 55 AA C L(2) D C(2) with L = n + 2, for 0 ≤ n ≤ 256 (or the configurators' sizes).
QByteArray kv12Frame(uint8_t command, const QByteArray& data);
// A KV1200 acknowledgement: at least 4 bytes, 55 .. .. AA; with checkChecksum byte 1
// must also be the low byte of the frame checksum (KV1200-3 cards).
bool isKv12Ack(const QByteArray& reply, bool checkChecksum, uint16_t checksum);

// One KV1300 packet: 51 50, L = n + 4, code, payload (≤ 100 bytes), counter, checksum.
struct Kv13Packet {
    static constexpr int kMaxPayload = 100;
    uint16_t code = 0;
    QByteArray payload;
    uint16_t counter = 0;

    QByteArray encode() const;
    // The sum of the little-endian words of the first L + 4 bytes (an odd last byte left
    // out), modulo 65536.
    static uint16_t checksum(const QByteArray& packetWithoutChecksum);
};
// The acknowledgement of an ordinary KV1300 command: code low, code high, counter (LE).
bool isKv13Ack(const QByteArray& reply, uint16_t code, uint16_t counter);

// KV1300 codes that expect no reply, and those that answer with data.
bool kv13ExpectsNoReply(uint16_t code);
bool kv13ExpectsData(uint16_t code);

// ---- Link parameters ----------------------------------------------------------------

// How the card is selected before the frames.
enum class SelectionRule {
    Screen,        // main program: wake-up, four selection bytes, 400 ms per try
    Outdoor,       // outdoor configurator: wake-up and selection resent each 200 ms try
    AddressSearch, // address configurator: any 4-byte answer, model byte resent each 10 ms
};

// The framing and timing the link runs with. The main program and the two configurators
// share the same code with different values.
struct LinkParameters {
    SelectionRule selection = SelectionRule::Screen;
    int frameDataMax = 256;       // data bytes per KV1200 frame
    int frameAckTimeoutMs = 180;  // per send
    int frameSends = 4;           // sends before giving up
    bool frameFlushAndRts = false; // flush input and RTS on before every send
    int framePauseMs = -1;        // after each frame; -1 = the screen's RS485 pause

    static LinkParameters mainProgram() { return {}; }
    static LinkParameters outdoorConfigurator() { return {SelectionRule::Outdoor, 512, 100, 4, true, 1}; }
    static LinkParameters addressConfigurator() { return {SelectionRule::AddressSearch, 200, 200, 4, false, 0}; }
};

using StatusSink = std::function<void(const QString&)>;
// Progress of a transfer: percent 0..100 and the text the status bar shows for it.
using ProgressSink = std::function<void(int percent, const QString& text)>;

// ---- The link -----------------------------------------------------------------------

// Card selection, KV1200 frames and KV1300 packets with every timeout, retry and reply
// check. Time comes from the injected clock and waiting is SerialPort::waitReadable, so
// the CPU idles while a card thinks. Not thread-safe: one job at a time, on any thread.
class ControllerLink {
public:
    static constexpr int kPauseMs = 30;                // RS485 line turn-around
    static constexpr int kHardwareToolsAddress = 0xC7; // KV1300 hardware tools (byte 200)
    static constexpr int kSelectionTimeoutMs = 400;
    static constexpr int kKv13TimeoutMs = 2000;
    static constexpr int kTries = 4;

    ControllerLink(PortFactory factory, Clock& clock, LinkParameters params = LinkParameters::mainProgram());
    ~ControllerLink();
    ControllerLink(const ControllerLink&) = delete;
    ControllerLink& operator=(const ControllerLink&) = delete;

    // The screens whose port, rate, model and interface the link uses (a copy).
    void setScreens(const ScreenTable& table) { screens_ = table; }
    // Replaces the entry at entry.address when the table has it (the settings editor
    // works on its own copy and hands the edited entry over).
    void updateScreen(const ScreenConfig& entry);
    const ScreenTable& screens() const { return screens_; }

    void setStatusSink(StatusSink sink) { sink_ = std::move(sink); }
    // Sends a text to the sink (may run on a worker thread).
    void status(const QString& text) const;
    // Progress goes to the progress sink when one is set (a window's bar, or nothing for
    // a script), else to the status sink as its text.
    void setProgressSink(ProgressSink sink) { progressSink_ = std::move(sink); }
    void progress(int percent, const QString& text) const;

    const LinkParameters& parameters() const { return params_; }
    void setParameters(const LinkParameters& p) { params_ = p; }
    Clock& clock() { return clock_; }

    // ---- link state
    // Port, rate, link mode and pause for screen number a (COM1, 115200, mode 0 and no
    // pause when the table has no entry a; address 0xC7 keeps the current values and
    // sets link mode 3).
    void chooseTarget(int a);
    // For the hardware tools and the configurators, which pick port and rate themselves.
    // netDevice: the screen's own device server (screenNetworkDevice), empty for its COM port.
    void setCurrentPort(int comPort, int rate, bool pause, QString netDevice = {});
    // "rfc2217://a.b.c.d:port" while the addressed screen is reached over the network,
    // empty while it is reached through its COM port.
    const QString& networkDevice() const { return netDevice_; }
    // Off: screens set to the network are reached through their COM port like the rest
    // (the window's virtual mode, where every COM port is the line to the virtual cards).
    void setNetworkRouting(bool on);
    bool networkRouting() const { return routeNetwork_; }
    void setLinkMode(int mode) { linkMode_ = mode; }
    int currentPort() const { return currentPort_; }
    int currentRate() const { return currentRate_; }
    int linkMode() const { return linkMode_; }
    bool pauseFlag() const { return pauseFlag_; }

    // ---- port
    // Opens the current port (reusing an open one on the same COM number). False when it
    // cannot be opened; portError() then says why.
    bool selectPort();
    // Closes the port if it is open.
    void releasePort();
    // Closes and configures port p (or the screen's device server netDevice) for rate r
    // with space parity (9600 unless 19200, 57600 or 115200); the port stays closed.
    void preparePort(int comPort, int rate, QString netDevice = {});
    SerialPort* port() { return port_.get(); }
    bool portIsOpen() const { return port_ && port_->isOpen(); }
    // The error of the last open or write that failed; cleared by a successful selectPort.
    const QString& portError() const { return portError_; }
    // The kind of the last failure of a link operation (selection, frame, packet, port);
    // None after one that succeeded.
    LinkError lastError() const { return lastError_; }
    void setLastError(LinkError e) { lastError_ = e; }

    // Received bytes, with the ones already taken off the port but not yet consumed.
    int available();
    QByteArray takeInput();
    void flushInput();
    // Waits at most ms for more input than available() holds now.
    void waitForInput(int64_t ms);
    bool writeBytes(const QByteArray& bytes);
    bool applySettings(int rate, char parity);

    // ---- link operations
    bool ConnectScreen(int a);
    // Configurator selection of the card at address with the given model byte, on the
    // current port and rate.
    bool ConnectCard(int address, uint8_t modelByte);
    // Retries needed (0..frameSends-1), or frameSends when no acknowledgement came.
    int SendFrame(uint8_t command, const QByteArray& data);
    // 0, or -1 when a frame was not acknowledged (the port is then closed).
    int SendBlocks(uint8_t command, const QByteArray& data);
    void WriteRawBytes(const QByteArray& data);
    void PostSendTrailer();
    bool SendKv13Command(int address, uint16_t code, const QByteArray& payload);
    // One packet; true when acknowledged (or when the code expects no reply).
    bool sendKv13Packet(int address, uint16_t code, const QByteArray& payload);
    // Waits 30 ms when the pause flag is set.
    void pause();
    void sleepMs(int64_t ms) { clock_.sleepMs(ms); }

    // ---- state that outlives a procedure
    uint16_t counter(int address) const { return counters_[static_cast<size_t>(address & 0xFF)]; }
    // The KV1300 10 ms wait after each packet; the font download switches it off.
    void setShortWait(bool on) { shortWait_ = on; }
    bool shortWait() const { return shortWait_; }
    // The first 12 bytes of the last hardware read-back reply.
    const std::array<uint8_t, 12>& readBack() const { return readBack_; }
    // The whole data reply of the last 0x80F2 / 0x801E packet.
    const QByteArray& lastDataReply() const { return lastDataReply_; }
    // A transmission of the current screen is running; setting a clock is refused.
    void setBusy(bool busy) { busy_ = busy; }
    bool busy() const { return busy_; }
    // The last SendBlocks failed because a frame may be stored twice on the card: an
    // acknowledgement came for a copy that had already been resent, or more came than
    // frames were sent.
    bool duplicateSuspected() const { return duplicate_; }

private:
    bool wakeUp(int a);
    bool selectScreenKv12(int a, uint8_t modelByte);
    bool selectOutdoor(int a, uint8_t modelByte);
    bool selectAddressSearch(int a, uint8_t modelByte);
    // One write per byte, as the selection bytes have always gone out.
    bool writeEachByte(const QByteArray& bytes);
    // The reply timer of bytes whose first one was written at firstWriteMs starts once they
    // can all have crossed the line at its rate, however early the port said they left.
    void startReplyTimer(int64_t firstWriteMs, qsizetype bytes);
    int64_t lineTimeMs(qsizetype bytes) const;
    // Waits up to timeoutMs from the reply timer's start for four or more bytes;
    // takeAndCheck() takes them and says whether they are the answer. Any other reply is
    // dropped and the wait goes on.
    bool awaitAnswer(int64_t timeoutMs, const std::function<bool()>& takeAndCheck);
    // The same with resend() (which restarts the reply timer) after each silent timeoutMs,
    // `sends` sends in all. Returns the timeouts before accept() took an answer, `sends`
    // when none came, -1 when a resend failed.
    int awaitWithResends(int64_t timeoutMs, int sends, const std::function<bool()>& resend,
                         const std::function<bool(const QByteArray&)>& accept);
    // Acknowledgements in bytes that came when none was awaited.
    static int strayAcks(const QByteArray& bytes);
    // After a block whose frames were resent: the copies' late acknowledgements arrive
    // within the retry span; any that does means the card took a frame twice.
    void collectLateAcks();
    // Reads until the line has been quiet for a while, so late answers of this transfer
    // are not taken for the answers of the next command.
    void drainLine();
    bool reopen();
    void framePause();
    // After a wait that ended without an answer: the port's reason when its line broke.
    void noteLineFailure();
    // kind, or PortFailed when the line itself broke.
    LinkError silence(LinkError kind) const;
    void setNetDevice(QString device);
    // A port for the current COM number, or the screen's device server when it has one.
    std::unique_ptr<SerialPort> makePort();

    PortFactory factory_;
    Clock& clock_;
    LinkParameters params_;
    ScreenTable screens_;
    StatusSink sink_;
    ProgressSink progressSink_;
    std::unique_ptr<SerialPort> port_;
    QByteArray rx_; // at most SerialPort::kInputLimit bytes
    QString portError_;
    LinkError lastError_ = LinkError::None;

    QString netDevice_;  // the addressed screen's device server, empty for a COM port
    QString portDevice_; // netDevice_ when port_ was made
    bool routeNetwork_ = true;
    int currentPort_ = 1;
    int currentRate_ = 9600;
    int linkMode_ = 0;
    bool pauseFlag_ = false;
    bool shortWait_ = true;
    bool busy_ = false;
    int64_t replyTimerMs_ = 0;
    int resends_ = 0;        // frame copies resent since the block (or selection) began
    bool duplicate_ = false; // see duplicateSuspected()
    int64_t lastAckMs_ = 0;
    std::array<uint16_t, 256> counters_{};
    std::array<uint8_t, 12> readBack_{};
    QByteArray lastDataReply_;
};

} // namespace glint
