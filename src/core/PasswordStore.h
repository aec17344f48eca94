#pragma once
#include "core/Status.h"

#include <QByteArray>
#include <QString>

namespace glint {

// The three access passwords. Each is a setting with a built-in default; a changed one is
// kept in the user's configuration file as a salted PBKDF2-HMAC-SHA256 hash, never in clear.
enum class PasswordKind { Settings, Tools, Reset };

namespace PasswordStore {

// "483", "861", "hr7395": what applies while no hash is stored.
QString defaultPassword(PasswordKind kind);
// "settings", "tools", "reset" (the glintctl words and the configuration keys).
QString kindName(PasswordKind kind);
bool kindFromName(const QString& name, PasswordKind* kind);

// True when typed is the password of this kind (the stored one, else the default).
// A stored value that cannot be read is treated as absent only when the key is missing;
// an unreadable hash refuses every text, so a damaged entry never opens the door.
bool verify(PasswordKind kind, const QString& typed);

// Stores a new password of this kind. The reset password is compared after the typed text
// is lower-cased, so it is stored lower-cased too (an upper-case one could never match).
// An empty password is refused.
Status set(PasswordKind kind, const QString& password);
// Forgets the stored hash: the default applies again.
Status clear(PasswordKind kind);
// Whether a hash is stored for this kind.
bool isCustomised(PasswordKind kind);

// ASCII letters lower-cased, other characters kept (how mode 2 treats the typed text).
QString lowerAscii(const QString& text);

// The hash encoding, exposed for tests: "pbkdf2-sha256$<iterations>$<salt b64>$<hash b64>".
QByteArray hashPassword(const QString& password, int iterations = 0);
bool matchesHash(const QByteArray& encoded, const QString& password);
QByteArray pbkdf2Sha256(const QByteArray& password, const QByteArray& salt, int iterations, int length);

} // namespace PasswordStore
} // namespace glint
