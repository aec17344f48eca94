#include "core/AtomicFile.h"

#include "core/Localize.h"

#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace glint::AtomicFile {
namespace {

QMutex& hookLock()
{
    static QMutex m;
    return m;
}
std::function<int(Step)>& hook()
{
    static std::function<int(Step)> h;
    return h;
}

int injected(Step s)
{
    QMutexLocker l(&hookLock());
    return hook() ? hook()(s) : 0;
}

Status failed(int err, const QString& path)
{
    return Status::failure(LocalizeUiText(QStringLiteral("%1：%2").arg(reasonText(err), path)));
}

// The file a path names after its symbolic links: replacing the link itself would cut the
// user's link and leave the file it pointed to unchanged.
QString targetOf(const QString& path)
{
    const QFileInfo fi(path);
    if (!fi.isSymLink())
        return path;
    const QString target = fi.symLinkTarget();
    return target.isEmpty() ? path : target;
}

// umask() can only be read by setting it, which would race with other threads creating
// files; the kernel reports it in /proc.
mode_t currentUmask()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (f.open(QIODevice::ReadOnly)) {
        while (!f.atEnd()) {
            const QByteArray line = f.readLine();
            if (line.startsWith("Umask:")) {
                bool ok = false;
                const uint v = line.mid(6).trimmed().toUInt(&ok, 8);
                if (ok)
                    return mode_t(v);
            }
        }
    }
    return 022;
}

} // namespace

QString reasonText(int e)
{
    switch (e) {
    case ENOSPC:
#ifdef EDQUOT
    case EDQUOT:
#endif
        return QStringLiteral("磁盘空间不足");
    case EACCES:
    case EPERM:
        return QStringLiteral("没有写入权限");
    case EROFS:
        return QStringLiteral("磁盘是只读的");
    case ENOENT:
    case ENOTDIR:
        return QStringLiteral("文件夹不存在");
    case EISDIR:
        return QStringLiteral("同名的文件夹已存在");
    case ENAMETOOLONG:
        return QStringLiteral("文件名太长");
    case EFBIG:
        return QStringLiteral("文件太大");
    case EMFILE:
    case ENFILE:
        return QStringLiteral("打开的文件太多");
    case EIO:
        return QStringLiteral("磁盘读写出错");
    case EXDEV:
    case EBUSY:
        return QStringLiteral("文件正被占用");
    case -1: // the size on disk differs from what was written
        return QStringLiteral("写入的文件不完整");
    default:
        return QStringLiteral("写入文件失败(错误%1)").arg(e);
    }
}

void setFaultHookForTesting(std::function<int(Step)> h)
{
    QMutexLocker l(&hookLock());
    hook() = std::move(h);
}

Status write(const QString& requested, const QByteArray& bytes, unsigned mode, Permissions permissions)
{
    const QString path = targetOf(requested);
    const QFileInfo info(path);
    const QString dir = info.absolutePath();
    const QByteArray dirName = QFile::encodeName(dir);
    const QByteArray finalName = QFile::encodeName(info.absoluteFilePath());

    if (info.isDir())
        return failed(EISDIR, requested);
    // A replaced file keeps its permissions; a new one gets mode (less the umask).
    struct stat old {};
    const bool exists = ::stat(finalName.constData(), &old) == 0;
    mode_t wanted = mode_t(mode) & 07777;
    if (exists && permissions == Permissions::KeepExisting) {
        wanted = old.st_mode & 07777;
    } else {
        wanted &= ~currentUmask();
    }

    QByteArray temp = dirName + "/." + QFile::encodeName(info.fileName()) + ".XXXXXX";
    int err = injected(Step::Create);
    // mkstemp makes the file 0600 and never follows a name planted in the directory.
    const int fd = err ? -1 : ::mkstemp(temp.data());
    if (fd < 0)
        return failed(err ? err : errno, requested);

    auto abandon = [&](int e) {
        ::close(fd);
        ::unlink(temp.constData());
        return failed(e, requested);
    };

    const char* p = bytes.constData();
    qint64 left = bytes.size();
    while (left > 0) {
        if ((err = injected(Step::Write)))
            return abandon(err);
        const ssize_t n = ::write(fd, p, size_t(std::min<qint64>(left, 1 << 20)));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return abandon(errno);
        }
        if (n == 0)
            return abandon(EIO);
        p += n;
        left -= n;
    }
    if (bytes.isEmpty() && (err = injected(Step::Write)))
        return abandon(err);
    if (::fchmod(fd, wanted) != 0)
        return abandon(errno);
    if ((err = injected(Step::Sync)) || ::fsync(fd) != 0)
        return abandon(err ? err : errno);
    struct stat written {};
    if ((err = injected(Step::Verify)) || ::fstat(fd, &written) != 0)
        return abandon(err ? err : errno);
    if (written.st_size != bytes.size())
        return abandon(-1);
    err = injected(Step::Close);
    if (::close(fd) != 0 || err) {
        ::unlink(temp.constData());
        return failed(err ? err : errno, requested);
    }
    if ((err = injected(Step::Rename)) || ::rename(temp.constData(), finalName.constData()) != 0) {
        const int e = err ? err : errno;
        ::unlink(temp.constData());
        return failed(e, requested);
    }
    // Without this the rename may not survive a power cut although the data would.
    const int dfd = ::open(dirName.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        err = injected(Step::SyncDirectory);
        const int rc = err ? -1 : ::fsync(dfd);
        const int e = err ? err : errno;
        ::close(dfd);
        // Some file systems cannot sync a directory; that is no failure of the save.
        if (rc != 0 && e != EINVAL && e != ENOTSUP)
            return failed(e, requested);
    }
    return Status::success();
}

} // namespace glint::AtomicFile
