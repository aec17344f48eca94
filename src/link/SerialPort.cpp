#include "link/SerialPort.h"
#include "core/ErrorText.h"

#include "core/Localize.h"
#include "link/DevicePermission.h"

#include "core/Localize.h"

#include <QStringList>

#include <algorithm>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

namespace glint {

namespace {

// Returns 0 for a rate outside the table, which parseSerialSettings uses to reject the text. A new
// rate needs a case here before it can be parsed.
speed_t speedFor(int rate)
{
    switch (rate) {
    case 1200: return B1200;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    default: return 0;
    }
}

QString portErrnoText(int e)
{
    switch (e) {
    case ENOENT:
    case ENODEV:
    case ENXIO:
        return LocalizeUiText(QStringLiteral("设备不存在"));
    case EBUSY:
    case EWOULDBLOCK:
        return LocalizeUiText(QStringLiteral("设备忙"));
    case EACCES:
    case EPERM:
        return LocalizeUiText(QStringLiteral("没有访问权限"));
    default:
        return glint::errnoText(e);
    }
}

// Unix 98 pty slaves have majors 136..143.
bool isPseudoTerminal(int fd)
{
    // A failed fstat counts as not a pty, so the port is then treated as a real UART: no settling
    // time and no tolerance for EINVAL in configure().
    struct stat st{};
    if (fstat(fd, &st) != 0)
        return false;
    const unsigned maj = major(st.st_rdev);
    return S_ISCHR(st.st_mode) && maj >= 136 && maj <= 143;
}

// A pty has no UART to drain: the far end reads the flags of each byte when it reads the
// byte. Give it time to take the bytes written under the old framing before the change.
constexpr int kPtySettleMs = 30;

} // namespace

// Accepts exactly four fields, with blanks around them and parity in either case: " 19200, e ,8,1"
// gives rate 19200, parity 'E', 8 data bits and 1 stop bit. One bad field rejects the whole text,
// so callers never see a half-filled result.
std::optional<SerialSettings> parseSerialSettings(const QString& text)
{
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() != 4)
        return std::nullopt;
    SerialSettings s;
    bool ok = false;
    s.rate = parts[0].trimmed().toInt(&ok);
    if (!ok || speedFor(s.rate) == 0)
        return std::nullopt;
    const QString p = parts[1].trimmed().toUpper();
    // The length test is needed because contains() looks for a substring: "MS" or an empty field
    // would pass it.
    if (p.size() != 1 || !QStringLiteral("MSNEO").contains(p))
        return std::nullopt;
    s.parity = p.at(0).toLatin1();
    s.dataBits = parts[2].trimmed().toInt(&ok);
    if (!ok || (s.dataBits != 7 && s.dataBits != 8))
        return std::nullopt;
    s.stopBits = parts[3].trimmed().toInt(&ok);
    if (!ok || (s.stopBits != 1 && s.stopBits != 2))
        return std::nullopt;
    return s;
}

// Data and stop bits are fixed at 8 and 1, so (9600, 'S') gives "9600,S,8,1". The arguments are
// not checked here; parseSerialSettings does that when the text is applied.
QString serialSettingsString(int rate, char parity)
{
    return QStringLiteral("%1,%2,8,1").arg(rate).arg(QLatin1Char(parity));
}

// Any rate not listed becomes 115200, including 1200 and 2400, which parseSerialSettings would
// accept.
int linkRate(int rate)
{
    switch (rate) {
    case 4800:
    case 9600:
    case 19200:
    case 38400:
    case 57600:
        return rate;
    default:
        return 115200;
    }
}

// Keeps fewer rates than linkRate and falls back to 9600 instead: 38400 stays 38400 there but
// becomes 9600 here.
int preparedRate(int rate)
{
    return rate == 19200 || rate == 57600 || rate == 115200 ? rate : 9600;
}

// ---- TermiosSerialPort ------------------------------------------------------------

TermiosSerialPort::TermiosSerialPort(int comPort, QString devicePath) : port_(comPort), path_(std::move(devicePath)) {}

TermiosSerialPort::~TermiosSerialPort() { close(); }

// Ignored while the device is open. The number appears in labels only; the device that gets opened
// is path_.
void TermiosSerialPort::setPort(int n)
{
    if (fd_ < 0)
        port_ = n;
}

QString TermiosSerialPort::label() const { return QStringLiteral("COM%1 (%2)").arg(port_).arg(path_); }

Status TermiosSerialPort::fail(int e)
{
    switch (e) {
    case ENOENT:
    case ENODEV:
    case ENXIO: errorKind_ = LinkError::NoPort; break;
    case EBUSY:
    case EWOULDBLOCK: errorKind_ = LinkError::PortBusy; break;
    case EACCES:
    case EPERM: errorKind_ = LinkError::NoPermission; break;
    default: errorKind_ = LinkError::PortFailed; break;
    }
    // Busy: who has it, when it is one of our programs.
    if (errorKind_ == LinkError::PortBusy)
        return Status::failure(label() + QStringLiteral(": ") + PortLock::busyText(path_));
    // No access: say which group the user needs and how to join it.
    const QString hint = permissionHint(e, path_);
    return Status::failure(label() + QStringLiteral(": ") + (hint.isEmpty() ? portErrnoText(e) : hint));
}

Status TermiosSerialPort::open()
{
    if (fd_ >= 0)
        return Status::success();
    const QByteArray path = path_.toLocal8Bit();
    const int fd = ::open(path.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return fail(errno);
    // A regular file or anything else that is not a terminal would be overwritten.
    if (!isatty(fd)) {
        ::close(fd);
        errorKind_ = LinkError::NoPort;
        return Status::failure(label() + QStringLiteral(": 不是串口设备"));
    }
    // Another program holding the port (or another copy of this one) makes it busy.
    if (ioctl(fd, TIOCEXCL) != 0 && errno != ENOTTY && errno != EINVAL) {
        const int e = errno;
        ::close(fd);
        return fail(e);
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int e = errno;
        ioctl(fd, TIOCNXCL);
        ::close(fd);
        return fail(e);
    }
    if (const Status locked = lock_.acquire(path_); !locked) {
        ioctl(fd, TIOCNXCL);
        flock(fd, LOCK_UN);
        ::close(fd);
        errorKind_ = LinkError::PortBusy;
        return Status::failure(label() + QStringLiteral(": ") + locked.message);
    }
    errorKind_ = LinkError::None;
    fd_ = fd;
    received_ = 0;
    pty_ = isPseudoTerminal(fd);
    wroteSinceConfig_ = false;
    const Status st = configure();
    if (!st) {
        close();
        return st;
    }
    // Reads are only issued for bytes FIONREAD reports, and writes should block while
    // the transmit buffer is full rather than drop bytes.
    const int flags = fcntl(fd_, F_GETFL);
    if (flags >= 0)
        fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK);
    return Status::success();
}

void TermiosSerialPort::close()
{
    if (fd_ < 0)
        return;
    // Let the last bytes leave; a wake-up byte cut off by the close never reaches the card.
    tcdrain(fd_);
    if (pty_ && wroteSinceConfig_)
        poll(nullptr, 0, kPtySettleMs);
    // Exclusive mode would otherwise outlive us while another process keeps the tty open.
    ioctl(fd_, TIOCNXCL);
    flock(fd_, LOCK_UN);
    ::close(fd_);
    fd_ = -1;
    lock_.release();
}

Status TermiosSerialPort::configure()
{
    termios t{};
    if (tcgetattr(fd_, &t) != 0)
        return Status::failure(label() + QStringLiteral(": ") + portErrnoText(errno));
    cfmakeraw(&t);
    t.c_cflag |= CLOCAL | CREAD;
    t.c_cflag &= ~(CSIZE | CSTOPB | PARENB | PARODD | CMSPAR | CRTSCTS);
    t.c_cflag |= settings_.dataBits == 7 ? CS7 : CS8;
    if (settings_.stopBits == 2)
        t.c_cflag |= CSTOPB;
    switch (settings_.parity) {
    case 'M': t.c_cflag |= PARENB | CMSPAR | PARODD; break;
    case 'S': t.c_cflag |= PARENB | CMSPAR; break;
    case 'O': t.c_cflag |= PARENB | PARODD; break;
    case 'E': t.c_cflag |= PARENB; break;
    default: break;
    }
    // Replies arrive with whatever parity bit the card sends; take them as they are.
    t.c_iflag &= ~(INPCK | PARMRK | ISTRIP | IXON | IXOFF | IXANY);
    t.c_iflag |= IGNBRK;
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    const speed_t sp = speedFor(settings_.rate);
    cfsetispeed(&t, sp);
    cfsetospeed(&t, sp);
    if (tcsetattr(fd_, TCSANOW, &t) != 0) {
        const int e = errno;
        // A pty drops PARENB (keeping PARODD and CMSPAR) and the C library reports that as
        // EINVAL; the rest of the settings did take effect.
        termios now{};
        if (!(pty_ && e == EINVAL && tcgetattr(fd_, &now) == 0
              && (now.c_cflag | PARENB) == (t.c_cflag | PARENB)))
            return Status::failure(label() + QStringLiteral(": ") + portErrnoText(e));
    }
    return Status::success();
}

// While closed this only stores the settings for the next open(). Unchanged settings return early,
// without the drain and the pty delay.
Status TermiosSerialPort::applySettings(const QString& text)
{
    const auto s = parseSerialSettings(text);
    if (!s)
        return Status::failure(label() + QStringLiteral(": 串口参数错误 \"%1\"").arg(text));
    const bool changed = !(*s == settings_);
    settings_ = *s;
    if (fd_ < 0 || !changed)
        return Status::success();
    // The new parity must not reach bytes still waiting in the UART.
    tcdrain(fd_);
    if (pty_ && wroteSinceConfig_)
        poll(nullptr, 0, kPtySettleMs);
    wroteSinceConfig_ = false;
    return configure();
}

int TermiosSerialPort::pending()
{
    if (fd_ < 0)
        return 0;
    int n = 0;
    if (ioctl(fd_, FIONREAD, &n) != 0)
        return 0;
    return n;
}

QByteArray TermiosSerialPort::read()
{
    QByteArray out;
    if (fd_ < 0)
        return out;
    // What is pending now, at most the input limit: a line that never falls quiet must not
    // keep this loop (and the buffer) going. The rest waits in the kernel's buffer, which
    // is bounded and throttles the sender.
    qsizetype want = std::min<qsizetype>(pending(), kInputLimit);
    while (want > 0) {
        const qsizetype old = out.size();
        out.resize(old + want);
        const ssize_t got = ::read(fd_, out.data() + old, static_cast<size_t>(want));
        if (got <= 0) {
            out.resize(old);
            if (got < 0 && errno == EINTR)
                continue;
            break;
        }
        out.resize(old + got);
        want -= got;
    }
    received_ += uint64_t(out.size());
    return out;
}

void TermiosSerialPort::flushInput()
{
    read();
    received_ = 0;
}

uint64_t TermiosSerialPort::excessInput() const
{
    return received_ > uint64_t(kInputLimit) ? received_ - uint64_t(kInputLimit) : 0;
}

Status TermiosSerialPort::write(const QByteArray& bytes)
{
    if (fd_ < 0)
        return Status::failure(label() + QStringLiteral(": 串口未打开"));
    if (observer_) {
        termios t{};
        tcgetattr(fd_, &t);
        observer_(WireWrite{bytes, settings_.parity, static_cast<uint32_t>(t.c_cflag)});
    }
    wroteSinceConfig_ = true;
    const char* p = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd_, p, static_cast<size_t>(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN) {
                pollfd pfd{fd_, POLLOUT, 0};
                poll(&pfd, 1, 1000);
                continue;
            }
            return Status::failure(label() + QStringLiteral(": ") + portErrnoText(errno));
        }
        p += n;
        left -= n;
    }
    return Status::success();
}

void TermiosSerialPort::waitSent()
{
    if (fd_ < 0)
        return;
    while (tcdrain(fd_) != 0 && errno == EINTR) {
    }
}

// Counts start, data, parity and stop bits. Ten bytes at 9600,M,8,1 take 10 * 11 * 1000000 / 9600
// = 11458 µs; with parity 'N' a byte has 10 bits and they take 10416 µs.
int64_t TermiosSerialPort::lineTimeUs(qsizetype n) const
{
    if (settings_.rate <= 0)
        return 0;
    const int bits = 1 + settings_.dataBits + (settings_.parity == 'N' ? 0 : 1) + settings_.stopBits;
    return static_cast<int64_t>(n) * bits * 1000000LL / settings_.rate;
}

void TermiosSerialPort::setRts(bool on)
{
    if (fd_ < 0)
        return;
    int bits = TIOCM_RTS;
    // A pseudo-terminal has no modem lines (ENOTTY/EINVAL); nothing is lost there.
    ioctl(fd_, on ? TIOCMBIS : TIOCMBIC, &bits);
}

bool TermiosSerialPort::waitReadable(int64_t ms)
{
    if (fd_ < 0)
        return false;
    if (pending() > 0)
        return true;
    pollfd pfd{fd_, POLLIN, 0};
    // poll() takes a negative timeout as forever, so negative values become 0. The upper bound
    // keeps the cast to int from overflowing.
    const int timeout = static_cast<int>(std::max<int64_t>(0, std::min<int64_t>(ms, 1 << 30)));
    for (;;) {
        const int r = poll(&pfd, 1, timeout);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            return false;
        if (pending() > 0)
            return true;
        // Woken without data: a hang-up (the far end of a pty closed) would wake every
        // poll at once; wait the time out instead of spinning.
        poll(nullptr, 0, timeout);
        return false;
    }
}

QString floodedInputText(uint64_t n)
{
    return LocalizeUiText(
        QStringLiteral("线路上收到的数据远多于控制卡的回答 (多出 %1 字节, 已丢弃): 线路上有干扰、速率不符, 或别的设备在发送").arg(n));
}

QString linkErrorText(LinkError e)
{
    const auto text = [e]() -> QString {
        switch (e) {
        case LinkError::None: return QStringLiteral("完成");
        case LinkError::NoPort: return QStringLiteral("串口不存在");
        case LinkError::PortBusy: return QStringLiteral("串口正被其他程序使用 (设备忙)");
        case LinkError::NoPermission: return QStringLiteral("没有打开串口的权限 (用户需属于 dialout 组)");
        case LinkError::PortFailed: return QStringLiteral("串口出错");
        case LinkError::NoAnswer: return QStringLiteral("控制卡没有应答");
        case LinkError::NoAcknowledgement: return QStringLiteral("控制卡没有确认收到数据");
        case LinkError::BadReply: return QStringLiteral("控制卡的应答有误");
        case LinkError::Refused: return QStringLiteral("已拒绝，没有发送任何数据");
        case LinkError::Duplicate: return QStringLiteral("控制卡可能重复收到了一帧数据，请重新发送");
        case LinkError::Busy: return QStringLiteral("正在发送数据");
        }
        return {};
    }();
    return LocalizeUiText(text);
}

// ---- BusSerialPort -------------------------------------------------------------------

BusSerialPort::BusSerialPort(int comPort, VirtualLine& line) : port_(comPort), line_(line) {}

void BusSerialPort::setPort(int n)
{
    if (!open_)
        port_ = n;
}

Status BusSerialPort::open()
{
    open_ = true;
    return Status::success();
}

void BusSerialPort::close() { open_ = false; }

Status BusSerialPort::applySettings(const QString& text)
{
    const auto s = parseSerialSettings(text);
    if (!s)
        return Status::failure(LocalizeUiText(QStringLiteral("COM%1 (virtual): 串口参数错误 \"%2\"")).arg(port_).arg(text));
    settings_ = *s;
    return Status::success();
}

int BusSerialPort::pending() { return open_ ? static_cast<int>(line_.pending()) : 0; }

QByteArray BusSerialPort::read() { return open_ ? line_.read() : QByteArray(); }

Status BusSerialPort::write(const QByteArray& bytes)
{
    if (!open_)
        return Status::failure(LocalizeUiText(QStringLiteral("COM%1 (virtual): 串口未打开")).arg(port_));
    if (observer_)
        observer_(WireWrite{bytes, settings_.parity, 0});
    const LineParity parity = settings_.parity == 'M' ? LineParity::Mark
        : settings_.parity == 'S'                     ? LineParity::Space
                                                      : LineParity::None;
    // The line carries one byte each 11 bit times, starting when it is free.
    if (const int rate = line_.lineRate(); rate > 0) {
        const int64_t perByteUs = 11LL * 1000000LL / rate;
        sentByUs_ = std::max(line_.clock().nowMs() * 1000, sentByUs_) + perByteUs * bytes.size();
    }
    line_.hostWrite(bytes, parity);
    return Status::success();
}

void BusSerialPort::waitSent()
{
    // Rounds up to whole milliseconds so the wait never ends early: 1011450 µs becomes 1012 ms.
    const int64_t doneMs = (sentByUs_ + 999) / 1000;
    const int64_t now = line_.clock().nowMs();
    if (doneMs > now)
        line_.clock().sleepMs(doneMs - now);
}

int64_t BusSerialPort::lineTimeUs(qsizetype n) const
{
    const int rate = line_.lineRate();
    return rate > 0 ? static_cast<int64_t>(n) * 11LL * 1000000LL / rate : 0;
}

bool BusSerialPort::waitReadable(int64_t ms)
{
    // A closed port still uses up the time on the line's clock, so a caller that polls in a loop
    // does not spin.
    if (!open_) {
        line_.clock().sleepMs(ms);
        return false;
    }
    return line_.waitReadable(ms);
}

} // namespace glint
