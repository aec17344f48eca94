/*
 * Finds the directories and files the program works with, and owns its private temporary
 * directory. Program directory, configuration file and data directories are worked out anew on
 * each call unless an override is set; one mutex guards the overrides. The temporary directory is
 * made once, on first request, after leftovers of ended processes are removed. Its outcome, good
 * or bad, stays the same until the process ends, and the functions that use the directory all go
 * through that one state.
 */
#include "core/Paths.h"

#include "core/ErrorText.h"

#include "core/Localize.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <memory>
#include <optional>

#include <cerrno>
#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

namespace glint {
namespace {

// Guards the three overrides below. They are function-local statics, so they are constructed on
// first use, even when that happens during another file's static initialisation.
QMutex& pathLock()
{
    static QMutex m;
    return m;
}
QString& programDirOverride()
{
    static QString s;
    return s;
}
QString& userConfigOverride()
{
    static QString s;
    return s;
}
// Optional, because an empty list is a valid override meaning no data directories at all.
std::optional<QStringList>& dataDirsOverride()
{
    static std::optional<QStringList> dirs;
    return dirs;
}

// Only builds the path. ProgramDirectory() creates the directory; UserConfigFile() does not.
QString configRoot()
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/glintboard");
}

QString executableDir()
{
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    // applicationDirPath() needs an application object. Before there is one, the link to the
    // running executable is resolved and its directory taken.
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath();
}

} // namespace

void setProgramDirectoryOverride(const QString& dir)
{
    QMutexLocker l(&pathLock());
    // An empty dir removes the override, as ProgramDirectory() ignores an empty one.
    programDirOverride() = dir;
}

QString ProgramDirectory()
{
    {
        // The inner block releases the lock before the file system is touched.
        QMutexLocker l(&pathLock());
        if (!programDirOverride().isEmpty())
            return programDirOverride();
    }
    const QString exe = executableDir();
    if (QFileInfo::exists(exe + QStringLiteral("/KV1300_LedSetup.ini")))
        return exe;
    const QString dir = configRoot();
    QDir().mkpath(dir);
    return dir;
}

void setUserConfigFileOverride(const QString& path)
{
    QMutexLocker l(&pathLock());
    userConfigOverride() = path;
}

QString UserConfigFile()
{
    {
        QMutexLocker l(&pathLock());
        if (!userConfigOverride().isEmpty())
            return userConfigOverride();
    }
    return configRoot() + QStringLiteral("/glintboard.conf");
}

void setDataDirectoriesOverride(const QStringList& dirs)
{
    QMutexLocker l(&pathLock());
    dataDirsOverride() = dirs;
}

void resetDataDirectoriesOverride()
{
    QMutexLocker l(&pathLock());
    dataDirsOverride().reset();
}

QStringList dataDirectories()
{
    {
        QMutexLocker l(&pathLock());
        if (dataDirsOverride())
            return *dataDirsOverride();
    }
    QStringList dirs = QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation);
    // Added last, so on a name clash the system's data directories win in findDataFile().
    dirs << executableDir() + QStringLiteral("/../share");
    return dirs;
}

QString findDataFile(const QString& name)
{
    const QString primary = ProgramDirectory() + QLatin1Char('/') + name;
    if (QFileInfo::exists(primary))
        return primary;
    for (const QString& d : dataDirectories()) {
        const QString p = d + QStringLiteral("/glintboard/") + name;
        if (QFileInfo::exists(p))
            return p;
    }
    // Nothing was found: the caller still gets a path that it can try to open or name in a
    // message.
    return primary;
}

namespace {

// Used both to name a new directory and to find stale ones, so the two stay in step.
constexpr const char* kTempPrefix = "glintboard-";
// Where temporary documents go when no private directory could be made: a path below a
// device file, so every create fails (ENOTDIR) and nothing falls back to a name anyone
// could plant in the shared directory.
constexpr const char* kNoTempDir = "/dev/null/glintboard-no-temporary-directory";

// An empty error means dir is usable. With an error set, dir may be null, so error has to be
// tested before dir is touched.
struct TempState {
    std::unique_ptr<QTemporaryDir> dir;
    QString error;
};

TempState& tempState()
{
    // Lives until the process ends; QTemporaryDir removes it on destruction.
    static TempState state = [] {
        TempState t;
        // Qt answers an empty path when TMPDIR names no directory; the private directory
        // would then land in "/".
        const QString parent = QDir::tempPath();
        if (parent.isEmpty() || !QFileInfo(parent).isDir()) {
            t.error = QStringLiteral("无法建立临时文件夹：系统临时文件夹 %1 不存在")
                          .arg(qEnvironmentVariable("TMPDIR", parent));
            return t;
        }
        // Done before the new directory exists; directories carrying our own pid are skipped
        // anyway.
        removeStaleTempDirs();
        // The pid in the name lets a later start tell a directory whose owner was killed.
        t.dir = std::make_unique<QTemporaryDir>(parent + QLatin1Char('/') + QLatin1String(kTempPrefix) +
                                                QString::number(::getpid()) + QStringLiteral("-XXXXXX"));
        t.dir->setAutoRemove(true);
        if (!t.dir->isValid())
            t.error = LocalizeUiText(QStringLiteral("无法建立临时文件夹 %1：%2"))
                          .arg(QDir::tempPath(), reasonInQtMessage(t.dir->errorString(), errnoText(EIO)));
        else if (!QFile::setPermissions(t.dir->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
            t.error = QStringLiteral("无法设置临时文件夹 %1 的权限").arg(t.dir->path());
        return t;
    }();
    return state;
}

bool processRuns(pid_t pid)
{
    // Signal 0 delivers nothing and only tests whether the process exists. EPERM means that it
    // does but belongs to someone else, so it counts as running.
    return ::kill(pid, 0) == 0 || errno == EPERM;
}

} // namespace

QString PrivateTempDir()
{
    const TempState& t = tempState();
    return t.error.isEmpty() ? t.dir->path() : QString::fromLatin1(kNoTempDir);
}

Status privateTempDirStatus()
{
    const TempState& t = tempState();
    return t.error.isEmpty() ? Status::success() : Status::failure(LocalizeUiText(t.error));
}

// Judges a directory by the pid in its name: "glintboard-4711-aB3xYz" leaves the parts "4711" and
// "aB3xYz", and goes only if process 4711 is gone. "glintboard-aB3xYz" gives one part and stays.
int removeStaleTempDirs(const QString& parent)
{
    const QString base = parent.isEmpty() ? QDir::tempPath() : parent;
    const QByteArray baseName = QFile::encodeName(base);
    int removed = 0;
    const QStringList names =
        QDir(base).entryList({QLatin1String(kTempPrefix) + QStringLiteral("*")}, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    for (const QString& name : names) {
        // glintboard-<pid>-XXXXXX; older names without a pid cannot be judged and stay.
        const QStringList parts = name.mid(int(qstrlen(kTempPrefix))).split(QLatin1Char('-'));
        bool ok = false;
        const qint64 pid = parts.size() == 2 ? parts[0].toLongLong(&ok) : 0;
        // Zero and negative numbers must be dropped before processRuns(), because kill() takes
        // them as process groups, not as single processes.
        if (!ok || pid <= 0 || pid == ::getpid() || processRuns(pid_t(pid)))
            continue;
        // Only our own directories, never one another user or a link put there.
        struct stat st {};
        const QByteArray full = baseName + '/' + QFile::encodeName(name);
        // lstat() looks at the entry itself, so a link to a directory of ours fails the directory
        // test.
        if (::lstat(full.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
            continue;
        // A directory that could be emptied only in part is not counted.
        if (QDir(base + QLatin1Char('/') + name).removeRecursively())
            ++removed;
    }
    return removed;
}

int removeTemporaryPageDocuments()
{
    // Makes the private directory if this is its first use. When there is none, the substitute
    // path lists no files and the result is 0.
    QDir dir(PrivateTempDir());
    int removed = 0;
    const auto files = dir.entryList({QStringLiteral("*.kvl~")}, QDir::Files | QDir::Hidden);
    for (const QString& f : files)
        if (dir.remove(f))
            ++removed;
    return removed;
}

void provideRuntimeDir()
{
    // An empty variable counts as unset. The order matters: with the variable already set, the
    // second test does not run and no temporary directory is made on its account.
    if (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR") || !privateTempDirStatus())
        return;
    const QByteArray dir = QFile::encodeName(PrivateTempDir());
    struct stat st {};
    // Looks at the directory as it is now: a real directory, owned by this user, with no
    // permission bit for group or others. Mode 0700 passes, 0750 does not.
    if (::lstat(dir.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 0077) != 0)
        return;
    qputenv("XDG_RUNTIME_DIR", dir);
}

} // namespace glint
