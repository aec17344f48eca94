#pragma once
#include "core/Status.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <optional>

namespace glint {

// "rfc2217://HOST:PORT" (HOST a name, an IPv4 address or [IPv6]); nullopt for anything else.
struct NetworkEndpoint {
    QString host;
    uint16_t port = 0;
    bool operator==(const NetworkEndpoint&) const = default;
};
std::optional<NetworkEndpoint> parseRfc2217Url(const QString& text);
QString rfc2217Url(const NetworkEndpoint& endpoint);
bool isRfc2217Url(const QString& text);

// Opens the byte stream to the server within timeoutMs: a connected socket (owned by the
// caller afterwards) or the reason there is none.
using StreamConnector = std::function<Result<int>(int timeoutMs)>;
// A TCP connection to endpoint (Nagle off: the selection goes out one byte per write).
StreamConnector tcpConnector(NetworkEndpoint endpoint);

namespace rfc2217 {
// The monotonic clock in µs, and the whole milliseconds left until a deadline on it (0
// once it has passed).
int64_t nowUs();
int msUntil(int64_t deadlineUs);
} // namespace rfc2217

} // namespace glint
