// Sending a 128 × 64 graphic-text area of 20 pages to glintsim over a pty with
// --line-rate 57600: the time it takes against the time its bytes need on the line
// (11 bits a byte, both ways), and the sender's CPU time against the wall time.
#include "BenchClock.h"
#include "transmit/ScreenLink.h"
#include "BenchLine.h"
#include "link/SerialPort.h"
#include "transmit/GraphicTextSender.h"

#include <benchmark/benchmark.h>
#include <csignal>
#include <cstdio>
#include <sys/wait.h>
#include <unistd.h>

using namespace glint;

namespace {

constexpr int kRate = 57600;

using bench::cpuSeconds;
using bench::wallSeconds;

void BM_SendGraphicTextArea20Pages(benchmark::State& state)
{
    bench::Glintsim sim;
    if (!sim.start({"--card", "1:2:128x64", "--line-rate", "57600"})) {
        state.SkipWithError("glintsim did not start");
        return;
    }
    ScreenTable table;
    table.addScreen(1, 0, kRate);
    table.at(0).model = 2;
    table.at(0).width = 128;
    table.at(0).height = 64;

    // 20 pages of the whole 128 × 64 screen (one-column row packing, 2048 bytes each).
    AreaContent area;
    for (int i = 0; i < 20; ++i) {
        AreaPage p;
        p.width = 128;
        p.height = 64;
        p.image = QImage(128, 64, QImage::Format_RGB32);
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 128; ++x)
                p.image.setPixel(x, y, (x + y + i) % 3 == 0 ? qRgb(255, 0, 0) : (x * y + i) % 5 == 0 ? qRgb(0, 255, 0) : qRgb(0, 0, 0));
        area.appendPage(p);
    }
    GraphicTextProgram prog;
    prog.partMask = 0x020;
    prog.area = &area;

    uint64_t out = 0, in = 0;
    ControllerLink link(
        [&](int com) { return std::make_unique<bench::CountingPort>(std::make_unique<TermiosSerialPort>(com, sim.pty), out, in); },
        SteadyClock::instance());
    link.setTargets(linkTargetsOf(table));

    double wall = 0, cpu = 0, lineTime = 0;
    int runs = 0;
    for (auto _ : state) {
        out = in = 0;
        const double w0 = wallSeconds(), c0 = cpuSeconds();
        const GraphicTextSendResult r = sendGraphicTextScreen(link, table, 0, prog);
        const double w1 = wallSeconds(), c1 = cpuSeconds();
        if (!r.result.ok) {
            state.SkipWithError(r.result.status.toUtf8().constData());
            return;
        }
        state.SetIterationTime(w1 - w0);
        wall += w1 - w0;
        cpu += c1 - c0;
        lineTime += double(out + in) * 11.0 / kRate;
        ++runs;
    }
    // Waits the card needs by protocol, not line time: selection 10 + 30 ms, 20 ms before
    // the presence byte, 30 + 30 ms around the reopened port, trailers 20 + 20 + 100 ms.
    const double fixedWaits = 0.010 + 0.030 + 0.020 + 0.060 + 0.140;
    state.counters["bytes_out"] = double(out);
    state.counters["bytes_in"] = double(in);
    state.counters["line_s"] = lineTime / runs;
    state.counters["wall_s"] = wall / runs;
    state.counters["wall_over_line"] = (wall / runs) / (lineTime / runs);
    state.counters["wall_minus_waits_over_line"] = (wall / runs - fixedWaits) / (lineTime / runs);
    state.counters["cpu_pct_of_wall"] = 100.0 * cpu / wall;
}
BENCHMARK(BM_SendGraphicTextArea20Pages)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);

} // namespace
