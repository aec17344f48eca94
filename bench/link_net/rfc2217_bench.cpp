// Through a real RFC 2217 server (ser2net on 127.0.0.1):
//  - the 50 KB strip program to glintsim (--line-rate 57600) behind ser2net, against the
//    time its bytes need on the line (11 bits a byte, both ways);
//  - the far-port margin: how long a byte takes from our write to the far port's device
//    (the pty master here), and how long a confirmed parity change takes.
#include "BenchClock.h"
#include "transmit/ScreenLink.h"
#include "BenchLine.h"
#include "link/Rfc2217SerialPort.h"
#include "transmit/Sender.h"

#include <QStandardPaths>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

using namespace glint;

namespace {

constexpr int kRate = 57600;

using bench::cpuSeconds;
using bench::wallSeconds;

uint16_t freeLoopbackPort()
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

bool listening(uint16_t port)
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

using bench::reap;
using bench::spawn;

// ser2net in the foreground on a free loopback port, in front of device.
struct Ser2net {
    QTemporaryDir dir;
    pid_t pid = -1;
    uint16_t port = 0;
    // chardelay off: ser2net forwards the card's answer at once instead of waiting for
    // more characters (by default at least 1 ms, restarted by every character).
    bool start(const QString& device, bool noCharDelay = false)
    {
        const QString exe = QStandardPaths::findExecutable(QStringLiteral("ser2net"), {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/bin")});
        if (exe.isEmpty() || !dir.isValid())
            return false;
        port = freeLoopbackPort();
        const QString config = dir.filePath(QStringLiteral("ser2net.yaml"));
        FILE* f = std::fopen(config.toLocal8Bit().constData(), "w");
        if (!f)
            return false;
        std::fprintf(f, "%%YAML 1.1\n---\nconnection: &bench\n  accepter: telnet(rfc2217),tcp,127.0.0.1,%d\n"
                        "  connector: serialdev,%s,9600n81,local\n%s",
                     port, device.toLocal8Bit().constData(), noCharDelay ? "  options:\n    chardelay: false\n" : "");
        std::fclose(f);
        pid = spawn({exe.toStdString(), "-n", "-c", config.toStdString(), "-P", dir.filePath(QStringLiteral("pid")).toStdString()});
        for (int i = 0; i < 100; ++i) {
            if (listening(port))
                return true;
            ::poll(nullptr, 0, 50);
        }
        return false;
    }
    NetworkEndpoint endpoint() const { return {QStringLiteral("127.0.0.1"), port}; }
    ~Ser2net() { reap(pid); }
};

void BM_StripProgram50KThroughSer2net(benchmark::State& state)
{
    bench::Glintsim sim;
    if (!sim.start({"--card", "1:1:1024x32", "--line-rate", "57600"})) {
        state.SkipWithError("glintsim did not start");
        return;
    }
    Ser2net server;
    const bool noCharDelay = state.range(0) != 0;
    state.SetLabel(noCharDelay ? "ser2net chardelay: false" : "ser2net defaults");
    if (!server.start(sim.pty, noCharDelay)) {
        state.SkipWithError("ser2net is missing or did not listen");
        return;
    }
    ScreenTable table;
    table.addScreen(1, 0, kRate);
    table.at(0).model = 1;
    table.at(0).width = 1024;
    table.at(0).height = 32;

    // 98 font pages of 524 bytes: 51352 bytes, as bench/transmit sends over the pty.
    StripPageSet set;
    for (int i = 0; i < 98; ++i) {
        StripPage p;
        p.count = 256;
        for (int k = 0; k < 256; ++k)
            p.setWord(k, uint16_t(0x0100 | ('A' + (k + i) % 26)));
        set.appendPage(p);
    }
    uint64_t out = 0, in = 0;
    const NetworkEndpoint ep = server.endpoint();
    ControllerLink link(
        [&](int com) { return std::make_unique<bench::CountingPort>(std::make_unique<Rfc2217SerialPort>(com, ep), out, in); },
        SteadyClock::instance());
    link.setTargets(linkTargetsOf(table));
    ProgramSender sender(link, [&](int) { return std::vector<const StripPageSet*>{&set}; });

    double wall = 0, cpu = 0, lineTime = 0;
    int runs = 0;
    for (auto _ : state) {
        out = in = 0;
        const double w0 = wallSeconds(), c0 = cpuSeconds();
        const SendOutcome r = sender.sendCurrent(0);
        const double w1 = wallSeconds(), c1 = cpuSeconds();
        if (!r.ok) {
            state.SkipWithError(r.status.toUtf8().constData());
            return;
        }
        state.SetIterationTime(w1 - w0);
        wall += w1 - w0;
        cpu += c1 - c0;
        lineTime += double(out + in) * 11.0 / kRate;
        ++runs;
    }
    // Waits the protocol itself asks for (selection 10 + 30 ms, trailers 140 ms) and the
    // two parity changes' far-port margins at selection are not line time.
    const double fixedWaits = 0.010 + 0.030 + 0.140 + 2 * Rfc2217Timing{}.farPortMarginMs / 1000.0;
    state.counters["bytes_out"] = double(out);
    state.counters["bytes_in"] = double(in);
    state.counters["line_s"] = lineTime / runs;
    state.counters["wall_s"] = wall / runs;
    state.counters["wall_over_line"] = (wall / runs) / (lineTime / runs);
    state.counters["wall_minus_waits_over_line"] = (wall / runs - fixedWaits) / (lineTime / runs);
    state.counters["cpu_pct_of_wall"] = 100.0 * cpu / wall;
}
BENCHMARK(BM_StripProgram50KThroughSer2net)->Arg(0)->Arg(1)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);

// From our write() of one byte to the byte readable on the far port's device, and the
// round trip of a confirmed parity change: what farPortMarginMs has to cover.
void BM_FarPortLatency(benchmark::State& state)
{
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
        state.SkipWithError("no pty");
        return;
    }
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    const QString slave = QString::fromLocal8Bit(::ptsname(master));
    const int holder = ::open(::ptsname(master), O_RDWR | O_NOCTTY | O_NONBLOCK);
    termios t{};
    tcgetattr(holder, &t);
    cfmakeraw(&t);
    tcsetattr(holder, TCSANOW, &t);
    Ser2net server;
    if (!server.start(slave)) {
        state.SkipWithError("ser2net is missing or did not listen");
        ::close(holder);
        ::close(master);
        return;
    }
    Rfc2217Timing timing;
    timing.farPortMarginMs = 0;
    Rfc2217SerialPort port(1, server.endpoint(), timing);
    port.applySettings(QStringLiteral("115200,S,8,1"));
    if (!port.open()) {
        state.SkipWithError("RFC 2217 open failed");
        return;
    }
    std::vector<double> byteUs, parityUs;
    char buf[64];
    bool mark = false;
    for (auto _ : state) {
        const double w0 = wallSeconds();
        port.write(QByteArray(1, char(0x42)));
        pollfd p{master, POLLIN, 0};
        ::poll(&p, 1, 1000);
        const double w1 = wallSeconds();
        while (::read(master, buf, sizeof buf) > 0) {
        }
        byteUs.push_back((w1 - w0) * 1e6);
        state.SetIterationTime(w1 - w0);
        // Past the line time (87 µs at 115200): only the confirmation round trip is left.
        ::poll(nullptr, 0, 1);
        mark = !mark;
        const double p0 = wallSeconds();
        port.applySettings(mark ? QStringLiteral("115200,M,8,1") : QStringLiteral("115200,S,8,1"));
        parityUs.push_back((wallSeconds() - p0) * 1e6);
    }
    port.close();
    ::close(holder);
    ::close(master);
    auto stats = [&](std::vector<double> v, const char* name) {
        std::sort(v.begin(), v.end());
        state.counters[std::string(name) + "_median_us"] = v[v.size() / 2];
        state.counters[std::string(name) + "_p99_us"] = v[std::min(v.size() - 1, v.size() * 99 / 100)];
        state.counters[std::string(name) + "_max_us"] = v.back();
    };
    stats(byteUs, "byte");
    stats(parityUs, "parity");
}
BENCHMARK(BM_FarPortLatency)->UseManualTime()->Iterations(500)->Unit(benchmark::kMicrosecond);

} // namespace
