// Screens set to the network go to their own device server; a line that breaks while the
// link waits for an answer is reported with the port's reason.
#include "FakeCard.h"
#include "transmit/ScreenLink.h"

#include "link/Commands.h"
#include "link/PortMap.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace glint;
using namespace glint::test;

namespace {

// A loopback port that refuses connections at once: bound, never listening. Kept bound
// for the test, so nobody else can take it meanwhile.
class RefusingPort {
public:
    // sin_port stays 0 from the zeroed address, so bind lets the system pick a free port and
    // getsockname reads the chosen number back. If socket or bind fails, port_ remains 0, which is
    // why the tests assert on it before building a URL.
    RefusingPort()
    {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (fd_ >= 0 && bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
            socklen_t len = sizeof a;
            getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
            port_ = ntohs(a.sin_port);
        }
    }
    // Closing gives the port number back to the system, so the object has to outlive each
    // connection attempt made in its test.
    ~RefusingPort()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    uint16_t port() const { return port_; }

private:
    // -1 means no socket was opened, and the destructor then has nothing to close.
    int fd_ = -1;
    uint16_t port_ = 0;
};

// Screen 0 on COM1 through the port; screen 1 on COM1 too, but set to the network.
ScreenTable mixedTable(uint16_t netPort, int model = 0)
{
    ScreenTable t;
    // Both rows share COM number 1 on purpose: a link that told ports apart by COM number alone
    // would mix the two screens up.
    t.addScreen(1, 0, 9600);
    t.addScreen(1, 0, 9600);
    t.at(0).model = model;
    t.at(1).model = model;
    // This is what turns row 1 into a network screen. Row 0 keeps the default, and the address and
    // port set below apply to row 1 only.
    t.at(1).commMethod = 1;
    t.at(1).ipAddress = {127, 0, 0, 1};
    t.at(1).netPort = netPort;
    return t;
}

TEST(NetworkRoute, NetworkScreenGoesToItsServerOthersToTheirPort)
{
    RefusingPort server;
    ASSERT_NE(server.port(), 0);
    const QString url = QStringLiteral("rfc2217://127.0.0.1:%1").arg(server.port());
    Bench b;
    b.link.setTargets(linkTargetsOf(mixedTable(server.port())));

    // The three steps run on one link and depend on their order: server, COM1, server again. Each
    // leaves behind the state that the next must not reuse.
    b.link.chooseTarget(1);
    EXPECT_EQ(b.link.networkDevice(), url);
    EXPECT_FALSE(b.link.selectPort());
    EXPECT_TRUE(b.log.portsMade.empty()) << "the COM port's factory was asked for a network screen";
    EXPECT_TRUE(b.link.portError().contains(url)) << b.link.portError().toStdString();
    EXPECT_EQ(b.link.lastError(), LinkError::PortFailed);

    // The same COM number through the port: a port of its own, not the server's.
    b.link.chooseTarget(0);
    EXPECT_TRUE(b.link.networkDevice().isEmpty());
    EXPECT_TRUE(b.link.selectPort()) << b.link.portError().toStdString();
    EXPECT_EQ(b.log.portsMade, std::vector<int>{1});
    EXPECT_TRUE(b.link.portError().isEmpty());

    // And back: the open port on COM1 is not taken for the server.
    b.link.chooseTarget(1);
    EXPECT_FALSE(b.link.selectPort());
    EXPECT_TRUE(b.link.portError().contains(url));
    // Moving to the server must close the COM1 port opened in the middle step, exactly once.
    EXPECT_EQ(b.log.closes, 1);
}

TEST(NetworkRoute, CommandsOfANetworkScreenReportTheServer)
{
    RefusingPort server;
    ASSERT_NE(server.port(), 0);
    const QString url = QStringLiteral("rfc2217://127.0.0.1:%1").arg(server.port());
    // Model 3 is paired with the kv1300 card below and model 0 with the plain one, so both command
    // paths are covered.
    for (int model : {0, 3}) {
        SCOPED_TRACE(model);
        Bench b;
        const ScreenTable table = mixedTable(server.port(), model);
        b.link.setTargets(linkTargetsOf(table));
        // The card has the network screen's address and sits on COM1. A command that fell back to
        // the COM port would therefore find a card there, and the empty logs checked at the end
        // would show it.
        b.line.attach(model == 3 ? FakeCard::kv1300(1) : std::make_shared<FakeCard>(1, 0xC0)); // on COM1
        ControllerCommands commands(b.link);
        struct Case {
            const char* name;
            std::function<CommandResult()> run;
        };
        // The lambdas capture by reference, so they may only run while this pass's commands and
        // table exist. The cast brings the read-back's own result type to the common one, so a
        // single loop can check all the cases.
        const std::vector<Case> cases = {
            {"on", [&] { return commands.switchScreen(1, true); }},
            {"clock", [&] { return commands.setClock(1); }},
            {"cable test", [&] { return commands.cableTest(linkTargetOf(table.at(1))); }},
            {"hardware read-back", [&] { return static_cast<CommandResult>(commands.hardwareReadBack(1)); }},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            const CommandResult r = c.run();
            EXPECT_FALSE(r.ok);
            EXPECT_TRUE(r.portFailure);
            EXPECT_TRUE(r.status.contains(url)) << r.status.toStdString();
        }
        // The card on the COM port was never tried instead.
        EXPECT_TRUE(b.log.portsMade.empty());
        EXPECT_TRUE(b.log.writes.empty());
    }
}

TEST(NetworkRoute, OffKeepsNetworkScreensOnTheirPort)
{
    // The window's virtual mode: every COM port is the line to the virtual cards, and a
    // screen set to the network is one of them.
    Bench b;
    b.link.setNetworkRouting(false);
    // Port 4001 needs no server behind it, since with routing off nothing may try to connect
    // there.
    b.link.setTargets(linkTargetsOf(mixedTable(4001)));
    auto card = std::make_shared<FakeCard>(1, 0xC0);
    b.line.attach(card);
    // Selecting screen 1 can succeed only through the card attached to the virtual line.
    ASSERT_TRUE(b.link.ConnectScreen(1)) << b.link.portError().toStdString();
    EXPECT_TRUE(b.link.networkDevice().isEmpty());
    EXPECT_EQ(b.log.portsMade, std::vector<int>{1});
    EXPECT_EQ(card->selections.size(), 1u);
    // A device passed in explicitly is ignored too, both here and in preparePort below.
    b.link.setCurrentPort(1, 9600, false, QStringLiteral("rfc2217://127.0.0.1:4001"));
    EXPECT_TRUE(b.link.networkDevice().isEmpty());
    b.link.preparePort(1, 9600, QStringLiteral("rfc2217://127.0.0.1:4001"));
    EXPECT_TRUE(b.link.networkDevice().isEmpty());
}

TEST(NetworkRoute, PreparedAndChosenPortsFollowTheDevice)
{
    RefusingPort server;
    ASSERT_NE(server.port(), 0);
    const QString url = QStringLiteral("rfc2217://127.0.0.1:%1").arg(server.port());
    Bench b;
    b.link.setTargets(linkTargetsOf(mixedTable(server.port())));
    // Preparing alone already asks the factory for COM1, with no selectPort call.
    b.link.preparePort(1, 9600);
    EXPECT_EQ(b.log.portsMade, std::vector<int>{1});
    b.link.preparePort(1, 9600, url);
    EXPECT_EQ(b.link.networkDevice(), url);
    EXPECT_FALSE(b.link.selectPort());
    EXPECT_TRUE(b.link.portError().contains(url));
    EXPECT_EQ(b.log.portsMade, std::vector<int>{1});
    // The configurators' call without a device is the COM port again.
    b.link.setCurrentPort(1, 9600, false);
    EXPECT_TRUE(b.link.networkDevice().isEmpty());
    EXPECT_TRUE(b.link.selectPort());
    // The second 1 shows that COM1 is made anew after the server took its place, not brought back
    // from before.
    EXPECT_EQ(b.log.portsMade, (std::vector<int>{1, 1}));
}

// ---- a line that breaks while the link waits ----------------------------------------

// A bus port whose connection can be cut: it then swallows what is written and says why.
class BreakablePort final : public SerialPort {
public:
    // The flag and the counter are held by reference, so a test can cut the line while the link
    // owns the port. Both must outlive the port.
    BreakablePort(int n, VirtualLine& line, const bool& broken, int& flushes)
        : inner_(n, line), broken_(broken), flushes_(flushes)
    {
    }
    void setPort(int n) override { inner_.setPort(n); }
    int port() const override { return inner_.port(); }
    Status open() override { return inner_.open(); }
    void close() override { inner_.close(); }
    bool isOpen() const override { return inner_.isOpen(); }
    Status applySettings(const QString& s) override { return inner_.applySettings(s); }
    int pending() override { return broken_ ? 0 : inner_.pending(); }
    QByteArray read() override { return broken_ ? QByteArray() : inner_.read(); }
    // A write on a cut line still reports success, so the link can learn of the break only from
    // failure().
    Status write(const QByteArray& b) override { return broken_ ? Status::success() : inner_.write(b); }
    void waitSent() override { inner_.waitSent(); }
    void setRts(bool on) override { inner_.setRts(on); }
    // The inner wait comes first so that it runs on a cut line as well; with the operands swapped
    // it would be skipped. The flag is read afterwards, so a break during the wait counts too.
    bool waitReadable(int64_t ms) override { return inner_.waitReadable(ms) && !broken_; }
    void flushInput() override
    {
        ++flushes_;
        inner_.read();
    }
    QString failure() const override { return broken_ ? QStringLiteral("COM1 (rfc2217://10.0.0.5:4001): 连接已断开") : QString(); }

private:
    BusSerialPort inner_;
    const bool& broken_;
    int& flushes_;
};

struct BreakBench {
    VirtualClock clock{1000};
    VirtualLine line{clock};
    bool broken = false;
    int flushes = 0;
    // Declared last, the link is destroyed first, before the line, clock and flags its port refers
    // to. The factory captures this, so a bench must stay where it was built.
    ControllerLink link{[this](int n) { return std::make_unique<BreakablePort>(n, line, broken, flushes); }, clock};
};

struct BreakCase {
    const char* name;
    bool kv13;
    // True cuts the line before the selection; false lets the selection succeed and cuts it before
    // the command that follows.
    bool breakBeforeSelection;
};

class LineBreaks : public ::testing::TestWithParam<BreakCase> {};

TEST_P(LineBreaks, ReasonInsteadOfNoAnswer)
{
    const BreakCase& c = GetParam();
    // Both rounds silence the card, and only the flag differs. A changed error can thus come only
    // from the port's reason, not from the missing answer.
    for (bool broken : {false, true}) {
        SCOPED_TRACE(broken ? "broken" : "silent");
        BreakBench b;
        ScreenTable t;
        t.addScreen(1, 0, 9600);
        t.at(0).model = c.kv13 ? 3 : 0;
        b.link.setTargets(linkTargetsOf(t));
        auto card = c.kv13 ? FakeCard::kv1300(0) : std::make_shared<FakeCard>(0, 0xC0);
        b.line.attach(card);
        bool ok = false;
        if (c.breakBeforeSelection) {
            card->silent = true;
            b.broken = broken;
            ok = b.link.ConnectScreen(0);
            EXPECT_EQ(b.link.lastError(), broken ? LinkError::PortFailed : LinkError::NoAnswer);
        } else {
            ASSERT_TRUE(b.link.ConnectScreen(0));
            card->silent = true;
            b.broken = broken;
            // SendBlocks signals success with 0 and SendKv13Command with true, so both are brought
            // to one bool.
            ok = c.kv13 ? b.link.SendKv13Command(1, 0x801C, {}) : b.link.SendBlocks(0x50, QByteArray(300, '\x21')) == 0;
            // On an intact line the error depends on the stage: NoAnswer during selection,
            // NoAcknowledgement once the screen is connected.
            EXPECT_EQ(b.link.lastError(), broken ? LinkError::PortFailed : LinkError::NoAcknowledgement);
        }
        EXPECT_FALSE(ok);
        if (broken)
            EXPECT_EQ(b.link.portError(), QStringLiteral("COM1 (rfc2217://10.0.0.5:4001): 连接已断开"));
        else
            EXPECT_TRUE(b.link.portError().isEmpty()) << b.link.portError().toStdString();
    }
}

// The names become test name suffixes, such as kv12Frames, so they must be unique and free of
// spaces.
INSTANTIATE_TEST_SUITE_P(Exchanges, LineBreaks,
                         ::testing::Values(BreakCase{"kv12Selection", false, true}, BreakCase{"kv13Selection", true, true},
                                           BreakCase{"kv12Frames", false, false}, BreakCase{"kv13Packet", true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LineBreaks, CommandTextsCarryTheReason)
{
    BreakBench b;
    ScreenTable t;
    t.addScreen(1, 0, 9600);
    t.at(0).model = 3;
    b.link.setTargets(linkTargetsOf(t));
    auto card = FakeCard::kv1300(0);
    b.line.attach(card);
    // Only code 0x801C cuts the line and is refused; other codes pass, so the break falls on that
    // command and not on earlier traffic.
    card->refuse = [&](uint16_t code) {
        if (code == 0x801C)
            b.broken = true; // the server goes away before the card's answer
        return code == 0x801C;
    };
    ControllerCommands commands(b.link);
    const CommandResult r = commands.switchScreen(0, true);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, LinkError::PortFailed);
    // The text counts screens from one, so index 0 appears as 1号. The usual failure wording stays
    // in front and the port's reason is added to it.
    EXPECT_TRUE(r.status.startsWith(QStringLiteral("状态: 打开1号显示屏失败!"))) << r.status.toStdString();
    EXPECT_TRUE(r.status.contains(QStringLiteral("连接已断开"))) << r.status.toStdString();
}

TEST(LineBreaks, FlushGoesToThePortsOwnFlush)
{
    BreakBench b;
    ScreenTable t;
    t.addScreen(1, 0, 9600);
    b.link.setTargets(linkTargetsOf(t));
    b.line.attach(std::make_shared<FakeCard>(0, 0xC0));
    ASSERT_TRUE(b.link.ConnectScreen(0));
    // The selection's own number of flushes is not fixed here, so the test compares against a
    // count taken just before the call.
    const int before = b.flushes;
    EXPECT_GT(before, 0) << "the selection flushes stale input through the port";
    b.link.flushInput();
    EXPECT_EQ(b.flushes, before + 1);
}

} // namespace
