// The two configurators and their glintctl verbs against glintsim over a pseudo-terminal.
#include "Download.h"
#include "GlintSim.h"

#include "widgets/MessageSink.h"
#include "configurators/address/ui/CAddressDlg.h"
#include "configurators/outdoor/OutdoorConfig.h"
#include "configurators/outdoor/ui/COutdoorDlg.h"
#include "core/Clock.h"
#include "link/ControllerLink.h"
#include "screens/SettingsFile.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace glint;
using namespace glint::test;

namespace {

// An exitCode of -1 means that there was no normal end: the program did not start, ran out of time
// or crashed. The tests expect 0, 1 or 2, so such a run fails at its exit code check.
struct CliRun {
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs the built glintctl and blocks until it ends, so a test can look at the simulated card
// straight afterwards. The output is read only once the process is over and is decoded as UTF-8,
// since the tests look for Chinese status texts.
CliRun glintctl(const QStringList& args)
{
    QProcess p;
    p.start(QStringLiteral(GLINT_BIN_DIR "/glintctl"), args);
    CliRun r;
    // False after 60 seconds, and also when the program could not be started. The second wait lets
    // the killed process end before the QProcess is destroyed, and the caller gets the default
    // result with empty output.
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    // QProcess gives a meaningful exitCode() only after a normal exit, so a crash is mapped to -1.
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

} // namespace

TEST(PtyEndToEnd, OutdoorConfiguratorProgramsTheCard)
{
    // The number before the colon is the one that sim.state() takes further down.
    GlintSim sim({QStringLiteral("3:1")});
    ASSERT_TRUE(sim.ok()) << sim.error().toStdString();
    QTemporaryDir dir;
    // The real clock, not the virtual one of the dialog tests: bytes on a pseudo-terminal arrive
    // in real time.
    ControllerLink link(sim.factory(), SteadyClock::instance(), LinkParameters::outdoorConfigurator());
    outdoor::COutdoorDlg dlg(link, dir.filePath(QStringLiteral("outdoor.ini")));
    // The list counts from 0 and addresses from 1, so index 2 picks the card at address 3.
    qobject_cast<QComboBox*>(dlg.control(outdoor::COutdoorDlg::IdAddress))->setCurrentIndex(2);
    qobject_cast<QComboBox*>(dlg.control(outdoor::COutdoorDlg::IdScanMode))->setCurrentIndex(0);
    qobject_cast<QCheckBox*>(dlg.control(outdoor::COutdoorDlg::IdReverse))->setChecked(true);
    ASSERT_TRUE(glint::test::downloadAndWait(dlg));
    EXPECT_EQ(dlg.statusText(), QStringLiteral("状态: 发送数据完成!"));
    std::cout << "outdoor dialog: " << dlg.statusText().toStdString() << "\n";
    const QJsonObject st = sim.state(3, QStringLiteral("outdoorConfig"), GlintSim::kMustArriveMs);
    ASSERT_TRUE(st.contains(QStringLiteral("outdoorConfig"))) << QJsonDocument(st).toJson().constData();
    // Spaces are removed and letters lowered because toHex() yields lower-case digits without
    // separators; what is compared is then the bytes alone.
    EXPECT_EQ(st[QStringLiteral("outdoorConfig")][QStringLiteral("raw")].toString().remove(QLatin1Char(' ')).toLower(),
              QString::fromLatin1(outdoor::buildPacket(dlg.settings()).toHex()));
}

TEST(PtyEndToEnd, AddressConfiguratorRenumbersTheFirstCard)
{
    // Two cards are on the line, and the test shows that only one of them takes the new address.
    GlintSim sim({QStringLiteral("4:0"), QStringLiteral("8:0")});
    ASSERT_TRUE(sim.ok()) << sim.error().toStdString();
    ControllerLink link(sim.factory(), SteadyClock::instance(), LinkParameters::addressConfigurator());
    address::CAddressDlg dlg(link);
    // Index 4 is address 5, which is the new address named in the status text; the 4 in that text
    // is the card that answered.
    qobject_cast<QComboBox*>(dlg.control(address::CAddressDlg::IdAddress))->setCurrentIndex(4);
    qobject_cast<QSpinBox*>(dlg.control(address::CAddressDlg::IdWidthSpin))->setValue(256);
    ASSERT_TRUE(glint::test::downloadAndWait(dlg));
    EXPECT_EQ(dlg.statusText(), QStringLiteral("状态: 4号显示屏加载成功,当前地址为5!"));
    std::cout << "address dialog: " << dlg.statusText().toStdString() << "\n";
    // The card is still looked up under 4, the number it was started with, although the dialog now
    // gives its address as 5.
    const QJsonObject st = sim.state(4, QStringLiteral("addressConfig"), GlintSim::kMustArriveMs);
    EXPECT_EQ(st[QStringLiteral("addressConfig")][QStringLiteral("raw")].toString().remove(QLatin1Char(' ')).toLower(),
              QStringLiteral("5504001010"));
    // The other card must have no addressConfig at all, so here the missing key is the wanted
    // result.
    EXPECT_FALSE(sim.state(8, QStringLiteral("addressConfig"), 300).contains(QStringLiteral("addressConfig")));
}

// The steps share one simulator and build on each other: the outdoor and address verbs deal with
// card 3, the hardware verbs with card 1, and the read at the end returns what the write before it
// stored.
TEST(PtyEndToEnd, GlintctlVerbsSendTheSamePackets)
{
    GlintSim sim({QStringLiteral("1:3"), QStringLiteral("3:1")});
    ASSERT_TRUE(sim.ok()) << sim.error().toStdString();
    // Ties the name COM2 to the simulator's terminal; the --com 2 in the commands below then leads
    // there.
    const QString port = QStringLiteral("COM2=") + sim.pty();

    const CliRun out = glintctl({QStringLiteral("--port"), port, QStringLiteral("outdoor"), QStringLiteral("--com"),
                                 QStringLiteral("2"), QStringLiteral("--address"), QStringLiteral("3")});
    EXPECT_EQ(out.exitCode, 0) << out.err.toStdString();
    EXPECT_TRUE(out.out.contains(QStringLiteral("状态: 发送数据完成!"))) << out.out.toStdString();
    std::cout << "glintctl outdoor:\n" << out.out.toStdString();
    const QJsonObject st = sim.state(3, QStringLiteral("outdoorConfig"), GlintSim::kMustArriveMs);
    // The braces set controller 0, address index 2 and port index 1, which stand for --address 3
    // and --com 2, each one less than on the command line. The other fields keep their defaults,
    // as the command names none of them.
    EXPECT_EQ(st[QStringLiteral("outdoorConfig")][QStringLiteral("raw")].toString().remove(QLatin1Char(' ')).toLower(),
              QString::fromLatin1(outdoor::buildPacket(outdoor::OutdoorSettings{0, 2, 1}).toHex()));

    const CliRun addr = glintctl({QStringLiteral("--port"), port, QStringLiteral("address"), QStringLiteral("--com"),
                                  QStringLiteral("2"), QStringLiteral("--new-address"), QStringLiteral("9"),
                                  QStringLiteral("--width"), QStringLiteral("192"), QStringLiteral("--controller"),
                                  QStringLiteral("2")});
    EXPECT_EQ(addr.exitCode, 0) << addr.err.toStdString();
    // Card 3, not card 1, has to be the one that reports the new address.
    EXPECT_TRUE(addr.out.contains(QStringLiteral("状态: 3号显示屏加载成功,当前地址为9!"))) << addr.out.toStdString();

    // The KV1300 hardware tools through the settings of screen 1.
    QTemporaryDir dir;
    const QString settings = dir.filePath(QStringLiteral("KV1300_LedSetup.ini"));
    {
        // glintctl is a separate process and learns about the screen from the file named by
        // --settings, so the table must be on disk before the first hw command. Entry 0 of the
        // table is --screen 1.
        ScreenTable t;
        t.addScreen(2, 0, 115200);
        t.at(0).model = 3;
        ASSERT_TRUE(SettingsFile::save(t, settings).ok);
    }
    const QStringList common{QStringLiteral("--settings"), settings, QStringLiteral("--port"), port};
    const CliRun write = glintctl(common + QStringList{QStringLiteral("hw"), QStringLiteral("write"), QStringLiteral("--screen"),
                                                      QStringLiteral("1"), QStringLiteral("--scan"), QStringLiteral("4"),
                                                      QStringLiteral("--rows"), QStringLiteral("4"), QStringLiteral("--ram-text"),
                                                      QStringLiteral("abc")});
    EXPECT_EQ(write.exitCode, 0) << write.err.toStdString() << write.out.toStdString();
    EXPECT_TRUE(write.out.contains(QStringLiteral("状态：设置参数成功！"))) << write.out.toStdString();
    const QJsonObject hw = sim.state(1, QStringLiteral("hardwareBlock"), GlintSim::kMustArriveMs);
    const QString block = hw[QStringLiteral("hardwareBlock")].toString().remove(QLatin1Char(' '));
    EXPECT_EQ(block.size(), 40) << "20 bytes: 3 + 17";
    // Two hex digits make one byte, so position 8 is byte 4: bytes 4 and 5 hold the 4 from --scan
    // and the 4 from --rows.
    EXPECT_EQ(block.mid(8, 4), QStringLiteral("0404"));
    // The write also leaves a scan mode file in the directory of the settings file.
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("KV1300ScanMode.ini"))));

    const CliRun read = glintctl(common + QStringList{QStringLiteral("hw"), QStringLiteral("read"), QStringLiteral("--screen"),
                                                     QStringLiteral("1"), QStringLiteral("--json")});
    EXPECT_EQ(read.exitCode, 0) << read.err.toStdString();
    // Any stray text on stdout would make the parse fail and leave an empty object. The numbers
    // would then read as 0, and the checks for 4, 4 and 3 would catch it.
    const QJsonObject back = QJsonDocument::fromJson(read.out.toUtf8()).object(); // stdout is pure JSON
    EXPECT_EQ(back[QStringLiteral("scanMode")].toInt(), 4);
    EXPECT_EQ(back[QStringLiteral("scanOutput")].toInt(), 4);
    EXPECT_EQ(back[QStringLiteral("ramTextLength")].toInt(), 3);
    std::cout << "glintctl hw write:\n" << write.out.toStdString() << "glintctl hw read:\n" << read.out.toStdString();
}

TEST(PtyEndToEnd, GlintctlReportsAMissingCard)
{
    // The only card is at 1 and the commands ask for 5, so nobody answers. They give no --com, and
    // COM1 is the name tied to the terminal.
    GlintSim sim({QStringLiteral("1:0")});
    ASSERT_TRUE(sim.ok()) << sim.error().toStdString();
    const CliRun out = glintctl({QStringLiteral("--port"), QStringLiteral("COM1=") + sim.pty(), QStringLiteral("outdoor"),
                                 QStringLiteral("--address"), QStringLiteral("5")});
    EXPECT_EQ(out.exitCode, 1);
    // The failure text is expected on stdout, where the success text goes as well; the exit code 1
    // is what tells the two apart.
    EXPECT_TRUE(out.out.contains(QStringLiteral("状态: 与控制卡通讯错误!"))) << out.out.toStdString();
    // For a script: one object, the same fields as a card command's result.
    const CliRun json = glintctl({QStringLiteral("--port"), QStringLiteral("COM1=") + sim.pty(), QStringLiteral("outdoor"),
                                  QStringLiteral("--address"), QStringLiteral("5"), QStringLiteral("--json")});
    EXPECT_EQ(json.exitCode, 1);
    const QJsonObject o = QJsonDocument::fromJson(json.out.toUtf8()).object();
    // The default of true makes a missing "ok" field fail the check instead of passing for false.
    EXPECT_FALSE(o.value(QStringLiteral("ok")).toBool(true)) << json.out.toStdString();
    EXPECT_EQ(o.value(QStringLiteral("code")).toString(), QStringLiteral("no-answer")) << json.out.toStdString();
    EXPECT_EQ(o.value(QStringLiteral("message")).toString(), QStringLiteral("状态: 与控制卡通讯错误!"));
    // The device behind the port is named here, not the COM1 it was mapped from.
    EXPECT_EQ(o.value(QStringLiteral("line")).toString(), sim.pty());
    const CliRun bad = glintctl({QStringLiteral("address"), QStringLiteral("--new-address"), QStringLiteral("200")});
    // Code 2 sets a refused argument apart from the 1 of a card that did not answer. No port is
    // given for this run.
    EXPECT_EQ(bad.exitCode, 2);
}
