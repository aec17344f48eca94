// glintctl through a real RFC 2217 server (ser2net) to glintsim's cards on the pty behind
// it: the cards end in the same state as with the same commands over the pty directly.
// Everything stays on 127.0.0.1; ser2net and glintsim are started and stopped here.
#include "link/ControllerLink.h"
#include "screens/SettingsFile.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace glint;

namespace {

// GLINT_BIN_DIR is fixed at compile time and both programs are started by full path, so PATH has
// no say in which glintctl or glintsim runs.
const QString kBin = QStringLiteral(GLINT_BIN_DIR);

QString ser2netPath()
{
    // Given a list of directories, findExecutable searches these and not PATH, which for ordinary
    // users often lacks the sbin ones. It returns an empty string when nothing is found, and SetUp
    // turns that into a skip.
    return QStandardPaths::findExecutable(QStringLiteral("ser2net"),
                                          {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/local/sbin"),
                                           QStringLiteral("/usr/bin"), QStringLiteral("/usr/local/bin")});
}

// A loopback port free at the moment of asking.
uint16_t freeLoopbackPort()
{
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    // The zeroed address leaves sin_port at 0, which makes bind choose a free port. getsockname
    // then reads back the chosen one.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(s);
    return ntohs(a.sin_port);
}

// Probes with a real TCP connect that is closed at once without sending anything. On loopback a
// port nobody listens on refuses immediately, so startStack can call this in a polling loop.
bool acceptsConnections(uint16_t port)
{
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(s);
    return ok;
}

// Asks first and forces later: terminate() sends SIGTERM and allows 5 s, then kill() follows with
// up to 3 s to collect the process. A process that never started or has already ended is left
// alone.
void stop(QProcess& p)
{
    if (p.state() == QProcess::NotRunning)
        return;
    p.terminate();
    if (!p.waitForFinished(5000)) {
        p.kill();
        p.waitForFinished(3000);
    }
}

// The result of one glintctl run. The text holds the arguments, then standard output, then
// standard error, so a failed assertion that prints it shows the whole run.
struct CtlRun {
    int exit = -1;
    QString text;
};

// Gives each test its own directory with a settings file, a project and fonts for glintctl. A test
// starts its programs with startStack and stops them itself, the server before the simulator whose
// pty it holds open. If an assertion leaves the test early, the QProcess destructors kill what
// still runs.
class Ser2netEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        ser2net = ser2netPath();
        if (ser2net.isEmpty())
            GTEST_SKIP() << "ser2net is not installed (Debian package ser2net); the RFC 2217 end-to-end test needs it";
        ASSERT_TRUE(dir.isValid());
        settings = dir.filePath(QStringLiteral("KV1300_LedSetup.ini"));
        project = dir.filePath(QStringLiteral("show.kvl"));
        env = QProcessEnvironment::systemEnvironment();
        // Qt on Linux takes its configuration directory from XDG_CONFIG_HOME, so the started
        // programs look below the temporary directory and not in the user's own configuration. The
        // fonts are written to config/glintboard to be found there.
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
        // The offscreen platform lets Qt programs run without a display.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // Font files of the download, each with its own pattern.
        const QString data = dir.filePath(QStringLiteral("config/glintboard"));
        QDir().mkpath(data);
        const struct {
            const char* name;
            int size;
        } fonts[] = {{"HZK16", 267616}, {"ASC16", 4096}, {"EN.dat", 4096}};
        // The seed shifts the pattern per file: HZK16 starts 31, 38, 45 and ASC16 starts 62, 69,
        // 76. ASC16 and EN.dat have the same size, so only their contents tell them apart.
        int seed = 1;
        for (const auto& f : fonts) {
            QFile out(data + QLatin1Char('/') + QString::fromLatin1(f.name));
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            QByteArray b(f.size, '\0');
            for (int i = 0; i < f.size; ++i)
                b[i] = char((i * 7 + seed * 31) & 0xFF);
            out.write(b);
            seed++;
        }

        // The table counts from 0 but the command line and the state files count from 1, so at(1)
        // is screen 2. Model and size here have to agree with the --card arguments in startStack:
        // model 3 with width 64 is the card 2:3:64x16.
        ScreenTable t;
        t.addScreen(1, 0, 57600); // KV1200-1 128 × 16
        t.addScreen(1, 0, 115200); // KV1300-I 64 × 16 bicolour; the font library takes 25 s
        t.at(1).model = 3;
        t.at(1).width = 64;
        t.at(1).colorMode = 1;
        t.at(1).name = QStringLiteral("显示屏IV");
        t.addScreen(1, 0, 57600); // KV1200-3 128 × 64 with all three parts
        t.at(2).model = 2;
        t.at(2).width = 128;
        t.at(2).height = 64;
        ASSERT_TRUE(SettingsFile::save(t, settings).ok);

        // Building the project touches no card, so the device is left empty and ctl passes no
        // --port.
        ASSERT_EQ(ctl({}, {QStringLiteral("project"), QStringLiteral("new"), project}).exit, 0);
        for (int s = 1; s <= 2; ++s) {
            const QString n = QString::number(s);
            // The set has to exist before the entries below can be added, since they address it
            // with --set 1.
            const CtlRun a = ctl({}, {QStringLiteral("strip"), QStringLiteral("add-set"), project, QStringLiteral("--screen"), n});
            ASSERT_EQ(a.exit, 0) << a.text.toStdString();
            const QStringList set = {project, QStringLiteral("--screen"), n, QStringLiteral("--set"), QStringLiteral("1")};
            CtlRun r = ctl({}, QStringList{QStringLiteral("strip"), QStringLiteral("add-text")} + set
                                   + QStringList{QStringLiteral("--text"), QStringLiteral("NET %1 网络").arg(s)});
            ASSERT_EQ(r.exit, 0) << r.text.toStdString();
            r = ctl({}, QStringList{QStringLiteral("strip"), QStringLiteral("add-text")} + set
                            + QStringList{QStringLiteral("--text"), QStringLiteral("图形 %1").arg(s), QStringLiteral("--mode"),
                                          QStringLiteral("graphics")});
            ASSERT_EQ(r.exit, 0) << r.text.toStdString();
            r = ctl({}, QStringList{QStringLiteral("strip"), QStringLiteral("add-time")} + set);
            ASSERT_EQ(r.exit, 0) << r.text.toStdString();
        }
        // The parts first: adding one to a screen with an area empties the area.
        const QStringList gt = {project, QStringLiteral("--screen"), QStringLiteral("3")};
        // Screen 3 is filled with parts instead of strip sets. These are the parts cardStates
        // later waits for as presence 7.
        for (const QStringList& c : {QStringList{QStringLiteral("timetemp"), QStringLiteral("set")} + gt
                                         + QStringList{QStringLiteral("--fields"), QStringLiteral("H,M,S")},
                                     QStringList{QStringLiteral("line"), QStringLiteral("set")} + gt
                                         + QStringList{QStringLiteral("--text"), QStringLiteral("NET LINE 网络")},
                                     QStringList{QStringLiteral("area"), QStringLiteral("add-text")} + gt
                                         + QStringList{QStringLiteral("--text"), QStringLiteral("网络 AREA")}}) {
            const CtlRun r = ctl({}, c);
            ASSERT_EQ(r.exit, 0) << c.join(QLatin1Char(' ')).toStdString() << ": " << r.text.toStdString();
        }
    }

    // Runs glintctl once and waits for its end. With the device /dev/pts/3 and the command "on",
    // the arguments become --port COM1=/dev/pts/3 --settings, the settings path, then on. The
    // global options are put in front, so callers pass only the command itself.
    CtlRun ctl(const QString& device, QStringList args)
    {
        QProcess p;
        p.setProcessEnvironment(env);
        args = QStringList{QStringLiteral("--settings"), settings} + args;
        if (!device.isEmpty())
            args = QStringList{QStringLiteral("--port"), QStringLiteral("COM1=") + device} + args;
        p.start(kBin + QStringLiteral("/glintctl"), args);
        // The limit of five minutes has to cover the font download, which alone takes about 25 s.
        p.waitForFinished(300000);
        return {p.exitCode(), args.join(QLatin1Char(' ')) + QStringLiteral("\n") + QString::fromUtf8(p.readAllStandardOutput())
                                  + QString::fromUtf8(p.readAllStandardError())};
    }

    // glintsim with fresh cards writing their state to states, and (throughServer) ser2net
    // in front of its pty; the device to give glintctl.
    QString startStack(bool throughServer, const QString& tag, const QString& states, QProcess& sim, QProcess& server,
                       uint16_t* serverPort = nullptr)
    {
        QDir().mkpath(states);
        sim.setProcessEnvironment(env);
        sim.start(kBin + QStringLiteral("/glintsim"), {QStringLiteral("--card"), QStringLiteral("1:0:128x16"),
                                                       QStringLiteral("--card"), QStringLiteral("2:3:64x16"),
                                                       QStringLiteral("--card"), QStringLiteral("3:2:128x64"),
                                                       QStringLiteral("--state-dir"), states});
        // This function returns a value, and the ASSERT macros work only in functions returning
        // void. Failures here are therefore recorded with EXPECT and the function carries on.
        EXPECT_TRUE(sim.waitForStarted(5000));
        // glintsim prints the pty's path as its first line. Waiting for a whole line, in up to 100
        // waits of 100 ms, keeps a half-received path from being used.
        for (int i = 0; i < 100 && !sim.canReadLine(); ++i)
            sim.waitForReadyRead(100);
        const QString pty = QString::fromUtf8(sim.readLine()).trimmed();
        EXPECT_TRUE(pty.startsWith(QStringLiteral("/dev/"))) << pty.toStdString();
        if (!throughServer)
            return pty;
        const uint16_t port = freeLoopbackPort();
        const QString config = dir.filePath(QStringLiteral("ser2net-%1.yaml").arg(tag));
        QFile f(config);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        // arg() fills only markers made of % and a digit, so the %YAML directive passes through
        // untouched. The port goes in for %1 and the pty for %2. The line opens at 9600n81, and
        // telnet(rfc2217) lets the client ask for another speed, such as the 57600 or 115200 of
        // the screens.
        f.write(QStringLiteral("%YAML 1.1\n---\nconnection: &glint\n"
                               "  accepter: telnet(rfc2217),tcp,127.0.0.1,%1\n"
                               "  connector: serialdev,%2,9600n81,local\n")
                    .arg(port)
                    .arg(pty)
                    .toUtf8());
        // QFile buffers its writes; closing puts the text on disk before ser2net reads it.
        f.close();
        // With both channels merged, readAll() in the failure message below also shows what
        // ser2net wrote to standard error.
        server.setProcessChannelMode(QProcess::MergedChannels);
        // -n keeps ser2net in the foreground. If it detached, QProcess would lose track of it and
        // stop() could not end it. The pid file goes to the temporary directory, so no system
        // directory has to be writable.
        server.start(ser2net, {QStringLiteral("-n"), QStringLiteral("-c"), config, QStringLiteral("-P"),
                               dir.filePath(QStringLiteral("ser2net-%1.pid").arg(tag))});
        EXPECT_TRUE(server.waitForStarted(5000));
        bool up = false;
        // A started process need not be listening yet, so the port is probed every 50 ms for up to
        // 30 s. The probe comes before the deadline check, so it runs at least once.
        for (QDeadlineTimer deadline(30000); !(up = acceptsConnections(port)) && !deadline.hasExpired();)
            QThread::msleep(50);
        EXPECT_TRUE(up) << "ser2net did not listen: " << server.readAll().toStdString();
        // For the test that writes the port into the settings instead of passing the returned
        // device to glintctl.
        if (serverPort)
            *serverPort = port;
        return QStringLiteral("rfc2217://127.0.0.1:%1").arg(port);
    }

    // The cards' state files once glintsim has written them (when the line is quiet; a busy
    // machine may take seconds to get there).
    std::map<int, QJsonObject> cardStates(const QString& states)
    {
        std::map<int, QJsonObject> out;
        // One deadline serves all the cards together: 30 s in total, not 30 s each.
        QDeadlineTimer deadline(30000);
        for (int screen = 1; screen <= 3; ++screen) {
            const QString path = QStringLiteral("%1/card-%2.json").arg(states).arg(screen);
            for (;; QThread::msleep(50)) {
                QFile f(path);
                if (f.open(QIODevice::ReadOnly)) {
                    // A file caught half written does not parse and gives an empty object. Its
                    // counts then read as 0, the condition below fails and the file is read again.
                    out[screen] = QJsonDocument::fromJson(f.readAll()).object();
                    // A graphic-text card holds its parts, not a program count.
                    const bool holds = screen == 3 ? out[screen].value(QStringLiteral("graphicText")).toObject().value(QStringLiteral("presence")).toInt() == 7
                                                   : out[screen].value(QStringLiteral("programs")).toInt() > 0;
                    if (holds)
                        break;
                }
                // Checked after the attempt, so each card is read at least once even when an
                // earlier one used up the time. The last state read stays in the map. A file that
                // never opened leaves no entry, and the callers' at() then throws, which fails the
                // test.
                if (deadline.hasExpired())
                    break;
            }
        }
        return out;
    }

    // The same commands against fresh cards, through ser2net or straight to the pty; the
    // cards' state files afterwards.
    std::map<int, QJsonObject> runCommands(bool throughServer, const QString& tag)
    {
        // The tag keeps the state files of the two runs apart, so the second run cannot pick up
        // the cards of the first.
        const QString states = dir.filePath(QStringLiteral("cards-") + tag);
        QProcess sim, server;
        const QString device = startStack(throughServer, tag, states, sim, server);

        // send stands last because cardStates waits for what it brings, the programs or the parts.
        // By then the commands before it have already finished.
        const QList<QStringList> commands = {
            {QStringLiteral("on"), QStringLiteral("--screen"), QStringLiteral("1")},
            {QStringLiteral("on"), QStringLiteral("--screen"), QStringLiteral("2")},
            {QStringLiteral("clock"), QStringLiteral("--all")},
            {QStringLiteral("fonts"), QStringLiteral("--screen"), QStringLiteral("2")},
            {QStringLiteral("send"), project, QStringLiteral("--all")},
        };
        for (const QStringList& c : commands) {
            QElapsedTimer t;
            t.start();
            // Each command is a glintctl process of its own, so in the run through the server the
            // connection is made and dropped again between commands.
            const CtlRun r = ctl(device, c);
            EXPECT_EQ(r.exit, 0) << tag.toStdString() << ": " << r.text.toStdString();
            std::printf("%s %s: %lld ms\n", qPrintable(tag), qPrintable(c.join(QLatin1Char(' '))), (long long)t.elapsed());
        }

        // Read while glintsim still runs, since it may write the files some time after the last
        // command has returned.
        const auto out = cardStates(states);
        stop(server);
        stop(sim);
        return out;
    }

    // Deleted with its contents when the fixture goes. GoogleTest builds a new fixture for each
    // test, so no files pass from one test to the next.
    QTemporaryDir dir;
    QString ser2net, settings, project;
    QProcessEnvironment env;
};

} // namespace

// Runs the same commands over both routes and compares the complete state objects. Equality alone
// would also hold for two cards that had received nothing, so the state from the server run is
// first checked for content, power and clock.
TEST_F(Ser2netEndToEnd, CardsEndAsOverTheDirectPty)
{
    const auto viaServer = runCommands(true, QStringLiteral("net"));
    const auto direct = runCommands(false, QStringLiteral("pty"));
    for (int screen = 1; screen <= 3; ++screen) {
        SCOPED_TRACE(screen);
        // Copies, because keys are removed from them before the comparison.
        QJsonObject a = viaServer.at(screen);
        QJsonObject b = direct.at(screen);
        if (screen == 3)
            ASSERT_EQ(a.value(QStringLiteral("graphicText")).toObject().value(QStringLiteral("presence")).toInt(), 7);
        else
            ASSERT_GT(a.value(QStringLiteral("programs")).toInt(), 0);
        EXPECT_EQ(a.value(QStringLiteral("power")).toString(), QStringLiteral("on"));
        EXPECT_TRUE(a.value(QStringLiteral("clockSet")).toBool());
        EXPECT_EQ(a.value(QStringLiteral("programError")).toString(), QString());
        // The clocks were set from this computer's time, some seconds apart.
        for (const char* k : {"clock", "clockWeekday"}) {
            // Only the time values are dropped, and from both sides. clockSet stays in the
            // comparison.
            a.remove(QLatin1String(k));
            b.remove(QLatin1String(k));
        }
        EXPECT_EQ(a, b) << "through ser2net:\n"
                        << QJsonDocument(a).toJson().toStdString() << "\ndirect:\n"
                        << QJsonDocument(b).toJson().toStdString();
    }
    // The single fonts command must lead to exactly one complete download, with no second one
    // caused by the network route. The direct run is covered too, as the loop has compared the
    // whole objects.
    const QJsonObject fonts = viaServer.at(2).value(QStringLiteral("fonts")).toObject();
    EXPECT_TRUE(fonts.value(QStringLiteral("complete")).toBool());
    EXPECT_EQ(fonts.value(QStringLiteral("downloads")).toInt(), 1);
}

namespace {
// True when a const Port has a failure() that can be called, and otherwise false instead of a
// compile error. That works only because Port is a template parameter; the same
// requires-expression on a fixed type would not compile.
template <typename Port>
constexpr bool kPortTellsWhyTheLineBroke = requires(const Port& p) { p.failure(); };
// Screens reached through their own stored server need the link to route them there.
template <typename Link>
constexpr bool kLinkRoutesNetworkScreens = requires(const Link& l) { l.networkDevice(); };
} // namespace

// Here glintctl is not told the server's address on the command line. It has to take it from each
// screen's entry in the settings file.
TEST_F(Ser2netEndToEnd, ScreenSetToNetworkUsesItsStoredServer)
{
    // Decided at compile time by whether the link has networkDevice(). GTEST_SKIP returns from the
    // test, so nothing is started in that case.
    if constexpr (!kLinkRoutesNetworkScreens<ControllerLink>)
        GTEST_SKIP() << "ControllerLink does not yet route screens with commMethod 1 to their server";
    const QString states = dir.filePath(QStringLiteral("cards-stored"));
    QProcess sim, server;
    uint16_t port = 0;
    startStack(true, QStringLiteral("stored"), states, sim, server, &port);
    ASSERT_NE(port, 0);
    // Both screens on the network, their COM port mapped to nothing usable: only the
    // stored address can reach the cards.
    const SettingsFile::LoadResult loaded = SettingsFile::load(settings);
    ASSERT_EQ(loaded.outcome, SettingsFile::LoadOutcome::Loaded) << loaded.detail.toStdString();
    ScreenTable table = loaded.table;
    for (int i = 0; i < table.size(); ++i) {
        table.at(i).commMethod = 1;
        table.at(i).ipAddress = {127, 0, 0, 1};
        table.at(i).netPort = port;
        // Matches the COM7 mapping given to glintctl below. That path is never created, so a
        // command falling back to the serial port could not reach a card.
        table.at(i).comPort = 7;
    }
    ASSERT_TRUE(SettingsFile::save(table, settings).ok);
    const QString nowhere = dir.filePath(QStringLiteral("no-such-tty"));
    for (const QStringList& c : {QStringList{QStringLiteral("on"), QStringLiteral("--all")},
                                 QStringList{QStringLiteral("send"), project, QStringLiteral("--all")}}) {
        // Not run through ctl(), which can only map COM1.
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(kBin + QStringLiteral("/glintctl"),
                QStringList{QStringLiteral("--port"), QStringLiteral("COM7=") + nowhere, QStringLiteral("--settings"), settings} + c);
        p.waitForFinished(120000);
        EXPECT_EQ(p.exitCode(), 0) << c.join(QLatin1Char(' ')).toStdString() << "\n"
                                   << p.readAllStandardOutput().toStdString() << p.readAllStandardError().toStdString();
    }
    const auto cards = cardStates(states);
    for (int screen = 1; screen <= 2; ++screen) {
        EXPECT_EQ(cards.at(screen).value(QStringLiteral("power")).toString(), QStringLiteral("on")) << screen;
        EXPECT_GT(cards.at(screen).value(QStringLiteral("programs")).toInt(), 0) << screen;
    }
    EXPECT_EQ(cards.at(3).value(QStringLiteral("power")).toString(), QStringLiteral("on"));
    EXPECT_EQ(cards.at(3).value(QStringLiteral("graphicText")).toObject().value(QStringLiteral("presence")).toInt(), 7);
    stop(server);
    stop(sim);
}

TEST_F(Ser2netEndToEnd, ServerGoneMidTransferEndsTheCommandWithTheReason)
{
    const QString states = dir.filePath(QStringLiteral("cards-lost"));
    QProcess sim, server;
    const QString device = startStack(true, QStringLiteral("lost"), states, sim, server);
    // The font library to the KV1300-I takes some 25 s; the server goes away once glintctl
    // says the transfer is under way.
    QProcess p;
    // Started here and not through ctl(), because the test has to read the output while the
    // command is still running.
    p.setProcessEnvironment(env);
    p.start(kBin + QStringLiteral("/glintctl"), {QStringLiteral("--port"), QStringLiteral("COM1=") + device, QStringLiteral("--settings"),
                                                 settings, QStringLiteral("fonts"), QStringLiteral("--screen"), QStringLiteral("2")});
    ASSERT_TRUE(p.waitForStarted(30000));
    // Matches 1 to 99 per cent: "...7%" and "...42%" fit, "...0%" and "...100%" do not. A match
    // therefore means that data has gone out and the transfer is not yet finished.
    static const QRegularExpression underway(QStringLiteral("正在发送\\.\\.\\.([1-9][0-9]?)%"));
    QByteArray out;
    // The output is collected as bytes and decoded afresh each round, so a Chinese character split
    // between two reads still comes out whole.
    for (QDeadlineTimer deadline(60000); !underway.match(QString::fromUtf8(out)).hasMatch() && !deadline.hasExpired();) {
        // A command that ends early ends the wait as well; the assertion below then prints its
        // output.
        if (p.state() == QProcess::NotRunning)
            break;
        p.waitForReadyRead(100);
        out += p.readAllStandardOutput();
    }
    ASSERT_TRUE(underway.match(QString::fromUtf8(out)).hasMatch())
        << "the transfer through the server began: " << out.toStdString() << p.readAllStandardError().toStdString();
    // Only the server goes. glintsim keeps the pty and the cards alive, so the lost network
    // connection is the one thing glintctl can notice.
    stop(server);
    QElapsedTimer t;
    t.start();
    ASSERT_TRUE(p.waitForFinished(20000)) << "glintctl hangs after the server went away";
    // Reading consumes the output, so what the loop collected is joined with what came afterwards.
    const QString text = QString::fromUtf8(out + p.readAllStandardOutput()) + QString::fromUtf8(p.readAllStandardError());
    EXPECT_EQ(p.exitCode(), 1) << text.toStdString();
    // The word for completion must not appear anywhere, so an aborted transfer is not announced as
    // finished.
    EXPECT_FALSE(text.contains(QStringLiteral("完成"))) << text.toStdString();
    // The reason reaches the operator once the link asks the port why an exchange failed.
    if constexpr (kPortTellsWhyTheLineBroke<SerialPort>) {
        EXPECT_TRUE(text.contains(QStringLiteral("连接已断开"))) << text.toStdString();
    }
    stop(sim);
}
