#include "service/HttpServer.h"

#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

namespace glint::service {
namespace {

// The request threads yield to the line workers: a card's acknowledgement waits on the
// worker being scheduled, a status request can wait a few milliseconds more.
class YieldingPool final : public httplib::TaskQueue {
public:
    explicit YieldingPool(size_t threads) : pool_(threads) {}
    void enqueue(std::function<void()> fn) override
    {
        pool_.enqueue([fn = std::move(fn)] {
            thread_local const bool lowered = [] {
                // Per thread on Linux (the nice value of its task); failure leaves it as it was.
                return ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), kRequestNice) == 0;
            }();
            (void)lowered;
            fn();
        });
    }
    void shutdown() override { pool_.shutdown(); }

private:
    static constexpr int kRequestNice = 5;
    httplib::ThreadPool pool_;
};

} // namespace

HttpServer::HttpServer(ConnectionLimits limits, size_t threads)
    : limits_(limits), stopFd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
    new_task_queue = [threads] { return new YieldingPool(threads); };
}

HttpServer::~HttpServer()
{
    if (stopFd_ >= 0)
        ::close(stopFd_);
}

void HttpServer::widenBacklog() { ::listen(svr_sock_, SOMAXCONN); }

void HttpServer::wakeConnections()
{
    if (stopFd_ >= 0)
        (void)!::eventfd_write(stopFd_, 1);
}

bool HttpServer::process_and_close_socket(socket_t sock)
{
    bool ok = false;
    {
        LimitedSocketStream stream(sock, stopFd_, limits_);
        for (size_t left = keep_alive_max_count_; left > 0 && svr_sock_ != INVALID_SOCKET; --left) {
            if (!stream.nextRequest(std::chrono::seconds(keep_alive_timeout_sec_)))
                break;
            bool closed = false;
            ok = process_request(stream, left == 1, closed, nullptr);
            if (!ok || closed || stream.overLimit())
                break;
        }
    }
    ::shutdown(sock, SHUT_RDWR);
    ::close(sock);
    return ok;
}

} // namespace glint::service
