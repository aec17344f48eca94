#include "link/PortLock.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace glint {
namespace {

QString programName()
{
    if (QCoreApplication::instance() && !QCoreApplication::applicationName().isEmpty())
        return QCoreApplication::applicationName();
    return QString::fromLocal8Bit(program_invocation_short_name);
}

// "NAME PID" as a holder wrote it; anything else (a damaged or foreign file) names no one.
QString describe(const QByteArray& content)
{
    const QList<QByteArray> f = content.trimmed().split(' ');
    if (f.size() != 2 || f[0].isEmpty() || f[0].size() > 64)
        return {};
    bool ok = false;
    const qint64 pid = f[1].toLongLong(&ok);
    if (!ok || pid <= 0)
        return {};
    for (char c : f[0])
        if (!(QChar::fromLatin1(c).isLetterOrNumber() || c == '-' || c == '_' || c == '.'))
            return {};
    return QStringLiteral("%1，进程 %2").arg(QString::fromLatin1(f[0])).arg(pid);
}

} // namespace

PortLock& PortLock::operator=(PortLock&& o) noexcept
{
    if (this != &o) {
        release();
        fd_ = o.fd_;
        path_ = std::move(o.path_);
        o.fd_ = -1;
    }
    return *this;
}

QString PortLock::directory()
{
    const QString over = qEnvironmentVariable("GLINTBOARD_LOCK_DIR");
    if (!over.isEmpty())
        return over;
    // /run/lock is there for every user (mode 1777); a system without it gets the shared
    // temporary directory, sticky as well.
    if (::access("/run/lock", W_OK | X_OK) == 0)
        return QStringLiteral("/run/lock");
    return QDir::tempPath();
}

QString PortLock::fileFor(const QString& line)
{
    // One name per line, whatever characters it holds ("/dev/ttyUSB0", "rfc2217://h:4001").
    return QDir(directory()).filePath(QStringLiteral("glintboard-%1.lock").arg(QString::fromLatin1(QUrl::toPercentEncoding(line))));
}

Status PortLock::acquire(const QString& line, bool* busyOut)
{
    release();
    if (busyOut)
        *busyOut = false;
    const QString path = fileFor(line);
    const QByteArray native = QFile::encodeName(path);
    for (int attempt = 0; attempt < 3; ++attempt) {
        int fd = ::open(native.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
        // Another user's file: it can still be locked, though not written.
        if (fd < 0 && errno == EACCES)
            fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        // No lock directory to write in: the device's own lock still keeps programs apart.
        if (fd < 0)
            return Status::success();
        if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            if (busyOut)
                *busyOut = true;
            return Status::failure(busyText(line));
        }
        // The holder before may have removed the file between our open and our lock: a
        // lock on a removed file keeps no one out. Then again, on the file now there.
        struct stat mine {}, named {};
        if (fstat(fd, &mine) != 0 || ::stat(native.constData(), &named) != 0 || mine.st_ino != named.st_ino
            || mine.st_dev != named.st_dev) {
            ::close(fd);
            continue;
        }
        const QByteArray me = programName().toLocal8Bit() + ' ' + QByteArray::number(qint64(::getpid())) + '\n';
        if (ftruncate(fd, 0) == 0)
            (void)!::write(fd, me.constData(), size_t(me.size()));
        fd_ = fd;
        path_ = path;
        return Status::success();
    }
    return Status::success();
}

void PortLock::release()
{
    if (fd_ < 0)
        return;
    // Removed while still locked, so no one takes a lock on a file about to go.
    struct stat mine {}, named {};
    const QByteArray native = QFile::encodeName(path_);
    if (fstat(fd_, &mine) == 0 && ::stat(native.constData(), &named) == 0 && mine.st_ino == named.st_ino)
        ::unlink(native.constData());
    ::close(fd_);
    fd_ = -1;
    path_.clear();
}

QString PortLock::holder(const QString& line)
{
    QFile f(fileFor(line));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // Named only while it is locked: a file left by a program that died names no one.
    if (flock(f.handle(), LOCK_SH | LOCK_NB) == 0) {
        flock(f.handle(), LOCK_UN);
        return {};
    }
    return describe(f.read(256));
}

QString PortLock::busyText(const QString& line)
{
    const QString who = holder(line);
    return who.isEmpty() ? QStringLiteral("设备忙") : QStringLiteral("设备忙（%1 正在使用）").arg(who);
}

} // namespace glint
