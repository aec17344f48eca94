#pragma once
// One client connection of the HTTP server, read within limits. cpp-httplib 0.11 keeps every
// header line it is sent and every chunk of a chunked body (its body limit looks at
// Content-Length only), so a client that never stops sending fills the memory before any
// handler, and so before any token check, sees the request. Here each request may take so
// many bytes and so much time to arrive; past either its reads fail and the connection is
// closed. The parsing stays the library's: this is only the byte stream under it.
#include <httplib.h>

#include <chrono>
#include <cstddef>
#include <string>

namespace glint::service {

struct ConnectionLimits {
    size_t requestBytes = 128 * 1024;                      // head and body of one request
    std::chrono::milliseconds requestTime{30000};          // from its first byte to its last
    std::chrono::milliseconds readTimeout{10000};          // one wait for the client's bytes
    std::chrono::milliseconds writeTimeout{5000};          // one wait for room to send
};

class LimitedSocketStream final : public httplib::Stream {
public:
    // stopFd becomes readable when the server stops: every wait ends then.
    LimitedSocketStream(int sock, int stopFd, const ConnectionLimits& limits);

    // Waits up to idle for the first byte of the next request; its byte count and its
    // clock start then. False when none came, the client left or the server stops.
    bool nextRequest(std::chrono::milliseconds idle);
    // The request went over its bytes or its time: the connection must end.
    bool overLimit() const { return over_; }

    bool is_readable() const override;
    bool is_writable() const override;
    ssize_t read(char* ptr, size_t size) override;
    ssize_t write(const char* ptr, size_t size) override;
    void get_remote_ip_and_port(std::string& ip, int& port) const override;
    void get_local_ip_and_port(std::string& ip, int& port) const override;
    int socket() const override { return sock_; }

private:
    // poll() for events on the socket for at most wait; false on timeout, error or (when
    // stoppable) the server stopping.
    bool wait(short events, std::chrono::milliseconds wait, bool stoppable = true) const;

    int sock_;
    int stopFd_;
    ConnectionLimits limits_;
    char buffer_[4096];
    size_t begin_ = 0, end_ = 0; // bytes received and not yet handed out
    size_t taken_ = 0;           // handed out for the current request
    std::chrono::steady_clock::time_point deadline_;
    bool over_ = false;
};

} // namespace glint::service
