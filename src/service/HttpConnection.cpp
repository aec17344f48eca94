/*
 * Carries one client socket's bytes to and from the HTTP parser while bounding what a request may
 * send. nextRequest() opens each request by zeroing its byte count and setting its deadline;
 * read() then serves the parser from buffer_, refilling it with recv() and counting what it hands
 * out. Timeouts and the stop descriptor act in wait(). Once over_ is set it stays set, and further
 * reads fail.
 */
#include "service/HttpConnection.h"

#include <algorithm>
#include <cstdlib>
#include <cerrno>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>

namespace glint::service {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

namespace {

// Numeric forms only, so no name lookup can hold the thread. When getnameinfo() fails, ip and port
// keep the caller's values.
void addressOf(const sockaddr_storage& a, socklen_t len, std::string& ip, int& port)
{
    char host[NI_MAXHOST] = {};
    char serv[NI_MAXSERV] = {};
    if (::getnameinfo(reinterpret_cast<const sockaddr*>(&a), len, host, sizeof host, serv, sizeof serv,
                      NI_NUMERICHOST | NI_NUMERICSERV)
        == 0) {
        ip = host;
        port = std::atoi(serv);
    }
}

} // namespace

LimitedSocketStream::LimitedSocketStream(int sock, int stopFd, const ConnectionLimits& limits)
    : sock_(sock), stopFd_(stopFd), limits_(limits), deadline_(steady_clock::now() + limits.requestTime)
{
}

bool LimitedSocketStream::wait(short events, milliseconds wait, bool stoppable) const
{
    const bool stop = stoppable && stopFd_ >= 0;
    pollfd fds[2] = {{sock_, events, 0}, {stopFd_, POLLIN, 0}};
    // A fixed end lets the loop resume after a signal with only the time that is left.
    const auto end = steady_clock::now() + wait;
    for (;;) {
        // Rounded up: 0.4 ms left becomes 1, where 0 would make poll() return at once and the loop
        // spin.
        const auto left = std::max<milliseconds::rep>(0, std::chrono::ceil<milliseconds>(end - steady_clock::now()).count());
        const int r = ::poll(fds, stop ? 2 : 1, int(std::min<milliseconds::rep>(left, 1 << 30)));
        if ((r < 0 && errno == EINTR) || (r == 0 && steady_clock::now() < end))
            continue;
        if (r <= 0 || (stop && fds[1].revents != 0))
            return false;
        // A hang-up or error counts as ready, so the recv() or send() that follows reports it.
        return (fds[0].revents & (events | POLLHUP | POLLERR)) != 0;
    }
}

bool LimitedSocketStream::nextRequest(milliseconds idle)
{
    taken_ = 0;
    // Bytes left over from the last read may already begin the next request; poll() would not
    // report them.
    if (begin_ == end_) {
        if (!wait(POLLIN, idle))
            return false;
        ssize_t n = -1;
        do
            n = ::recv(sock_, buffer_, sizeof buffer_, 0);
        while (n < 0 && errno == EINTR);
        if (n <= 0)
            return false;
        begin_ = 0;
        end_ = size_t(n);
    }
    deadline_ = steady_clock::now() + limits_.requestTime;
    return true;
}

ssize_t LimitedSocketStream::read(char* ptr, size_t size)
{
    if (over_)
        return -1;
    if (begin_ == end_) {
        const auto now = steady_clock::now();
        if (now >= deadline_) {
            over_ = true;
            return -1;
        }
        const auto left = std::chrono::ceil<milliseconds>(deadline_ - now);
        if (!wait(POLLIN, std::min(limits_.readTimeout, left))) {
            // Running into readTimeout alone fails this read without setting over_; a passed
            // deadline sets it.
            over_ = steady_clock::now() >= deadline_;
            return -1;
        }
        ssize_t n = -1;
        do
            n = ::recv(sock_, buffer_, sizeof buffer_, 0);
        while (n < 0 && errno == EINTR);
        if (n <= 0)
            return n; // 0: the client has closed its side
        begin_ = 0;
        end_ = size_t(n);
    }
    // With 131072 bytes allowed and 131000 taken, 72 more are handed out; the next read with bytes
    // waiting fails and sets over_.
    const size_t room = limits_.requestBytes - std::min(taken_, limits_.requestBytes);
    const size_t n = std::min({size, end_ - begin_, room});
    if (n == 0) {
        over_ = size > 0;
        return over_ ? -1 : 0;
    }
    std::copy_n(buffer_ + begin_, n, ptr);
    begin_ += n;
    taken_ += n;
    return ssize_t(n);
}

ssize_t LimitedSocketStream::write(const char* ptr, size_t size)
{
    // An answer under way is finished while the server stops.
    if (!wait(POLLOUT, limits_.writeTimeout, false))
        return -1;
    // May send less than size. MSG_NOSIGNAL turns a closed peer into an error return instead of a
    // SIGPIPE.
    ssize_t n = -1;
    do
        n = ::send(sock_, ptr, size, MSG_NOSIGNAL);
    while (n < 0 && errno == EINTR);
    return n;
}

bool LimitedSocketStream::is_readable() const { return begin_ < end_ || wait(POLLIN, limits_.readTimeout); }

bool LimitedSocketStream::is_writable() const
{
    if (!wait(POLLOUT, limits_.writeTimeout))
        return false;
    // Writable but gone: a client that closed its side reads as end of stream (a progress
    // stream ends when its browser tab does).
    pollfd p{sock_, POLLIN, 0};
    if (::poll(&p, 1, 0) <= 0)
        return true;
    // Peeking leaves the byte for read(). Data means the client is still there; end of stream or
    // an error means it is gone.
    char c = 0;
    return ::recv(sock_, &c, 1, MSG_PEEK | MSG_DONTWAIT) > 0;
}

void LimitedSocketStream::get_remote_ip_and_port(std::string& ip, int& port) const
{
    sockaddr_storage a{};
    socklen_t len = sizeof a;
    if (::getpeername(sock_, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        addressOf(a, len, ip, port);
}

void LimitedSocketStream::get_local_ip_and_port(std::string& ip, int& port) const
{
    sockaddr_storage a{};
    socklen_t len = sizeof a;
    if (::getsockname(sock_, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        addressOf(a, len, ip, port);
}

} // namespace glint::service
