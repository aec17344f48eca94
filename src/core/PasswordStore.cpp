/*
 * Checks and changes the access passwords, kept as salted PBKDF2 hashes in the user's
 * configuration file. verify() compares with the built-in default while no entry exists and
 * otherwise hands the stored text to matchesHash(), which derives the hash again from the typed
 * text. set() encodes through hashPassword(), and both set() and clear() write through
 * UserConfig::update(). The encoded text carries its own iteration count and salt, so a check
 * needs nothing else.
 */
#include "core/PasswordStore.h"
#include "core/Localize.h"

#include "core/UserConfig.h"

#include "core/Paths.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QDir>
#include <QList>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QSettings>

namespace glint::PasswordStore {
namespace {

constexpr int kDefaultIterations = 120000;
constexpr int kMinIterations = 1;
constexpr int kMaxIterations = 10000000; // a hostile file must not make a check run for hours
// Must stay a multiple of 4, because hashPassword() fills the salt in 32-bit words.
constexpr int kSaltBytes = 16;
// The length of one SHA-256 result, so a derivation needs a single PBKDF2 block.
constexpr int kHashBytes = 32;
const char* kScheme = "pbkdf2-sha256";

QString key(PasswordKind kind) { return QStringLiteral("passwords/") + kindName(kind); }

// Only ASCII letters change: the card-era comparison lower-cased byte-wise, leaving GBK
// characters alone.
} // namespace

QString lowerAscii(const QString& s)
{
    QString out = s;
    for (QChar& c : out)
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            c = QChar(c.unicode() + 32);
    return out;
}

namespace {

// Differences are gathered over the whole length instead of stopping at the first one, so the time
// does not tell how many leading bytes agree. Only unequal lengths return early, and matchesHash()
// passes two arrays of kHashBytes.
bool constantTimeEqual(const QByteArray& a, const QByteArray& b)
{
    if (a.size() != b.size())
        return false;
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

} // namespace

QString defaultPassword(PasswordKind kind)
{
    switch (kind) {
    case PasswordKind::Settings: return QStringLiteral("483");
    case PasswordKind::Tools: return QStringLiteral("861");
    case PasswordKind::Reset: return QStringLiteral("hr7395");
    }
    return {};
}

QString kindName(PasswordKind kind)
{
    switch (kind) {
    case PasswordKind::Settings: return QStringLiteral("settings");
    case PasswordKind::Tools: return QStringLiteral("tools");
    case PasswordKind::Reset: return QStringLiteral("reset");
    }
    return {};
}

// The match is exact, including case. On false *kind keeps its former value.
bool kindFromName(const QString& name, PasswordKind* kind)
{
    for (PasswordKind k : {PasswordKind::Settings, PasswordKind::Tools, PasswordKind::Reset}) {
        if (name == kindName(k)) {
            *kind = k;
            return true;
        }
    }
    return false;
}

// Builds the output from 32-byte blocks until length is reached, then cuts the excess: a length of
// 40 computes two blocks, 64 bytes, and keeps the first 40.
QByteArray pbkdf2Sha256(const QByteArray& password, const QByteArray& salt, int iterations, int length)
{
    QByteArray out;
    QMessageAuthenticationCode mac(QCryptographicHash::Sha256, password);
    for (quint32 block = 1; out.size() < length; ++block) {
        QByteArray s = salt;
        // The standard numbers blocks from 1 and appends the number big-endian, so block 1 adds
        // the bytes 0, 0, 0, 1 to the salt.
        s.append(char(block >> 24)).append(char(block >> 16)).append(char(block >> 8)).append(char(block));
        mac.reset();
        mac.addData(s);
        QByteArray u = mac.result();
        QByteArray t = u;
        // Starts at 1 because the first HMAC above already counts as one iteration. Each further
        // round hashes the previous result and folds it into t by XOR.
        for (int i = 1; i < iterations; ++i) {
            mac.reset();
            mac.addData(u);
            u = mac.result();
            for (qsizetype j = 0; j < t.size(); ++j)
                t[j] = char(t[j] ^ u[j]);
        }
        out.append(t);
    }
    out.truncate(length);
    return out;
}

QByteArray hashPassword(const QString& password, int iterations)
{
    // A count of zero or less selects the default. The count used is written into the text, so
    // existing hashes still match after the default changes.
    if (iterations <= 0)
        iterations = kDefaultIterations;
    QByteArray salt(kSaltBytes, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(salt.data()), kSaltBytes / 4);
    const QByteArray hash = pbkdf2Sha256(password.toUtf8(), salt, iterations, kHashBytes);
    return QByteArray(kScheme) + '$' + QByteArray::number(iterations) + '$' + salt.toBase64() + '$' + hash.toBase64();
}

bool matchesHash(const QByteArray& encoded, const QString& password)
{
    // The Base64 alphabet has no '$', so a well-formed entry splits into exactly four parts.
    const QList<QByteArray> parts = encoded.split('$');
    if (parts.size() != 4 || parts[0] != kScheme)
        return false;
    bool ok = false;
    const int iterations = parts[1].toInt(&ok);
    // Checked before any derivation, since the running time grows with this number.
    if (!ok || iterations < kMinIterations || iterations > kMaxIterations)
        return false;
    const auto salt = QByteArray::fromBase64Encoding(parts[2], QByteArray::AbortOnBase64DecodingErrors);
    const auto hash = QByteArray::fromBase64Encoding(parts[3], QByteArray::AbortOnBase64DecodingErrors);
    if (!salt || !hash || salt.decoded.isEmpty() || hash.decoded.size() != kHashBytes)
        return false;
    return constantTimeEqual(pbkdf2Sha256(password.toUtf8(), salt.decoded, iterations, kHashBytes), hash.decoded);
}

bool verify(PasswordKind kind, const QString& typed)
{
    if (typed.isEmpty())
        return false;
    QSettings s(UserConfigFile(), QSettings::IniFormat);
    // Once an entry exists the default no longer applies, even if the entry cannot be parsed.
    if (!s.contains(key(kind)))
        return typed == defaultPassword(kind);
    // The typed text is used as it comes. For the reset kind it has to be lower-cased beforehand,
    // because set() stores the hash of the lower-cased password.
    return matchesHash(s.value(key(kind)).toString().toLatin1(), typed);
}

Status set(PasswordKind kind, const QString& password)
{
    if (password.isEmpty())
        return Status::failure(LocalizeUiText(QStringLiteral("密码不能为空")));
    const QString stored = kind == PasswordKind::Reset ? lowerAscii(password) : password;
    const QByteArray hash = hashPassword(stored);
    // The encoded hash is pure ASCII, so it survives the Latin-1 conversions here and in verify()
    // unchanged.
    return UserConfig::update([&](QSettings& s) { s.setValue(key(kind), QString::fromLatin1(hash)); });
}

Status clear(PasswordKind kind)
{
    return UserConfig::update([&](QSettings& s) { s.remove(key(kind)); });
}

bool isCustomised(PasswordKind kind)
{
    QSettings s(UserConfigFile(), QSettings::IniFormat);
    return s.contains(key(kind));
}

} // namespace glint::PasswordStore
