#pragma once
#include "core/Status.h"
#include "core/VirtualLine.h"
#include "link/PortLock.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace glint {

// Why a link operation or a card command failed. Windows and glintctl decide on this,
// never on the wording of a status text.
enum class LinkError {
    None,
    NoPort,            // no such device, or no port for the COM number
    PortBusy,          // another program holds it
    NoPermission,      // not allowed to open it (the dialout group)
    PortFailed,        // opened but a setting or a write failed
    NoAnswer,          // the card did not answer its selection
    NoAcknowledgement, // a frame or packet was not acknowledged
    BadReply,          // a reply came but did not check out
    Refused,           // the operation's own rules refused it; nothing was sent
    Duplicate,         // a frame may be stored twice (a late acknowledgement)
    Busy,              // a transmission is running
};

// The operator's words for an error kind, in Chinese (Traditional under zh_TW): the one place
// texts are made from a kind (the status texts stay the commands' own).
QString linkErrorText(LinkError e);
// Why an exchange failed while far more came in than any answer can be (n bytes more).
QString floodedInputText(uint64_t n);

// A parsed settings string such as "9600,S,8,1". Parity is 'M', 'S' or 'N'.
struct SerialSettings {
    int rate = 9600;
    char parity = 'N';
    int dataBits = 8;
    int stopBits = 1;
    bool operator==(const SerialSettings&) const = default;
};

// nullopt for anything but "<rate>,<M|S|N|E|O>,<7|8>,<1|2>" with a rate the port supports.
std::optional<SerialSettings> parseSerialSettings(const QString& text);
// "9600,M,8,1" for (9600, 'M').
QString serialSettingsString(int rate, char parity);
// The rate a command runs at: 4800, 9600, 19200, 38400 and 57600 stay, anything else is 115200.
int linkRate(int rate);
// The rate the start-up preparation uses: 19200, 57600 and 115200 stay, anything else is 9600.
int preparedRate(int rate);

// The serial port as the link uses it. Not thread-safe: one job at a time owns it.
// Errors are returned as status texts for the operator ("COM3 (/dev/ttyUSB0): 设备忙").
class SerialPort {
public:
    // What a port (and the link above it) keeps of input nobody has read yet. A card's
    // longest answer is a few hundred bytes; more than this unread is noise, a wrong rate,
    // another talker or a hostile server, and is dropped (and counted) rather than grown
    // without end. One read() returns at most this much.
    static constexpr qsizetype kInputLimit = 4096;

    virtual ~SerialPort() = default;

    // The COM number for the next open; ignored while open.
    virtual void setPort(int n) = 0;
    virtual int port() const = 0;
    virtual Status open() = 0;
    // What kind of failure the last failed open or write was.
    virtual LinkError lastErrorKind() const { return LinkError::PortFailed; }
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
    // Takes effect for bytes written afterwards; bytes already queued leave with the old
    // framing first. Kept for the next open when the port is closed.
    virtual Status applySettings(const QString& settings) = 0;
    virtual int pending() = 0;
    // Every pending byte; empty when none.
    virtual QByteArray read() = 0;
    virtual Status write(const QByteArray& bytes) = 0;
    // Returns once every byte written has left the port. A write only queues its bytes,
    // and a reply timer must not run while the frame is still on its way to the card.
    virtual void waitSent() {}
    // How long n bytes take on the line at the settings in force (start, data, parity and
    // stop bits at the rate); 0 where the line has no rate of its own.
    virtual int64_t lineTimeUs(qsizetype n) const
    {
        (void)n;
        return 0;
    }
    virtual void setRts(bool on) = 0;
    // Sleeps until a byte is readable or ms have passed; true when a byte is readable.
    virtual bool waitReadable(int64_t ms) = 0;

    // Drops what has been received (a device server's buffer too).
    virtual void flushInput() { read(); }
    // Bytes received since the port opened or last flushed its input beyond kInputLimit:
    // no answer is that long, so more means the line is flooded. What a port could not
    // keep of them was dropped; the rest went to the reader, which found no answer in it.
    virtual uint64_t excessInput() const { return 0; }
    // Why the line broke ("连接已断开 …"); empty while it works. An exchange that timed
    // out reports this instead of a bare "not acknowledged".
    virtual QString failure() const { return {}; }
};

// Callback for tests and diagnostics: what each write put on the wire and the framing
// the device really had at that moment (for a termios port the c_cflag read back from
// the kernel; for the bus port the parity bits only).
struct WireWrite {
    QByteArray bytes;
    char parity = 'N';      // the parity of the settings in force
    uint32_t cflag = 0;     // kernel termios flags (termios port only)
};
using WireObserver = std::function<void(const WireWrite&)>;

// A serial device node, driven through termios. Mark and space parity use CMSPAR; a
// parity change first waits until the earlier bytes have left the UART.
class TermiosSerialPort final : public SerialPort {
public:
    // devicePath is opened for COM number comPort (the number only labels messages).
    TermiosSerialPort(int comPort, QString devicePath);
    ~TermiosSerialPort() override;

    void setPort(int n) override;
    int port() const override { return port_; }
    Status open() override;
    LinkError lastErrorKind() const override { return errorKind_; }
    void close() override;
    bool isOpen() const override { return fd_ >= 0; }
    Status applySettings(const QString& settings) override;
    int pending() override;
    QByteArray read() override;
    Status write(const QByteArray& bytes) override;
    void waitSent() override;
    int64_t lineTimeUs(qsizetype n) const override;
    void setRts(bool on) override;
    bool waitReadable(int64_t ms) override;
    void flushInput() override;
    uint64_t excessInput() const override;

    const QString& devicePath() const { return path_; }
    void setWireObserver(WireObserver observer) { observer_ = std::move(observer); }

private:
    Status configure();
    QString label() const;
    Status fail(int e);

    int port_;
    QString path_;
    int fd_ = -1;
    bool pty_ = false;         // a pseudo-terminal: bytes "leave" when the far end reads them
    bool wroteSinceConfig_ = false;
    SerialSettings settings_;
    WireObserver observer_;
    LinkError errorKind_ = LinkError::None;
    uint64_t received_ = 0; // since the open or the last flush
    PortLock lock_; // names this program to another that finds the port busy
};

// The in-process line to virtual cards: every byte goes out tagged with the parity of
// the settings in force (M → Mark, S → Space, N → None).
class BusSerialPort final : public SerialPort {
public:
    BusSerialPort(int comPort, VirtualLine& line);

    void setPort(int n) override;
    int port() const override { return port_; }
    Status open() override;
    void close() override;
    bool isOpen() const override { return open_; }
    Status applySettings(const QString& settings) override;
    int pending() override;
    QByteArray read() override;
    Status write(const QByteArray& bytes) override;
    // Sleeps until the line has carried the last byte written (instant without a line rate).
    void waitSent() override;
    int64_t lineTimeUs(qsizetype n) const override;
    void setRts(bool) override {}
    bool waitReadable(int64_t ms) override;

    void setWireObserver(WireObserver observer) { observer_ = std::move(observer); }

private:
    int port_;
    VirtualLine& line_;
    bool open_ = false;
    int64_t sentByUs_ = 0; // when the line has carried everything written so far
    SerialSettings settings_;
    WireObserver observer_;
};

// Turns a COM number into a port, not yet open. The GUI, glintctl and the tests each
// plug their own (see PortMap.h for the standard one).
using PortFactory = std::function<std::unique_ptr<SerialPort>(int comPort)>;

} // namespace glint
