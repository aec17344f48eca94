/*
 * Owns the port to the card, whether local or through a network device, together with the buffer
 * of received bytes and the clock-based waits for replies. The line settings decide which port is
 * made, and select() replaces it when they no longer match. An exchange writes its bytes, calls
 * startReplyTimer() and then waits with awaitAnswer() or awaitWithResends(), both of which measure
 * from that timer. Port failures leave a text in error_, and silence() uses it to tell a broken
 * connection from a card that did not answer.
 */
#include "link/LinkPort.h"

#include "link/PortMap.h"

#include <algorithm>

namespace glint {

LinkPort::LinkPort(PortFactory factory, Clock& clock) : factory_(std::move(factory)), clock_(clock) {}

LinkPort::~LinkPort() { release(); }

// ---- The line ------------------------------------------------------------------------

void LinkPort::setLine(const LineSettings& line)
{
    const QString device = line.networkDevice;
    line_ = line;
    // The assignment above copies the device name even when routing is off; setting it again
    // through this method blanks it in that case.
    setNetworkDevice(device);
}

void LinkPort::setNetworkRouting(bool on)
{
    // Switching routing on does not bring back a cleared device name; it has to be set again. A
    // port already made stays in use until select() or prepare() sees that the device differs.
    routeNetwork_ = on;
    if (!on)
        line_.networkDevice.clear();
}

void LinkPort::setNetworkDevice(QString device) { line_.networkDevice = routeNetwork_ ? std::move(device) : QString(); }

// ---- The port ------------------------------------------------------------------------

std::unique_ptr<SerialPort> LinkPort::makePort()
{
    // Remembers which device this port was made for, so a later change of line_ can be noticed. A
    // device name takes precedence over the factory, and without either the result is null.
    portDevice_ = line_.networkDevice;
    std::unique_ptr<SerialPort> p = !portDevice_.isEmpty() ? makePortForDevice(line_.comPort, portDevice_)
        : factory_                                          ? factory_(line_.comPort)
                                                            : nullptr;
    if (p)
        p->setPort(line_.comPort);
    return p;
}

bool LinkPort::select()
{
    // Two screens on one COM number may still be reached differently: one through the
    // port, the other through its device server.
    if (!port_ || port_->port() != line_.comPort || portDevice_ != line_.networkDevice) {
        if (port_)
            port_->close();
        port_ = makePort();
        rx_.clear();
    }
    if (!port_) {
        error_ = QStringLiteral("COM%1: 没有可用的串口").arg(line_.comPort);
        lastError_ = LinkError::NoPort;
        return false;
    }
    // A port that is already open is kept as it is, along with the bytes waiting in rx_.
    if (!port_->isOpen()) {
        rx_.clear();
        const Status st = port_->open();
        if (!st) {
            error_ = st.message;
            lastError_ = port_->lastErrorKind();
            return false;
        }
    }
    // A text left from an earlier failure would keep noteLineFailure() from recording the new
    // cause and make silence() report a plain timeout as a failed port.
    error_.clear();
    lastError_ = LinkError::None;
    return true;
}

void LinkPort::release()
{
    if (port_ && port_->isOpen())
        port_->close();
    rx_.clear();
}

// Leaves the port configured but closed; select() or reopen() opens it.
void LinkPort::prepare(int comPort, int rate, QString networkDevice)
{
    release();
    line_.comPort = comPort;
    line_.rate = rate;
    setNetworkDevice(std::move(networkDevice));
    if (!port_ || port_->port() != comPort || portDevice_ != line_.networkDevice)
        port_ = makePort();
    if (port_)
        port_->applySettings(serialSettingsString(preparedRate(rate), 'S'));
}

bool LinkPort::reopen()
{
    if (!port_)
        return false;
    port_->close();
    rx_.clear();
    const Status st = port_->open();
    if (!st) {
        error_ = st.message;
        return false;
    }
    return true;
}

void LinkPort::failNotOpen() { error_ = QStringLiteral("COM%1: 串口未打开").arg(line_.comPort); }

// ---- Bytes ---------------------------------------------------------------------------

int LinkPort::available()
{
    if (port_ && port_->isOpen() && port_->pending() > 0) {
        // Beyond the limit nothing is an answer; the port counts what came.
        const QByteArray in = port_->read();
        rx_.append(in.left(std::max<qsizetype>(0, SerialPort::kInputLimit - rx_.size())));
    }
    return static_cast<int>(rx_.size());
}

QByteArray LinkPort::takeInput()
{
    // Fetches what the port still holds before the swap, which leaves rx_ empty, so the same bytes
    // are not judged twice.
    available();
    QByteArray out;
    out.swap(rx_);
    return out;
}

void LinkPort::flushInput()
{
    // Input can wait in two places, the port and rx_, and both must be emptied before a new
    // exchange.
    if (port_ && port_->isOpen())
        port_->flushInput();
    rx_.clear();
}

void LinkPort::waitForInput(int64_t ms)
{
    if (ms <= 0)
        return;
    if (port_ && port_->isOpen())
        port_->waitReadable(ms);
    else
        clock_.sleepMs(ms);
}

bool LinkPort::write(const QByteArray& b)
{
    if (!port_) {
        failNotOpen();
        return false;
    }
    const Status st = port_->write(b);
    if (!st) {
        error_ = st.message;
        lastError_ = LinkError::PortFailed;
        return false;
    }
    return true;
}

bool LinkPort::writeEachByte(const QByteArray& b)
{
    // Stops at the first byte that fails; the bytes before it have already been written.
    for (char c : b)
        if (!write(QByteArray(1, c)))
            return false;
    return true;
}

bool LinkPort::applySettings(int rate, char parity)
{
    if (!port_)
        return false;
    const Status st = port_->applySettings(serialSettingsString(linkRate(rate), parity));
    if (!st) {
        error_ = st.message;
        return false;
    }
    return true;
}

void LinkPort::pause()
{
    if (line_.rs485)
        clock_.sleepMs(kPauseMs);
}

// ---- Replies -------------------------------------------------------------------------

int64_t LinkPort::lineTimeMs(qsizetype bytes) const { return port_ ? (port_->lineTimeUs(bytes) + 999) / 1000 : 0; }

void LinkPort::startReplyTimer(int64_t firstWriteMs, qsizetype bytes)
{
    // A write may return before its bytes have left. With a first write at 1000, 20 ms of line
    // time and the clock at 1003, the timer is set to 1020; had the write blocked until 1030, it
    // would be 1030.
    replyTimerMs_ = std::max(clock_.nowMs(), firstWriteMs + lineTimeMs(bytes));
}

// The callback has to take the input itself: bytes left in the buffer would make the loop call it
// again without waiting. Input is looked at before the clock, so an answer already there when the
// time runs out still counts.
bool LinkPort::awaitAnswer(int64_t timeoutMs, const std::function<bool()>& takeAndCheck)
{
    const int64_t start = replyTimerMs_;
    for (;;) {
        if (available() >= 4) {
            if (takeAndCheck())
                return true;
            // A line that never falls quiet must still time out.
            if (clock_.nowMs() - start <= timeoutMs)
                continue;
        }
        const int64_t elapsed = clock_.nowMs() - start;
        if (elapsed > timeoutMs) {
            noteLineFailure();
            return false;
        }
        // The timer may lie in the future, which makes elapsed negative and the wait longer. The
        // extra millisecond reaches the first value past the limit: with a timeout of 180 and 50
        // elapsed it waits 131, to 181.
        waitForInput(timeoutMs - elapsed + 1);
    }
}

// The caller has already made the first send, so sends = 4 allows three calls of resend. Returns
// the number of timeouts before the accepted answer, sends when none came, or -1 when a resend
// failed.
int LinkPort::awaitWithResends(int64_t timeoutMs, int sends, const std::function<bool()>& resend,
                               const std::function<bool(const QByteArray&)>& accept)
{
    int64_t start = replyTimerMs_;
    int timeouts = 0;
    for (;;) {
        const int64_t elapsed = clock_.nowMs() - start;
        // The clock is checked before the input, so a stream of rejected bytes cannot hold off the
        // next resend.
        if (elapsed > timeoutMs) {
            if (++timeouts == sends) {
                noteLineFailure();
                return timeouts;
            }
            if (!resend())
                return -1;
            // Relies on resend having called startReplyTimer(); with the old start the next
            // timeout would run out at once.
            start = replyTimerMs_;
            continue;
        }
        if (available() >= 4) {
            // The whole buffer is judged and dropped if refused. Fewer than four bytes stay in rx_
            // and are joined by those that follow.
            if (accept(takeInput()))
                return timeouts;
            continue;
        }
        waitForInput(timeoutMs - elapsed + 1);
    }
}

// Fills error_ only while it is empty, so the first cause recorded stands and a broken connection
// comes before a flooded line.
void LinkPort::noteLineFailure()
{
    // A connection that broke while we waited says so, rather than "not acknowledged".
    if (port_ && error_.isEmpty())
        error_ = port_->failure();
    // Nothing the card could have said is that long: the line is flooded.
    if (port_ && error_.isEmpty() && port_->excessInput() > 0)
        error_ = QStringLiteral("COM%1: ").arg(line_.comPort) + floodedInputText(port_->excessInput());
}

// Call it after a wait has ended: with no text in error_ the card was merely silent, and the
// caller's own kind is returned.
LinkError LinkPort::silence(LinkError kind) const { return error_.isEmpty() ? kind : LinkError::PortFailed; }

} // namespace glint
