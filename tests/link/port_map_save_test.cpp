// The port map is part of the user's configuration: private from the first byte, and a
// failed save keeps the file as it was.
#include "core/AtomicFile.h"
#include "link/PortMap.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <sys/stat.h>

using namespace glint;

namespace {

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

unsigned modeOf(const QString& path)
{
    struct stat st{};
    return stat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 07777) : 0u;
}

TEST(PortMapSave, NewFileIsPrivateAndOtherSectionsStay)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("sub/glintboard.conf"));
    const mode_t old = umask(022);
    PortMap map;
    map.setDevice(2, QStringLiteral("/dev/ttyUSB1"));
    map.setDevice(5, QStringLiteral("rfc2217://10.1.2.3:4001"));
    const Status saved = map.save(file);
    umask(old);
    ASSERT_TRUE(saved.ok) << saved.message.toStdString();
    EXPECT_EQ(modeOf(file), 0600u);
    EXPECT_EQ(PortMap::load(file), map);

    // A file others could read is made private by the next save; what it holds
    // besides the ports is kept, and a port set back to its default leaves the file.
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::Append));
        f.write("\n[passwords]\nsettings=salted-hash-here\n");
    }
    ASSERT_EQ(chmod(QFile::encodeName(file).constData(), 0644), 0);
    map.setDevice(2, PortMap::defaultDevice(2));
    ASSERT_TRUE(map.save(file).ok);
    EXPECT_EQ(modeOf(file), 0600u);
    const QByteArray text = readAll(file);
    EXPECT_TRUE(text.contains("settings=salted-hash-here")) << text.toStdString();
    EXPECT_FALSE(text.contains("ttyUSB1")) << text.toStdString();
    EXPECT_EQ(PortMap::load(file).deviceFor(5), QStringLiteral("rfc2217://10.1.2.3:4001"));
    EXPECT_FALSE(PortMap::load(file).isOverridden(2));
}

TEST(PortMapSave, FailedSaveKeepsTheOldFileAndSaysWhy)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("glintboard.conf"));
    PortMap before;
    before.setDevice(1, QStringLiteral("/dev/ttyUSB0"));
    ASSERT_TRUE(before.save(file).ok);
    const QByteArray original = readAll(file);

    for (AtomicFile::Step step : {AtomicFile::Step::Write, AtomicFile::Step::Sync, AtomicFile::Step::Rename}) {
        SCOPED_TRACE(int(step));
        AtomicFile::setFaultHookForTesting([step](AtomicFile::Step s) { return s == step ? ENOSPC : 0; });
        PortMap changed = before;
        changed.setDevice(1, QStringLiteral("/dev/ttyUSB7"));
        const Status st = changed.save(file);
        AtomicFile::setFaultHookForTesting({});
        EXPECT_FALSE(st.ok);
        EXPECT_TRUE(st.message.contains(QStringLiteral("磁盘空间不足"))) << st.message.toStdString();
        EXPECT_EQ(readAll(file), original);
        EXPECT_EQ(PortMap::load(file), before);
    }
}

} // namespace
