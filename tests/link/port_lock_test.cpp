// Who holds a line: the lock file of an open port names its program and pid to the next
// program that finds the line busy, and goes with the port.
#include "link/PortLock.h"
#include "link/SerialPort.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

using namespace glint;

namespace {

// Checks that a line has one holder at a time and that a refused program is told who that is. The
// fixture points the lock directory to a fresh temporary one before a test touches PortLock, so
// locks of running programs do not interfere. Both holders live in this one process, so the name
// and pid expected in the messages are the test's own. The cases go from plain locks through stale
// and damaged lock files to two real ports on one pseudo-terminal.
class PortLockTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        qputenv("GLINTBOARD_LOCK_DIR", QFile::encodeName(dir.path()));
    }
    void TearDown() override { qunsetenv("GLINTBOARD_LOCK_DIR"); }
    QTemporaryDir dir;
};

QString me() { return QStringLiteral("%1，进程 %2").arg(QString::fromLocal8Bit(program_invocation_short_name)).arg(::getpid()); }

} // namespace

TEST_F(PortLockTest, ASecondHolderIsToldWhoHasTheLineUntilItIsReleased)
{
    const QString line = QStringLiteral("rfc2217://10.1.2.3:4001");
    PortLock first;
    ASSERT_TRUE(first.acquire(line));
    EXPECT_TRUE(first.held());
    EXPECT_TRUE(QFile::exists(PortLock::fileFor(line)));
    EXPECT_EQ(PortLock::holder(line), me());

    PortLock second;
    bool busy = false;
    // The refusal must work between two objects of one process, which classic fcntl record locks,
    // owned by the process, would not give.
    const Status s = second.acquire(line, &busy);
    EXPECT_FALSE(s);
    EXPECT_TRUE(busy);
    EXPECT_EQ(s.message, QStringLiteral("设备忙（%1 正在使用）").arg(me()));
    EXPECT_FALSE(second.held());
    // Another line is free.
    PortLock other;
    EXPECT_TRUE(other.acquire(QStringLiteral("rfc2217://10.1.2.3:4002")));

    first.release();
    EXPECT_FALSE(QFile::exists(PortLock::fileFor(line)));
    EXPECT_EQ(PortLock::holder(line), QString());
    EXPECT_EQ(PortLock::busyText(line), QStringLiteral("设备忙"));
    // The same object tries again after its refusal. busy is still true from the first try, so
    // acquire has to clear it on success.
    EXPECT_TRUE(second.acquire(line, &busy));
    EXPECT_FALSE(busy);
}

TEST_F(PortLockTest, AFileLeftByAProgramThatDiedNamesNoOneAndIsTakenOver)
{
    const QString line = QStringLiteral("/dev/ttyUSB7");
    QFile stale(PortLock::fileFor(line));
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.write("glintctl 99999\n");
    stale.close();
    // The file names a program, but holding the lock is what counts, not the text.
    EXPECT_EQ(PortLock::holder(line), QString()) << "nobody has it locked";
    PortLock l;
    ASSERT_TRUE(l.acquire(line));
    QFile now(PortLock::fileFor(line));
    ASSERT_TRUE(now.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromLocal8Bit(now.readAll()).trimmed(),
              QStringLiteral("%1 %2").arg(QString::fromLocal8Bit(program_invocation_short_name)).arg(::getpid()));
}

TEST_F(PortLockTest, ADamagedLockFileNamesNoOne)
{
    const QString line = QStringLiteral("/dev/ttyS3");
    // One word, three words, a control character in the name, an overlong name and a negative pid.
    for (const QByteArray& junk : {QByteArray("x"), QByteArray("a b c"), QByteArray("rm\x1b[2J 12"), QByteArray(300, 'a') + " 5",
                                   QByteArray("glintctl -4")}) {
        // A new lock on the same line in each round, so the one before must have let go when it
        // went out of scope.
        PortLock holderLock;
        ASSERT_TRUE(holderLock.acquire(line));
        QFile f(PortLock::fileFor(line));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(junk);
        f.close();
        // The line is still locked here, so the bare text comes from the unreadable entry and not
        // from a missing holder.
        EXPECT_EQ(PortLock::busyText(line), QStringLiteral("设备忙")) << junk.toStdString();
    }
}

TEST_F(PortLockTest, ASerialPortHeldByOneOfOursIsBusyNamingIt)
{
    int master = -1, slave = -1;
    char name[128] = {};
    ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
    ::close(slave);
    TermiosSerialPort a(3, QString::fromLocal8Bit(name));
    ASSERT_TRUE(a.open());
    TermiosSerialPort b(3, QString::fromLocal8Bit(name));
    const Status s = b.open();
    EXPECT_FALSE(s);
    EXPECT_EQ(b.lastErrorKind(), LinkError::PortBusy);
    EXPECT_EQ(s.message, QStringLiteral("COM3 (%1): 设备忙（%2 正在使用）").arg(QString::fromLocal8Bit(name), me()));
    // Closing the first port must free the line for the second. The master stays open until the
    // end, or the device node would vanish.
    a.close();
    EXPECT_TRUE(b.open());
    b.close();
    ::close(master);
}
