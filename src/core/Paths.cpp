#include "core/Paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <memory>

namespace glint {
namespace {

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
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath();
}

} // namespace

void setProgramDirectoryOverride(const QString& dir)
{
    QMutexLocker l(&pathLock());
    programDirOverride() = dir;
}

QString ProgramDirectory()
{
    {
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

QString findDataFile(const QString& name)
{
    const QString primary = ProgramDirectory() + QLatin1Char('/') + name;
    if (QFileInfo::exists(primary))
        return primary;
    QStringList dirs = QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation);
    dirs << executableDir() + QStringLiteral("/../share");
    for (const QString& d : dirs) {
        const QString p = d + QStringLiteral("/glintboard/") + name;
        if (QFileInfo::exists(p))
            return p;
    }
    return primary;
}

QString PrivateTempDir()
{
    // Lives until the process ends; QTemporaryDir removes it (mode 0700) on destruction.
    static std::unique_ptr<QTemporaryDir> dir = [] {
        auto d = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/glintboard-XXXXXX"));
        d->setAutoRemove(true);
        if (d->isValid())
            QFile::setPermissions(d->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return d;
    }();
    return dir->isValid() ? dir->path() : QDir::tempPath();
}

int removeTemporaryPageDocuments()
{
    QDir dir(PrivateTempDir());
    int removed = 0;
    const auto files = dir.entryList({QStringLiteral("*.kvl~")}, QDir::Files | QDir::Hidden);
    for (const QString& f : files)
        if (dir.remove(f))
            ++removed;
    return removed;
}

} // namespace glint
