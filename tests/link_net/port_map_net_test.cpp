// Network values in the port map, a screen's own server, the device list with its by-id
// names, and the permission hint.
#include "link/DevicePermission.h"
#include "link/PortMap.h"
#include "link/Rfc2217SerialPort.h"
#include "transmit/ScreenLink.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>

using namespace glint;

// Checks how text becomes a serial port: a device string comes from a config file, an override or
// a screen record, and its form decides whether the factory builds an Rfc2217SerialPort or a
// TermiosSerialPort. A bad string still gives a port object, and the reason comes out when that
// object is opened. Further tests cover the parsing of addresses, the order and labels of the
// device list, and the hint for access errors. The tests share no state: files, links and
// permissions live in a temporary directory of the test that needs them, so they can run in any
// order.
TEST(Rfc2217Url, ParsesHostAndPortAndRejectsTheRest)
{
    const struct {
        const char* text;
        bool ok;
        const char* host;
        int port;
    } cases[] = {
        {"rfc2217://127.0.0.1:7000", true, "127.0.0.1", 7000},
        {"RFC2217://device-server.local:4001/", true, "device-server.local", 4001},
        {" rfc2217://[fe80::1]:2217 ", true, "fe80::1", 2217},
        {"rfc2217://10.0.0.5:65535", true, "10.0.0.5", 65535},
        {"rfc2217://10.0.0.5", false, "", 0},
        {"rfc2217://10.0.0.5:0", false, "", 0},
        {"rfc2217://10.0.0.5:65536", false, "", 0},
        {"rfc2217://:4001", false, "", 0},
        {"rfc2217://host name:4001", false, "", 0},
        {"rfc2217://host;rm -rf:4001", false, "", 0},
        {"rfc2217://host:4001/path", false, "", 0},
        {"tcp://host:4001", false, "", 0},
        {"/dev/ttyUSB0", false, "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto e = parseRfc2217Url(QString::fromUtf8(c.text));
        // ASSERT rather than EXPECT, because the lines below dereference the optional; a mismatch
        // ends the whole test, not just this case.
        ASSERT_EQ(e.has_value(), c.ok);
        if (!c.ok)
            continue;
        EXPECT_EQ(e->host, QString::fromUtf8(c.host));
        EXPECT_EQ(e->port, c.port);
        // Formatting and parsing again must give the same endpoint. That includes the IPv6 case,
        // whose host is kept as fe80::1 without the brackets the URL needs.
        EXPECT_EQ(parseRfc2217Url(rfc2217Url(*e)), e);
    }
}

TEST(PortMapNetwork, StoredAndCommandLineValuesMakeNetworkPorts)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("glintboard.conf"));
    {
        // The inner scope destroys the QFile, which flushes and closes it before PortMap::load
        // reads the same path.
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[ports]\nCOM2=rfc2217://192.168.1.50:4001\nCOM4=/dev/ttyUSB0\n");
    }
    PortMap map = PortMap::load(file);
    EXPECT_EQ(map.deviceFor(2), QStringLiteral("rfc2217://192.168.1.50:4001"));
    // The override adds COM3 next to the entries from the file, and save() writes it out too, as
    // the fresh load below shows.
    map.applyOverrides({{3, QStringLiteral("rfc2217://127.0.0.1:7001")}});
    ASSERT_TRUE(map.save(file));
    EXPECT_EQ(PortMap::load(file).deviceFor(3), QStringLiteral("rfc2217://127.0.0.1:7001"));

    const PortFactory factory = makePortFactory(map);
    // Held in a variable because net points into this object and is used on the lines after the
    // cast.
    auto p2 = factory(2);
    auto* net = dynamic_cast<Rfc2217SerialPort*>(p2.get());
    ASSERT_NE(net, nullptr);
    EXPECT_EQ(net->label(), QStringLiteral("rfc2217://192.168.1.50:4001"));
    EXPECT_EQ(net->port(), 2);
    EXPECT_NE(dynamic_cast<TermiosSerialPort*>(factory(4).get()), nullptr);
    // Neither the file nor the override names COM5, yet the factory must still return a local port
    // for it.
    EXPECT_NE(dynamic_cast<TermiosSerialPort*>(factory(5).get()), nullptr);
}

TEST(PortMapNetwork, BadNetworkValuesFailToOpenWithTheReason)
{
    // deviceProblem() returns an empty text when the value is usable, so isEmpty() means good
    // here.
    EXPECT_TRUE(PortMap::deviceProblem(QStringLiteral("rfc2217://127.0.0.1:7000")).isEmpty());
    EXPECT_TRUE(PortMap::deviceProblem(QStringLiteral("/dev/ttyS0")).isEmpty());
    EXPECT_FALSE(PortMap::deviceProblem(QStringLiteral("rfc2217://127.0.0.1")).isEmpty());
    EXPECT_FALSE(PortMap::deviceProblem(QString()).isEmpty());

    const struct {
        const char* device;
        const char* reason;
    } cases[] = {
        {"rfc2217://127.0.0.1", "不是有效的网络串口地址"},
        {"rfc2217://0.0.0.0:5005", "没有设置网络串口服务器的地址"},
    };
    for (const auto& c : cases) {
        // Building the port never reports the error itself: open() does, with the COM number in
        // front, and a write after the failed open has to fail as well.
        auto port = makePortForDevice(6, QString::fromUtf8(c.device));
        const Status st = port->open();
        EXPECT_FALSE(st);
        EXPECT_TRUE(st.message.startsWith(QStringLiteral("COM6"))) << st.message.toStdString();
        EXPECT_TRUE(st.message.contains(QString::fromUtf8(c.reason))) << st.message.toStdString();
        EXPECT_FALSE(port->write("x"));
    }
}

TEST(PortMapNetwork, ScreenUsesItsStoredServerOnlyWhenSetToNetwork)
{
    ScreenConfig s;
    s.comPort = 3;
    s.ipAddress = {192, 168, 7, 21};
    s.netPort = 4002;
    s.commMethod = 0;
    // With commMethod 0 the filled-in address and port are ignored and no network device results.
    EXPECT_EQ(screenNetworkDevice(s), QString());
    s.commMethod = 1;
    EXPECT_EQ(screenNetworkDevice(s), QStringLiteral("rfc2217://192.168.7.21:4002"));
    auto port = makePortForDevice(s.comPort, screenNetworkDevice(s));
    EXPECT_NE(dynamic_cast<Rfc2217SerialPort*>(port.get()), nullptr);
    // A port number the record can hold but TCP cannot.
    s.netPort = 70000;
    // 70000 is above the TCP limit of 65535. The result is dereferenced at once, so a port object
    // must exist even for this value.
    EXPECT_FALSE(makePortForDevice(3, screenNetworkDevice(s))->open());
}

TEST(PortMapNetwork, Ipv4AddressesAsTheRecordStoresThem)
{
    using Ip = std::array<uint8_t, 4>;
    // The parentheses around Ip{...} stop the macro from taking the commas inside the braces as
    // argument separators.
    EXPECT_EQ(parseIpv4(QStringLiteral("192.168.7.21")), (Ip{192, 168, 7, 21}));
    EXPECT_EQ(parseIpv4(QStringLiteral(" 10.0.0.255 ")), (Ip{10, 0, 0, 255}));
    for (const char* bad : {"", "1.2.3", "1.2.3.4.5", "256.1.1.1", "1.2.3.-4", "1..2.3", "a.b.c.d", "1.2.3.4x", "1234.1.1.1"})
        EXPECT_FALSE(parseIpv4(QString::fromLatin1(bad)).has_value()) << bad;
}

TEST(SerialDeviceList, ByIdNamesSitNextToTheirNodes)
{
    QTemporaryDir dir;
    QDir d(dir.path());
    ASSERT_TRUE(d.mkpath(QStringLiteral("dev")));
    ASSERT_TRUE(d.mkpath(QStringLiteral("by-id")));
    // Plain files stand in for device nodes. ttyS10 is created before ttyS2 to test the sorting,
    // and "null" must not show up in the list.
    for (const char* n : {"ttyS0", "ttyS1", "ttyS10", "ttyS2", "ttyUSB0", "ttyUSB1", "ttyACM0", "null"}) {
        QFile f(d.filePath(QStringLiteral("dev/") + QString::fromLatin1(n)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    const QString byId = d.filePath(QStringLiteral("by-id"));
    // The first argument is the target and the second the link to create. Only ttyUSB1 and ttyACM0
    // get a by-id name.
    ASSERT_TRUE(QFile::link(d.filePath(QStringLiteral("dev/ttyUSB1")), byId + QStringLiteral("/usb-FTDI_FT232R_A1-if00-port0")));
    ASSERT_TRUE(QFile::link(d.filePath(QStringLiteral("dev/ttyACM0")), byId + QStringLiteral("/usb-Arduino_Uno_75-if00")));

    const QList<SerialDeviceEntry> list = listSerialDeviceEntries(byId, d.filePath(QStringLiteral("dev")));
    QStringList labels;
    // The temporary path differs on each run, so it is replaced by T to allow fixed expected
    // labels.
    for (const SerialDeviceEntry& e : list)
        labels << e.label().replace(dir.path(), QStringLiteral("T"));
    // USB nodes come first, then ACM, then ttyS, with numbers compared as numbers: ttyS2 before
    // ttyS10. A linked device appears twice, by-id path first, each entry showing the other name
    // in parentheses.
    const QStringList want = {
        QStringLiteral("T/dev/ttyUSB0"),
        QStringLiteral("T/by-id/usb-FTDI_FT232R_A1-if00-port0 (T/dev/ttyUSB1)"),
        QStringLiteral("T/dev/ttyUSB1 (usb-FTDI_FT232R_A1-if00-port0)"),
        QStringLiteral("T/by-id/usb-Arduino_Uno_75-if00 (T/dev/ttyACM0)"),
        QStringLiteral("T/dev/ttyACM0 (usb-Arduino_Uno_75-if00)"),
        QStringLiteral("T/dev/ttyS0"),
        QStringLiteral("T/dev/ttyS1"),
        QStringLiteral("T/dev/ttyS2"),
        QStringLiteral("T/dev/ttyS10"),
    };
    EXPECT_EQ(labels, want);
    // The stored value is the path itself, not the label.
    EXPECT_EQ(list[1].path, byId + QStringLiteral("/usb-FTDI_FT232R_A1-if00-port0"));
}

TEST(DevicePermission, NamesTheGroupAndTheCommandForAccessErrorsOnly)
{
    QTemporaryDir dir;
    const QString node = dir.filePath(QStringLiteral("ttyUSB9"));
    {
        QFile f(node);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    QFile::setPermissions(node, QFileDevice::Permissions());
    // The error code is passed in, so the hint does not depend on a real failed open, which would
    // succeed for root.
    for (int e : {EACCES, EPERM}) {
        const QString hint = permissionHint(e, node);
        // The file belongs to one of our own groups: joining it would not help, so the
        // usual serial group is named.
        EXPECT_TRUE(hint.contains(QStringLiteral("dialout"))) << hint.toStdString();
        EXPECT_TRUE(hint.contains(QStringLiteral("sudo usermod -aG dialout $USER"))) << hint.toStdString();
        EXPECT_TRUE(hint.contains(QStringLiteral("重新登录"))) << hint.toStdString();
    }
    // Same node, still without permissions: the error code alone must keep the hint empty here.
    EXPECT_TRUE(permissionHint(ENOENT, node).isEmpty());
    EXPECT_TRUE(permissionHint(EBUSY, node).isEmpty());
    // With no file there is no owning group to look up, and the hint still names dialout.
    EXPECT_TRUE(permissionHint(EACCES, QStringLiteral("/nonexistent/ttyUSB0")).contains(QStringLiteral("dialout")));
}
