// Sending a 50 KB strip program to glintsim over a pty with --line-rate 57600: the time
// it takes against the time its bytes need on the line (11 bits a byte, both ways), and
// the sender's CPU time against the wall time.
#include "BenchClock.h"
#include "link/SerialPort.h"
#include "transmit/Sender.h"

#include <benchmark/benchmark.h>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <sys/wait.h>
#include <unistd.h>

using namespace glint;

namespace {

constexpr int kRate = 57600;

using bench::cpuSeconds;
using bench::wallSeconds;

// Counts what crosses the line in both directions.
class CountingPort final : public SerialPort {
public:
    CountingPort(std::unique_ptr<SerialPort> inner, uint64_t& out, uint64_t& in) : p_(std::move(inner)), out_(out), in_(in) {}
    void setPort(int n) override { p_->setPort(n); }
    int port() const override { return p_->port(); }
    Status open() override { return p_->open(); }
    void close() override { p_->close(); }
    bool isOpen() const override { return p_->isOpen(); }
    Status applySettings(const QString& s) override { return p_->applySettings(s); }
    int pending() override { return p_->pending(); }
    QByteArray read() override
    {
        QByteArray b = p_->read();
        in_ += uint64_t(b.size());
        return b;
    }
    Status write(const QByteArray& b) override
    {
        out_ += uint64_t(b.size());
        return p_->write(b);
    }
    void setRts(bool on) override { p_->setRts(on); }
    bool waitReadable(int64_t ms) override { return p_->waitReadable(ms); }

private:
    std::unique_ptr<SerialPort> p_;
    uint64_t& out_;
    uint64_t& in_;
};

struct Sim {
    pid_t pid = -1;
    QString pty;
    bool start()
    {
        int fds[2];
        if (pipe(fds) != 0)
            return false;
        pid = fork();
        if (pid == 0) {
            dup2(fds[1], STDOUT_FILENO);
            close(fds[0]);
            execl(GLINT_BIN_DIR "/glintsim", "glintsim", "--card", "1:1:1024x32", "--line-rate", "57600", nullptr);
            _exit(127);
        }
        close(fds[1]);
        FILE* f = fdopen(fds[0], "r");
        char line[256] = {};
        const bool ok = f && fgets(line, sizeof line, f);
        if (ok)
            pty = QString::fromLocal8Bit(line).trimmed();
        return ok && !pty.isEmpty();
    }
    ~Sim()
    {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }
};

void BM_SendStripProgram50K(benchmark::State& state)
{
    Sim sim;
    if (!sim.start()) {
        state.SkipWithError("glintsim did not start");
        return;
    }
    ScreenTable table;
    table.addScreen(1, 0, kRate);
    table.at(0).model = 1;
    table.at(0).width = 1024;
    table.at(0).height = 32;

    // 98 font pages of 524 bytes: 51352 bytes.
    StripPageSet set;
    for (int i = 0; i < 98; ++i) {
        StripPage p;
        p.count = 256;
        for (int k = 0; k < 256; ++k)
            p.setWord(k, uint16_t(0x0100 | ('A' + (k + i) % 26)));
        set.appendPage(p);
    }
    uint64_t out = 0, in = 0;
    ControllerLink link(
        [&](int com) { return std::make_unique<CountingPort>(std::make_unique<TermiosSerialPort>(com, sim.pty), out, in); },
        SteadyClock::instance());
    link.setScreens(table);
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
        // Waits the sender must make by protocol (10 ms + 30 ms at selection, the
        // trailers' 20 + 20 + 100 ms) are not line time; they are counted separately.
        lineTime += double(out + in) * 11.0 / kRate;
        ++runs;
    }
    const double fixedWaits = 0.010 + 0.030 + 0.140;
    state.counters["bytes_out"] = double(out);
    state.counters["bytes_in"] = double(in);
    state.counters["line_s"] = lineTime / runs;
    state.counters["wall_s"] = wall / runs;
    state.counters["wall_over_line"] = (wall / runs) / (lineTime / runs);
    state.counters["wall_minus_waits_over_line"] = (wall / runs - fixedWaits) / (lineTime / runs);
    state.counters["cpu_pct_of_wall"] = 100.0 * cpu / wall;
}
BENCHMARK(BM_SendStripProgram50K)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);

} // namespace
