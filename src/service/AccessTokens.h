#pragma once
#include "core/Status.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

namespace glint::service {

// Whoever calls the service on a listener other than loopback shows one of these tokens.
// The file holds one "NAME TOKEN" a line ('#' starts a comment); the name is what the log
// says of each request, the token is never logged.
struct AccessToken {
    QString name;
    QByteArray secret;
};

class AccessTokens {
public:
    static constexpr qint64 kMaxFileBytes = 64 * 1024;
    // "service-tokens" beside the user's settings (~/.config/glintboard/).
    static QString defaultPath();

    // Reads the file. When there is none, makes it with one token "default" from the
    // system's random source, mode 0600; created is set then (two starts at once end with
    // the one file and its token). A file that others may read or write, one of another
    // user, anything but a regular file, an unreadable or oversized one and one without a
    // token is refused, saying why.
    static Result<AccessTokens> loadOrCreate(const QString& path, bool* created = nullptr);
    static Result<AccessTokens> parse(const QByteArray& text);

    // The name of the token presented, compared in constant time with every token.
    std::optional<QString> match(const QByteArray& presented) const;
    const std::vector<AccessToken>& tokens() const { return tokens_; }

private:
    std::vector<AccessToken> tokens_;
};

// 32 bytes of the system's cryptographic random source, base64url without padding.
QByteArray newTokenSecret();
// Equal contents, in time that depends on the lengths only.
bool constantTimeEquals(const QByteArray& a, const QByteArray& b);

} // namespace glint::service
