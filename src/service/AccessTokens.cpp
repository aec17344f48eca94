#include "service/AccessTokens.h"

#include "core/AtomicFile.h"
#include "core/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <array>
#include <sys/stat.h>

namespace glint::service {

QString AccessTokens::defaultPath()
{
    return QFileInfo(UserConfigFile()).absoluteDir().filePath(QStringLiteral("service-tokens"));
}

QByteArray newTokenSecret()
{
    // QRandomGenerator::system() reads the kernel's random source (getrandom).
    std::array<quint32, 8> words{};
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    const QByteArray raw(reinterpret_cast<const char*>(words.data()), int(words.size() * sizeof(quint32)));
    return raw.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

bool constantTimeEquals(const QByteArray& a, const QByteArray& b)
{
    // Every byte of the longer one is looked at whatever the contents; only the lengths
    // (which a token's format fixes) change the time taken.
    const qsizetype n = std::max(a.size(), b.size());
    unsigned diff = a.size() == b.size() ? 0u : 1u;
    for (qsizetype i = 0; i < n; ++i) {
        const unsigned x = i < a.size() ? static_cast<unsigned char>(a[i]) : 0u;
        const unsigned y = i < b.size() ? static_cast<unsigned char>(b[i]) : 0u;
        diff |= x ^ y;
    }
    return diff == 0;
}

Result<AccessTokens> AccessTokens::parse(const QByteArray& text)
{
    static const QRegularExpression name(QStringLiteral("^[A-Za-z0-9_.-]{1,64}$"));
    AccessTokens out;
    int lineNo = 0;
    for (const QByteArray& raw : text.split('\n')) {
        ++lineNo;
        const QByteArray line = raw.trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() != 2 || !name.match(QString::fromLatin1(fields[0])).hasMatch() || fields[1].size() < 16)
            return Status::failure(QStringLiteral("访问令牌文件第%1行有误：应为“名称 令牌”，令牌至少16个字符").arg(lineNo));
        out.tokens_.push_back({QString::fromLatin1(fields[0]), fields[1]});
    }
    if (out.tokens_.empty())
        return Status::failure(QStringLiteral("访问令牌文件中没有令牌"));
    return out;
}

Result<AccessTokens> AccessTokens::loadOrCreate(const QString& path, bool* created)
{
    if (created)
        *created = false;
    const QByteArray native = QFile::encodeName(path);
    struct stat st {};
    if (::stat(native.constData(), &st) != 0) {
        if (errno != ENOENT)
            return Status::failure(QStringLiteral("无法读取访问令牌文件%1：%2").arg(path, AtomicFile::reasonText(errno)));
        const QString dir = QFileInfo(path).absolutePath();
        if (!QDir().mkpath(dir))
            return Status::failure(QStringLiteral("无法创建目录%1").arg(dir));
        const QByteArray text = "# glintboard-service access tokens: NAME TOKEN, one a line\ndefault " + newTokenSecret() + "\n";
        if (const Status s = AtomicFile::write(path, text, 0600, AtomicFile::Permissions::Exactly); !s)
            return s;
        if (created)
            *created = true;
        return parse(text);
    }
    // A token others can read is no secret; one others can write lets them in.
    if ((st.st_mode & 077) != 0)
        return Status::failure(QStringLiteral("访问令牌文件%1可被其他用户读写，未使用（chmod 600 %1）").arg(path));
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return Status::failure(QStringLiteral("无法读取访问令牌文件%1：%2").arg(path, f.errorString()));
    const QByteArray text = f.read(64 * 1024);
    return parse(text);
}

std::optional<QString> AccessTokens::match(const QByteArray& presented) const
{
    std::optional<QString> found;
    // Every token is compared, so the time does not tell which one (or whether any) matched.
    for (const AccessToken& t : tokens_)
        if (constantTimeEquals(t.secret, presented) && !found)
            found = t.name;
    return found;
}

} // namespace glint::service
