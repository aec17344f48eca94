// The byte stream under the HTTP server: each request gets so many bytes and so much time,
// and bytes of the next request sent early are kept for it.
#include "service/HttpConnection.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace glint::service;
using namespace std::chrono_literals;

namespace {

struct SocketPair {
    int ours = -1, theirs = -1;
    SocketPair()
    {
        int fds[2];
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
        ours = fds[0];
        theirs = fds[1];
    }
    ~SocketPair()
    {
        ::close(ours);
        if (theirs >= 0)
            ::close(theirs);
    }
    void send(const std::string& s) const { ASSERT_EQ(::send(theirs, s.data(), s.size(), MSG_NOSIGNAL), ssize_t(s.size())); }
};

// Everything the stream hands out until it fails or the peer closes.
std::string drain(LimitedSocketStream& s)
{
    std::string out;
    char buf[700];
    for (;;) {
        const ssize_t n = s.read(buf, sizeof buf);
        if (n <= 0)
            return out;
        out.append(buf, size_t(n));
    }
}

ConnectionLimits limits(size_t bytes, std::chrono::milliseconds time)
{
    ConnectionLimits l;
    l.requestBytes = bytes;
    l.requestTime = time;
    l.readTimeout = 200ms;
    return l;
}

} // namespace

TEST(LimitedSocketStream, ARequestGetsItsBytesAndNoMore)
{
    SocketPair p;
    p.send(std::string(3000, 'x'));
    LimitedSocketStream s(p.ours, -1, limits(1000, 10s));
    ASSERT_TRUE(s.nextRequest(1s));
    EXPECT_EQ(drain(s), std::string(1000, 'x'));
    EXPECT_TRUE(s.overLimit());
}

TEST(LimitedSocketStream, TheNextRequestStartsAfreshWithTheBytesAlreadyReceived)
{
    SocketPair p;
    const std::string first = "GET /a HTTP/1.1\r\n\r\n", second = "GET /b HTTP/1.1\r\n\r\n";
    p.send(first + second); // pipelined: both in one segment
    LimitedSocketStream s(p.ours, -1, limits(first.size(), 10s));
    ASSERT_TRUE(s.nextRequest(1s));
    std::string got(first.size(), '\0');
    ASSERT_EQ(s.read(got.data(), got.size()), ssize_t(first.size()));
    EXPECT_EQ(got, first);
    ASSERT_TRUE(s.nextRequest(1s)) << "the second request is already here";
    ASSERT_EQ(s.read(got.data(), got.size()), ssize_t(second.size()));
    EXPECT_EQ(got, second);
    EXPECT_FALSE(s.overLimit());
    ::close(p.theirs);
    p.theirs = -1;
    EXPECT_FALSE(s.nextRequest(1s)) << "the client has gone";
}

TEST(LimitedSocketStream, ARequestThatTricklesInIsCutAtItsTime)
{
    SocketPair p;
    // One byte every 20 ms, for up to ten seconds; each wait is far under the read timeout.
    std::thread trickle([fd = p.theirs] {
        for (int i = 0; i < 500; ++i) {
            if (::send(fd, "h", 1, MSG_NOSIGNAL) != 1)
                return;
            std::this_thread::sleep_for(20ms);
        }
    });
    LimitedSocketStream s(p.ours, -1, limits(1 << 20, 150ms));
    ASSERT_TRUE(s.nextRequest(5s));
    const std::string got = drain(s);
    EXPECT_TRUE(s.overLimit());
    EXPECT_LT(got.size(), 500u);
    ::shutdown(p.ours, SHUT_RDWR);
    trickle.join();
}
