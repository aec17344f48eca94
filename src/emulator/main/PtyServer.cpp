/*
 * Feeds the bytes a host writes to a pty into the virtual cards and sends their replies back at
 * the pace of a serial line. Server::run() is one poll loop over the pty master and a signalfd;
 * incoming() gives each reply byte a due time and queues it in out_, and flushDue() writes those
 * whose time has come. The loop also holds state and picture files back until the line is quiet.
 * Deadlines are microseconds of nowUs().
 */
#include "emulator/main/PtyServer.h"

#include "core/ErrorText.h"
#include "core/Localize.h"


#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/signalfd.h>
#include <termios.h>
#include <unistd.h>

namespace glint::emu::glintsim {

// Steady clock, so a change of the system time neither stalls nor releases queued replies.
int64_t nowUs()
{
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

std::string say(const char* text, const QStringList& values)
{
    QString s = LocalizeUiText(QString::fromUtf8(text));
    // Each arg() call fills the lowest marker still left, so values come in the order of %1, %2.
    for (const QString& v : values)
        s = s.arg(v);
    return s.toStdString();
}

void systemError(const char* what)
{
    // errno is read first because the localizing calls below may overwrite it.
    const int e = errno;
    std::fprintf(stderr, "glintsim: %s：%s\n", say(what).c_str(), errnoText(e).toStdString().c_str());
}

void Server::incoming(const uint8_t* bytes, ssize_t n, int slave)
{
    // A pty carries no parity bit, but it keeps PARODD|CMSPAR in the flags: a lone address
    // byte written while they say mark is a wake-up byte. Anything else is left to context.
    LineParity parity = LineParity::Unknown;
    termios t{};
    if (n == 1 && bytes[0] < 0x80 && tcgetattr(slave, &t) == 0 && (t.c_cflag & CMSPAR) && (t.c_cflag & PARODD))
        parity = LineParity::Mark;
    const int64_t now = nowUs();
    lastRxUs_ = now;
    for (ssize_t i = 0; i < n; ++i) {
        // At 9600 baud byteUs_ is 1145: the first byte of a burst on an idle line arrives at now +
        // 1145, the second at now + 2290. A byte past the backlog limit is skipped without moving
        // rxFreeUs_. At rate 0 arrival is now and nothing is dropped.
        const int64_t arrival = std::max(now, rxFreeUs_) + byteUs_;
        if (byteUs_ > 0 && arrival - now > kMaxBacklogUs)
            continue;
        rxFreeUs_ = arrival;
        for (auto& card : cards_) {
            for (const CardReply& r : card->feed(bytes[i], parity, arrival / 1000)) {
                // A reply starts no sooner than the last queued one ends, so the answers of two
                // cards do not mix on the line.
                int64_t t0 = std::max(arrival + r.delayMs * 1000, txFreeUs_);
                for (char c : r.bytes) {
                    t0 += byteUs_;
                    out_.push_back({t0, static_cast<uint8_t>(c)});
                }
                txFreeUs_ = t0;
            }
        }
    }
    // At line rate 0 a whole reply shares one due time; the stable sort keeps its bytes in order.
    std::stable_sort(out_.begin(), out_.end(), [](const Outgoing& a, const Outgoing& b) { return a.dueUs < b.dueUs; });
}

void Server::flushDue(int master)
{
    const int64_t now = nowUs();
    std::string chunk;
    while (!out_.empty() && out_.front().dueUs <= now) {
        chunk.push_back(static_cast<char>(out_.front().byte));
        out_.pop_front();
    }
    size_t done = 0;
    while (done < chunk.size()) {
        const ssize_t w = ::write(master, chunk.data() + done, chunk.size() - done);
        if (w > 0) {
            done += static_cast<size_t>(w);
        } else if (w < 0 && errno == EINTR) {
            continue;
        } else {
            pollfd p{master, POLLOUT, 0};
            ::poll(&p, 1, 100); // the host is not reading: wait for room, never spin
            // After 100 ms without room the rest of the chunk is given up; its bytes have already
            // left out_.
            if (!(p.revents & POLLOUT))
                break;
        }
    }
}

int Server::run(int master, int slave, int sigFd)
{
    files_.requestState(true);
    uint8_t buf[4096];
    for (;;) {
        int timeout = -1;
        const int64_t now = nowUs();
        auto until = [&](int64_t dueUs) {
            // Rounds up: 300 us to go gives 1 ms, where rounding down would give 0 and wake poll()
            // before the byte is due. An overdue time gives 0.
            const int ms = static_cast<int>(std::max<int64_t>(0, (dueUs - now + 999) / 1000));
            timeout = timeout < 0 ? ms : std::min(timeout, ms);
        };
        if (!out_.empty())
            until(out_.front().dueUs);
        if (stateDueUs_ >= 0)
            until(stateDueUs_);
        if (files_.writesDisplays()) {
            if (displayDueUs_ < 0)
                displayDueUs_ = now + 1000000;
            until(displayDueUs_);
        }
        pollfd fds[2] = {{master, POLLIN, 0}, {sigFd, POLLIN, 0}};
        const int r = ::poll(fds, 2, timeout);
        if (r < 0 && errno != EINTR) {
            systemError("等待串口数据失败");
            return 1;
        }
        if (fds[1].revents & POLLIN) {
            signalfd_siginfo info{};
            (void)!::read(sigFd, &info, sizeof info);
            flushDue(master);
            files_.requestState();
            files_.requestMemory(true); // the clock as it is when the card goes off
            files_.finish();
            return 0;
        }
        if (fds[0].revents & POLLIN) {
            const ssize_t n = ::read(master, buf, sizeof buf);
            if (n > 0) {
                incoming(buf, n, slave);
                // State files are written once the line falls quiet, between exchanges.
                stateDueUs_ = nowUs() + 20000;
            }
        } else if (fds[0].revents & (POLLHUP | POLLERR)) {
            // Cannot happen while we hold the slave open; do not spin if it does.
            ::poll(nullptr, 0, 50);
        }
        flushDue(master);
        if (stateDueUs_ >= 0 && nowUs() >= stateDueUs_ && out_.empty()) {
            stateDueUs_ = -1;
            files_.requestState();
            files_.requestMemory();
        }
        if (displayDueUs_ >= 0 && nowUs() >= displayDueUs_) {
            // Counted from now and moved on even when the line is busy, so a skipped picture waits
            // for the next second.
            displayDueUs_ = nowUs() + 1000000;
            // Only while the line is quiet: the host's timing comes first.
            if (out_.empty() && stateDueUs_ < 0 && nowUs() - lastRxUs_ > 300000)
                files_.requestDisplays();
        }
    }
}

} // namespace glint::emu::glintsim
