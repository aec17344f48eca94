// Sending a 50 KB strip program to glintsim over a pty with --line-rate 57600: the time
// it takes against the time its bytes need on the line (11 bits a byte, both ways), and
// the sender's CPU time against the wall time.
#include "BenchClock.h"
#include "transmit/ScreenLink.h"
#include "BenchLine.h"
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

void BM_SendStripProgram50K(benchmark::State& state)
{
    bench::Glintsim sim;
    if (!sim.start({"--card", "1:1:1024x32", "--line-rate", "57600"})) {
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
        [&](int com) { return std::make_unique<bench::CountingPort>(std::make_unique<TermiosSerialPort>(com, sim.pty), out, in); },
        SteadyClock::instance());
    ProgramSender sender(link, [&](int) { return std::vector<const StripPageSet*>{&set}; });
    sender.setScreens(table);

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
