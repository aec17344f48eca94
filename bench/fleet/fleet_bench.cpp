// Sending to many screens on many lines, as `glintctl send --all` does (the fleet runner
// with the send's own work), to glintsim on ptys paced at 57,600 bit/s. Each screen gets an
// 8 KB strip program (16 font pages of 524 bytes). Measured:
//   8 lines, one screen each: send-all wall time over the slowest single send (one line
//     alone); lines in parallel make it about 1.
//   16 screens on 4 lines: send-all wall time over 4 × one screen's single send, and over
//     what a line must take by protocol: 4 sends and 3 gaps of 1000 ms.
// and the sender's CPU time per line (the line worker's own thread) against its wall time.
#include "BenchClock.h"
#include "BenchLine.h"
#include "fleet/FleetJobs.h"
#include "fleet/FleetResults.h"
#include "link/SerialPort.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <ctime>
#include <memory>
#include <mutex>

using namespace glint;

namespace {

constexpr int kRate = 57600;

double threadCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

StripPageSet program(int screen)
{
    StripPageSet set;
    for (int i = 0; i < 16; ++i) {
        StripPage p;
        p.count = 256;
        for (int k = 0; k < 256; ++k)
            p.setWord(k, uint16_t(0x0100 | ('A' + (k + i + screen) % 26)));
        set.appendPage(p);
    }
    return set;
}

// `lines` glintsim processes with `perLine` KV1200-2 cards each; screen s is on line
// s / perLine, its COM port s / perLine + 1.
struct Fleet {
    std::vector<std::unique_ptr<bench::Glintsim>> sims;
    ScreenTable table;
    std::vector<StripPageSet> sets;
    std::unique_ptr<FleetRunner> runner;
    std::mutex cpuMutex;
    double lineCpu = 0; // the line workers' CPU seconds, summed

    bool start(int lines, int perLine)
    {
        for (int l = 0; l < lines; ++l) {
            std::vector<std::string> options{"--line-rate", std::to_string(kRate)};
            for (int k = 0; k < perLine; ++k) {
                options.push_back("--card");
                options.push_back(std::to_string(l * perLine + k + 1) + ":1:1024x32");
            }
            sims.push_back(std::make_unique<bench::Glintsim>());
            if (!sims.back()->start(options))
                return false;
        }
        for (int s = 0; s < lines * perLine; ++s) {
            table.addScreen(s / perLine + 1, 0, kRate);
            ScreenConfig& c = table.at(s);
            c.model = 1;
            c.width = 1024;
            c.height = 32;
            sets.push_back(program(s));
        }
        runner = std::make_unique<FleetRunner>(
            [this](int com) -> std::unique_ptr<SerialPort> {
                return std::make_unique<TermiosSerialPort>(com, sims.at(size_t(com - 1))->pty);
            },
            SteadyClock::instance(), FleetRunner::LineKey{});
        runner->setScreens(table);
        return true;
    }

    // The send of `screens`; false when a screen was not sent.
    bool send(std::vector<int> screens)
    {
        FleetJob job;
        job.screens = std::move(screens);
        ScreenWork send = [this](LineTools& t, int n) {
            const double c0 = threadCpuSeconds();
            ScreenResult r = sendResultOf(t.sender.sendScreen(n), n);
            const double used = threadCpuSeconds() - c0;
            std::lock_guard lock(cpuMutex);
            lineCpu += used;
            return r;
        };
        job.work = eachScreen(send, ProgramSender::kSendAllGapMs);
        job.programs = [this](int s) { return std::vector<const StripPageSet*>{&sets.at(size_t(s))}; };
        return runner->run(std::move(job)).allOk();
    }
};

void BM_SendAll(benchmark::State& state)
{
    const int lines = int(state.range(0));
    const int perLine = int(state.range(1));
    Fleet f;
    if (!f.start(lines, perLine)) {
        state.SkipWithError("glintsim did not start");
        return;
    }
    // One screen alone on each line: the single sends.
    double slowestSingle = 0, sumSingle = 0;
    for (int l = 0; l < lines; ++l) {
        const double w0 = bench::wallSeconds();
        if (!f.send({l * perLine})) {
            state.SkipWithError("a single send failed");
            return;
        }
        const double w = bench::wallSeconds() - w0;
        slowestSingle = std::max(slowestSingle, w);
        sumSingle += w;
    }
    const double single = sumSingle / lines;

    double wall = 0, cpu = 0;
    int runs = 0;
    for (auto _ : state) {
        f.lineCpu = 0;
        const double w0 = bench::wallSeconds();
        if (!f.send(allScreens(f.table))) {
            state.SkipWithError("send all left screens out");
            return;
        }
        const double w = bench::wallSeconds() - w0;
        state.SetIterationTime(w);
        wall += w;
        cpu += f.lineCpu;
        ++runs;
    }
    wall /= runs;
    cpu /= runs;
    const double gaps = (perLine - 1) * ProgramSender::kSendAllGapMs / 1000.0;
    state.counters["single_s"] = single;
    state.counters["slowest_single_s"] = slowestSingle;
    state.counters["send_all_s"] = wall;
    state.counters["over_slowest_single"] = wall / slowestSingle;
    state.counters["over_n_single"] = wall / (perLine * single);
    state.counters["over_line_minimum"] = wall / (perLine * single + gaps);
    state.counters["cpu_s_per_line"] = cpu / lines;
    state.counters["cpu_pct_per_line"] = 100.0 * (cpu / lines) / wall;
}
BENCHMARK(BM_SendAll)
    ->ArgNames({"lines", "per_line"})
    ->Args({8, 1})
    ->Args({4, 4})
    ->UseManualTime()
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond);

// The same 8 lines sent one screen after the other on one link, as every program did
// before the lines ran in parallel: the ratio the parallel send is held against.
void BM_SendAllOneAtATime(benchmark::State& state)
{
    const int lines = int(state.range(0));
    Fleet f;
    if (!f.start(lines, 1)) {
        state.SkipWithError("glintsim did not start");
        return;
    }
    ControllerLink link([&f](int com) { return std::make_unique<TermiosSerialPort>(com, f.sims.at(size_t(com - 1))->pty); },
                        SteadyClock::instance());
    ProgramSender sender(link, [&f](int s) { return std::vector<const StripPageSet*>{&f.sets.at(size_t(s))}; });
    sender.setScreens(f.table);
    double slowestSingle = 0;
    for (int l = 0; l < lines; ++l) {
        const double w0 = bench::wallSeconds();
        if (!sender.sendCurrent(l).ok) {
            state.SkipWithError("a single send failed");
            return;
        }
        slowestSingle = std::max(slowestSingle, bench::wallSeconds() - w0);
    }
    double wall = 0;
    int runs = 0;
    for (auto _ : state) {
        const double w0 = bench::wallSeconds();
        if (!sender.sendAll().ok) {
            state.SkipWithError("send all left screens out");
            return;
        }
        const double w = bench::wallSeconds() - w0;
        state.SetIterationTime(w);
        wall += w;
        ++runs;
    }
    state.counters["send_all_s"] = wall / runs;
    state.counters["over_slowest_single"] = wall / runs / slowestSingle;
}
BENCHMARK(BM_SendAllOneAtATime)->ArgNames({"lines"})->Arg(8)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
