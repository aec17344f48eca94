#include "service/AccessTokens.h"

#include "core/AtomicFile.h"
#include "core/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

namespace {

// The new file appears whole or not at all, and never replaces one that another start made
// meanwhile (link() refuses an existing name): *lost tells that one was there first.
Status createTokenFile(const QString& path, const QByteArray& text, bool* lost)
{
    *lost = false;
    QByteArray temp = QFile::encodeName(path) + ".XXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC); // 0600
    if (fd < 0)
        return Status::failure(QStringLiteral("无法创建访问令牌文件%1：%2").arg(path, AtomicFile::reasonText(errno)));
    bool written = ::write(fd, text.constData(), size_t(text.size())) == text.size() && ::fsync(fd) == 0;
    const int writeErrno = errno;
    written = ::close(fd) == 0 && written;
    int e = written ? 0 : (writeErrno ? writeErrno : EIO);
    if (written && ::link(temp.constData(), QFile::encodeName(path).constData()) != 0)
        e = errno;
    ::unlink(temp.constData());
    if (e == EEXIST) {
        *lost = true;
        return Status::success();
    }
    if (e != 0)
        return Status::failure(QStringLiteral("无法创建访问令牌文件%1：%2").arg(path, AtomicFile::reasonText(e)));
    return Status::success();
}

} // namespace

Result<AccessTokens> AccessTokens::loadOrCreate(const QString& path, bool* created)
{
    if (created)
        *created = false;
    const QByteArray native = QFile::encodeName(path);
    // Whatever the name leads to is judged by what was opened, not by a second look at the
    // name; a FIFO or device there must not block the start.
    int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0 && errno == ENOENT) {
        const QString dir = QFileInfo(path).absolutePath();
        if (!QDir().mkpath(dir))
            return Status::failure(QStringLiteral("无法创建目录%1").arg(dir));
        const QByteArray text = "# glintboard-service access tokens: NAME TOKEN, one a line\ndefault " + newTokenSecret() + "\n";
        bool lost = false;
        if (const Status s = createTokenFile(path, text, &lost); !s)
            return s;
        if (!lost) {
            if (created)
                *created = true;
            return parse(text);
        }
        // Another start made it first: its token is the one.
        fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    }
    if (fd < 0)
        return Status::failure(QStringLiteral("无法读取访问令牌文件%1：%2").arg(path, AtomicFile::reasonText(errno)));
    struct stat st {};
    QByteArray text;
    Status usable = Status::success();
    if (::fstat(fd, &st) != 0)
        usable = Status::failure(QStringLiteral("无法读取访问令牌文件%1：%2").arg(path, AtomicFile::reasonText(errno)));
    else if (!S_ISREG(st.st_mode))
        usable = Status::failure(QStringLiteral("访问令牌文件%1不是普通文件，未使用").arg(path));
    // A token file of another user is theirs to change: they would decide who gets in.
    else if (st.st_uid != ::geteuid())
        usable = Status::failure(QStringLiteral("访问令牌文件%1属于另一个用户，未使用").arg(path));
    // A token others can read is no secret; one others can write lets them in.
    else if ((st.st_mode & 077) != 0)
        usable = Status::failure(QStringLiteral("访问令牌文件%1可被其他用户读写，未使用（chmod 600 %1）").arg(path));
    else if (st.st_size > kMaxFileBytes)
        usable = Status::failure(QStringLiteral("访问令牌文件%1过大（最多%2字节）").arg(path).arg(kMaxFileBytes));
    if (usable) {
        text.resize(qsizetype(st.st_size));
        const ssize_t n = ::pread(fd, text.data(), size_t(text.size()), 0);
        if (n != ssize_t(text.size()))
            usable = Status::failure(QStringLiteral("无法读取访问令牌文件%1：%2").arg(path, AtomicFile::reasonText(n < 0 ? errno : EIO)));
    }
    ::close(fd);
    if (!usable)
        return usable;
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
