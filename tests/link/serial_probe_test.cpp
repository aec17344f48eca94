// Which devices count as serial hardware when the window chooses between real and
// virtual cards.
#include "link/PortMap.h"
#include "link/SerialProbe.h"

#include <QTemporaryDir>
#include <QFile>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

using namespace glint;

// Checks that a device counts as usable when it opens and is a terminal, and that a mapped port is
// enough for hardware to be reported.
TEST(SerialProbe, PseudoTerminalIsUsableOtherNodesAreNot)
{
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const QString slave = QString::fromLocal8Bit(ptsname(master));
    EXPECT_TRUE(serialDeviceUsable(slave)) << qPrintable(slave);
    ::close(master);

    // Opens, but is no terminal.
    EXPECT_FALSE(serialDeviceUsable(QStringLiteral("/dev/null")));
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Named like a serial port but an ordinary file, so the name alone must not decide.
    const QString plain = dir.filePath(QStringLiteral("ttyS0"));
    QFile f(plain);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    EXPECT_FALSE(serialDeviceUsable(plain));
    EXPECT_FALSE(serialDeviceUsable(dir.filePath(QStringLiteral("missing"))));
}

TEST(SerialProbe, MappedPortCountsAsHardware)
{
    PortMap map;
    // Nothing here creates this device, so the answer has to hold whether or not it exists.
    map.setDevice(3, QStringLiteral("/dev/ttyUSB7"));
    EXPECT_TRUE(serialHardwarePresent(map));
}
