// The termios port against glintsim's virtual cards on a real pseudo-terminal.
#include "core/Paths.h"
#include "transmit/ScreenLink.h"
#include "link/Commands.h"
#include "link/FontDownload.h"
#include "link/PortMap.h"
#include "screens/SettingsFile.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <termios.h>

using namespace glint;

namespace {

// Runs the real serial port code and the real glintctl against glintsim, which plays the cards
// behind a pseudo-terminal. Glintsim starts the simulator and learns the device name from its
// first line of output; PtyLink or the glintctl helper then opens that device. The in-process
// tests look at the recorded writes, the others at exit code, output and time. A simulator must be
// up and its name known before a link is made, so the tests assert on pty() first. Tests are
// skipped when the programs are not built.
const QString kBin = QStringLiteral(GLINT_BIN_DIR);

// Owns one simulator process for the length of a test. If the program does not start or prints no
// line, pty() stays empty.
class Glintsim {
public:
    explicit Glintsim(QStringList args)
    {
        proc_.setProgram(kBin + QStringLiteral("/glintsim"));
        proc_.setArguments(args);
        // Keeps messages on stderr out of the first line, which has to be the device name alone.
        proc_.setProcessChannelMode(QProcess::SeparateChannels);
        proc_.start();
        if (!proc_.waitForStarted(5000))
            return;
        // Output may arrive in pieces, so this waits for a whole line. It gives up after 5 seconds
        // without new output or when the process ends.
        while (!proc_.canReadLine() && proc_.waitForReadyRead(5000)) {
        }
        pty_ = QString::fromUtf8(proc_.readLine()).trimmed();
    }
    ~Glintsim()
    {
        // Asks politely first and kills after 3 seconds. The last wait collects a killed process,
        // so QProcess is not destroyed while it still runs.
        proc_.terminate();
        if (!proc_.waitForFinished(3000))
            proc_.kill();
        proc_.waitForFinished(3000);
    }
    const QString& pty() const { return pty_; }

private:
    QProcess proc_;
    QString pty_;
};

bool haveBinaries(const QStringList& names)
{
    for (const QString& n : names)
        if (!QFileInfo(kBin + QLatin1Char('/') + n).isExecutable())
            return false;
    return true;
}

// The table holds one row, so commands address it as index 0 while the status texts call it screen
// 1.
ScreenTable oneScreen(int model, int rate = 9600)
{
    ScreenTable t;
    t.addScreen(1, 0, rate);
    t.at(0).model = model;
    return t;
}

// A link on the pty, recording each write with the kernel's flags at that moment.
struct PtyLink {
    // Declared before link, so it is destroyed after it and the ports' observers have a live
    // vector to write to.
    std::vector<WireWrite> writes;
    ControllerLink link;
    QStringList statuses;

    // The factory ignores the mapping and opens the same pty for whatever port number it gets. The
    // observer is attached before the link receives the port, so the first write is recorded too.
    // The lambdas capture this, so the object must stay where it was built.
    PtyLink(const QString& pty, const ScreenTable& t)
        : link(
              [this, pty](int n) {
                  auto p = std::make_unique<TermiosSerialPort>(n, pty);
                  p->setWireObserver([this](const WireWrite& w) { writes.push_back(w); });
                  return p;
              },
              SteadyClock::instance())
    {
        link.setTargets(linkTargetsOf(t));
        link.setStatusSink([this](const QString& s) { statuses << s; });
    }
};

class PtyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!haveBinaries({QStringLiteral("glintsim")}))
            GTEST_SKIP() << "glintsim is not built in " << kBin.toStdString();
    }
};

TEST_F(PtyTest, SwitchOnAndClockWithMarkThenSpaceParity)
{
    Glintsim sim({QStringLiteral("--card"), QStringLiteral("1:0")});
    ASSERT_FALSE(sim.pty().isEmpty());
    PtyLink pl(sim.pty(), oneScreen(0));
    // A fixed time keeps the clock command independent of when the test runs.
    ControllerCommands cmd(pl.link, [] { return QDateTime(QDate(2010, 1, 3), QTime(12, 0, 0)); });
    const CommandResult on = cmd.switchScreen(0, true);
    EXPECT_TRUE(on.ok) << on.status.toStdString();
    EXPECT_EQ(on.status, QStringLiteral("状态: 打开1号显示屏成功!"));
    const CommandResult clock = cmd.setClock(0);
    EXPECT_TRUE(clock.ok) << clock.status.toStdString();
    EXPECT_EQ(clock.status, QStringLiteral("状态: 1号显示屏校正时间成功!"));

    ASSERT_FALSE(pl.writes.empty());
    int wakeUps = 0;
    for (const WireWrite& w : pl.writes) {
        // A pty clears PARENB but keeps PARODD and CMSPAR.
        EXPECT_TRUE(w.cflag & CMSPAR) << w.bytes.toHex().constData();
        // With CMSPAR set, PARODD selects mark parity and its absence space parity. The wake-up is
        // one zero byte sent with mark; the remaining writes must go out with space.
        if (w.parity == 'M') {
            ++wakeUps;
            EXPECT_EQ(w.bytes, QByteArray(1, '\0'));
            EXPECT_TRUE(w.cflag & PARODD);
        } else {
            EXPECT_EQ(w.parity, 'S');
            EXPECT_FALSE(w.cflag & PARODD) << w.bytes.toHex().constData();
        }
    }
    // Two commands were sent, which leaves one wake-up for each.
    EXPECT_EQ(wakeUps, 2);
}

TEST_F(PtyTest, DroppedAcknowledgementsAreResent)
{
    Glintsim sim({QStringLiteral("--card"), QStringLiteral("1:1"), QStringLiteral("--drop-acks"), QStringLiteral("2")});
    ASSERT_FALSE(sim.pty().isEmpty());
    PtyLink pl(sim.pty(), oneScreen(1));
    ControllerCommands cmd(pl.link, [] { return QDateTime(QDate(2010, 1, 3), QTime(12, 0, 0)); });
    const CommandResult r = cmd.setClock(0);
    EXPECT_TRUE(r.ok) << r.status.toStdString();
    // Built from the same date and time as the command's clock, so a resend can be recognised by
    // comparing whole writes.
    const QByteArray payload = kv1200ClockPayload(QDateTime(QDate(2010, 1, 3), QTime(12, 0, 0)), 1);
    int sends = 0;
    for (const WireWrite& w : pl.writes)
        sends += w.bytes == payload ? 1 : 0;
    EXPECT_GE(sends, 2); // at least one resend; the selection may have used some drops
}

TEST_F(PtyTest, FontDownloadToKv1200)
{
    QTemporaryDir dir;
    // The contents are filler; the files have to be of the right size.
    QByteArray asc(kAsc16Bytes, '\x01'), hzk(kHzk16Bytes, '\xC0');
    for (auto [name, data] : {std::pair{"ASC16", &asc}, std::pair{"HZK16", &hzk}}) {
        QFile f(dir.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(*data);
    }
    setProgramDirectoryOverride(dir.path());
    Glintsim sim({QStringLiteral("--card"), QStringLiteral("1:0")});
    ASSERT_FALSE(sim.pty().isEmpty());
    PtyLink pl(sim.pty(), oneScreen(0, 57600)); // the fastest rate of a KV1200 card
    ControllerCommands cmd(pl.link);
    const CommandResult r = cmd.downloadFonts(0);
    // Cleared as soon as the download returns, before its result is checked.
    setProgramDirectoryOverride(QString());
    EXPECT_TRUE(r.ok) << r.status.toStdString();
    EXPECT_EQ(r.status, QStringLiteral("状态: 发送完成"));
    int dataWrites = 0;
    // Data blocks are recognised by their length: 256 bytes, or 96 for the remainder.
    for (const WireWrite& w : pl.writes)
        dataWrites += w.bytes.size() == 256 || w.bytes.size() == 96 ? 1 : 0;
    // ASC16 has 4096 bytes, which makes 16 blocks of 256. HZK16 has 267616, which makes 1045 full
    // blocks and a last one of 96. Together that is 16 + 1045 + 1 = 1062.
    EXPECT_EQ(dataWrites, 1062);
}

// ---- glintctl end to end -----------------------------------------------------------

class GlintctlTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString settings;

    void SetUp() override
    {
        if (!haveBinaries({QStringLiteral("glintsim"), QStringLiteral("glintctl")}))
            GTEST_SKIP() << "glintsim or glintctl is not built in " << kBin.toStdString();
        settings = dir.filePath(QStringLiteral("KV1300_LedSetup.ini"));
        ASSERT_TRUE(SettingsFile::save(oneScreen(0), settings));
    }

    struct Run {
        int exit;
        QString out;
        QString err;
        qint64 ms;
    };

    // Runs glintctl to its end with the test's own settings file. The time covers the start of the
    // process too, so it suits lower bounds better than tight upper ones.
    Run glintctl(const QStringList& args)
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // A configuration of its own: the user's port map must not leak in.
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("HOME"), dir.path());
        p.setProcessEnvironment(env);
        QElapsedTimer t;
        t.start();
        p.start(kBin + QStringLiteral("/glintctl"), QStringList{QStringLiteral("--settings"), settings} + args);
        EXPECT_TRUE(p.waitForFinished(120000));
        return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError()),
                t.elapsed()};
    }
};

TEST_F(GlintctlTest, OnSucceeds)
{
    Glintsim sim({QStringLiteral("--card"), QStringLiteral("1:0")});
    ASSERT_FALSE(sim.pty().isEmpty());
    const Run r = glintctl({QStringLiteral("--port"), QStringLiteral("COM1=") + sim.pty(), QStringLiteral("on"),
                            QStringLiteral("--screen"), QStringLiteral("1")});
    EXPECT_EQ(r.exit, 0) << r.out.toStdString() << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("状态: 打开1号显示屏成功!"))) << r.out.toStdString();
}

TEST_F(GlintctlTest, SilentCardFailsAfterFourSelections)
{
    Glintsim sim({QStringLiteral("--card"), QStringLiteral("1:0"), QStringLiteral("--silent")});
    ASSERT_FALSE(sim.pty().isEmpty());
    const Run r = glintctl({QStringLiteral("--port"), QStringLiteral("COM1=") + sim.pty(), QStringLiteral("clock"),
                            QStringLiteral("--screen"), QStringLiteral("1")});
    EXPECT_EQ(r.exit, 1);
    EXPECT_TRUE(r.out.contains(QStringLiteral("状态: 连接--1号显示屏错误(代码01),请重试!"))) << r.out.toStdString();
    // This is a lower bound: giving up sooner would mean that tries were left out or cut short.
    EXPECT_GE(r.ms, 1600); // four 400 ms tries
}

TEST_F(GlintctlTest, FailedResetSaysSo)
{
    // The reset itself reports nothing; a script must still learn why it failed.
    Glintsim sim({QStringLiteral("--card"), QStringLiteral("1:0"), QStringLiteral("--silent")});
    ASSERT_FALSE(sim.pty().isEmpty());
    const Run r = glintctl({QStringLiteral("--port"), QStringLiteral("COM1=") + sim.pty(), QStringLiteral("reset"),
                            QStringLiteral("--screen"), QStringLiteral("1")});
    EXPECT_EQ(r.exit, 1);
    EXPECT_TRUE(r.out.contains(QStringLiteral("状态: 1号显示屏: 控制卡没有应答"))) << r.out.toStdString() << r.err.toStdString();
    // The reason belongs on standard output, so a second copy on stderr counts as a failure.
    EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
}

TEST_F(GlintctlTest, MissingDeviceAndBadUsage)
{
    // Nothing creates this path, so the open fails because the device is missing.
    const Run missing = glintctl({QStringLiteral("--port"), QStringLiteral("COM1=") + dir.filePath(QStringLiteral("ttyNone")),
                                  QStringLiteral("on"), QStringLiteral("--screen"), QStringLiteral("1")});
    EXPECT_EQ(missing.exit, 1);
    EXPECT_TRUE(missing.out.contains(QStringLiteral("设备不存在"))) << missing.out.toStdString();
    // A port mapped to the virtual card is refused as well, and the message has to point to
    // glintsim.
    const Run virt = glintctl({QStringLiteral("--port"), QStringLiteral("COM1=virtual"), QStringLiteral("version"),
                               QStringLiteral("--screen"), QStringLiteral("1")});
    EXPECT_EQ(virt.exit, 1);
    EXPECT_TRUE(virt.out.contains(QStringLiteral("glintsim"))) << virt.out.toStdString();
    // Usage errors give exit code 2, unlike the 1 of a failed line. The cases are no screen named,
    // a screen the table does not have, a brightness of 17, no brightness value and an unknown
    // option.
    const QStringList bad[] = {{QStringLiteral("on")},
                               {QStringLiteral("on"), QStringLiteral("--screen"), QStringLiteral("2")},
                               {QStringLiteral("brightness"), QStringLiteral("17"), QStringLiteral("--screen"), QStringLiteral("1")},
                               {QStringLiteral("brightness"), QStringLiteral("--screen"), QStringLiteral("1")},
                               {QStringLiteral("off"), QStringLiteral("--all"), QStringLiteral("--bogus")}};
    for (const QStringList& args : bad)
        EXPECT_EQ(glintctl(args).exit, 2) << args.join(' ').toStdString();
}

} // namespace
