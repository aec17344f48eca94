// A line that floods: a device server on a loopback port (or a pty) sending as fast as it
// can, before the Telnet start or after a valid one. glintctl must fail each command about
// as soon as it fails against the same peer that simply stays quiet, and keep its memory
// small: what a port keeps of unread input is bounded and the deadlines are checked while
// bytes keep coming.
#include "link/Rfc2217SerialPort.h"
#include "link/TelnetCodec.h"
#include "screens/SettingsFile.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <random>
#include <spawn.h>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

using namespace glint;
using namespace glint::telnet;

namespace {

int64_t nowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// 64 KiB of noise; with noIac every 0xFF becomes 0xFE, so the stream is data only.
QByteArray noise(bool noIac)
{
    std::mt19937 rng(20270101);
    QByteArray b(64 * 1024, '\0');
    for (char& c : b) {
        c = char(rng() & 0xFF);
        if (noIac && uint8_t(c) == IAC)
            c = char(0xFE);
    }
    return b;
}

enum class Peer {
    Mute,            // takes the connection and says nothing
    RandomFlood,     // random bytes (Telnet commands among them) from the first moment
    Answering,       // a valid start, then answers every setting and purge, never a card byte
    AnsweringFlood,  // the same, with a data flood behind the start
};

// A device server on 127.0.0.1 (port 0: the kernel picks), one thread per connection.
class FloodServer {
public:
    explicit FloodServer(Peer peer) : peer_(peer)
    {
        listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        EXPECT_EQ(::listen(listen_, 8), 0);
        socklen_t len = sizeof a;
        ::getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        acceptor_ = std::thread([this] { acceptLoop(); });
    }
    ~FloodServer()
    {
        stop_ = true;
        acceptor_.join();
        for (auto& t : connections_)
            t.join();
        ::close(listen_);
    }
    uint16_t port() const { return port_; }
    QString url() const { return QStringLiteral("rfc2217://127.0.0.1:%1").arg(port_); }
    int64_t floodedBytes() const { return flooded_; }

private:
    void acceptLoop()
    {
        while (!stop_) {
            pollfd p{listen_, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0)
                continue;
            const int fd = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0)
                connections_.emplace_back([this, fd] { serve(fd); });
        }
    }

    void serve(int fd)
    {
        std::mutex sendMutex;
        auto sendAll = [&](const QByteArray& b) {
            std::lock_guard<std::mutex> g(sendMutex);
            qsizetype done = 0;
            while (done < b.size() && !stop_) {
                const ssize_t n = ::send(fd, b.constData() + done, size_t(b.size() - done), MSG_NOSIGNAL);
                if (n <= 0)
                    return false;
                done += n;
            }
            return true;
        };
        std::atomic<bool> started{false};
        std::atomic<bool> gone{false};
        std::thread flooder;
        if (peer_ == Peer::RandomFlood || peer_ == Peer::AnsweringFlood) {
            flooder = std::thread([&, noIac = peer_ == Peer::AnsweringFlood] {
                const QByteArray chunk = noise(noIac);
                while (!stop_ && !gone && peer_ == Peer::AnsweringFlood && !started)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                while (!stop_ && !gone) {
                    if (!sendAll(chunk)) {
                        gone = true;
                        break;
                    }
                    flooded_ += chunk.size();
                }
            });
        }
        Decoder decoder;
        char buf[4096];
        while (!stop_ && !gone) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0)
                continue;
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0)
                break;
            if (peer_ == Peer::Mute || peer_ == Peer::RandomFlood)
                continue;
            QByteArray data;
            std::vector<Event> events;
            decoder.feed(buf, n, data, events);
            for (const Event& e : events) {
                if (e.kind == Event::Negotiation) {
                    if (e.verb == WILL)
                        sendAll(negotiation(DO, e.option));
                    else if (e.verb == DO)
                        sendAll(negotiation(WILL, e.option));
                    continue;
                }
                if (e.option != OptComPort || e.payload.isEmpty())
                    continue;
                const uint8_t code = uint8_t(e.payload[0]);
                if ((code >= 1 && code <= 4) || code == 12)
                    sendAll(comPortCommand(ComPortCommand(code + kServerReplyOffset), e.payload.mid(1)));
                if (code == 4) // the stop bits end the first settings: the start is done
                    started = true;
            }
        }
        gone = true;
        if (flooder.joinable())
            flooder.join();
        ::close(fd);
    }

    Peer peer_;
    int listen_ = -1;
    uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int64_t> flooded_{0};
    std::thread acceptor_;
    std::vector<std::thread> connections_;
};

struct CtlRun {
    int exit = -1;
    int64_t ms = 0;
    long peakKb = 0;
    std::string output;
};

// glintctl as its own process: wall time and peak resident memory from wait4().
CtlRun glintctl(const std::vector<std::string>& args)
{
    int pipeFds[2];
    EXPECT_EQ(::pipe2(pipeFds, O_CLOEXEC), 0);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, pipeFds[1], 1);
    posix_spawn_file_actions_adddup2(&fa, pipeFds[1], 2);
    const std::string program = std::string(GLINT_BIN_DIR) + "/glintctl";
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    CtlRun r;
    const int64_t start = nowMs();
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, program.c_str(), &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    ::close(pipeFds[1]);
    if (spawned != 0) {
        ::close(pipeFds[0]);
        ADD_FAILURE() << "cannot start " << program;
        return r;
    }
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(pipeFds[0], buf, sizeof buf);
        if (n <= 0)
            break;
        r.output.append(buf, size_t(n));
    }
    ::close(pipeFds[0]);
    int status = 0;
    rusage ru{};
    ::wait4(pid, &status, 0, &ru);
    r.ms = nowMs() - start;
    r.exit = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    r.peakKb = ru.ru_maxrss;
    return r;
}

class Flood : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ::setenv("XDG_CONFIG_HOME", qPrintable(dir.filePath(QStringLiteral("config"))), 1);
        settings = dir.filePath(QStringLiteral("KV1300_LedSetup.ini")).toStdString();
        ScreenTable t;
        t.addScreen(1, 0, 57600); // KV1200-1
        t.addScreen(1, 0, 57600); // KV1300-I
        t.at(1).model = 3;
        ASSERT_TRUE(SettingsFile::save(t, QString::fromStdString(settings)).ok);
    }

    CtlRun command(const QString& device, const std::vector<std::string>& verb)
    {
        std::vector<std::string> args{"--settings", settings, "--port", "COM1=" + device.toStdString()};
        args.insert(args.end(), verb.begin(), verb.end());
        return glintctl(args);
    }

    // The command against the quiet peer and against the flooding one: both fail, the
    // flooded one within a second of the quiet one's time and in under 50 MB.
    void compare(Peer quiet, Peer flood, const std::vector<std::string>& verb)
    {
        FloodServer calm(quiet);
        const CtlRun base = command(calm.url(), verb);
        EXPECT_EQ(base.exit, 1) << base.output;

        FloodServer hostile(flood);
        const CtlRun r = command(hostile.url(), verb);
        EXPECT_EQ(r.exit, 1) << r.output;
        EXPECT_GT(hostile.floodedBytes(), 0);
        EXPECT_LE(r.ms, base.ms + 1000) << "quiet " << base.ms << " ms, flooded " << r.ms << " ms: " << r.output;
        EXPECT_LT(r.peakKb, 50 * 1024) << r.output;
        std::printf("%s: quiet %lld ms, flooded %lld ms, %ld KB peak, %lld MB flooded\n%s", verb[0].c_str(),
                    (long long)base.ms, (long long)r.ms, r.peakKb, (long long)(hostile.floodedBytes() >> 20),
                    r.output.c_str());
        lastOutput = r.output;
    }

    QTemporaryDir dir;
    std::string settings;
    std::string lastOutput;
};

TEST_F(Flood, RandomBytesBeforeTheStartFailWithinTheNegotiationTime)
{
    compare(Peer::Mute, Peer::RandomFlood, {"on", "--screen", "1"});
    // The reason names the server's failure, not a card that did not answer.
    EXPECT_NE(lastOutput.find("rfc2217://127.0.0.1"), std::string::npos) << lastOutput;
}

TEST_F(Flood, DataAfterAValidStartFailsAKv1200SelectionInItsTime)
{
    compare(Peer::Answering, Peer::AnsweringFlood, {"on", "--screen", "1"});
    EXPECT_NE(lastOutput.find("已丢弃"), std::string::npos) << lastOutput;
}

TEST_F(Flood, DataAfterAValidStartFailsAKv1300CommandInItsTime)
{
    compare(Peer::Answering, Peer::AnsweringFlood, {"version", "--screen", "2"});
    EXPECT_NE(lastOutput.find("已丢弃"), std::string::npos) << lastOutput;
}

// The port itself: however much comes, it keeps at most its input limit, counts the rest,
// and a purge starts the count again.
TEST(FloodPort, KeepsAtMostTheInputLimitAndCountsTheRest)
{
    FloodServer server(Peer::AnsweringFlood);
    Rfc2217Timing timing;
    timing.replyTimeoutMs = 500;
    Rfc2217SerialPort port(1, NetworkEndpoint{QStringLiteral("127.0.0.1"), server.port()}, timing);
    ASSERT_TRUE(port.open()) << port.failure().toStdString();
    const int64_t until = nowMs() + 300;
    qsizetype most = 0;
    while (nowMs() < until) {
        port.waitReadable(50);
        most = std::max<qsizetype>(most, port.pending());
    }
    EXPECT_LE(most, SerialPort::kInputLimit);
    EXPECT_EQ(most, SerialPort::kInputLimit); // it did fill up: the flood reached the port
    const QByteArray got = port.read();
    EXPECT_LE(got.size(), SerialPort::kInputLimit);
    EXPECT_GT(port.excessInput(), 0u);
    EXPECT_TRUE(port.purgeInput());
    EXPECT_LT(port.excessInput(), uint64_t(SerialPort::kInputLimit) * 64);
    EXPECT_TRUE(port.failure().isEmpty()) << port.failure().toStdString();
}

// A pty that never falls quiet: the termios port reads in bounded steps and the selection
// times out as on a silent line.
TEST_F(Flood, PseudoTerminalFloodFailsTheSelectionInItsTime)
{
    auto openPty = [](std::string* path) {
        const int m = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        EXPECT_GE(m, 0);
        ::grantpt(m);
        ::unlockpt(m);
        *path = ::ptsname(m);
        return m;
    };
    auto runAgainst = [&](bool flood) {
        std::string slave;
        const int master = openPty(&slave);
        ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
        std::atomic<bool> stop{false};
        std::thread peer([&] {
            const QByteArray chunk = noise(false);
            char sink[4096];
            while (!stop) {
                // Take what the host writes, so its drains return; flood when asked to.
                while (::read(master, sink, sizeof sink) > 0) {
                }
                if (!flood) {
                    pollfd p{master, POLLIN, 0};
                    ::poll(&p, 1, 10);
                    continue;
                }
                pollfd p{master, POLLOUT, 0};
                if (::poll(&p, 1, 10) > 0)
                    (void)!::write(master, chunk.constData(), 4096);
            }
        });
        const CtlRun r = command(QString::fromStdString(slave), {"on", "--screen", "1"});
        stop = true;
        peer.join();
        ::close(master);
        return r;
    };
    const CtlRun quiet = runAgainst(false);
    EXPECT_EQ(quiet.exit, 1) << quiet.output;
    const CtlRun flooded = runAgainst(true);
    EXPECT_EQ(flooded.exit, 1) << flooded.output;
    EXPECT_LE(flooded.ms, quiet.ms + 1000) << "quiet " << quiet.ms << " ms, flooded " << flooded.ms << " ms";
    EXPECT_LT(flooded.peakKb, 50 * 1024);
    EXPECT_NE(flooded.output.find("已丢弃"), std::string::npos) << flooded.output;
}

} // namespace
