#pragma once
#include "service/AccessTokens.h"

#include <QString>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace httplib {
struct Request;
struct Response;
}

namespace glint::service {

class HttpServer;
class RefusalLog;
class SignService;

struct ListenOptions {
    QString address = QStringLiteral("127.0.0.1");
    int port = 0; // 0: any free port
    // Needed on any address but loopback; every request must show one of them then.
    std::optional<AccessTokens> tokens;
    size_t maxBodyBytes = 64 * 1024;
    int maxEventStreams = 32;
    // How long one request may take to arrive, from its first byte to its last: a client
    // that trickles its headers holds a request thread no longer.
    std::chrono::milliseconds requestTime{30000};
};

// The HTTP/JSON interface and the web page over one SignService. Requests are answered on
// the server's own threads; every operation is a call of the service.
class HttpApi {
public:
    HttpApi(SignService& service, ListenOptions options, std::function<void(const QString&)> log);
    ~HttpApi();
    HttpApi(const HttpApi&) = delete;
    HttpApi& operator=(const HttpApi&) = delete;

    // Binds the address; the port bound (the one asked for, or a free one), or the reason.
    Result<int> bind();
    // Serves until stop(); blocks the calling thread.
    bool serve();
    void stop();

    // Whether requests need a token: the listener is on an address other than loopback.
    static bool isLoopback(const QString& address);

private:
    struct Caller {
        QString who;
        bool basic = false; // a browser's Basic credentials: reading only
    };
    void routes();
    std::optional<Caller> admit(const httplib::Request& req, httplib::Response& res, bool changes);
    using Route = std::function<void(const httplib::Request&, httplib::Response&, const Caller&)>;
    void get(const char* pattern, Route route);
    void change(const char* pattern, bool put, Route route);
    void sendEvents(uint64_t job, httplib::Response& res);

    SignService& service_;
    ListenOptions options_;
    bool needsToken_ = false;
    std::function<void(const QString&)> log_;
    std::unique_ptr<RefusalLog> refusals_; // requests refused at the door
    std::unique_ptr<HttpServer> server_;
    std::atomic<int> streams_{0};
    std::atomic<bool> stopping_{false};
    int port_ = 0;
};

} // namespace glint::service
