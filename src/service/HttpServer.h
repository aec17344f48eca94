#pragma once
// cpp-httplib's server as the service runs it: each connection read through a bounded byte
// stream (HttpConnection.h), request threads that yield to the line workers, and the
// system's listen backlog.
#include "service/HttpConnection.h"

#include <httplib.h>

namespace glint::service {

class HttpServer final : public httplib::Server {
public:
    HttpServer(ConnectionLimits limits, size_t threads);
    ~HttpServer() override;

    // The library listens with a backlog of 5: a burst of clients (a hundred monitors
    // asking at once) would wait a second each for their connections to be retried. Its
    // socket is listened on again with the system's backlog once bound.
    void widenBacklog();
    // Every connection's wait ends: idle keep-alive connections and progress streams let
    // their threads go at once.
    void wakeConnections();

private:
    // The library's keep-alive loop over our own byte stream, which bounds each request.
    bool process_and_close_socket(socket_t sock) override;

    ConnectionLimits limits_;
    int stopFd_ = -1;
};

} // namespace glint::service
