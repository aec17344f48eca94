#include "link/Rfc2217Endpoint.h"
#include "core/ErrorText.h"
#include "core/Localize.h"

#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace glint {

namespace rfc2217 {

int64_t nowUs()
{
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

int msUntil(int64_t deadlineUs)
{
    const int64_t left = deadlineUs - nowUs();
    return left <= 0 ? 0 : int(std::min<int64_t>((left + 999) / 1000, 1 << 30));
}

} // namespace rfc2217

namespace {

using rfc2217::msUntil;
using rfc2217::nowUs;

QString connectErrorText(int e, int timeoutMs)
{
    switch (e) {
    case ECONNREFUSED:
        return QStringLiteral("连接被拒绝 (服务器没有在此端口等待连接)");
    case ETIMEDOUT:
        return QStringLiteral("连接超时 (%1 秒内没有回应)").arg(timeoutMs / 1000.0);
    case EHOSTUNREACH:
    case ENETUNREACH:
        return QStringLiteral("网络不可达");
    default:
        return errnoText(e);
    }
}

} // namespace

std::optional<NetworkEndpoint> parseRfc2217Url(const QString& text)
{
    static const QRegularExpression re(
        QStringLiteral(R"(^rfc2217://(\[[0-9A-Fa-f:.]+\]|[A-Za-z0-9](?:[A-Za-z0-9.-]*[A-Za-z0-9])?):([0-9]{1,5})/?$)"),
        QRegularExpression::CaseInsensitiveOption);
    const auto m = re.match(text.trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    const int port = m.captured(2).toInt();
    if (port < 1 || port > 65535)
        return std::nullopt;
    QString host = m.captured(1);
    if (host.startsWith(QLatin1Char('[')))
        host = host.mid(1, host.size() - 2);
    return NetworkEndpoint{host, uint16_t(port)};
}

QString rfc2217Url(const NetworkEndpoint& e)
{
    const QString host = e.host.contains(QLatin1Char(':')) ? QStringLiteral("[%1]").arg(e.host) : e.host;
    return QStringLiteral("rfc2217://%1:%2").arg(host).arg(e.port);
}

bool isRfc2217Url(const QString& text) { return text.trimmed().startsWith(QLatin1String("rfc2217://"), Qt::CaseInsensitive); }

StreamConnector tcpConnector(NetworkEndpoint endpoint)
{
    return [endpoint](int timeoutMs) -> Result<int> {
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        hints.ai_flags = AI_NUMERICSERV;
        addrinfo* list = nullptr;
        const QByteArray host = endpoint.host.toUtf8();
        const QByteArray service = QByteArray::number(endpoint.port);
        const int g = getaddrinfo(host.constData(), service.constData(), &hints, &list);
        if (g != 0)
            return Status::failure(LocalizeUiText(QStringLiteral("无法解析服务器地址 %1 (%2)")).arg(endpoint.host, resolverErrorText(g)));
        const int64_t deadline = nowUs() + int64_t(timeoutMs) * 1000;
        int lastError = ETIMEDOUT;
        int fd = -1;
        for (addrinfo* a = list; a && fd < 0; a = a->ai_next) {
            const int s = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
            if (s < 0) {
                lastError = errno;
                continue;
            }
            int r = ::connect(s, a->ai_addr, a->ai_addrlen);
            if (r != 0 && errno == EINPROGRESS) {
                pollfd p{s, POLLOUT, 0};
                do {
                    r = ::poll(&p, 1, msUntil(deadline));
                } while (r < 0 && errno == EINTR);
                if (r == 0) {
                    errno = ETIMEDOUT;
                    r = -1;
                } else if (r > 0) {
                    int err = 0;
                    socklen_t len = sizeof err;
                    getsockopt(s, SOL_SOCKET, SO_ERROR, &err, &len);
                    errno = err;
                    r = err == 0 ? 0 : -1;
                }
            }
            if (r == 0) {
                fd = s;
            } else {
                lastError = errno;
                ::close(s);
                if (lastError == ETIMEDOUT)
                    break; // the time is used up for every other address too
            }
        }
        freeaddrinfo(list);
        if (fd < 0)
            return Status::failure(connectErrorText(lastError, timeoutMs));
        // Each selection byte is its own write and must not wait for the next one.
        const int one = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        return fd;
    };
}

} // namespace glint
