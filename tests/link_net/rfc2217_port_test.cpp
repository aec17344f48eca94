// The RFC 2217 port against a scripted server on an in-process socket pair: what goes on
// the wire before data, escaping both ways, the parity change behind the line time,
// purging, and every way a server can fail us.
#include "link/Rfc2217SerialPort.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace glint;
using namespace glint::telnet;

namespace {

int64_t nowUs()
{
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

QByteArray bytes(std::initializer_list<int> v)
{
    QByteArray b;
    for (int x : v)
        b.append(char(x));
    return b;
}

struct Script {
    bool acceptComPort = true;
    bool acceptBinary = true;
    bool silent = false;            // never answers anything
    bool answerSettings = true;
    int parityAnswer = -1;          // answer SET-PARITY with this value instead of the request
    bool answerPurge = true;
    QByteArray greeting;            // sent right after the connection opens
    QByteArray beforePurgeAnswer;   // data the far port "received" before the purge
    QByteArray afterPurgeAnswer;
    bool hangUpAfterSettings = false;
};

// One connection of the scripted server, on its own thread.
class FakeServer {
public:
    FakeServer(int fd, Script script) : fd_(fd), script_(std::move(script)), thread_([this] { run(); }) {}
    ~FakeServer()
    {
        stop_ = true;
        thread_.join();
        if (fd_ >= 0)
            ::close(fd_);
    }

    void send(const QByteArray& b)
    {
        std::lock_guard<std::mutex> g(m_);
        if (fd_ >= 0)
            (void)!::send(fd_, b.constData(), size_t(b.size()), MSG_NOSIGNAL);
    }
    void hangUp()
    {
        std::lock_guard<std::mutex> g(m_);
        ::shutdown(fd_, SHUT_RDWR);
    }

    struct Seen {
        int64_t atUs;
        Event event; // kind Negotiation/Subnegotiation; data is kept apart
    };
    QByteArray raw() { std::lock_guard<std::mutex> g(m_); return raw_; }
    QByteArray data() { std::lock_guard<std::mutex> g(m_); return data_; }
    std::vector<Seen> events() { std::lock_guard<std::mutex> g(m_); return events_; }
    std::vector<std::pair<int64_t, qsizetype>> dataTimes() { std::lock_guard<std::mutex> g(m_); return dataTimes_; }

private:
    void run()
    {
        if (!script_.greeting.isEmpty())
            send(script_.greeting);
        Decoder d;
        char buf[4096];
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 10) <= 0)
                continue;
            const ssize_t n = ::recv(fd_, buf, sizeof buf, MSG_DONTWAIT);
            if (n <= 0) {
                if (n == 0)
                    return;
                continue;
            }
            const int64_t t = nowUs();
            QByteArray data;
            std::vector<Event> evs;
            d.feed(buf, n, data, evs);
            {
                std::lock_guard<std::mutex> g(m_);
                raw_.append(buf, n);
                data_ += data;
                if (!data.isEmpty())
                    dataTimes_.push_back({t, data_.size()});
                for (const Event& e : evs)
                    events_.push_back({t, e});
            }
            if (!script_.silent)
                for (const Event& e : evs)
                    answer(e);
        }
    }

    void answer(const Event& e)
    {
        if (e.kind == Event::Negotiation) {
            if (e.verb == WILL && e.option == OptComPort)
                send(negotiation(script_.acceptComPort ? DO : DONT, e.option));
            else if (e.verb == WILL || e.verb == DO) {
                const bool yes = e.option != OptBinary || script_.acceptBinary;
                send(negotiation(e.verb == WILL ? (yes ? DO : DONT) : (yes ? WILL : WONT), e.option));
            }
            return;
        }
        if (e.option != OptComPort || e.payload.isEmpty())
            return;
        const uint8_t code = uint8_t(e.payload[0]);
        QByteArray value = e.payload.mid(1);
        if (code >= 1 && code <= 4) {
            if (!script_.answerSettings)
                return;
            if (code == 3 && script_.parityAnswer >= 0)
                value = QByteArray(1, char(script_.parityAnswer));
            send(comPortCommand(ComPortCommand(code + kServerReplyOffset), value));
            if (code == 4 && script_.hangUpAfterSettings)
                hangUp();
        } else if (code == 12 && script_.answerPurge) {
            send(escapeData(script_.beforePurgeAnswer) + comPortCommand(ComPortCommand(112), value)
                 + escapeData(script_.afterPurgeAnswer));
        }
        // SET-CONTROL (5) stays unanswered, as on a server without modem lines.
    }

    int fd_;
    Script script_;
    std::mutex m_;
    QByteArray raw_, data_;
    std::vector<Seen> events_;
    std::vector<std::pair<int64_t, qsizetype>> dataTimes_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// A port whose every open makes a new socket pair with a new server behind it.
struct Rig {
    Script script;
    std::vector<std::unique_ptr<FakeServer>> servers;
    Rfc2217Timing timing;
    std::unique_ptr<Rfc2217SerialPort> port;

    explicit Rig(Script s = {}, int marginMs = 0) : script(std::move(s))
    {
        timing.negotiationTimeoutMs = 400;
        timing.replyTimeoutMs = 300;
        timing.farPortMarginMs = marginMs;
        port = std::make_unique<Rfc2217SerialPort>(
            3, QStringLiteral("rfc2217://test:1"),
            [this](int) -> Result<int> {
                int sv[2];
                if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0)
                    return Status::failure(QStringLiteral("socketpair"));
                servers.push_back(std::make_unique<FakeServer>(sv[1], script));
                return sv[0];
            },
            timing);
    }
    ~Rig() { port.reset(); servers.clear(); }
    FakeServer& server() { return *servers.back(); }
};

std::vector<QByteArray> comPortPayloads(FakeServer& s)
{
    std::vector<QByteArray> out;
    for (const auto& seen : s.events())
        if (seen.event.kind == Event::Subnegotiation && seen.event.option == OptComPort)
            out.push_back(seen.event.payload);
    return out;
}

// Waits (briefly) until the server thread has seen at least n data bytes.
void waitForData(FakeServer& s, qsizetype n)
{
    for (int i = 0; i < 200 && s.data().size() < n; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

} // namespace

TEST(Rfc2217Port, NegotiatesAndSetsTheFarPortBeforeAnyData)
{
    Rig rig;
    ASSERT_TRUE(rig.port->applySettings(QStringLiteral("57600,M,8,1")));
    const Status st = rig.port->open();
    ASSERT_TRUE(st) << st.message.toStdString();
    ASSERT_TRUE(rig.port->write(bytes({0x05})));
    waitForData(rig.server(), 1);

    const QByteArray raw = rig.server().raw();
    // The offers come first, in this order.
    const QByteArray offers = negotiation(WILL, OptComPort) + negotiation(WILL, OptBinary)
        + negotiation(WILL, OptSuppressGoAhead) + negotiation(DO, OptBinary) + negotiation(DO, OptSuppressGoAhead);
    EXPECT_EQ(raw.left(offers.size()).toHex(' '), offers.toHex(' '));
    // Rate, data size, parity and stop bits, then no flow control, then the data byte.
    const QByteArray settings = setBaudRate(57600) + setDataSize(8) + setParity(ComParity::Mark)
        + setStopSize(ComStopSize::One) + setControl(ComControl::NoFlowControl);
    const qsizetype at = raw.indexOf(settings);
    ASSERT_GE(at, offers.size()) << raw.toHex(' ').toStdString();
    EXPECT_EQ(raw.mid(at + settings.size()).toHex(' '), QByteArray("05"));
    EXPECT_EQ(rig.server().data(), bytes({0x05}));
}

TEST(Rfc2217Port, EscapesFFBothWaysAndFiltersCommandsOutOfTheData)
{
    Rig rig;
    ASSERT_TRUE(rig.port->open());
    const QByteArray frame = bytes({0x55, 0xAA, 0x31, 0xFF, 0xFF, 0x00, 0xFF});
    ASSERT_TRUE(rig.port->write(frame));
    waitForData(rig.server(), frame.size());
    EXPECT_EQ(rig.server().data().toHex(' '), frame.toHex(' '));
    EXPECT_TRUE(rig.server().raw().endsWith(bytes({0x55, 0xAA, 0x31, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0xFF, 0xFF})));

    // A reply with an escaped FF, a modem-state notification and a NOP in the middle.
    rig.server().send(bytes({0x55, 0xFF, 0xFF}) + comPortCommand(ComPortCommand(107), bytes({0x30})) + bytes({0xFF, 0xF1, 0x00, 0xAA}));
    QByteArray got;
    for (int i = 0; i < 20 && got.size() < 4; ++i) {
        rig.port->waitReadable(100);
        got += rig.port->read();
    }
    EXPECT_EQ(got.toHex(' '), QByteArray("55 ff 00 aa"));
    EXPECT_EQ(rig.port->pending(), 0);
}

TEST(Rfc2217Port, AnswersUnknownOptionsAndRefusesEcho)
{
    Script s;
    s.greeting = negotiation(WILL, OptEcho) + negotiation(DO, 24) + negotiation(WILL, OptSuppressGoAhead);
    Rig rig(s);
    ASSERT_TRUE(rig.port->open());
    rig.port->write(bytes({0x01}));
    waitForData(rig.server(), 1);
    const QByteArray raw = rig.server().raw();
    EXPECT_TRUE(raw.contains(negotiation(DONT, OptEcho))) << raw.toHex(' ').toStdString();
    EXPECT_TRUE(raw.contains(negotiation(WONT, 24)));
    // SGA was asked for by us: the server's WILL is the answer, not a question.
    EXPECT_EQ(raw.count(negotiation(DO, OptSuppressGoAhead)), 1);
}

TEST(Rfc2217Port, ParityChangeWaitsForTheLineTimeOfTheBytesBeforeIt)
{
    Rig rig({}, /*marginMs=*/15);
    ASSERT_TRUE(rig.port->applySettings(QStringLiteral("9600,M,8,1")));
    ASSERT_TRUE(rig.port->open());
    // 48 bytes at 9600 bit/s with 11 bits each: 55 ms on the far wire, plus the margin.
    const int64_t t0 = nowUs();
    ASSERT_TRUE(rig.port->write(QByteArray(48, 'A')));
    ASSERT_TRUE(rig.port->applySettings(QStringLiteral("9600,S,8,1")));
    const int64_t t1 = nowUs();
    EXPECT_GE(t1 - t0, 55000 + 15000);

    // Only the parity went out again, and it was confirmed before applySettings returned.
    const auto payloads = comPortPayloads(rig.server());
    ASSERT_FALSE(payloads.empty());
    EXPECT_EQ(payloads.back(), bytes({0x03, 0x05}));
    int setCount = 0;
    for (const QByteArray& p : payloads)
        setCount += p[0] >= 1 && p[0] <= 4;
    EXPECT_EQ(setCount, 5);

    // The same settings again send nothing; nothing written means nothing to wait for.
    const int64_t t2 = nowUs();
    ASSERT_TRUE(rig.port->applySettings(QStringLiteral("9600,S,8,1")));
    ASSERT_TRUE(rig.port->applySettings(QStringLiteral("9600,M,8,1")));
    EXPECT_LT(nowUs() - t2, 50000);
    EXPECT_EQ(comPortPayloads(rig.server()).back(), bytes({0x03, 0x04}));
}

TEST(Rfc2217Port, WaitSentLastsTheLineTime)
{
    Rig rig;
    ASSERT_TRUE(rig.port->applySettings(QStringLiteral("19200,S,8,1")));
    ASSERT_TRUE(rig.port->open());
    const int64_t t0 = nowUs();
    ASSERT_TRUE(rig.port->write(QByteArray(175, 'B'))); // 175 × 11 / 19200 s = 100 ms
    rig.port->waitSent();
    EXPECT_GE(nowUs() - t0, 100000);
}

TEST(Rfc2217Port, PurgeDropsWhatCameBeforeTheServersAnswerOnly)
{
    Script s;
    s.beforePurgeAnswer = bytes({0x11, 0xFF, 0x22});
    s.afterPurgeAnswer = bytes({0x55, 0x00, 0x00, 0xAA});
    Rig rig(s);
    ASSERT_TRUE(rig.port->open());
    rig.server().send(bytes({0x01, 0x02}));
    ASSERT_TRUE(rig.port->purgeInput());
    EXPECT_EQ(comPortPayloads(rig.server()).back(), bytes({0x0C, 0x01}));
    EXPECT_EQ(rig.port->read().toHex(' '), QByteArray("55 00 00 aa"));
}

TEST(Rfc2217Port, ServerIgnoringPurgeIsWaitedForOnce)
{
    Script s;
    s.answerPurge = false;
    Rig rig(s);
    ASSERT_TRUE(rig.port->open());
    QElapsedTimer t;
    t.start();
    ASSERT_TRUE(rig.port->purgeInput());
    ASSERT_TRUE(rig.port->purgeInput());
    ASSERT_TRUE(rig.port->purgeInput());
    EXPECT_LT(t.elapsed(), 2 * rig.timing.replyTimeoutMs);
}

TEST(Rfc2217Port, RtsGoesOutUnansweredWithoutHarm)
{
    Rig rig;
    ASSERT_TRUE(rig.port->open());
    rig.port->setRts(true);
    rig.port->setRts(false);
    ASSERT_TRUE(rig.port->write(bytes({0x07})));
    waitForData(rig.server(), 1);
    const auto payloads = comPortPayloads(rig.server());
    ASSERT_GE(payloads.size(), 2u);
    EXPECT_EQ(payloads[payloads.size() - 2], bytes({0x05, 0x0B}));
    EXPECT_EQ(payloads.back(), bytes({0x05, 0x0C}));
    EXPECT_TRUE(rig.port->failure().isEmpty());
}

TEST(Rfc2217Port, CloseAndReopenNegotiatesAgain)
{
    Rig rig;
    ASSERT_TRUE(rig.port->applySettings(QStringLiteral("9600,M,8,1")));
    ASSERT_TRUE(rig.port->open());
    ASSERT_TRUE(rig.port->write(bytes({0x02})));
    rig.port->close();
    EXPECT_FALSE(rig.port->isOpen());
    ASSERT_TRUE(rig.port->open());
    ASSERT_EQ(rig.servers.size(), 2u);
    const auto payloads = comPortPayloads(rig.server());
    ASSERT_GE(payloads.size(), 4u);
    EXPECT_EQ(payloads[2], bytes({0x03, 0x04})); // the settings in force, again before data
}

namespace {

struct FailureCase {
    const char* name;
    Script script;
    const char* reason; // part of the message
};

} // namespace

TEST(Rfc2217Port, ServersThatFailTheStartSayWhy)
{
    Script refuses;
    refuses.acceptComPort = false;
    Script noBinary;
    noBinary.acceptBinary = false;
    Script silent;
    silent.silent = true;
    Script noAcks;
    noAcks.answerSettings = false;
    Script wrongParity;
    wrongParity.parityAnswer = 1;
    const FailureCase cases[] = {
        {"option refused", refuses, "不支持 RFC 2217"},
        {"binary refused", noBinary, "二进制"},
        {"silent server", silent, "没有在 0.4 秒内接受"},
        {"settings not confirmed", noAcks, "没有确认串口参数"},
        {"mark parity not taken", wrongParity, "不接受串口参数 校验 M (回答 01)"},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig(c.script);
        rig.port->applySettings(QStringLiteral("9600,M,8,1"));
        QElapsedTimer t;
        t.start();
        const Status st = rig.port->open();
        EXPECT_FALSE(st);
        EXPECT_TRUE(st.message.startsWith(QStringLiteral("COM3 (rfc2217://test:1): "))) << st.message.toStdString();
        EXPECT_TRUE(st.message.contains(QString::fromUtf8(c.reason))) << st.message.toStdString();
        EXPECT_FALSE(rig.port->isOpen());
        EXPECT_LT(t.elapsed(), 2000);
    }
}

TEST(Rfc2217Port, ConnectionLostMidTransferFailsWritesAndWaitsWithoutSpinning)
{
    Rig rig;
    ASSERT_TRUE(rig.port->open());
    ASSERT_TRUE(rig.port->write(bytes({0x01})));
    rig.server().hangUp();
    // The hang-up is seen by the next wait; the wait still lasts its time (a caller's
    // retry loop must not spin), and the reason is kept.
    QElapsedTimer t;
    t.start();
    EXPECT_FALSE(rig.port->waitReadable(150));
    EXPECT_GE(t.elapsed(), 140);
    EXPECT_FALSE(rig.port->waitReadable(50));
    const Status st = rig.port->write(bytes({0x02}));
    EXPECT_FALSE(st);
    EXPECT_TRUE(st.message.contains(QStringLiteral("连接已断开"))) << st.message.toStdString();
    EXPECT_FALSE(rig.port->applySettings(QStringLiteral("9600,S,8,1")));
    rig.port->close();
    // A new open is a new connection and works again.
    ASSERT_TRUE(rig.port->open());
    EXPECT_TRUE(rig.port->write(bytes({0x03})));
}

TEST(Rfc2217Port, ServerHangingUpDuringTheStartIsReported)
{
    Script s;
    s.hangUpAfterSettings = true;
    Rig rig(s);
    const Status st = rig.port->open();
    // Either the settings were confirmed just before the hang-up (open succeeds, the next
    // write fails) or the hang-up beat them; never a hang.
    if (st) {
        rig.port->waitReadable(50);
        EXPECT_FALSE(rig.port->write(bytes({0x01})));
    } else {
        EXPECT_TRUE(st.message.contains(QStringLiteral("连接已断开"))) << st.message.toStdString();
    }
}

// ---- TCP: refused and unreachable, on loopback only -------------------------------------

namespace {

// A loopback port nobody listens on.
uint16_t closedLoopbackPort()
{
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(s);
    return ntohs(a.sin_port);
}

} // namespace

TEST(Rfc2217Tcp, RefusedConnectionSaysSo)
{
    Rfc2217SerialPort port(2, NetworkEndpoint{QStringLiteral("127.0.0.1"), closedLoopbackPort()});
    const Status st = port.open();
    EXPECT_FALSE(st);
    EXPECT_TRUE(st.message.contains(QStringLiteral("连接被拒绝"))) << st.message.toStdString();
    EXPECT_TRUE(st.message.startsWith(QStringLiteral("COM2 (rfc2217://127.0.0.1:"))) << st.message.toStdString();
}

TEST(Rfc2217Tcp, ServerThatNeverAcceptsTimesOut)
{
    // A listener that accepts nothing: once its queue is full the kernel drops further
    // connection attempts, which is what an unreachable server looks like.
    const int l = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(l, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(::listen(l, 0), 0);
    socklen_t len = sizeof a;
    ::getsockname(l, reinterpret_cast<sockaddr*>(&a), &len);
    const NetworkEndpoint ep{QStringLiteral("127.0.0.1"), ntohs(a.sin_port)};
    std::vector<int> fillers;
    for (int i = 0; i < 8; ++i) {
        Result<int> c = tcpConnector(ep)(200);
        if (!c)
            break;
        fillers.push_back(c.value());
    }
    Rfc2217Timing timing;
    timing.connectTimeoutMs = 300;
    Rfc2217SerialPort port(1, ep, timing);
    QElapsedTimer t;
    t.start();
    const Status st = port.open();
    EXPECT_FALSE(st);
    // Either the connect itself timed out, or (queue not yet full) the accepted-by-kernel
    // connection never answered the negotiation.
    EXPECT_TRUE(st.message.contains(QStringLiteral("连接超时")) || st.message.contains(QStringLiteral("没有在")))
        << st.message.toStdString();
    EXPECT_LT(t.elapsed(), 300 + timing.negotiationTimeoutMs + 500);
    for (int f : fillers)
        ::close(f);
    ::close(l);
}
