// A KV1200 font download (1062 acknowledged frames) to glintsim on a pty, each
// acknowledgement 2 ms late. Reports the wall time against the 1062 × 2 ms the card
// alone needs, and the sender's CPU time, which must stay a small part of it: the
// link waits in poll(), never in a loop.
#include "BenchClock.h"
#include "transmit/ScreenLink.h"
#include "core/Paths.h"
#include "link/Commands.h"
#include "link/FontDownload.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace glint;

namespace {

double cpuMs() { return 1e3 * bench::cpuSeconds(); }
double wallMs() { return 1e3 * bench::wallSeconds(); }

void BM_Kv1200FontDownloadOverPty(benchmark::State& state)
{
    QTemporaryDir dir;
    for (auto [name, size] : {std::pair{"ASC16", kAsc16Bytes}, std::pair{"HZK16", kHzk16Bytes}}) {
        QFile f(dir.filePath(QString::fromLatin1(name)));
        if (!f.open(QIODevice::WriteOnly)) {
            state.SkipWithError("cannot write the font fixtures");
            return;
        }
        f.write(QByteArray(size, '\x5A'));
    }
    setProgramDirectoryOverride(dir.path());

    QProcess sim;
    sim.start(QStringLiteral(GLINT_BIN_DIR "/glintsim"),
              {QStringLiteral("--card"), QStringLiteral("1:0"), QStringLiteral("--reply-delay-ms"), QStringLiteral("2")});
    if (!sim.waitForStarted(5000)) {
        state.SkipWithError("glintsim does not start");
        return;
    }
    while (!sim.canReadLine() && sim.waitForReadyRead(5000)) {
    }
    const QString pty = QString::fromUtf8(sim.readLine()).trimmed();

    ScreenTable table;
    table.addScreen(1, 0, 115200);
    ControllerLink link([pty](int n) { return std::make_unique<TermiosSerialPort>(n, pty); }, SteadyClock::instance());
    link.setTargets(linkTargetsOf(table));
    ControllerCommands commands(link);

    double wall = 0, cpu = 0;
    int runs = 0;
    bool ok = true;
    for (auto _ : state) {
        const double w0 = wallMs(), c0 = cpuMs();
        ok = commands.downloadFonts(0).ok && ok;
        wall += wallMs() - w0;
        cpu += cpuMs() - c0;
        ++runs;
    }
    sim.terminate();
    sim.waitForFinished(3000);
    setProgramDirectoryOverride(QString());
    if (!ok) {
        state.SkipWithError("the download failed");
        return;
    }
    const double floorMs = 1062 * 2.0;
    state.counters["wall_ms"] = wall / runs;
    state.counters["card_floor_ms"] = floorMs;
    state.counters["cpu_ms"] = cpu / runs;
    state.counters["cpu_pct_of_wall"] = 100.0 * cpu / wall;
    if (cpu > 0.05 * wall)
        state.SkipWithError("the sender used more than 5% CPU of the wall time");
}

BENCHMARK(BM_Kv1200FontDownloadOverPty)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
